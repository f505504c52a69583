/*
 * Opens an update package read-only through libzip and owns the handle. The constructor either
 * stores a handle or throws, so every constructed object holds one, and the deleter discards it
 * because nothing is ever written.
 */
#include "ZipArchive.h"

#include <zip.h>

#include "uErrors.h"

namespace nuvik {

void ZipArchive::Closer::operator()(zip* archive) const {
    zip_discard(archive);
}

ZipArchive::ZipArchive(const std::filesystem::path& path) {
    int code = 0;
    zip* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        zip_error_t error;
        // zip_open reports a failure only as a bare code. Wrapping it in an error structure gives
        // libzip's readable reason, which is copied into a string before the structure is
        // finalised.
        zip_error_init_with_code(&error, code);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Exception("cannot open " + path.string() + " as a zip archive: " + reason);
    }
    m_archive.reset(archive);
}

std::string ZipArchive::LastError() const {
    return zip_strerror(m_archive.get());
}

}  // namespace nuvik
