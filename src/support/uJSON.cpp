#include "uJSON.h"

#include <locale.h>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "uText.h"
#include "uUtf8.h"

namespace nuvik {

namespace {

// The three shared constants live for the whole process. ValueDeleter compares against their
// addresses, and every parsed true, false or null points at one of them.
JSONBoolean g_trueValue(true);
JSONBoolean g_falseValue(false);
JSONNull g_nullValue;

constexpr const char* kHexDigits = "0123456789ABCDEF";
// Sign, the 309 integer digits of the largest double, the point and two decimals, with room.
constexpr std::size_t kMaxFixedDoubleChars = 400;

// Gives the value of one hexadecimal digit in either case, or -1 for any other character; callers
// use -1 both to reject a word and to stop a scan.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

[[noreturn]] void ThrowNotInteger(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

// Four hexadecimal digits of a \u escape as one UTF-16 unit.
char16_t ParseEscapeUnit(std::string_view digits) {
    unsigned value = 0;
    for (char c : digits) {
        const int d = HexDigitValue(c);
        if (d < 0) {
            ThrowNotInteger("$" + std::string(digits));
        }
        value = value * 16 + static_cast<unsigned>(d);
    }
    return static_cast<char16_t>(value);
}

// These characters end an unquoted word. Space is not one of them, so a bare word such as hello
// world keeps its inner space; only its ends are trimmed later.
bool IsWordBreak(char c) {
    switch (c) {
        case ',':
        case ':':
        case ']':
        case '}':
        case '/':
        case '\\':
        case '"':
        case '[':
        case '{':
        case ';':
        case '=':
        case '#':
            return true;
        default:
            return false;
    }
}

// Counts every byte up to and including space, NUL too. Bytes of 0x80 and above compare as
// unsigned and so are never blank.
bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlankOrControl(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlankOrControl(s.back()))
        s.remove_suffix(1);
    return s;
}

// Sums hexadecimal digits from the right in wrapping 32-bit arithmetic.
std::int32_t HexValue(std::string_view text) {
    // Upper-casing first lets the prefix check look for "X" only. After an optional "$", any two
    // characters whose second is X are dropped as a prefix.
    std::string upper(text);
    for (char& c : upper) {
        c = AsciiUpper(c);
    }
    std::string_view rest = upper;
    if (!rest.empty() && rest.front() == '$')
        rest.remove_prefix(1);
    if (rest.size() >= 2 && rest[1] == 'X')
        rest.remove_prefix(2);
    // Both sum and weight wrap at 32 bits, and weight reaches 0 after the eighth digit. So
    // "100000001" gives 1, "FFFFFFFF" gives -1 once cast to signed, and empty text gives 0.
    std::uint32_t sum = 0;
    std::uint32_t weight = 1;
    for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
        const int d = HexDigitValue(*it);
        if (d < 0) {
            ThrowNotInteger(text);
        }
        sum += static_cast<std::uint32_t>(d) * weight;
        weight *= 16;
    }
    return static_cast<std::int32_t>(sum);
}

// A signed 32-bit integer: optional sign, then decimal digits or hexadecimal digits introduced
// by "$", "x" or "0x". Anything else, or a value out of range, is not an integer.
bool TryParseInt32(std::string_view word, std::int32_t& out) {
    std::string_view s = word;
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && (s.front() == '$' || s.front() == 'x' || s.front() == 'X')) {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) {
        return false;
    }
    // The limit allows one more on the negative side. "-2147483648" parses, while "2147483648"
    // returns false and the caller then tries it as a double.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (char c : s) {
        const int d = HexDigitValue(c);
        // A digit must be below the base, so "12a" fails in base 10 while "$12a" gives 256 + 32 +
        // 10 = 298.
        if (d < 0 || d >= base) {
            return false;
        }
        value = value * base + d;
        if (value > limit) {
            return false;
        }
    }
    out = static_cast<std::int32_t>(negative ? -value : value);
    return true;
}

// Digits with an optional sign, fraction and exponent; never "inf", "nan" or hexadecimal floats.
bool TryParseDouble(std::string_view word, double& out) {
    const std::optional<double> value = ReadDecimalNumber(word);
    if (!value) {
        return false;
    }
    out = *value;
    return true;
}

