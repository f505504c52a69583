/*
 * Converts between UTF-8, UTF-16 and code points, never throwing: invalid input becomes U+FFFD.
 * DecodeUtf8At is the one validating decoder. Utf8ToWide turns its code points into UTF-16 units,
 * and CleanUtf8 re-encodes them with AppendUtf8. WideToUtf8 also uses AppendUtf8, after joining
 * surrogate pairs.
 */
#include "uUtf8.h"

namespace nuvik {

namespace {

bool IsContinuation(unsigned char byte) {
    // Continuation bytes have the form 10xxxxxx, 0x80 to 0xBF.
    return (byte & 0xC0) == 0x80;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
    // Replacing surrogates here means no caller can emit an encoded surrogate.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        cp = kReplacementChar;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t DecodeUtf8At(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    // The allowed range of the second byte narrows for E0, ED, F0 and F4 so that overlong forms,
    // surrogates and values above U+10FFFF are rejected at the earliest byte.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 to FF would exceed
    // U+10FFFF. They fall to the else branch and cost one byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        ++pos;
        return kReplacementChar;
    }
    // Example: E2 82 AC builds cp 2, then 0x82, then 0x20AC. E0 80 fails the narrowed first check
    // (low A0) and advances pos by one byte. E2 82 at the end of text advances it by two.
    std::size_t next = pos + 1;
    for (int i = 1; i < length; ++i, ++next) {
        if (next >= text.size()) {
            pos = next;
            return kReplacementChar;
        }
        const auto byte = static_cast<unsigned char>(text[next]);
        const bool inRange = (i == 1) ? (byte >= low && byte <= high) : IsContinuation(byte);
        if (!inRange) {
            pos = next;
            return kReplacementChar;
        }
        cp = (cp << 6) | (byte & 0x3F);
    }
    pos = next;
    return cp;
}

std::u16string Utf8ToWide(std::string_view utf8) {
    // Everything from the first NUL on is dropped.
    const auto nul = utf8.find('\0');
    if (nul != std::string_view::npos) {
        utf8 = utf8.substr(0, nul);
    }
    std::u16string out;
    // One UTF-16 unit per byte is enough, since each sequence yields at most as many units as it
    // has bytes.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = DecodeUtf8At(utf8, pos);
        // Example: U+1F600 gives v 0xF600, then the units D83D and DE00.
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string WideToUtf8(std::u16string_view wide) {
    std::string out;
    // Each unit gives at most three bytes; a pair gives four bytes for its two units.
    out.reserve(wide.size() * 3);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char16_t unit = wide[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            const char32_t cp =
                0x10000 + ((char32_t(unit) - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            AppendUtf8(out, cp);
            ++i;
        } else {
            AppendUtf8(out, unit);  // a lone surrogate becomes U+FFFD
        }
    }
    return out;
}

std::string CleanUtf8(std::string_view bytes) {
    const auto nul = bytes.find('\0');
    if (nul != std::string_view::npos) {
        bytes = bytes.substr(0, nul);
    }
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Runs of ASCII are copied as they are; only the rest needs decoding.
        const auto byte = static_cast<unsigned char>(bytes[pos]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++pos;
            continue;
        }
        // Every decoded value is a scalar value or U+FFFD. AppendUtf8 therefore writes a valid
        // sequence back unchanged and writes EF BF BD in place of an invalid one.
        AppendUtf8(out, DecodeUtf8At(bytes, pos));
    }
    return out;
}

}  // namespace nuvik
