// An update package opened read-only with libzip; closed (discarding nothing, since nothing is
// written) when the object goes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

struct zip;

namespace nuvik {

class ZipArchive {
public:
    // Opens path with consistency checks. Throws Exception with libzip's reason when the file is
    // not a readable zip archive.
    explicit ZipArchive(const std::filesystem::path& path);

    zip* Handle() const { return m_archive.get(); }
    // libzip's description of the last error on this archive.
    std::string LastError() const;

private:
    struct Closer {
        void operator()(zip* archive) const;
    };
    std::unique_ptr<zip, Closer> m_archive;
};

}  // namespace nuvik
