/*
 * Holds a report file open from before the suite until its text is ready. created_unwritten_ ties
 * the steps together: open sets it when it made the file, replace_content clears it, and the
 * destructor removes the file if it is still set.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

// The mark moves along with the file, so the destructor of the moved-from object removes nothing.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)), file_(std::move(other.file_)),
      created_unwritten_(std::exchange(other.created_unwritten_, false))
{
}

OutputFile::~OutputFile()
{
    if (created_unwritten_) {
        unlink(path_.c_str());
    }
}

void OutputFile::open(const std::string& path)
{
    path_ = path;
    // O_EXCL makes success mean that this call created the file. One already there fails with
    // EEXIST and is opened again without truncation, so it keeps its content.
    file_ = Descriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    created_unwritten_ = file_.is_open();
    if (!file_.is_open() && errno == EEXIST) {
        file_ = Descriptor(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    }
    if (!file_.is_open()) {
        fail();
    }
}

void OutputFile::replace_content(const std::string& text)
{
    // Cleared before the first write, so a file stays even if writing fails halfway.
    created_unwritten_ = false;
    // A regular file loses what it held; a pipe or terminal (/dev/stdout) just receives the text.
    struct stat status;
    if (fstat(file_.get(), &status) != 0 ||
        (S_ISREG(status.st_mode) && (ftruncate(file_.get(), 0) != 0 || lseek(file_.get(), 0, SEEK_SET) != 0))) {
        fail();
    }
    size_t done = 0;
    // write may take only part of the text, so the loop goes on from what was taken; an
    // interrupted call adds nothing and is repeated.
    while (done < text.size()) {
        const ssize_t written = write(file_.get(), text.data() + done, text.size() - done);
        if (written < 0 && errno != EINTR) {
            fail();
        }
        done += written > 0 ? static_cast<size_t>(written) : 0;
    }
}

void OutputFile::fail() const
{
    throw StepFailure("cannot write " + path_ + ": " + std::strerror(errno));
}