// Runs of ASCII digits from i on; returns how many there were.
std::size_t SkipDigits(std::string_view text, std::size_t& i) {
    // Advances i past the digits, leaving it on the first non-digit, and returns the count so
    // callers can demand at least one digit.
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i - start;
}

}  // namespace

bool IsJsonNumberText(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    // A leading 0 stands alone as the integer part. "01" stops after the 0 and fails the final
    // length check, while "0.5" goes on to the fraction.
    if (i < text.size() && text[i] == '0') {
        ++i;
    } else if (SkipDigits(text, i) == 0) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (SkipDigits(text, i) == 0)
            return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (SkipDigits(text, i) == 0)
            return false;
    }
    // Anything left over fails, so "1.", ".5", "+5" and "0x1F" all return false.
    return i == text.size();
}

std::optional<double> ReadDecimalNumber(std::string_view word) {
    std::size_t i = 0;
    const std::size_t n = word.size();
    // This grammar is looser than IsJsonNumberText: a plus sign, leading zeros and a missing
    // integer or fraction part are allowed. ".5" and "5." both pass, but "." alone has no mantissa
    // digits.
    if (i < n && (word[i] == '+' || word[i] == '-'))
        ++i;
    std::size_t mantissaDigits = SkipDigits(word, i);
    if (i < n && word[i] == '.') {
        ++i;
        mantissaDigits += SkipDigits(word, i);
    }
    if (mantissaDigits == 0) {
        return std::nullopt;
    }
    if (i < n && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < n && (word[i] == '+' || word[i] == '-'))
            ++i;
        if (SkipDigits(word, i) == 0) {
            return std::nullopt;
        }
    }
    if (i != n) {
        return std::nullopt;
    }
    // The locale is created once, on the first call. strtod_l then reads "." as the decimal point
    // whatever the process locale is. A value too small to represent stays finite and is accepted.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    const std::string text(word);
    const double value = strtod_l(text.c_str(), nullptr, cLocale);
    if (!std::isfinite(value)) {
        return std::nullopt;  // overflow: kept as text, the model holds finite numbers only
    }
    return value;
}

namespace {

ValuePtr ParseWord(std::string_view word, char first) {
    // Keywords match in any letter case, so True and NULL also give the shared constants, and no
    // token is kept.
    if (SameTextIgnoringCase(word, "true"))
        return ValuePtr(TrueValue);
    if (SameTextIgnoringCase(word, "false"))
        return ValuePtr(FalseValue);
    if (SameTextIgnoringCase(word, "null"))
        return ValuePtr(NullValue);

    // Only a word that starts like a number is tried as one. Any other word, or a number-like word
    // that fails every form, becomes a string, so "12abc" and "-" are strings.
    if ((first >= '0' && first <= '9') || first == '.' || first == '-' || first == '+') {
        if (first == '0') {
            // "0x1F" gives the integer 31 with token "0x1F", and "0xFFFFFFFF" gives -1 because
            // HexValue wraps. A word such as "0x1G" falls through and ends as a string.
            if (word.size() > 2 && (word[1] == 'x' || word[1] == 'X')) {
                try {
                    return ValuePtr(new JSONInteger(HexValue(word.substr(2)), std::string(word)));
                } catch (const EConvertError&) {
                    // not hexadecimal after all: try the other number forms
                }
            } else if (word == "0") {
                // The integer built here has an empty token. Other words that start with 0, such
                // as "007", go on to TryParseInt32 and read as decimal 7.
                return MakeInteger(0);  // octal words other than "0" are not accepted
            }
        }
        // Integers are tried before doubles so that "15" stays an integer. "2147483648" is too
        // large for TryParseInt32 and becomes a double, and "1e400" fails both and stays text.
        std::int32_t integer = 0;
        if (TryParseInt32(word, integer)) {
            return ValuePtr(new JSONInteger(integer, std::string(word)));
        }
        double real = 0;
        if (TryParseDouble(word, real)) {
            return ValuePtr(new JSONDouble(real, std::string(word)));
        }
    }
    return MakeString(std::string(word));
}

// Keeps the tokener's nesting count right however the container's parse ends.
class NestingGuard {
public:
    // The count rises in the constructor and falls in the destructor, so an exception thrown
    // partway through a container still brings the depth back down.
    explicit NestingGuard(JSONTokener& tokener) : m_tokener(tokener) { m_tokener.enterNesting(); }
    ~NestingGuard() { m_tokener.leaveNesting(); }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    JSONTokener& m_tokener;
};

void AppendQuoted(std::string& out, std::string_view s) {
    if (s.empty()) {
        out += "\"\"";
        return;
    }
    auto appendUnit = [&out](unsigned unit) {
        out += "\\u";
        out += kHexDigits[(unit >> 12) & 0xF];
        out += kHexDigits[(unit >> 8) & 0xF];
        out += kHexDigits[(unit >> 4) & 0xF];
        out += kHexDigits[unit & 0xF];
    };
    out += '"';
    char previous = 0;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const char c = s[pos];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // Non-ASCII: the UTF-16 unit(s) of the character, so the text survives a round trip.
            const char32_t cp = DecodeUtf8At(s, pos);
            if (cp >= 0x10000) {
                appendUnit(0xD800 + ((cp - 0x10000) >> 10));
                appendUnit(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                appendUnit(cp);
            }
            previous = 0;
            continue;
        }
        switch (c) {
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '/':
                // Only a "/" right after "<" gets a backslash: "</" is written as "<\/", and a
                // lone "/" stays as it is.
                if (previous == '<')
                    out += '\\';
                out += '/';
                break;
            default:
                if (IsAsciiAlnum(c) || (c != '\0' && std::strchr("@!$'()*-._", c) != nullptr)) {
                    out += c;
                } else {
                    appendUnit(byte);
                }
        }
        previous = c;
        ++pos;
    }
    out += '"';
}

}  // namespace

