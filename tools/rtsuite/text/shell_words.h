// A command line given as one argument ("--base '--bin /old/bin'"), split into its words as a
// POSIX shell splits them, but with nothing expanded or run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The words of text: blanks separate them; '...' holds anything but a '; "..." holds anything, a
// backslash before " or another backslash standing for that one; outside quotes a backslash takes
// the next character as it is. Quoted and unquoted parts run together into one word, and '' is an
// empty word. Throws StepFailure "the ' at character
// 7 is never closed" at a quote left open, or at a \ that ends the text.
std::vector<std::string> shell_words(std::string_view text);
