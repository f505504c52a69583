/*
 * Validates every entry of a zip package before anything is extracted and builds the list of
 * entries with their total size. For each entry in turn, CheckEntry checks the raw name, the unix
 * type and permission bits, that the first path component is not one kept for the user, and the
 * size, encryption and compression from zip_stat. NameRegistry collects the names to find
 * duplicates and, once the loop ends, files that other entries use as folders. The first failure
 * stops the walk and leaves contents unchanged.
 */
#include "PackageCheck.h"

#include <sys/stat.h>
#include <zip.h>

#include <set>
#include <string_view>

#include "uUtf8.h"

namespace nuvik {
namespace {

// Unix-made archives keep st_mode in the upper 16 bits of the external attributes. For example,
// 0x81ED0000 shifted gives 0100755, a plain file with permissions 0755.
constexpr unsigned kUnixModeShift = 16;
constexpr mode_t kPermissionMask = 0777;
constexpr mode_t kDefaultFileMode = 0644;
constexpr mode_t kDefaultFolderMode = 0755;
constexpr mode_t kOwnerReadWrite = 0600;
constexpr mode_t kOwnerAll = 0700;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

StepError Unsafe(const std::string& name, const std::string& why) {
    return StepError{UpdateFailure::Unsafe, "unsafe entry \"" + CleanUtf8(name) + "\": " + why};
}

StepError Damaged(const std::string& why) {
    return StepError{UpdateFailure::Damaged, why};
}

// Why a raw entry name cannot be used as a relative path inside the program folder; empty when it
// can.
std::string NameProblem(std::string_view name) {
    if (name.empty()) {
        return "empty name";
    }
    // A name is accepted only if CleanUtf8 returns it unchanged.
    if (CleanUtf8(name) != name) {
        return "name is not valid UTF-8";
    }
    for (const char c : name) {
        // The cast keeps bytes of 0x80 and above, which multi-byte UTF-8 uses, from looking
        // negative and being refused.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < kFirstPrintable || byte == kDelete) {
            return "control character in name";
        }
        if (c == '\\') {
            return "backslash in name";
        }
    }
    if (name.front() == '/') {
        return "absolute path";
    }
    std::string_view rest = name;
    // One trailing slash marks a folder entry, so it is dropped before splitting: "a/b/" is
    // checked as "a/b". A doubled slash still leaves an empty component, as "a//b" does.
    if (rest.back() == '/') {
        rest.remove_suffix(1);
    }
    // Each component is checked in turn, so "x/../y" fails at its second component.
    while (true) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (part.empty()) {
            return "empty path component";
        }
        if (part == "..") {
            return "path leaves the folder";
        }
        if (part == ".") {
            return "\".\" path component";
        }
        if (slash == rest.npos) {
            return {};
        }
        rest.remove_prefix(slash + 1);
    }
}

// "bin/tool" gives "bin"; a name without a slash is returned whole.
std::string TopLevelName(const std::string& name) {
    return name.substr(0, name.find('/'));
}

// What kind of entry the unix mode bits say, when the archive recorded them.
struct EntryKind {
    bool IsDirectory = false;
    bool IsLink = false;
    bool IsOther = false;  // device, pipe, socket
    mode_t Permissions = 0;
};

EntryKind KindOf(zip_t* archive, zip_uint64_t index, std::string_view rawName) {
    EntryKind kind;
    // A trailing slash marks a folder even when the archive recorded no unix attributes.
    kind.IsDirectory = !rawName.empty() && rawName.back() == '/';
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Without unix attributes, only the slash decides the kind and the permissions stay 0, which
    // makes ModeFor use its defaults.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 ||
        system != ZIP_OPSYS_UNIX) {
        return kind;
    }
    const auto mode = static_cast<mode_t>(attributes >> kUnixModeShift);
    const mode_t type = mode & S_IFMT;
    kind.IsLink = type == S_IFLNK;
    kind.IsDirectory = kind.IsDirectory || type == S_IFDIR;
    // A type of 0 counts as a plain file, not as another kind.
    kind.IsOther = type != 0 && type != S_IFREG && type != S_IFDIR && type != S_IFLNK;
    kind.Permissions = mode & kPermissionMask;
    return kind;
}

// For example, a file with 0555 becomes 0755 and a folder with 0500 becomes 0700; no recorded
// permissions give 0644 or 0755.
mode_t ModeFor(const EntryKind& kind) {
    if (kind.Permissions == 0) {
        return kind.IsDirectory ? kDefaultFolderMode : kDefaultFileMode;
    }
    // The updater must be able to move and later replace what it installs.
    return kind.Permissions | (kind.IsDirectory ? kOwnerAll : kOwnerReadWrite);
}

StepResult CheckStat(const zip_stat_t& stat, const std::string& name, const PackageLimits& limits) {
    // The declared size is required because CopyEntry stops writing at it and rejects an entry
    // that ends short.
    if ((stat.valid & ZIP_STAT_SIZE) == 0) {
        return Damaged("entry \"" + name + "\" declares no size");
    }
    if (stat.size > limits.MaxEntryBytes) {
        return Unsafe(name, "declares " + std::to_string(stat.size) + " bytes, more than " +
                                std::to_string(limits.MaxEntryBytes));
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
        return Damaged("entry \"" + name + "\" is encrypted");
    }
    if ((stat.valid & ZIP_STAT_COMP_METHOD) &&
        !zip_compression_method_supported(static_cast<zip_int32_t>(stat.comp_method), 0)) {
        return Damaged("entry \"" + name + "\" uses an unsupported compression method");
    }
    return std::nullopt;
}