void appendValueText(std::string& out, const TZAbstractObject* value, bool numbersAsWritten);

JSONBoolean* const TrueValue = &g_trueValue;
JSONBoolean* const FalseValue = &g_falseValue;
JSONNull* const NullValue = &g_nullValue;

// Skips the three shared constants by address only. A JSONBoolean made elsewhere, as
// JSONBoolean::duplicate does, is an ordinary value and is deleted.
void ValueDeleter::operator()(TZAbstractObject* value) const noexcept {
    if (value != TrueValue && value != FalseValue && value != NullValue) {
        delete value;
    }
}

ValuePtr MakeString(std::string text) {
    return ValuePtr(new JSONString(std::move(text)));
}
ValuePtr MakeInteger(std::int32_t value) {
    return ValuePtr(new JSONInteger(value));
}

// ---- TZAbstractObject

bool TZAbstractObject::sameAs(const TZAbstractObject* other) const {
    // Compares by address. JSONString and JSONNull override this with value and type checks.
    return other == this;
}

ValuePtr TZAbstractObject::duplicate() const {
    throw NotImplmentedFeature();
}

std::string TZAbstractObject::toText() const {
    // The fallback text is the class name followed by the object's address in hexadecimal inside
    // angle brackets.
    char address[32];
    std::snprintf(address, sizeof address, "%llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
    return std::string(className()) + " <" + address + ">";
}

// ---- JSONTokener

bool JSONTokener::hasMore() const {
    // m_position may go one past the last character. The first read there returns '\0' and moves
    // on once more; after that hasMore is false and nextChar keeps returning '\0' without moving.
    return static_cast<std::size_t>(m_position) <= m_source.size() + 1;
}

char JSONTokener::nextChar() {
    if (!hasMore()) {
        return '\0';
    }
    const auto index = static_cast<std::size_t>(m_position);
    ++m_position;
    // The index is 1-based, hence index - 1. A real NUL byte in the source also reads as '\0', so
    // every caller treats it as the end of text.
    return index <= m_source.size() ? m_source[index - 1] : '\0';
}

void JSONTokener::backUp() {
    // Never moves before the first character. One backUp undoes exactly one nextChar, including
    // the '\0' read just past the end.
    if (m_position > 1) {
        --m_position;
    }
}

std::string_view JSONTokener::nextChars(int n) {
    // Returns n characters from the next position and moves past them. The check throws unless
    // more than n characters remain; inside a quoted string, the closing quote is that extra
    // character.
    if (static_cast<std::size_t>(m_position) + static_cast<std::size_t>(n) > m_source.size()) {
        syntaxError("Substring bounds error");
    }
    const auto start = static_cast<std::size_t>(m_position - 1);
    m_position += n;
    return m_source.substr(start, static_cast<std::size_t>(n));
}

char JSONTokener::nextClean() {
    auto skipToLineEnd = [this] {
        for (;;) {
            const char c = nextChar();
            if (c == '\n' || c == '\r' || c == '\0')
                return;
        }
    };
    for (;;) {
        const char c = nextChar();
        if (c == '/') {
            const char d = nextChar();
            if (d == '*') {
                for (;;) {
                    const char e = nextChar();
                    if (e == '\0') {
                        syntaxError("Unclosed comment.");
                    }
                    if (e == '*') {
                        if (nextChar() == '/')
                            break;
                        backUp();
                    }
                }
            } else if (d == '/') {
                skipToLineEnd();
            } else {
                // A lone "/" is put back for the caller. Since "/" is a word break, a "/" where a
                // value should be ends in "Missing value.".
                backUp();
                return '/';
            }
        } else if (c == '#') {
            skipToLineEnd();
        } else if (c == '\0' || !IsBlankOrControl(c)) {
            return c;
        }
    }
}

std::string JSONTokener::nextQuoted(char quote) {
    std::string text;
    for (;;) {
        // Copy the run of ordinary characters in one step.
        const auto start = static_cast<std::size_t>(m_position - 1);
        std::size_t end = start;
        while (end < m_source.size()) {
            const char c = m_source[end];
            if (c == quote || c == '\\' || c == '\0' || c == '\n' || c == '\r')
                break;
            ++end;
        }
        if (end > start) {
            text.append(m_source, start, end - start);
            m_position += static_cast<int>(end - start);
        }
        const char c = nextChar();
        if (c == '\0' || c == '\n' || c == '\r') {
            syntaxError("Unterminated string");
        }
        if (c == quote) {
            return text;
        }
        // c is a backslash
        const char e = nextChar();
        // An unknown escape keeps the escaped character itself, so \", \\, \/ and \' give ", \, /
        // and '. The other quote kind needs no escape.
        switch (e) {
            case 'b':
                text += '\b';
                break;
            case 'f':
                text += '\f';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'u': {
                const char16_t unit = ParseEscapeUnit(nextChars(4));
                char32_t cp = unit;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    // A high surrogate joins a following \u low surrogate into one character.
                    const auto at = static_cast<std::size_t>(m_position - 1);
                    if (at + 6 <= m_source.size() && m_source[at] == '\\' &&
                        m_source[at + 1] == 'u') {
                        const std::string_view digits = m_source.substr(at + 2, 4);
                        bool allHex = true;
                        for (char h : digits)
                            allHex = allHex && HexDigitValue(h) >= 0;
                        if (allHex) {
                            const char16_t low = ParseEscapeUnit(digits);
                            if (low >= 0xDC00 && low <= 0xDFFF) {
                                cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (low - 0xDC00);
                                m_position += 6;
                            }
                        }
                    }
                }
                AppendUtf8(text, cp);  // a lone surrogate becomes U+FFFD
                break;
            }
            default:
                text += e;
        }
    }
}

