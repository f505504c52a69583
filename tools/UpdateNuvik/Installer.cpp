/*
 * Stages a package's checked entries in a private work folder, then swaps them in with renames and
 * records each change in a journal so it can be undone. Stage checks free space, creates the work
 * folder with new and old inside, and writes every entry into new. Apply walks the same entries in
 * order: it creates missing folders and moves each existing file into old before renaming the new
 * one into place. Rollback replays the journal backwards and Commit just forgets it; both delete
 * the work folder. Stage must precede Apply, which uses the entries Stage stored.
 */
#include "Installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "uLog.h"

namespace nuvik {
namespace {

namespace fs = std::filesystem;

// mkdtemp needs a name that ends in six X characters, which it replaces to make the name unique.
constexpr const char* kWorkFolderTemplate = "-XXXXXX";
constexpr const char* kNewFolderName = "new";
constexpr const char* kOldFolderName = "old";
constexpr mode_t kFolderMode = 0755;
constexpr std::size_t kCopyChunkBytes = 64 * 1024;

// ENOSPC and EDQUOT map to DiskFull; EACCES, EPERM and EROFS map to NotWritable; anything else is
// Internal.
StepError ErrnoError(int error, const std::string& what) {
    UpdateFailure kind = UpdateFailure::Internal;
    if (error == ENOSPC || error == EDQUOT) {
        kind = UpdateFailure::DiskFull;
    } else if (error == EACCES || error == EPERM || error == EROFS) {
        kind = UpdateFailure::NotWritable;
    }
    return StepError{kind, what + ": " + std::strerror(error)};
}

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    // A negative descriptor, from a failed open or after Close, is not closed again, so Close
    // followed by destruction closes only once.
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    // Closes now, so that a late write error (for example a full disk) is seen.
    int Close() {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // write may store fewer bytes than asked. If 65536 are asked and 40000 written, the next
        // call writes the remaining 25536 from data + 40000. EINTR retries without advancing.
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies the entry's content into fd, never more than it declared: a lying size is an attack.
StepResult CopyEntry(zip_file_t* source, int fd, const PackageEntry& entry) {
    std::unique_ptr<char[]> buffer(new char[kCopyChunkBytes]);
    std::uint64_t total = 0;
    while (true) {
        const zip_int64_t got = zip_fread(source, buffer.get(), kCopyChunkBytes);
        if (got < 0) {
            return StepError{UpdateFailure::Damaged,
                             "cannot unpack \"" + entry.Name + "\": " + zip_file_strerror(source)};
        }
        if (got == 0) {
            break;
        }
        // The running total is checked before the chunk is written, so no more than the declared
        // size reaches the disk. With 70000 declared, a first chunk of 65536 passes, and a second
        // of 10000 reaches 75536 and fails unwritten.
        total += static_cast<std::uint64_t>(got);
        if (total > entry.Size) {
            return StepError{UpdateFailure::Unsafe,
                             "entry \"" + entry.Name + "\" holds more than it declares"};
        }
        if (!WriteAll(fd, buffer.get(), static_cast<std::size_t>(got))) {
            return ErrnoError(errno, "cannot write the new \"" + entry.Name + "\"");
        }
    }
    // Ending early is treated as damage, since the staged file would be incomplete.
    if (total != entry.Size) {
        return StepError{UpdateFailure::Damaged,
                         "entry \"" + entry.Name + "\" is shorter than it declares"};
    }
    return std::nullopt;
}

StepResult CheckFreeSpace(const fs::path& folder, std::uint64_t needed) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) {
        return std::nullopt;  // unknown: the writes themselves will tell
    }
    // Blocks available to unprivileged users times the fragment size: 1000000 blocks of 4096 bytes
    // are 4096000000 bytes. This must cover the package plus the spare room.
    const std::uint64_t available = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    if (available < needed + kSpareDiskBytes) {
        return StepError{UpdateFailure::DiskFull, "the update needs " + std::to_string(needed) +
                                                      " bytes, " + std::to_string(available) +
                                                      " are free in " + folder.string()};
    }
    return std::nullopt;
}

bool IsFolder(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The new files must be on disk before the version that names them is recorded.
void SyncFolder(const fs::path& folder) {
    // syncfs flushes the whole file system that holds the folder. Its result is not checked.
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) {
        ::syncfs(fd.Get());
    }
}

}  // namespace

