// Every file of the JSON parsing test suite: nothing may crash, hang or leak (run under the
// sanitizer build too), failures are the model's own errors, and every accepted document whose
// top level is an object parses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "uJSON.h"

using namespace nuvik;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

bool TopLevelIsObject(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && text[first] == '{';
}

}  // namespace

TEST(JsonSuite, EveryFileEndsInAResultOrAModelError) {
    const fs::path folder = NUVIK_JSON_SUITE_DIR;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string text = ReadFile(entry.path());
        SCOPED_TRACE(name);
        ++files;
        try {
            auto root = TJSONObject::parseText(text);
            (void)root->toText();
        } catch (const Exception&) {
            // ParseException or a conversion error: both are fine for bad input
            if (name.rfind("y_", 0) == 0 && TopLevelIsObject(text)) {
                ADD_FAILURE() << "a valid object document was refused";
            }
        }
    }
    EXPECT_GT(files, 300);
}