ValuePtr JSONTokener::nextValue() {
    const char c = nextClean();
    if (c == '"' || c == '\'') {
        return MakeString(nextQuoted(c));
    }
    if (c == '[') {
        // The bracket is put back because the container constructors check for it themselves.
        backUp();
        return ValuePtr(new TJSONArray(*this));
    }
    if (c == '{') {
        backUp();
        return ValuePtr(new TJSONObject(*this));
    }
    // An unquoted word runs to the next break character or control character.
    const auto start = static_cast<std::size_t>(m_position - 2);
    std::size_t end = start;
    while (end < m_source.size() && static_cast<unsigned char>(m_source[end]) >= ' ' &&
           !IsWordBreak(m_source[end])) {
        ++end;
    }
    // The break character becomes the next one read, so the caller sees the "," or "}" that
    // follows.
    m_position = static_cast<int>(end) + 1;
    const std::string_view word = TrimBlanks(m_source.substr(start, end - start));
    if (word.empty()) {
        // This is reached for a "," or "/" where a value should be, and at the end of text.
        syntaxError("Missing value.");
    }
    return ParseWord(word, c);
}

void JSONTokener::syntaxError(const std::string& message) const {
    const std::string where = toText();
    const std::size_t from = static_cast<std::size_t>(m_position - 1);
    const std::string near = from < where.size() ? where.substr(from, 10) : std::string();
    throw ParseException(message + where + " pr\xC3\xB3ximo a : " + near +
                         "\n\r erro no caracter : " + std::to_string(m_position));
}