int RenamePath(const fs::path& from, const fs::path& to) {
    // The error number is returned rather than left in errno, so callers still have it after later
    // calls change errno.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

Installer::Installer(fs::path programFolder, RenameFunction rename)
    : m_program(std::move(programFolder)), m_rename(std::move(rename)) {}

Installer::~Installer() {
    Rollback();
}

StepResult Installer::CreateWorkFolder() {
    // mkdtemp rewrites the X characters in place, so a writable buffer is passed and the rewritten
    // name is kept.
    std::string name = (m_program / kWorkFolderPrefix).string() + kWorkFolderTemplate;
    if (!::mkdtemp(name.data())) {
        return ErrnoError(errno, "cannot create a work folder in " + m_program.string());
    }
    // The work path is set before the subfolders are made, so if a mkdir below fails, Rollback or
    // the destructor still removes the work folder.
    m_work = name;
    m_new = m_work / kNewFolderName;
    m_old = m_work / kOldFolderName;
    if (::mkdir(m_new.c_str(), kFolderMode) != 0 || ::mkdir(m_old.c_str(), kFolderMode) != 0) {
        return ErrnoError(errno, "cannot prepare " + m_work.string());
    }
    return std::nullopt;
}

StepResult Installer::Stage(const ZipArchive& archive, const PackageContents& contents,
                            const FractionCallback& progress) {
    // Space is checked before anything is written, so a full disk is reported without a half-made
    // work folder.
    if (StepResult full = CheckFreeSpace(m_program, contents.TotalBytes)) {
        return full;
    }
    if (StepResult failed = CreateWorkFolder()) {
        return failed;
    }
    // The entries are copied, so Apply does not need contents to outlive Stage.
    m_entries = contents.Entries;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (StepResult failed = StageEntry(archive, m_entries[i])) {
            return failed;
        }
        if (progress) {
            // With 4 entries, progress reports 0.25, 0.5, 0.75 and 1.0.
            progress(static_cast<double>(i + 1) / static_cast<double>(m_entries.size()));
        }
    }
    return std::nullopt;
}

StepResult Installer::StageEntry(const ZipArchive& archive, const PackageEntry& entry) {
    const fs::path target = m_new / entry.Name;
    std::error_code error;
    // A folder entry creates itself; a file creates only its parent. The filesystem error value is
    // passed on as an errno number.
    fs::create_directories(entry.IsDirectory ? target : target.parent_path(), error);
    if (error) {
        return ErrnoError(error.value(), "cannot create " + target.string());
    }
    if (entry.IsDirectory) {
        ::chmod(target.c_str(), entry.Mode);
        return std::nullopt;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> source(
        zip_fopen_index(archive.Handle(), entry.Index, 0));
    if (!source) {
        return StepError{UpdateFailure::Damaged,
                         "cannot open \"" + entry.Name + "\": " + archive.LastError()};
    }
    Descriptor fd(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.Mode));
    if (fd.Get() < 0) {
        return ErrnoError(errno, "cannot create " + target.string());
    }
    // On failure the descriptor's destructor closes the partly written file, and the work folder
    // is removed later with it.
    if (StepResult failed = CopyEntry(source.get(), fd.Get(), entry)) {
        return failed;
    }
    // The umask must not strip the bits the package gives, the executable bit above all.
    if (::fchmod(fd.Get(), entry.Mode) != 0 || ::fsync(fd.Get()) != 0 || fd.Close() != 0) {
        return ErrnoError(errno, "cannot finish " + target.string());
    }
    return std::nullopt;
}

