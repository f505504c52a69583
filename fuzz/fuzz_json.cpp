// libFuzzer target: any bytes given to the parser end in a document or one of the model's errors.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "uJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto root = nuvik::TJSONObject::parseText(text);
        // What the serialiser writes must parse again, and after one round trip (which replaces
        // invalid UTF-8 and may merge names that differed only there) the text is stable.
        const auto roundTrip = [](const std::string& text) {
            return nuvik::TJSONObject::parseText(text)->toText();
        };
        const std::string twice = roundTrip(root->toText());
        if (roundTrip(twice) != twice) {
            __builtin_trap();
        }
        for (const auto& name : root->keyList()) {
            if (!name.empty()) (void)root->getText(name);
        }
    } catch (const nuvik::Exception&) {
    }
    return 0;
}
