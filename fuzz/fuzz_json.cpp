// libFuzzer target: any bytes given to the parser end in a document or one of the model's errors.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "uJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto root = nuvik::TJSONObject::parseText(text);
        // Serialising and parsing again must give the same text.
        const std::string once = root->toText();
        const std::string twice = nuvik::TJSONObject::parseText(once)->toText();
        if (once != twice) {
            __builtin_trap();
        }
        for (const auto& name : root->keyList()) {
            if (!name.empty()) (void)root->getText(name);
        }
    } catch (const nuvik::Exception&) {
    }
    return 0;
}