std::string JSONTokener::toText() const {
    std::string text = " at character " + std::to_string(m_position) + " of ";
    text.append(m_source);
    return text;
}

void JSONTokener::enterNesting() {
    // The count rises before the check, so the 513th nested container is the one that fails.
    if (++m_depth > kMaxJsonDepth) {
        syntaxError("Nesting too deep");
    }
}

// ---- TJSONObject

TJSONObject::TJSONObject(JSONTokener& x) {
    NestingGuard guard(x);
    if (x.nextClean() != '{') {
        x.syntaxError("A TJSONObject must begin with \"{\"");
    }
    for (;;) {
        char c = x.nextClean();
        if (c == '\0') {
            x.syntaxError("A TJSONObject must end with \"}\"");
        }
        if (c == '}') {
            return;
        }
        x.backUp();
        // Any value can serve as a key and is turned into a name by toText. A bare key 0x1F gives
        // "31", and 1.5 gives 1.50 wrapped in quote characters by JSONDouble::toText.
        std::string name = x.nextValue()->toText();

        c = x.nextClean();
        // Both "=" and "=>" work as separators: a following ">" is taken, and any other peeked
        // character is put back.
        if (c == '=') {
            if (x.nextChar() != '>')
                x.backUp();
        } else if (c != ':') {
            x.syntaxError("Expected a \":\" after a key");
        }
        put(std::move(name), x.nextValue());

        c = x.nextClean();
        // A "," or ";" may be followed directly by "}", so {"a":1,} is accepted. {"a":1,,} fails
        // with "Missing value." when the second comma is read as a key.
        if (c == ',' || c == ';') {
            if (x.nextClean() == '}')
                return;
            x.backUp();
        } else if (c == '}') {
            return;
        } else {
            x.syntaxError("Expected a \",\" or \"}\"");
        }
    }
}

// Only the first object is read: text after its closing brace is never looked at, and text that
// does not start with "{" fails.
std::unique_ptr<TJSONObject> TJSONObject::parseText(std::string_view text) {
    JSONTokener tokener(text);
    return std::make_unique<TJSONObject>(tokener);
}

const TZAbstractObject* TJSONObject::findValue(std::string_view name) const {
    // An empty name throws NullPointerException here, although firstMatch itself accepts one.
    if (name.empty()) {
        throw NullPointerException("Null key");
    }
    return firstMatch(name);
}

const TZAbstractObject* TJSONObject::firstMatch(std::string_view name) const {
    // Scans in member order, so with members "Id" and "ID" either spelling finds "Id".
    for (const auto& [memberName, value] : m_members) {
        if (SameTextIgnoringCase(memberName, name)) {
            return value.get();
        }
    }
    return nullptr;
}

const TZAbstractObject& TJSONObject::getValue(std::string_view name) const {
    const TZAbstractObject* value = findValue(name);
    if (value == nullptr) {
        throw NoSuchElementException("TJSONObject[" + quoteText(name) + "] not found.");
    }
    return *value;
}

const TJSONObject& TJSONObject::getObject(std::string_view name) const {
    // A missing member and a member of another type both throw NoSuchElementException, each with
    // its own message.
    const auto* object = dynamic_cast<const TJSONObject*>(&getValue(name));
    if (object == nullptr) {
        throw NoSuchElementException("TJSONObject[" + quoteText(name) + "] is not a TJSONObject.");
    }
    return *object;
}

