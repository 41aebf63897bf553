// The rules of one open's echo buffer: what a write stores and what a read answers.
#pragma once

#include <cstddef>

// Characters in an echo buffer, the terminating NUL of its text included.
inline constexpr std::size_t echo_buffer_size = 1024;

// Store the text of a write of size bytes: its bytes up to the first NUL, or all of them when
// there is none, followed by a NUL. Returns 0, or EMSGSIZE with the buffer unchanged when the
// write is larger than the buffer or its text and NUL do not fit. A write of 0 bytes stores nothing.
int store_echo_text(char* buffer, const char* data, std::size_t size);

// Store the next size bytes of a write whose first stored_bytes bytes the buffer holds already,
// as one write of all the bytes would have stored them. Returns 0, or EMSGSIZE with the buffer
// unchanged when all the bytes are more than the buffer holds or their text and NUL do not fit.
int continue_echo_text(char* buffer, std::size_t stored_bytes, const char* data, std::size_t size);

// How many bytes of the buffer answer a read asking for asked bytes: 0 when the buffer is empty,
// else the text and its NUL, or their first asked bytes.
std::size_t echo_reply_size(const char* buffer, std::size_t asked);

// Drop the first sent bytes of the text once they have reached the client; what follows them
// stays for the next read.
void consume_echo_reply(char* buffer, std::size_t sent);
