// The entry that starts the program with the desktop session.
#pragma once

#include <filesystem>

namespace nuvik {

class IAutostartEntry {
public:
    virtual ~IAutostartEntry() = default;
    // Creates or replaces the entry so that it starts program without arguments. Throws on failure.
    virtual void Write(const std::filesystem::path& program) = 0;
    // Removes the entry; a missing entry is not an error. Throws on failure.
    virtual void Remove() = 0;
};

}  // namespace nuvik