std::string TJSONObject::getText(std::string_view name) const {
    // A string gives its raw text without quotes, but a double gives its quoted two-decimal form,
    // and null gives "null".
    return getValue(name).toText();
}

std::vector<std::string> TJSONObject::keyList() const {
    std::vector<std::string> names;
    names.reserve(m_members.size());
    for (const auto& member : m_members) {
        names.push_back(member.first);
    }
    return names;
}

void TJSONObject::put(std::string name, ValuePtr value) {
    m_members.emplace_back(std::move(name), std::move(value));
}

ValuePtr TJSONObject::duplicate() const {
    // Copies by writing the object out and parsing it again. A double 3.14159 comes back as the
    // string 3.14, an integer read from 0x1F comes back as 31, and a repeated name takes the first
    // member's value.
    return ValuePtr(parseText(toText()).release());
}

std::string TJSONObject::toText() const {
    std::string out;
    appendText(out);
    return out;
}

std::string TJSONObject::toTextAsWritten() const {
    std::string out;
    appendText(out, true);
    return out;
}

void TJSONObject::appendText(std::string& out, bool numbersAsWritten) const {
    // A repeated name prints the value of its first member each time, as a lookup would find it.
    // Large objects index the first member of each name so that this stays linear.
    constexpr std::size_t kIndexFrom = 16;
    std::unordered_map<std::string, const TZAbstractObject*> firstByName;
    if (m_members.size() >= kIndexFrom) {
        firstByName.reserve(m_members.size());
        for (const auto& [name, value] : m_members) {
            // emplace keeps the first value for each lower-cased name, which is what firstMatch
            // finds. For example, members a:1 then A:2 print as {"a":1,"A":1}.
            firstByName.emplace(AsciiLowerCopy(name), value.get());
        }
    }
    out += '{';
    bool first = true;
    for (const auto& [name, value] : m_members) {
        if (!first)
            out += ',';
        first = false;
        AppendQuoted(out, name);
        out += ':';
        const TZAbstractObject* shown =
            firstByName.empty() ? firstMatch(name) : firstByName.at(AsciiLowerCopy(name));
        appendValueText(out, shown, numbersAsWritten);
    }
    out += '}';
}

std::string TJSONObject::quoteText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    AppendQuoted(out, text);
    return out;
}

std::string TJSONObject::valueText(const TZAbstractObject* value) {
    std::string out;
    appendValueText(out, value, false);
    return out;
}

std::string TJSONObject::numberText(const TZAbstractObject* value) {
    // Gives empty text for a null pointer and the value's own toText otherwise, so a double gives
    // its quoted two-decimal text.
    return value == nullptr ? std::string() : value->toText();
}

void appendValueText(std::string& out, const TZAbstractObject* value, bool numbersAsWritten) {
    // A null pointer (an empty array entry) and any JSONNull both print as null.
    if (value == nullptr || NullValue->sameAs(value)) {
        out += "null";
    } else if (const auto* object = dynamic_cast<const TJSONObject*>(value)) {
        object->appendText(out, numbersAsWritten);
    } else if (const auto* array = dynamic_cast<const TJSONArray*>(value)) {
        array->appendText(out, numbersAsWritten);
    } else if (const auto* number = dynamic_cast<const JSONNumber*>(value)) {
        // Only a token that is a strict JSON number goes out unchanged; "0x1F" or "+5" would not
        // be one, and gets the model's own text.
        if (numbersAsWritten && IsJsonNumberText(number->token())) {
            out += number->token();
        } else {
            out += number->toText();
        }
    } else if (dynamic_cast<const JSONBoolean*>(value) != nullptr) {
        out += value->toText();
    } else if (const auto* text = dynamic_cast<const JSONString*>(value)) {
        AppendQuoted(out, text->value());
    } else {
        // Any other kind of value, such as a JSONTokener, goes out as the quoted text of its
        // toText.
        AppendQuoted(out, value->toText());
    }
}

// ---- TJSONArray

