// A small JSON document model with a lenient parser and a compact serialiser.
//
// The parser accepts more than strict JSON (comments, single quotes, bare words, "=" and "=>"
// separators, trailing separators) because the servers that talk to us send such text. The only
// entry point from raw text is TJSONObject::parseText, which accepts a top-level object only.
//
// Values are owned by their container; TrueValue, FalseValue and NullValue are shared process-wide
// constants that no container ever releases (ValueDeleter knows them).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "uErrors.h"

namespace nuvik {

class ParseException : public Exception {
public:
    using Exception::Exception;
};
class NoSuchElementException : public Exception {
public:
    using Exception::Exception;
};
class NullPointerException : public Exception {
public:
    using Exception::Exception;
};
// The name is kept as the servers' reference model spells it.
class NotImplmentedFeature : public Exception {
public:
    NotImplmentedFeature() : Exception("Rotina N\xC3\xA3o Implementada") {}
};

// Deepest nesting of objects and arrays the parser follows before it gives up.
inline constexpr int kMaxJsonDepth = 512;

class TZAbstractObject;

// Deletes a value unless it is one of the shared constants.
struct ValueDeleter {
    void operator()(TZAbstractObject* value) const noexcept;
};
using ValuePtr = std::unique_ptr<TZAbstractObject, ValueDeleter>;

class TZAbstractObject {
public:
    TZAbstractObject() = default;
    TZAbstractObject(const TZAbstractObject&) = delete;
    TZAbstractObject& operator=(const TZAbstractObject&) = delete;
    virtual ~TZAbstractObject() = default;

    // True only when other is this very object.
    virtual bool sameAs(const TZAbstractObject* other) const;
    // A new, independent copy; fails with NotImplmentedFeature where copying is not supported.
    virtual ValuePtr duplicate() const;
    // "ClassName <ADDRESS>" unless a value class says otherwise.
    virtual std::string toText() const;
    virtual const char* className() const { return "TZAbstractObject"; }
};

class JSONTokener : public TZAbstractObject {
public:
    explicit JSONTokener(std::string_view source) : m_source(source) {}

    bool hasMore() const;
    char nextChar();
    void backUp();
    std::string_view nextChars(int n);
    char nextClean();
    std::string nextQuoted(char quote);
    ValuePtr nextValue();
    [[noreturn]] void syntaxError(const std::string& message) const;

    // " at character N of SOURCE"
    std::string toText() const override;
    const char* className() const override { return "JSONTokener"; }

    int position() const { return m_position; }
    std::string_view source() const { return m_source; }

    // Nesting guard used by the object and array parsers.
    void enterNesting();
    void leaveNesting() { --m_depth; }

private:
    std::string_view m_source;
    int m_position = 1;  // 1-based index of the next character
    int m_depth = 0;
};

class TJSONObject : public TZAbstractObject {
public:
    using Member = std::pair<std::string, ValuePtr>;

    TJSONObject() = default;
    explicit TJSONObject(JSONTokener& tokener);

    // Parses a whole text into a new root object; partial results are released on failure.
    static std::unique_ptr<TJSONObject> parseText(std::string_view text);

    // Lookups compare names without regard to ASCII letter case; the first match wins.
    const TZAbstractObject* findValue(std::string_view name) const;
    const TZAbstractObject& getValue(std::string_view name) const;
    const TJSONObject& getObject(std::string_view name) const;
    std::string getText(std::string_view name) const;
    std::vector<std::string> keyList() const;

    // Appends a member (no check for repeated names). Used by the parser and by tools that build
    // messages.
    void put(std::string name, ValuePtr value);

    std::size_t memberCount() const { return m_members.size(); }
    const std::vector<Member>& members() const { return m_members; }

    ValuePtr duplicate() const override;
    std::string toText() const override;
    // The same compact strict JSON, except that every number whose token was a JSON number is
    // written as it was received (3.14159 stays 3.14159, not "3.14"); other numbers as toText.
    std::string toTextAsWritten() const;
    const char* className() const override { return "TJSONObject"; }

    static std::string quoteText(std::string_view text);
    static std::string valueText(const TZAbstractObject* value);
    static std::string numberText(const TZAbstractObject* value);

private:
    // findValue without the empty-name check: serialising an object with an empty name is fine.
    const TZAbstractObject* firstMatch(std::string_view name) const;
    void appendText(std::string& out, bool numbersAsWritten = false) const;
    friend void appendValueText(std::string& out, const TZAbstractObject* value,
                                bool numbersAsWritten);

