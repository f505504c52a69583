/*
 * Reads and writes the controller's settings fields by page option key, as text. Check box keys
 * and text keys sit in two tables of member pointers, so GetPageOption and SetPageOption share one
 * list of fields. The keys outside the tables are handled by name after the lookups. Values from a
 * page go through ReadBooleanValue, FieldText or ParseAlertStyle, and each of these runs before
 * the field is assigned.
 */
#include "uPageOptions.h"

#include <array>
#include <charconv>

#include "uClientMain.h"
#include "uErrors.h"
#include "uUtf8.h"

namespace nuvik {

namespace {

// A key and the controller's bool member, read and written as client.*Field.
struct TCheckOption {
    const char* Key;
    bool TfrmClient::*Field;
};

struct TTextOption {
    const char* Key;
    std::string TfrmClient::*Field;
};

// Lookups compare keys with ==, so letter case counts; a key in neither table falls through to the
// named cases.
constexpr std::array<TCheckOption, 4> kCheckOptions = {{
    {kOptionAutoRun, &TfrmClient::cbWinAuto},
    {kOptionAutoLogin, &TfrmClient::cbAutoLog},
    {kOptionAlarmSound, &TfrmClient::cbSound},
    {kOptionKeepMessages, &TfrmClient::cbKeepMessages},
}};

// "encoding" is not in the table: its field is shared with the receiver's thread.
constexpr std::array<TTextOption, 5> kTextOptions = {{
    {kOptionKeepTime, &TfrmClient::edSec},
    {kOptionSoundFile, &TfrmClient::edSoundNm},
    {kOptionHostUrl, &TfrmClient::edSvrIP},
    {kOptionPort, &TfrmClient::edPort},
    {kOptionKeepDays, &TfrmClient::edKeepDays},
}};

const TCheckOption* FindCheck(std::string_view key) {
    for (const TCheckOption& option : kCheckOptions) {
        if (key == option.Key) {
            return &option;
        }
    }
    return nullptr;
}

const TTextOption* FindText(std::string_view key) {
    for (const TTextOption& option : kTextOptions) {
        if (key == option.Key) {
            return &option;
        }
    }
    return nullptr;
}

// Only the space character is trimmed, so a value with a tab around it still fails both the number
// and the word checks.
std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// Only text is folded, and only ASCII A to Z, so lower must already be lower case: "TRUE" matches
// "true".
bool EqualsNoCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

// A plain decimal number: sign, digits, fraction, exponent; no "inf", "nan" or hexadecimal.
bool ReadDecimal(std::string_view text, double& value) {
    // One sign is taken here and the rest is read by the recursive call. The check after it
    // rejects a second sign: "-+5" leaves "+5", which the recursion accepts, but its leading '+'
    // then fails the whole text; "-5" gives -5.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        const bool negative = text.front() == '-';
        text.remove_prefix(1);
        if (!ReadDecimal(text, value) || (!text.empty() && (text[0] == '+' || text[0] == '-'))) {
            return false;
        }
        value = negative ? -value : value;
        return true;
    }
    // from_chars would accept "inf" and "nan", so the first character must be a digit or '.'. end
    // == last rejects trailing text, and a value too large or small for double still counts as a
    // number.
    if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '.')) {
        return false;
    }
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value, std::chars_format::general);
    return end == last && (error == std::errc() || error == std::errc::result_out_of_range);
}

// value for a failure message, which ends at a NUL: each NUL shows as \0.
std::string Displayed(std::string_view value) {
    std::string shown;
    shown.reserve(value.size());
    for (char c : value) {
        if (c == '\0') {
            shown += "\\0";
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace

// Numbers are tried first: "0" and "-0.0" give false, " 2 " gives true. The error text shows the
// value untrimmed.
bool ReadBooleanValue(std::string_view value) {
    const std::string_view text = TrimSpaces(value);
    double number = 0;
    if (ReadDecimal(text, number)) {
        return number != 0;
    }
    if (EqualsNoCase(text, "true")) {
        return true;
    }
    if (EqualsNoCase(text, "false")) {
        return false;
    }
    throw EConvertError("'" + Displayed(value) + "' is not a valid boolean value");
}

std::string FieldText(std::string_view value) {
    return CleanUtf8(value);
}

std::string GetPageOption(const TfrmClient& client, std::string_view key) {
    if (const TCheckOption* check = FindCheck(key)) {
        return client.*(check->Field) ? kCheckedText : kUncheckedText;
    }
    if (const TTextOption* text = FindText(key)) {
        return client.*(text->Field);
    }
    // edEncoding is read through get() rather than a member pointer.
    if (key == kOptionEncoding) {
        return client.edEncoding.get();
    }
    if (key == kOptionLoginId) {
        return client.edLoginID;
    }
    if (key == kOptionAlertStyle) {
        return AlertStyleText(client.rgAlertStyle);
    }
    // searchSoundFile and unknown keys both land here.
    return {};
}

void SetPageOption(TfrmClient& client, std::string_view key, std::string_view value) {
    if (const TCheckOption* check = FindCheck(key)) {
        client.*(check->Field) = ReadBooleanValue(value);
    } else if (const TTextOption* text = FindText(key)) {
        client.*(text->Field) = FieldText(value);
    } else if (key == kOptionEncoding) {
        client.edEncoding = FieldText(value);
    } else if (key == kOptionSearchSoundFile) {
        // The value is not read at all.
        client.btnSearchClick();
    } else if (key == kOptionAlertStyle) {
        // Anything ParseAlertStyle does not accept throws before rgAlertStyle is assigned, so the
        // old style stays.
        const std::optional<TAlertStyle> style = ParseAlertStyle(value);
        if (!style) {
            throw EConvertError("'" + Displayed(value) + "' is not a valid alert style");
        }
        client.rgAlertStyle = *style;
    }
}

}  // namespace nuvik