TJSONArray::TJSONArray(JSONTokener& x) {
    NestingGuard guard(x);
    if (x.nextClean() != '[') {
        x.syntaxError("A TJSONArray must start with \"[\"");
    }
    // "[]" is an empty array; any other character is put back so the loop reads the first entry.
    if (x.nextClean() == ']') {
        return;
    }
    x.backUp();
    for (;;) {
        // A comma where an entry should be adds an empty entry and is put back for the separator
        // check below. So "[,1]" has two entries, and "[1,,]" has two: 1 and an empty one.
        if (x.nextClean() == ',') {
            x.backUp();
            m_items.push_back(nullptr);  // [1,,2]: an empty entry
        } else {
            x.backUp();
            m_items.push_back(x.nextValue());
        }
        const char c = x.nextClean();
        if (c == ',' || c == ';') {
            // A trailing "," or ";" before "]" is accepted, so [1,2,] has two entries.
            if (x.nextClean() == ']')
                return;
            x.backUp();
        } else if (c == ']') {
            return;
        } else {
            x.syntaxError("Expected a \",\" or \"]\"");
        }
    }
}

std::string TJSONArray::joinItems(std::string_view separator) const {
    std::string out;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0)
            out += separator;
        // Entries are written as toText writes them: strings are quoted, empty entries print null,
        // and doubles show their quoted two-decimal text.
        appendValueText(out, m_items[i].get(), false);
    }
    return out;
}

std::string TJSONArray::toText() const {
    std::string out;
    appendText(out);
    return out;
}

void TJSONArray::appendText(std::string& out, bool numbersAsWritten) const {
    out += '[';
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0)
            out += ',';
        appendValueText(out, m_items[i].get(), numbersAsWritten);
    }
    out += ']';
}

// ---- numbers, booleans, strings, null

ValuePtr JSONInteger::duplicate() const {
    // The token is carried over so that toTextAsWritten writes the copy's number as it was
    // received.
    return ValuePtr(new JSONInteger(m_value, token()));
}

std::string JSONInteger::toText() const {
    // Always plain decimal whatever the token, so an integer read from "0x1F" writes 31.
    return std::to_string(m_value);
}

ValuePtr JSONDouble::duplicate() const {
    return ValuePtr(new JSONDouble(m_value, token()));
}

std::string JSONDouble::toText() const {
    // At least one integer digit, no grouping, exactly two decimals, a "." whatever the desktop's
    // locale; a negative value that rounds to zero shows no sign.
    char buffer[kMaxFixedDoubleChars];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, m_value, std::chars_format::fixed, 2);
    // to_chars ignores the locale, which keeps the "." here. 2.5 gives 2.50 and 3.14159 gives
    // 3.14; if to_chars reports an error, the text falls back to 0.00.
    std::string text = error == std::errc() ? std::string(buffer, end) : std::string("0.00");
    if (text == "-0.00") {
        text = "0.00";
    }
    // The quotes make every double a JSON string in toText output; only toTextAsWritten can keep a
    // number bare.
    return "\"" + text + "\"";
}

std::int32_t JSONDouble::asInteger() const {
    // NaN gives 0, and values outside the int32 range clamp to its ends, where a cast would be
    // undefined. For example, 3e10 gives 2147483647 and -2.7 gives -2.
    if (std::isnan(m_value))
        return 0;
    if (m_value >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (m_value <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(m_value);  // truncates toward zero
}

ValuePtr JSONBoolean::duplicate() const {
    // Makes a fresh object rather than returning the shared constant, so ValueDeleter deletes it
    // like any other value.
    return ValuePtr(new JSONBoolean(m_value));
}

bool JSONString::sameAs(const TZAbstractObject* other) const {
    // Equal only to another JSONString with the same bytes; letter case counts here, unlike in
    // member name lookup.
    const auto* text = dynamic_cast<const JSONString*>(other);
    return text != nullptr && text->m_value == m_value;
}

ValuePtr JSONString::duplicate() const {
    return MakeString(m_value);
}

bool JSONNull::sameAs(const TZAbstractObject* other) const {
    // A null pointer and any JSONNull both match, which lets appendValueText treat empty entries
    // and null values alike.
    return other == nullptr || dynamic_cast<const JSONNull*>(other) != nullptr;
}

}  // namespace nuvik
