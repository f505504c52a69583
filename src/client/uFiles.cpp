/*
 * Writes files by replacing them whole, and reads them up to a size cap. WriteFileAtomically
 * writes a uniquely named file beside the target, syncs it and renames it over the target, so the
 * target holds either its old or its new content. ReadWholeFile returns a reason text instead of
 * throwing, and ReadFileText keeps only the text.
 */
#include "uFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "uErrors.h"

namespace nuvik {

namespace {

// Loops because write may take fewer bytes than asked. A call interrupted by a signal (EINTR) is
// retried, and false leaves errno from the failing call.
bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

Exception WriteFailure(const std::filesystem::path& path, int error) {
    return Exception("Unable to write to " + path.string() + " (" + std::strerror(error) + ")");
}

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

void WriteFileAtomically(const std::filesystem::path& path, std::string_view content) {
    std::error_code ec;
    // A failure to create the folders is ignored here, since mkstemp then fails and reports it.
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    // mkstemp fills in the six X's in place, so the temporary file sits in the target's folder and
    // the rename stays within one file system.
    std::string temp = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        throw WriteFailure(path, errno);
    }
    // Only the first error is kept, and close still runs after a failed write.
    int error = 0;
    if (!WriteAll(fd, content) || ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    // On any failure the temporary file is removed and the target keeps its previous content.
    if (error != 0) {
        ::unlink(temp.c_str());
        throw WriteFailure(path, error);
    }
}

TFileRead ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes) {
    TFileRead read;
    // Opened without blocking, so that a pipe in the file's place cannot hold the caller.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0) {
        read.Failure = errno == EISDIR ? "a folder is in its place" : std::strerror(errno);
        return read;
    }
    if (S_ISDIR(info.st_mode)) {
        read.Failure = "a folder is in its place";
        return read;
    }
    if (!S_ISREG(info.st_mode)) {
        read.Failure = "not a regular file";
        return read;
    }
    // The cap is checked before any memory is allocated, and a file of exactly maxBytes is
    // accepted.
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        read.Failure = "larger than " + std::to_string(maxBytes) + " bytes";
        return read;
    }
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::read(fd.Get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            read.Failure = std::strerror(errno);
            return read;
        }
        if (n == 0) {
            break;  // shrank while being read: keep what is there
        }
        done += static_cast<std::size_t>(n);
    }
    // Trims to the bytes actually read if the file shrank; anything added after fstat is not read.
    text.resize(done);
    read.Text = std::move(text);
    return read;
}

// No value on any failure, with the reason dropped.
std::optional<std::string> ReadFileText(const std::filesystem::path& path, std::size_t maxBytes) {
    return ReadWholeFile(path, maxBytes).Text;
}

}  // namespace nuvik
