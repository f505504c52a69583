/*
 * Checks the lenient JSON model. TJSONObject::parseText reads an object through JSONTokener and
 * throws ParseException, whose message carries the position and the source text. Members are found
 * by name without regard to case, and the first of a repeated name wins. toText, toTextAsWritten
 * and quoteText write the model back out. Numbers that fit 32 bits become integers; others become
 * doubles, written as quoted texts with two decimals. true, false and null are shared constants.
 * Escapes, surrogates, the nesting limit, error texts and the tokener's edge cases are pinned down
 * here as well.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "uJSON.h"

using namespace nuvik;

namespace {

// The caller owns the parsed root; the tests that only want an error drop it at once.
std::unique_ptr<TJSONObject> Parse(std::string_view text) {
    return TJSONObject::parseText(text);
}

// The message of the ParseException a text raises, or "" when it parses.
std::string ParseError(std::string_view text) {
    try {
        Parse(text);
    } catch (const ParseException& e) {
        return e.Message();
    }
    return "";
}

}  // namespace

TEST(JsonParse, AcceptsLenientSyntax) {
    struct Case {
        const char* text;
        const char* member;
        const char* expected;  // getText of member
    };
    const Case cases[] = {
        {"{a:1,}", "a", "1"},
        {"{a:1;}", "a", "1"},
        {"{a=>1}", "a", "1"},
        {"{a=1}", "a", "1"},
        {"{'a':'x\"y'}", "a", "x\"y"},
        {"{\"a\" : /* note */ 2 // end\n}", "a", "2"},
        {"{# hash comment\n a: 3}", "a", "3"},
        {"{k: hello world }", "k", "hello world"},
        {"{k: TRUE}", "k", "true"},
        {"{k: Null}", "k", "null"},
        {"{k: 0x1F}", "k", "31"},
        {"{k: -0x1F}", "k", "-31"},
        {"{k: -$10}", "k", "-16"},
        {"{k: $10}", "k", "$10"},  // not a number: the first character decides
        {"{k: 017}", "k", "17"},
        {"{k: 0}", "k", "0"},
        {"{k: 2147483647}", "k", "2147483647"},
        {"{k: -2147483648}", "k", "-2147483648"},
        {"{k: 2147483648}", "k", "\"2147483648.00\""},
        {"{k: 12.5}", "k", "\"12.50\""},
        {"{k: 3.14159}", "k", "\"3.14\""},
        {"{k: -1e2}", "k", "\"-100.00\""},
        {"{k: 1.2.3}", "k", "1.2.3"},
        {"{k: -}", "k", "-"},
        {"{k: 1e999}", "k", "1e999"},
        {"{k: inf}", "k", "inf"},
        {"{k: [1 2]}", "k", "[\"1\\u00202\"]"},  // blanks inside a bare word are kept
        {"{k: [1,,2]}", "k", "[1,null,2]"},
        {"{k: {x: 'y'}}", "k", "{\"x\":\"y\"}"},
        {"{true: 1}", "true", "1"},
        {"{12: 1}", "12", "1"},
        {"{a: 1} trailing text is not examined", "a", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // getText gives the model's own text: quoted for strings and doubles, bare for integers,
        // booleans and null.
        auto root = Parse(c.text);
        EXPECT_EQ(root->getText(c.member), c.expected);
    }
}

TEST(JsonParse, EmptyObjects) {
    EXPECT_EQ(Parse("{}")->memberCount(), 0u);
    EXPECT_EQ(Parse("{ }")->memberCount(), 0u);
    // Leading blanks, tabs and line breaks are skipped before the opening brace.
    EXPECT_EQ(Parse(" \t\r\n{}")->memberCount(), 0u);
}

