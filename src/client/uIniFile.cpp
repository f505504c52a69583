/*
 * Parses INI text into one record per line, keeping the line's text, the section it sits in, and
 * its key when it is a key=value line inside a section. Text() joins the records back with the
 * line end taken from the input. Lookups walk the records and stop at the end of the first section
 * with a matching name. SetValue rewrites or inserts single records, so lines it does not touch
 * come back as they were, except that all line ends become the one chosen. DamageOf and
 * DropDamagedLines share the binary and cut-off tests, so a caller can check raw text and then
 * drop exactly the lines those tests flag.
 */
#include "uIniFile.h"
#include "uText.h"

#include "uErrors.h"
#include "uFiles.h"

namespace nuvik {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A trailing CR is stripped as well as blanks, so a line from a CR LF file still trims to its
// content; a leading CR is kept.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Bytes from 0x80 up pass, so UTF-8 text is not binary; only control bytes other than TAB, CR and
// LF, and DEL, count.
bool HoldsBinary(std::string_view line) {
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < ' ' && c != '\t' && c != '\r' && c != '\n') || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

// A last line that a writer never finishes this way: "[Sect" or "LoginI" inside a section.
bool LooksCutOff(std::string_view line, bool inSection) {
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') {
        return false;
    }
    // A header counts as complete only with its closing bracket: "[Sect" is cut off, "[Sect]" is
    // not.
    if (trimmed.front() == '[') {
        return trimmed.back() != ']';
    }
    // Outside any section a line without "=" is not treated as cut off.
    return inSection && trimmed.find('=') == std::string_view::npos;
}

constexpr const char* kDamageBinary = "binary data in it";
constexpr const char* kDamageCutOff = "cut off inside its last line";

std::string WithoutLineBreaks(std::string_view value) {
    std::string clean(value);
    for (char& c : clean) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return clean;
}

}  // namespace

TIniFile::TIniFile(std::string_view text) {
    // Empty text keeps the defaults, LF and a final line break, so a file first written by
    // SetValue and Text ends with a break.
    if (text.empty()) {
        return;
    }
    // The line end is taken from the first break alone, and Text() uses it for every line, so
    // "a\r\nb\n" comes back as "a\r\nb\r\n".
    const std::size_t firstBreak = text.find('\n');
    if (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') {
        m_lineEnd = "\r\n";
    }
    // The split below makes no empty record after a final '\n', so this flag is what lets Text()
    // restore or leave out that break.
    m_finalLineEnd = text.back() == '\n';
    std::string section;
    bool inSection = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view raw = text.substr(start, end - start);
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
        }
        // Lines before the first header carry section "" and never get a key, so FindKey cannot
        // match them.
        Line line{std::string(raw), section, false, {}};
        const std::string_view trimmed = TrimBlanks(raw);
        // "[]" also counts as a header and opens a section with an empty name.
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            section = std::string(trimmed.substr(1, trimmed.size() - 2));
            inSection = true;
            line.Section = section;
            line.IsHeader = true;
        } else if (inSection && !trimmed.empty() && trimmed.front() != ';') {
            // Only lines that do not start with ';' and hold '=' get a key: the trimmed text
            // before the first '=', so " Port = 80" gives "Port".
            const std::size_t equals = trimmed.find('=');
            if (equals != std::string_view::npos) {
                line.Key = std::string(TrimBlanks(trimmed.substr(0, equals)));
            }
        }
        m_lines.push_back(std::move(line));
        start = end + 1;
    }
}

TIniFile TIniFile::Load(const std::filesystem::path& path) {
    std::error_code ec;
    // exists reports false when it cannot check the path, so that case also gives an empty
    // document instead of a throw.
    if (!std::filesystem::exists(path, ec)) {
        return TIniFile();
    }
    const TFileRead read = ReadWholeFile(path, kMaxFileBytes);
    if (!read.Text) {
        throw Exception("Unable to read " + path.string() + " (" + read.Failure + ")");
    }
    return TIniFile(*read.Text);
}