    std::vector<Member> m_members;
};

class TJSONArray : public TZAbstractObject {
public:
    TJSONArray() = default;
    explicit TJSONArray(JSONTokener& tokener);

    // An entry may be empty (nullptr): the text [1,,2] has three entries.
    int count() const { return static_cast<int>(m_items.size()); }
    const TZAbstractObject* item(int index) const { return m_items.at(index).get(); }
    void add(ValuePtr value) { m_items.push_back(std::move(value)); }

    std::string joinItems(std::string_view separator) const;
    std::string toText() const override;
    const char* className() const override { return "TJSONArray"; }

private:
    void appendText(std::string& out, bool numbersAsWritten = false) const;
    friend void appendValueText(std::string& out, const TZAbstractObject* value,
                                bool numbersAsWritten);

    std::vector<ValuePtr> m_items;
};

class JSONNumber : public TZAbstractObject {
public:
    virtual double asDouble() const = 0;
    virtual std::int32_t asInteger() const = 0;
    const char* className() const override { return "_Number"; }

    // The word the parser read this number from ("0x1F", "15.5", "1e2"); empty for a number
    // built in code.
    const std::string& token() const { return m_token; }

protected:
    JSONNumber() = default;
    explicit JSONNumber(std::string token) : m_token(std::move(token)) {}

private:
    std::string m_token;
};

class JSONInteger : public JSONNumber {
public:
    explicit JSONInteger(std::int32_t value, std::string token = {})
        : JSONNumber(std::move(token)), m_value(value) {}
    ValuePtr duplicate() const override;
    std::string toText() const override;
    double asDouble() const override { return m_value; }
    std::int32_t asInteger() const override { return m_value; }
    const char* className() const override { return "_Integer"; }

private:
    std::int32_t m_value;
};

class JSONDouble : public JSONNumber {
public:
    explicit JSONDouble(double value, std::string token = {})
        : JSONNumber(std::move(token)), m_value(value) {}
    ValuePtr duplicate() const override;
    // Two decimals, wrapped in double quotes: 3.14159 gives "3.14" with the quotes.
    std::string toText() const override;
    double asDouble() const override { return m_value; }
    std::int32_t asInteger() const override;
    const char* className() const override { return "_Double"; }

private:
    double m_value;
};

class JSONBoolean : public TZAbstractObject {
public:
    explicit JSONBoolean(bool value) : m_value(value) {}
    ValuePtr duplicate() const override;
    std::string toText() const override { return m_value ? "true" : "false"; }
    bool value() const { return m_value; }
    const char* className() const override { return "_Boolean"; }

private:
    bool m_value;
};

class JSONString : public TZAbstractObject {
public:
    explicit JSONString(std::string value) : m_value(std::move(value)) {}
    bool sameAs(const TZAbstractObject* other) const override;
    ValuePtr duplicate() const override;
    std::string toText() const override { return m_value; }
    const std::string& value() const { return m_value; }
    const char* className() const override { return "_String"; }

private:
    std::string m_value;
};

class JSONNull : public TZAbstractObject {
public:
    bool sameAs(const TZAbstractObject* other) const override;
    std::string toText() const override { return "null"; }
    const char* className() const override { return "NULL"; }
};

// The shared constants the parser returns for true, false and null.
extern JSONBoolean* const TrueValue;
extern JSONBoolean* const FalseValue;
extern JSONNull* const NullValue;

// Helpers for building values.
ValuePtr MakeString(std::string text);
ValuePtr MakeInteger(std::int32_t value);

// True when text is a number as strict JSON writes one: an optional minus, an integer part
// without leading zeros, an optional fraction and an optional exponent. Such a text is safe to
// put into a script or a JSON text as it is.
bool IsJsonNumberText(std::string_view text);

// The value of a decimal number text: optional sign, digits with an optional fraction, optional
// exponent ("15.5", "+1e2", ".5", "1e+21"); read in the C locale. Nothing for any other text, and
// for a value too large for a double.
std::optional<double> ReadDecimalNumber(std::string_view text);

}  // namespace nuvik