TEST(JsonParse, StringEscapes) {
    struct Case {
        const char* text;
        std::string expected;
    };
    // An unknown escape such as \q yields the plain letter. A lone or unpaired surrogate becomes
    // U+FFFD, the replacement character, while a valid pair becomes one four-byte UTF-8 character.
    const Case cases[] = {
        {R"({s:"a\nb\tc\rd\be\ff"})", "a\nb\tc\rd\be\ff"},
        {R"({s:"\"\\\/\'\q"})", "\"\\/'q"},
        {R"({s:"\u0041\u00e9\uD55C"})", "A\xC3\xA9\xED\x95\x9C"},  // A, e-acute, a Korean syllable
        {R"({s:"\uD83D\uDE00"})", "\xF0\x9F\x98\x80"},  // a surrogate pair: one character
        {R"({s:"\uD83Dx"})", "\xEF\xBF\xBDx"},          // lone high surrogate
        {R"({s:"\uDE00"})", "\xEF\xBF\xBD"},            // lone low surrogate
        {R"({s:"\uD83D\u0041"})",
         "\xEF\xBF\xBD"
         "A"},                                   // high surrogate then non-low
        {"{s:'\xED\x95\x9C'}", "\xED\x95\x9C"},  // raw UTF-8 passes through
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Parse(c.text)->getText("s"), c.expected);
    }
}

TEST(JsonParse, BadUnicodeEscapeIsAConversionErrorNotAParseError) {
    // The four hex digits go to an integer conversion with a "$" prefix, as the expected text
    // shows, so bad digits raise EConvertError and not ParseException.
    try {
        Parse(R"({s:"\u12G4"})");
        FAIL() << "no error";
    } catch (const ParseException&) {
        FAIL() << "a bad escape is not a syntax error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'$12G4' is not a valid integer value");
    }
}

