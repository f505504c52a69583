/*
 * Builds UPDATE_DIR/VERSION/nuvik.zip from a program folder. CollectItems walks the folder and
 * sorts what it finds, and ZipWriter adds each item with its Unix mode. The archive is written
 * under a .part name, hashed, and then renamed. The checksum file goes through the same
 * .part-then-rename step, so a reader finds either a whole new file or the old one. ZipWriter
 * throws on any libzip failure, and its destructor discards an archive that was never closed.
 */
#include "UpdatePackage.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <vector>

#include "PackageCheck.h"
#include "Sha256.h"
#include "uErrors.h"

namespace nuvik {
namespace {

namespace fs = std::filesystem;

// Zip external attributes carry the Unix mode in their upper 16 bits. For example, a regular file
// with 0755 gives S_IFREG|0755 = 0100755, shifted left by 16.
constexpr unsigned kUnixModeShift = 16;
constexpr mode_t kPermissionMask = 0777;
constexpr const char* kPartSuffix = ".part";

struct PackedItem {
    fs::path Source;
    std::string Name;  // '/'-separated, relative to the program folder
    bool IsDirectory = false;
    mode_t Permissions = 0;
};

// Sorted, so that the same folder always gives the same package.
std::vector<PackedItem> CollectItems(const fs::path& folder) {
    std::vector<PackedItem> items;
    // Top-level entries that IsProgramOwnedName rejects are left out, and so is everything beneath
    // them, because recursion into them is disabled.
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
        const fs::path relative = it->path().lexically_relative(folder);
        if (it.depth() == 0 && !IsProgramOwnedName(relative.string())) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::file_status status = it->symlink_status();
        // symlink_status looks at the link itself, so a link is skipped rather than followed.
        if (fs::is_symlink(status)) {
            std::cerr << "nuvik-devserver: leaving out the link " << relative << std::endl;
            continue;
        }
        // Sockets, FIFOs and device files are skipped without a message.
        if (!fs::is_directory(status) && !fs::is_regular_file(status)) {
            continue;
        }
        items.push_back({it->path(), relative.generic_string(), fs::is_directory(status),
                         static_cast<mode_t>(status.permissions()) & kPermissionMask});
    }
    std::sort(items.begin(), items.end(),
              [](const PackedItem& a, const PackedItem& b) { return a.Name < b.Name; });
    return items;
}

class ZipWriter {
public:
    // ZIP_TRUNCATE starts from an empty archive even if an old .part file was left behind.
    explicit ZipWriter(const fs::path& path) {
        int code = 0;
        m_archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (!m_archive) {
            throw Exception("cannot create " + path.string());
        }
    }
    // If Close never succeeded, for example because Add threw, the archive is thrown away instead
    // of written.
    ~ZipWriter() {
        if (m_archive) {
            zip_discard(m_archive);
        }
    }
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void Add(const PackedItem& item) {
        const zip_int64_t index = item.IsDirectory ? AddFolder(item) : AddFile(item);
        const mode_t type = item.IsDirectory ? S_IFDIR : S_IFREG;
        const auto attributes = static_cast<zip_uint32_t>(type | item.Permissions)
                                << kUnixModeShift;
        if (zip_file_set_external_attributes(m_archive, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, attributes) != 0) {
            Fail("cannot set the mode of " + item.Name);
        }
    }
    // m_archive is cleared only on success, so after a failed close the destructor still discards
    // the archive.
    void Close() {
        if (zip_close(m_archive) != 0) {
            Fail("cannot write the package");
        }
        m_archive = nullptr;
    }

private:
    zip_int64_t AddFolder(const PackedItem& item) {
        const zip_int64_t index = zip_dir_add(m_archive, item.Name.c_str(), ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            Fail("cannot add " + item.Name);
        }
        return index;
    }
    zip_int64_t AddFile(const PackedItem& item) {
        zip_source_t* source = zip_source_file(m_archive, item.Source.c_str(), 0, 0);
        if (!source) {
            Fail("cannot read " + item.Source.string());
        }
        const zip_int64_t index =
            zip_file_add(m_archive, item.Name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add did not take over the source, so it is freed here before the exception.
            zip_source_free(source);
            Fail("cannot add " + item.Name);
        }
        return index;
    }
    [[noreturn]] void Fail(const std::string& what) {
        throw Exception(what + ": " + zip_strerror(m_archive));
    }

    zip_t* m_archive = nullptr;
};

// Writing to a .part file and then renaming it means the target is replaced whole or not at all.
void WriteTextFile(const fs::path& path, const std::string& text) {
    const fs::path part = path.string() + kPartSuffix;
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            throw Exception("cannot write " + part.string());
        }
    }
    fs::rename(part, path);
}

}  // namespace

// "1.2.3" passes. "../x", "a/b" and "1..2" fail, because a version must stay one folder name under
// updateDir.
bool IsSafeVersionName(const std::string& version) {
    return !version.empty() && version.find_first_of("/\\") == std::string::npos &&
           version.find("..") == std::string::npos && version.find('\0') == std::string::npos;
}

fs::path MakeUpdatePackage(const fs::path& programFolder, const fs::path& updateDir,
                           const std::string& version) {
    if (!IsSafeVersionName(version)) {
        throw Exception("bad version name \"" + version + "\"");
    }
    if (!fs::is_directory(programFolder)) {
        throw Exception(programFolder.string() + " is not a folder");
    }
    const fs::path folder = updateDir / version;
    fs::create_directories(folder);
    const fs::path package = folder / kPackageFileName;
    // The archive is built at nuvik.zip.part, so the existing nuvik.zip stays untouched until the
    // rename.
    const fs::path part = package.string() + kPartSuffix;
    {
        ZipWriter writer(part);
        for (const PackedItem& item : CollectItems(programFolder)) {
            writer.Add(item);
        }
        writer.Close();
    }
    // The digest is taken from the finished .part file, so it matches exactly the bytes that get
    // renamed into place.
    const auto digest = Sha256HexOfFile(part);
    if (!digest) {
        throw Exception("cannot read back " + part.string());
    }
    fs::rename(part, package);
    WriteTextFile(folder / kPackageChecksumFileName, *digest + "  " + kPackageFileName + "\n");
    return package;
}

}  // namespace nuvik