// Detects two entries with one name, and a file that another entry uses as a folder.
class NameRegistry {
public:
    StepResult Add(const PackageEntry& entry) {
        // Names are compared without their trailing slash, so a file "a" and a folder "a/" count
        // as duplicates.
        if (!m_names.insert(entry.Name).second) {
            return Unsafe(entry.Name, "duplicate name");
        }
        if (!entry.IsDirectory) {
            m_files.insert(entry.Name);
        }
        return std::nullopt;
    }
    StepResult CheckParents() const {
        // This runs after all entries are added, because a folder's files may come before the file
        // that shares its name. With files "a" and "a/b", the prefix "a" of "a/b" is a file, so
        // the package is rejected.
        for (const std::string& name : m_names) {
            for (auto slash = name.find('/'); slash != name.npos;
                 slash = name.find('/', slash + 1)) {
                if (m_files.count(name.substr(0, slash))) {
                    return Unsafe(name, "its folder is also a file in the package");
                }
            }
        }
        return std::nullopt;
    }

private:
    std::set<std::string> m_names;
    std::set<std::string> m_files;
};

StepResult CheckEntry(zip_t* archive, zip_uint64_t index, const PackageLimits& limits,
                      PackageEntry& entry) {
    // ZIP_FL_ENC_RAW returns the stored bytes without conversion, so the UTF-8 and character
    // checks see what the archive really holds.
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    if (!raw) {
        return Damaged("entry " + std::to_string(index) + " has no readable name");
    }
    const std::string rawName = raw;
    if (const std::string problem = NameProblem(rawName); !problem.empty()) {
        return Unsafe(rawName, problem);
    }
    const EntryKind kind = KindOf(archive, index, rawName);
    if (kind.IsLink) {
        return Unsafe(rawName, "symbolic link");
    }
    if (kind.IsOther) {
        return Unsafe(rawName, "not a plain file or folder");
    }
    entry.Index = index;
    // The stored name has no trailing slash; NameProblem has already refused a name that would be
    // empty without it.
    entry.Name = rawName.back() == '/' ? rawName.substr(0, rawName.size() - 1) : rawName;
    entry.IsDirectory = kind.IsDirectory;
    entry.Mode = ModeFor(kind);
    // The stripped name is used, so a folder entry and the files under it are judged by the same
    // first component.
    if (!IsProgramOwnedName(TopLevelName(entry.Name))) {
        return Unsafe(rawName, "would replace the user's own files");
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0) {
        return Damaged("cannot read entry \"" + rawName + "\": " + zip_strerror(archive));
    }
    if (StepResult bad = CheckStat(stat, rawName, limits)) {
        return bad;
    }
    // Folders get size 0, so they add nothing to the total and are never copied.
    entry.Size = entry.IsDirectory ? 0 : stat.size;
    return std::nullopt;
}

}  // namespace

// The prefix test also covers the installer's own work folders, whatever their random suffix.
bool IsProgramOwnedName(const std::string& topLevelName) {
    return topLevelName != kSettingsFileName && topLevelName != kLogsFolderName &&
           topLevelName != kTempFolderName && topLevelName != kDataFolderName &&
           !topLevelName.starts_with(kWorkFolderPrefix);
}

StepResult CheckPackage(const ZipArchive& archive, const PackageLimits& limits,
                        PackageContents& contents) {
    zip_t* handle = archive.Handle();
    const zip_int64_t count = zip_get_num_entries(handle, 0);
    if (count < 0) {
        return Damaged("cannot count the entries: " + archive.LastError());
    }
    // The count was checked to be non-negative, so the cast cannot wrap.
    if (static_cast<std::uint64_t>(count) > limits.MaxEntries) {
        return StepError{UpdateFailure::Unsafe,
                         "the package holds " + std::to_string(count) + " entries"};
    }
    PackageContents found;
    NameRegistry names;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        PackageEntry entry;
        if (StepResult bad = CheckEntry(handle, index, limits, entry)) {
            return bad;
        }
        if (StepResult bad = names.Add(entry)) {
            return bad;
        }
        // The total is checked after each entry, so the walk stops as soon as the limit is
        // crossed.
        found.TotalBytes += entry.Size;
        if (found.TotalBytes > limits.MaxTotalBytes) {
            return StepError{UpdateFailure::Unsafe, "the package unpacks to more than " +
                                                        std::to_string(limits.MaxTotalBytes) +
                                                        " bytes"};
        }
        found.Entries.push_back(std::move(entry));
    }
    if (StepResult bad = names.CheckParents()) {
        return bad;
    }
    if (found.Entries.empty()) {
        return Damaged("the package is empty");
    }
    // contents is assigned only here, so a failed check leaves the caller's value as it was.
    contents = std::move(found);
    return std::nullopt;
}

}  // namespace nuvik