TEST(JsonParse, SyntaxErrorsCarryTheirMessages) {
    struct Case {
        const char* text;
        const char* prefix;
    };
    const Case cases[] = {
        {"", "A TJSONObject must begin with \"{\""},
        {"[1]", "A TJSONObject must begin with \"{\""},
        {"{", "A TJSONObject must end with \"}\""},
        {"{a 1}", "Expected a \":\" after a key"},
        {"{a:1 b:2}", "Expected a \",\" or \"}\""},
        {"{a:}", "Missing value."},
        {"{a:[1:2]}", "Expected a \",\" or \"]\""},
        {"{k: a/b}", "Expected a \",\" or \"}\""},  // a slash ends a bare word
        {"{a:\"abc}", "Unterminated string"},
        {"{a:\"ab\nc\"}", "Unterminated string"},
        {"{a:1 /* open", "Unclosed comment."},
        {"{a:\"\\u12\"}", "Substring bounds error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string message = ParseError(c.text);
        // rfind with position 0 tests only for a prefix, since the message goes on with the
        // position and the source.
        EXPECT_EQ(message.rfind(c.prefix, 0), 0u) << message;
    }
}

TEST(JsonParse, ErrorTextNamesThePositionAndSource) {
    // The bare name "a %d" runs to the brace; the error comes after reading it (position 7).
    // The "%d" in the source is copied, never taken as a format directive.
    const std::string message = ParseError("{a %d}");
    // The part after the fixed text is ten characters of " at character 7 of ..." starting at
    // index 6, which is position minus one. It comes from the position phrase, not from the
    // source: "aracter 7 ".
    EXPECT_EQ(message,
              "Expected a \":\" after a key at character 7 of {a %d} pr\xC3\xB3ximo a : "
              "aracter 7 \n\r erro no caracter : 7");
}

TEST(JsonParse, ErrorTextKeepsEveryByteOfTheSource) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        const char* prefix;
        int position;
    };
    const Case cases[] = {
        {"{\"a\":1 \0 \"b\":2}"s, "Expected a \",\" or \"}\"", 9},
        {"{\"a\":\"x\0y\"}"s, "Unterminated string", 9},
        {"\0{}"s, "A TJSONObject must begin with \"{\"", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // The expected text is built the same way as the message: prefix, position phrase with the
        // whole source, ten characters of that phrase, then the position again.
        const std::string where = " at character " + std::to_string(c.position) + " of " + c.text;
        const std::string expected = c.prefix + where + " pr\xC3\xB3ximo a : " +
                                     where.substr(static_cast<std::size_t>(c.position) - 1, 10) +
                                     "\n\r erro no caracter : " + std::to_string(c.position);
        try {
            Parse(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const ParseException& e) {
            EXPECT_EQ(e.Message(), expected);
            // ErrorMessage gives ParseException's full Message, NULs included. For other
            // exceptions it gives what(), as the last check shows.
            EXPECT_EQ(ErrorMessage(e), expected);  // what loggers and boxes show
            EXPECT_LT(std::string(e.what()).size(), expected.size());  // a C string stops at NUL
        }
    }
    EXPECT_EQ(ErrorMessage(std::runtime_error("plain")), "plain");
}

TEST(JsonParse, DeepNestingFailsInsteadOfOverflowing) {
    std::string ok = "{a:";
    // The object plus kMaxJsonDepth - 2 arrays makes kMaxJsonDepth - 1 open containers, which must
    // still parse.
    for (int i = 0; i < kMaxJsonDepth - 2; ++i)
        ok += "[";
    ok += "1";
    for (int i = 0; i < kMaxJsonDepth - 2; ++i)
        ok += "]";
    ok += "}";
    EXPECT_NO_THROW(Parse(ok));

    // 100000 opening brackets must end in a "Nesting too deep" ParseException instead of recursing
    // that deep.
    const std::string deep = "{a:" + std::string(100000, '[');
    const std::string message = ParseError(deep);
    EXPECT_EQ(message.rfind("Nesting too deep", 0), 0u);
}

TEST(JsonLookup, NamesIgnoreCaseAndTheFirstWins) {
    // Both "Title" and "TITLE" are kept and listed by keyList in their order, but lookups by any
    // case find the first one.
    auto root = Parse("{Title:'first', TITLE:'second', n: {x:1}}");
    EXPECT_EQ(root->getText("title"), "first");
    EXPECT_EQ(root->findValue("nothing"), nullptr);
    // An empty name is refused with NullPointerException, unlike a missing one, which gives
    // nullptr.
    EXPECT_THROW(root->findValue(""), NullPointerException);
    EXPECT_EQ(root->getObject("N").getText("X"), "1");
    EXPECT_EQ(root->keyList(), (std::vector<std::string>{"Title", "TITLE", "n"}));

    try {
        root->getText("url");
        FAIL();
    } catch (const NoSuchElementException& e) {
        EXPECT_STREQ(e.what(), "TJSONObject[\"url\"] not found.");
    }
    try {
        root->getObject("title");
        FAIL();
    } catch (const NoSuchElementException& e) {
        EXPECT_STREQ(e.what(), "TJSONObject[\"title\"] is not a TJSONObject.");
    }
}

TEST(JsonSerialise, QuoteText) {
    struct Case {
        std::string text;
        const char* expected;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"abc XYZ 09", "\"abc\\u0020XYZ\\u002009\""},
        {"@!$'()*-._", "\"@!$'()*-._\""},
        {"#%&+,:;<=>?[]^{}~`|",
         "\"\\u0023\\u0025\\u0026\\u002B\\u002C\\u003A\\u003B\\u003C\\u003D"
         "\\u003E\\u003F\\u005B\\u005D\\u005E\\u007B\\u007D\\u007E\\u0060"
         "\\u007C\""},
        {"\b\t\n\f\r\"\\", "\"\\b\\t\\n\\f\\r\\\"\\\\\""},
        {"a/b</script>", "\"a/b\\u003C\\/script\\u003E\""},
        {std::string("\x01\x7F", 2), "\"\\u0001\\u007F\""},
        {"\xED\x95\x9C", "\"\\uD55C\""},             // one Korean syllable, one escape
        {"\xF0\x9F\x98\x80", "\"\\uD83D\\uDE00\""},  // outside the BMP: a surrogate pair
        {"\xFF"
         "a",
         "\"\\uFFFDa\""},  // invalid UTF-8
        {std::string("a\0b", 3), "\"a\\u0000b\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TJSONObject::quoteText(c.text), c.expected);
    }
}

TEST(JsonSerialise, RoundTripKeepsEveryText) {
    const std::string texts[] = {"\xED\x95\x9C\xEA\xB8\x80 \xEB\xA9\x94\xEC\x8B\x9C\xEC\xA7\x80",
                                 "</script><b>\"q\"</b>\\n", "\xF0\x9F\x98\x80 emoji",
                                 "line\r\nbreak\ttab"};
    for (const auto& text : texts) {
        TJSONObject object;
        object.put("s", MakeString(text));
        // Every character, including Korean, emoji and markup, goes out escaped and must parse
        // back to the same bytes.
        const std::string serialised = object.toText();
        EXPECT_EQ(Parse(serialised)->getText("s"), text) << serialised;
    }
}

TEST(JsonSerialise, ObjectsArraysAndValues) {
    auto root = Parse("{a:1, b:2.5, c:true, d:null, e:'t', f:[1,,'x',{}], A:'dup'}");
    // "A" prints 1, the value of "a", because writing looks each name up again and lookups ignore
    // case. 2.5 is a double and prints as the quoted "2.50", and the empty array slot is null.
    EXPECT_EQ(root->toText(),
              "{\"a\":1,\"b\":\"2.50\",\"c\":true,\"d\":null,\"e\":\"t\",\"f\":[1,null,\"x\",{}],"
              "\"A\":1}");
    const auto* array = dynamic_cast<const TJSONArray*>(root->findValue("f"));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->count(), 4);
    // joinItems writes each item's text with the separator between items only.
    EXPECT_EQ(array->joinItems(" | "), "1 | null | \"x\" | {}");
    EXPECT_EQ(TJSONObject::valueText(nullptr), "null");
    // The empty name writes out, though findValue("") would throw.
    EXPECT_EQ(Parse("{'':0}")->toText(),
              "{\"\":0}");  // an empty name serialises; only lookups refuse it
    EXPECT_EQ(TJSONObject::numberText(nullptr), "");
}