StepResult Installer::Apply(const FractionCallback& progress) {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const PackageEntry& entry = m_entries[i];
        // A top-level file has an empty parent path, which gives the walk in EnsureProgramFolder
        // nothing to create.
        StepResult failed = entry.IsDirectory
                                ? EnsureProgramFolder(entry.Name)
                                : EnsureProgramFolder(fs::path(entry.Name).parent_path());
        if (!failed && !entry.IsDirectory) {
            failed = PlaceFile(entry.Name);
        }
        if (failed) {
            WriteLog("Update: installing failed, putting the previous files back: " +
                     failed->Reason);
            // Rollback also empties the journal and clears the work path, so the destructor's
            // later Rollback does nothing more.
            Rollback();
            return failed;
        }
        if (progress) {
            progress(static_cast<double>(i + 1) / static_cast<double>(m_entries.size()));
        }
    }
    SyncFolder(m_program);
    return std::nullopt;
}

StepResult Installer::EnsureProgramFolder(const fs::path& relative) {
    fs::path walked;
    // Each prefix is checked in turn: "a/b/c" checks a, then a/b, then a/b/c. Only folders made
    // here are journaled, so a rollback removes only those.
    for (const fs::path& part : relative) {
        walked /= part;
        const fs::path folder = m_program / walked;
        if (IsFolder(folder)) {
            continue;
        }
        if (::mkdir(folder.c_str(), kFolderMode) != 0) {
            return ErrnoError(errno, "cannot create the folder " + folder.string());
        }
        m_journal.push_back({ActionKind::CreatedFolder, walked});
    }
    return std::nullopt;
}

StepResult Installer::PlaceFile(const fs::path& relative) {
    const fs::path target = m_program / relative;
    struct stat existing {};
    // lstat does not follow links, so a link at the target is moved aside as itself. A folder
    // there is refused, because a file cannot replace it.
    if (::lstat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            return StepError{UpdateFailure::Internal,
                             "a folder stands where the file " + target.string() + " goes"};
        }
        std::error_code error;
        fs::create_directories((m_old / relative).parent_path(), error);
        // The rename is tried even when the parent in old could not be made; either error fails
        // the step, and nothing is journaled for it.
        if (const int moved = m_rename(target, m_old / relative); moved != 0 || error) {
            return ErrnoError(moved != 0 ? moved : error.value(),
                              "cannot move " + target.string() + " aside");
        }
        m_journal.push_back({ActionKind::MovedAside, relative});
    }
    if (const int placed = m_rename(m_new / relative, target); placed != 0) {
        return ErrnoError(placed, "cannot move the new " + target.string() + " into place");
    }
    m_journal.push_back({ActionKind::Placed, relative});
    return std::nullopt;
}

void Installer::UndoAction(const Action& action) {
    const fs::path target = m_program / action.Relative;
    int result = 0;
    switch (action.Kind) {
        case ActionKind::Placed:
            // If the placed file cannot go back into new, it is deleted. The journal is undone in
            // reverse, so the file that was moved aside can be renamed back next.
            result = ::rename(target.c_str(), (m_new / action.Relative).c_str());
            if (result != 0) {
                result = ::unlink(target.c_str());
            }
            break;
        case ActionKind::MovedAside:
            result = ::rename((m_old / action.Relative).c_str(), target.c_str());
            break;
        case ActionKind::CreatedFolder:
            // rmdir removes only an empty folder. Because undo runs in reverse, everything placed
            // inside the folder has already been taken out.
            result = ::rmdir(target.c_str());
            break;
    }
    if (result != 0) {
        WriteLog("Update: cannot restore " + target.string() + ": " + std::strerror(errno));
    }
}

void Installer::Rollback() {
    // The journal runs newest first. For [CreatedFolder a, Placed a/x], a/x is removed before a is
    // deleted.
    for (auto action = m_journal.rbegin(); action != m_journal.rend(); ++action) {
        UndoAction(*action);
    }
    // Clearing the journal makes a second Rollback undo nothing twice.
    m_journal.clear();
    RemoveWorkFolder();
}

void Installer::Commit() {
    // The replaced files in old are deleted with the work folder, so after Commit they cannot be
    // restored.
    m_journal.clear();
    RemoveWorkFolder();
}

void Installer::RemoveWorkFolder() {
    if (m_work.empty()) {
        return;
    }
    std::error_code error;
    fs::remove_all(m_work, error);
    if (error) {
        WriteLog("Update: cannot remove " + m_work.string() + ": " + error.message());
    }
    // Clearing the path makes later calls do nothing.
    m_work.clear();
}

}  // namespace nuvik
