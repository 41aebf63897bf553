// echocli: the interactive terminal client of the echo device.
//
// Opens the device, then pass after pass reads what the device holds for this open, shows it on
// a line that begins with "#", prompts with ">" for a word and writes the word with its
// terminating NUL back to the device. Ends, always with status 1, at the end of its input or at
// the first failing read or write.
//
//   echocli [path]        the device, /dev/wmng unless given
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <string>
#include <string_view>

#include "device_path.h"

namespace {

constexpr std::size_t path_capacity = 256;   // characters of a device path
constexpr std::size_t reply_capacity = 2048; // bytes one read asks for
constexpr std::size_t word_capacity = 2048;  // a word's characters and its NUL; longer words go in pieces

char reply_buffer[reply_capacity];
char word_buffer[word_capacity];

} // namespace

int main(int argc, char* argv[])
{
    const std::string path = argc > 1 ? argv[1] : device_path;
    if (path.size() > path_capacity) {
        errno = ENAMETOOLONG;
        std::perror("device open");
        return 1;
    }
    const int descriptor = open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (descriptor < 0) {
        std::perror("device open");
        return 1;
    }
    std::cout << "open " << path << " , desc. =  " << descriptor << std::endl;

    ssize_t last_read;
    ssize_t last_write = 0;
    bool wrote = false;
    for (;;) {
        last_read = read(descriptor, reply_buffer, sizeof reply_buffer);
        if (last_read < 0) {
            break;
        }
        // The text ends at its NUL, or with the bytes received when they carry none.
        const std::size_t received = static_cast<std::size_t>(last_read);
        std::cout << '#' << std::string_view(reply_buffer, strnlen(reply_buffer, received)) << std::endl;
        std::cout << '>' << std::flush;
        if (!(std::cin >> std::setw(word_capacity) >> word_buffer)) {
            break; // end of input: nothing more to send
        }
        last_write = write(descriptor, word_buffer, std::strlen(word_buffer) + 1);
        wrote = true;
        if (last_write < 1) {
            break;
        }
    }
    if (last_read < 0) {
        std::perror("read error");
    } else if (wrote && last_write < 0) {
        std::perror("write error");
    }
    return 1;
}