std::string TIniFile::DamageOf(std::string_view text) {
    // Binary data is tested first on the raw text, so a text with both faults reports binary.
    if (HoldsBinary(text)) {
        return kDamageBinary;
    }
    return TIniFile(text).LastLineCutOff() ? kDamageCutOff : std::string();
}

bool TIniFile::LastLineCutOff() const {
    // A text ending in a line break, or whose last line is a complete header, cannot be cut off.
    if (m_finalLineEnd || m_lines.empty() || m_lines.back().IsHeader) {
        return false;
    }
    const Line& last = m_lines.back();
    // Example: in "[A]\nLoginI" the last line "LoginI" is in section A and has no "=", so it
    // counts as cut off.
    return LooksCutOff(last.Text, !last.Section.empty());
}

std::size_t TIniFile::DropDamagedLines() {
    const std::size_t before = m_lines.size();
    // Tested before the binary lines are erased, so it judges the text's real last line.
    if (LastLineCutOff()) {
        m_lines.pop_back();
    }
    std::erase_if(m_lines, [](const Line& line) { return HoldsBinary(line.Text); });
    // The saved text then ends with a break, so the kept last line is not judged cut off again.
    m_finalLineEnd = true;
    return before - m_lines.size();
}

std::optional<std::size_t> TIniFile::FindKey(std::string_view section, std::string_view key) const {
    // Only the first section of that name counts, as with the platform's profile functions.
    bool seenSection = false;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        // Example: in "[A]\nx=1\n[a]\ny=2", FindKey("a", "y") stops at the second header and finds
        // nothing.
        if (line.IsHeader) {
            if (seenSection) {
                return std::nullopt;
            }
            seenSection = SameTextIgnoringCase(line.Section, section);
        } else if (seenSection && !line.Key.empty() && SameTextIgnoringCase(line.Key, key)) {
            return i;
        }
    }
    return std::nullopt;
}

// Gives the first matching section's last non-blank line, or its header when it holds none;
// trailing blank lines are skipped so an added key goes before the blank separator.
std::optional<std::size_t> TIniFile::EndOfSection(std::string_view section) const {
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.IsHeader) {
            if (last) {
                break;
            }
            if (SameTextIgnoringCase(line.Section, section)) {
                last = i;
            }
        } else if (last && !TrimBlanks(line.Text).empty()) {
            last = i;
        }
    }
    return last;
}

std::optional<std::string> TIniFile::Value(std::string_view section, std::string_view key) const {
    const auto index = FindKey(section, key);
    if (!index) {
        return std::nullopt;
    }
    const std::string& text = m_lines[*index].Text;
    // FindKey only returns lines whose key was cut at a '=', so this find always succeeds.
    return std::string(TrimBlanks(std::string_view(text).substr(text.find('=') + 1)));
}

void TIniFile::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string clean = WithoutLineBreaks(value);
    if (const auto index = FindKey(section, key)) {
        Line& line = m_lines[*index];
        // Keeps the key's spelling from the file but drops indentation and blanks around "=": "
        // Port = 80" becomes "Port=8080".
        line.Text = line.Key + "=" + clean;
        return;
    }
    Line added{std::string(key) + "=" + clean, std::string(section), false, std::string(key)};
    if (const auto end = EndOfSection(section)) {
        // Uses the file's spelling of the section name, since the match ignored case.
        added.Section = m_lines[*end].Section;
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(*end + 1), std::move(added));
        return;
    }
    // A blank line separates the new section from non-blank text before it; that blank line stays
    // in the previous section.
    if (!m_lines.empty() && !TrimBlanks(m_lines.back().Text).empty()) {
        m_lines.push_back(Line{"", m_lines.back().Section, false, {}});
    }
    m_lines.push_back(Line{"[" + std::string(section) + "]", std::string(section), true, {}});
    m_lines.push_back(std::move(added));
    // Makes the document end with a break after the new key.
    m_finalLineEnd = true;
}

std::string TIniFile::Text() const {
    std::string text;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        text += m_lines[i].Text;
        // Every line but the last gets the line end; the last gets it only when the input ended
        // with one.
        if (i + 1 < m_lines.size() || m_finalLineEnd) {
            text += m_lineEnd;
        }
    }
    return text;
}

}  // namespace nuvik