TEST(JsonSerialise, LargeObjectWithRepeatedNamesPrintsFirstValue) {
    std::string text = "{";
    for (int i = 0; i < 40; ++i)
        text += "k" + std::to_string(i) + ":" + std::to_string(i) + ",";
    text += "K3:'again'}";
    const std::string out = Parse(text)->toText();
    // Among 41 members the repeated name K3 prints 3, the first value found for that name ignoring
    // case, and not 'again'.
    EXPECT_NE(out.find("\"K3\":3}"), std::string::npos) << out;
}

TEST(JsonSerialise, NumbersAsWrittenKeepTokensThatAreJsonNumbers) {
    struct Case {
        const char* word;     // the value as the server wrote it
        const char* written;  // what toTextAsWritten gives for it
    };
    // A token that is already a strict JSON number, including -0 and ones too big for an integer,
    // is copied as written. Other tokens fall back to the model's text: hex, a leading zero and
    // "+" become integers, ".5" and "1." become two-decimal doubles, and 1e400, which stays a
    // word, is quoted.
    const Case cases[] = {
        {"3.14159", "3.14159"},
        {"12345678901", "12345678901"},
        {"7", "7"},
        {"-0", "-0"},
        {"1E5", "1E5"},
        {"-2.50e-3", "-2.50e-3"},
        {"2147483648", "2147483648"},
        // Not strict JSON: the model's own text, which always is.
        {"0x1F", "31"},
        {"-0x1F", "-31"},
        {"017", "17"},
        {"+5", "5"},
        {".5", "\"0.50\""},
        {"1.", "\"1.00\""},
        {"1e400", "\"1e400\""},
        {"'15.5'", "\"15.5\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const auto root = Parse(std::string("{v:") + c.word + "}");
        EXPECT_EQ(root->toTextAsWritten(), std::string("{\"v\":") + c.written + "}");
    }
    const auto nested = Parse("{id:15.5, a:[1.50, {b:2.0}, 0x10]}");
    // Nested arrays and objects keep their written numbers as well, and 0x10 is written 16.
    EXPECT_EQ(nested->toTextAsWritten(), R"({"id":15.5,"a":[1.50,{"b":2.0},16]})");
    // The model's own texts are unchanged.
    EXPECT_EQ(nested->toText(), R"({"id":"15.50","a":["1.50",{"b":"2.00"},16]})");
    EXPECT_EQ(nested->getText("id"), "\"15.50\"");
    EXPECT_EQ(nested->getText("a"), R"(["1.50",{"b":"2.00"},16])");
}

TEST(JsonValues, NumbersBooleansStringsAndNull) {
    // Two decimals are kept: -0.001 rounds to "0.00" with no minus sign.
    EXPECT_EQ(JSONDouble(-0.001).toText(), "\"0.00\"");
    EXPECT_EQ(JSONDouble(1234567.891).toText(), "\"1234567.89\"");
    // asInteger cuts toward zero, so -2.7 gives -2, and clamps large values to 2147483647.
    EXPECT_EQ(JSONDouble(-2.7).asInteger(), -2);
    EXPECT_EQ(JSONDouble(1e300).asInteger(), 2147483647);
    EXPECT_DOUBLE_EQ(JSONInteger(-7).asDouble(), -7.0);

    // sameAs compares string texts with letter case: "a" matches "a" but not "A".
    EXPECT_TRUE(JSONString("a").sameAs(MakeString("a").get()));
    EXPECT_FALSE(JSONString("a").sameAs(MakeString("A").get()));
    // NullValue counts as the same as a null pointer.
    EXPECT_TRUE(NullValue->sameAs(nullptr));
    EXPECT_TRUE(NullValue->sameAs(NullValue));
    EXPECT_FALSE(NullValue->sameAs(FalseValue));

    auto root = Parse("{t:true, n:null}");
    // Parsing returns the shared constants themselves, so pointer equality holds.
    EXPECT_EQ(root->findValue("t"), TrueValue);  // the shared constants, never released
    EXPECT_EQ(root->findValue("n"), NullValue);
}

TEST(JsonValues, DuplicateAndUnsupportedOperations) {
    auto root = Parse("{a:[1], b:{c:'d'}}");
    ValuePtr copy = root->duplicate();
    // duplicate makes a new object with the same text, deep enough that its output matches the
    // original.
    EXPECT_EQ(copy->toText(), root->toText());
    EXPECT_NE(copy.get(), root.get());
    EXPECT_EQ(MakeInteger(5)->duplicate()->toText(), "5");

    try {
        // Arrays and NullValue do not support duplicate and throw NotImplmentedFeature.
        root->findValue("a")->duplicate();
        FAIL();
    } catch (const NotImplmentedFeature& e) {
        EXPECT_STREQ(e.what(), "Rotina N\xC3\xA3o Implementada");
    }
    EXPECT_THROW(NullValue->duplicate(), NotImplmentedFeature);

    JSONTokener tokener("{x}");
    // Before any read the tokener reports position 1.
    EXPECT_EQ(tokener.toText(), " at character 1 of {x}");
    // The base class toText gives the class name first.
    EXPECT_EQ(root->findValue("a")->TZAbstractObject::toText().rfind("TJSONArray <", 0), 0u);
}

TEST(JsonTokener, CharacterAccessAtTheEnds) {
    JSONTokener empty("");
    EXPECT_EQ(empty.nextChar(), '\0');
    EXPECT_EQ(empty.nextChar(), '\0');
    // After two reads past the end, each giving '\0', two back-ups leave the position at 1, the
    // start.
    empty.backUp();
    empty.backUp();
    EXPECT_EQ(empty.position(), 1);

    JSONTokener x("abcd");
    EXPECT_EQ(x.nextChars(3), "abc");
    // Only "d" remains, so reading two fails. The next nextClean still gets 'd', so the failed
    // call used nothing up.
    EXPECT_THROW(x.nextChars(2), ParseException);  // the characters must be followed by one more
    EXPECT_EQ(x.nextClean(), 'd');
    EXPECT_EQ(x.nextClean(), '\0');
}

TEST(JsonParse, LargeTextParses) {
    // 10 MB of members: linear work, checked here only for correctness; speed is in bench/.
    std::string text = "{";
    const std::string value(90, 'v');
    int count = 0;
    // Each member is about 100 bytes, so the loop makes roughly a hundred thousand members.
    while (text.size() < 10 * 1024 * 1024) {
        text += "\"k" + std::to_string(count++) + "\":\"" + value + "\",";
    }
    text += "}";
    auto root = Parse(text);
    // Every distinct name must come through, so count must equal memberCount.
    EXPECT_EQ(root->memberCount(), static_cast<std::size_t>(count));
    EXPECT_EQ(root->getText("k0"), value);
}
