/*
 * Splits a text into words in one pass over its characters. A word grows through plain, escaped
 * and quoted parts until a blank outside quotes, or the end of the text, completes it. Malformed
 * input ends the pass with a StepFailure, so no partial list is returned.
 */
#include "shell_words.h"

#include "step_failure.h"

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// "the ' at character 7 is never closed", counting from 1.
StepFailure left_open(char quote, size_t index)
{
    return StepFailure(std::string("the ") + quote + " at character " + std::to_string(index + 1) + " is never closed");
}

} // namespace

std::vector<std::string> shell_words(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    bool in_word = false; // so that '' makes an empty word
    for (size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (is_blank(c)) {
            if (in_word) {
                words.push_back(word);
                word.clear();
                in_word = false;
            }
            continue;
        }
        in_word = true;
        if (c == '\\') {
            if (index + 1 == text.size()) {
                throw StepFailure("the \\ at character " + std::to_string(index + 1) + " ends the text");
            }
            word += text[++index];
        } else if (c == '\'' || c == '"') {
            size_t close = index + 1;
            for (; close < text.size() && text[close] != c; ++close) {
                // Inside double quotes a backslash is dropped only before " or another backslash;
                // before any other character both are kept. Single quotes have no escapes.
                const bool escape = c == '"' && text[close] == '\\' && close + 1 < text.size() &&
                                    (text[close + 1] == '"' || text[close + 1] == '\\');
                word += text[escape ? ++close : close];
            }
            if (close == text.size()) {
                throw left_open(c, index);
            }
            // The loop's own ++index then steps past the closing quote, and the word stays open:
            // a'b c'd is the one word "ab cd".
            index = close;
        } else {
            word += c;
        }
    }
    // The last word has no blank after it to complete it.
    if (in_word) {
        words.push_back(word);
    }
    return words;
}
