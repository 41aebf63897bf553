// echocli against paths other than the echo device: its refusals, its dialogue, long words in
// pieces, replies without NUL, failing reads and writes, and the end of its input.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "program_run.h"

namespace {

using namespace std::string_literals;

// A regular file with the given content for the test's duration.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& content, const std::string& name = "echocli-XXXXXX")
    {
        std::string pattern = "/tmp/" + name;
        const int descriptor = mkstemp(pattern.data());
        EXPECT_GE(descriptor, 0) << pattern;
        path = pattern;
        EXPECT_EQ(write(descriptor, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(descriptor);
    }
    ~ScratchFile() { unlink(path.c_str()); }

    std::string content() const
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string path;
};

TEST(Echocli, RefusesAPathItCannotOpen)
{
    const struct {
        std::string path;
        const char* err;
    } cases[] = {
        {"/nonexistent/wmng", "device open: No such file or directory\n"},
        {"/" + std::string(256, 'p'), "device open: File name too long\n"}, // 257 characters
        {"/tmp", "device open: Is a directory\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = run_echocli({c.path}, "word\n");
        EXPECT_EQ(run.out, "") << c.path;
        EXPECT_EQ(run.err, c.err) << c.path;
        EXPECT_EQ(run.exit_status, 1) << c.path;
    }
}

// A path of 256 characters is still taken.
TEST(Echocli, OpensAPathOf256Characters)
{
    const ScratchFile file("", std::string(256 - 5 - 6, 'n') + "XXXXXX");
    ASSERT_EQ(file.path.size(), 256u);
    const ProgramRun run = run_echocli({file.path}, "");
    EXPECT_EQ(run.out, "open " + file.path + " , desc. =  3\n#\n>");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 1);
}

// Several words on one line go one per pass, each "#" line behind the prompt before it; at the
// end of the input the client stops without another write.
TEST(Echocli, SendsOneWordPerPassAndStopsAtTheEndOfItsInput)
{
    const ProgramRun run = run_echocli({"/dev/null"}, "  abc\tdef\n\nghi");
    EXPECT_EQ(run.out, "open /dev/null , desc. =  3\n#\n>#\n>#\n>#\n>");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 1);

    const ScratchFile file("");
    const ProgramRun to_file = run_echocli({file.path}, "abc def\n");
    EXPECT_EQ(to_file.exit_status, 1);
    EXPECT_EQ(file.content(), "abc\0def\0"s);
}

// A word longer than 2047 characters goes in pieces of 2047, nothing lost.
TEST(Echocli, SendsALongWordInPieces)
{
    const ScratchFile file("");
    const ProgramRun run = run_echocli({file.path}, std::string(5000, 'w') + " end\n");
    EXPECT_EQ(run.out, "open " + file.path + " , desc. =  3\n#\n>#\n>#\n>#\n>#\n>");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(file.content(),
              std::string(2047, 'w') + '\0' + std::string(2047, 'w') + '\0' + std::string(906, 'w') + '\0' + "end\0"s);
}

// A reply without NUL is shown as far as it was received: a full 2048 bytes, then a shorter
// reply that must not show the rest of the first, then an empty one.
TEST(Echocli, ShowsAReplyWithoutNulAsFarAsItWasReceived)
{
    const ScratchFile file(std::string(2048, 'a') + "QQ" + "tail");
    const ProgramRun run = run_echocli({file.path}, "w x\n");
    EXPECT_EQ(run.out, "open " + file.path + " , desc. =  3\n#" + std::string(2048, 'a') + "\n>#tail\n>#\n>");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 1);
}

TEST(Echocli, EndsWithTheSystemsDescriptionWhenAReadOrWriteFails)
{
    const struct {
        const char* path;
        const char* out;
        const char* err;
    } cases[] = {
        {"/dev/full", "open /dev/full , desc. =  3\n#\n>", "write error: No space left on device\n"},
        {"/proc/self/mem", "open /proc/self/mem , desc. =  3\n", "read error: Input/output error\n"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = run_echocli({c.path}, "word\n");
        EXPECT_EQ(run.out, c.out) << c.path;
        EXPECT_EQ(run.err, c.err) << c.path;
        EXPECT_EQ(run.exit_status, 1) << c.path;
    }
}

} // namespace
