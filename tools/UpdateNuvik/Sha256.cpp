/*
 * Computes SHA-256 digests through OpenSSL's EVP interface, of an in-memory buffer or of a file
 * read in 64 KiB chunks, and renders them as lower-case hex. Also pulls the expected digest out of
 * checksum-file text. Failures come back as an empty string from Sha256Hex and as an empty
 * optional from the other two.
 */
#include "Sha256.h"

#include <openssl/evp.h>

#include <array>
#include <cctype>
#include <fstream>
#include <memory>

namespace nuvik {
namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;
constexpr const char* kHexDigits = "0123456789abcdef";
constexpr unsigned kNibbleBits = 4;
constexpr unsigned kLowNibbleMask = 0x0F;

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

// Each byte becomes two characters, high nibble first: 0xA7 gives "a7".
std::string ToHex(const unsigned char* digest, unsigned length) {
    std::string text;
    text.reserve(length * 2);
    for (unsigned i = 0; i < length; ++i) {
        text += kHexDigits[digest[i] >> kNibbleBits];
        text += kHexDigits[digest[i] & kLowNibbleMask];
    }
    return text;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
        1) {
        // A digest failure yields an empty string, not an optional.
        return {};
    }
    return ToHex(digest.data(), length);
}

std::optional<std::string> Sha256HexOfFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    DigestContext context(EVP_MD_CTX_new());
    // A file that will not open, a context that cannot be allocated, or a failed digest start all
    // give nothing; the deleter frees the context on every return.
    if (!in || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    std::string buffer(kReadChunkBytes, '\0');
    // The last short read sets eof but still has gcount > 0 and is hashed before the loop ends: a
    // 100 KiB file is hashed as 64 KiB, then 36 KiB.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > 0 && EVP_DigestUpdate(context.get(), buffer.data(), got) != 1) {
            return std::nullopt;
        }
    }
    // eof and fail are the normal end of reading; only bad marks a real read error.
    if (in.bad()) {
        return std::nullopt;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        return std::nullopt;
    }
    return ToHex(digest.data(), length);
}

std::optional<std::string> ParseChecksumText(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin])) {
        ++begin;
    }
    std::size_t end = begin;
    while (end < text.size() && !IsBlank(text[end])) {
        ++end;
    }
    // Empty or all-blank text gives a zero-length word and so nothing.
    if (end - begin != kSha256HexLength) {
        return std::nullopt;
    }
    std::string word;
    for (const char c : text.substr(begin, end - begin)) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return word;
}

}  // namespace nuvik
