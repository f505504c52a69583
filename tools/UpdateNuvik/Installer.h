// Replacing the program folder's files with a package's: every file is extracted into a work
// folder inside the program folder first (one file system, so each move is an atomic rename),
// then each replaced file is moved aside and the new one renamed into place. Until Commit, any
// failure puts every replaced file back and removes the new ones, so the folder is as it was.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PackageCheck.h"
#include "UpdateFailure.h"
#include "ZipArchive.h"

namespace nuvik {

// rename(2) with its error number as the result (0 on success); replaceable so that tests can make
// a move fail part-way through.
using RenameFunction =
    std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)>;
int RenamePath(const std::filesystem::path& from, const std::filesystem::path& to);

using FractionCallback = std::function<void(double fraction)>;

// Room kept free beyond the package's own size, for the settings file and the logs.
inline constexpr std::uint64_t kSpareDiskBytes = 4 * kMiB;

class Installer {
public:
    explicit Installer(std::filesystem::path programFolder, RenameFunction rename = RenamePath);
    ~Installer();  // rolls back whatever was not committed
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    // Extracts the checked entries into the work folder; the program's own files are not touched.
    StepResult Stage(const ZipArchive& archive, const PackageContents& contents,
                     const FractionCallback& progress);
    // Moves the staged files into place. On failure everything is already put back.
    StepResult Apply(const FractionCallback& progress);
    // Keeps the new files: drops the replaced ones and the work folder.
    void Commit();
    // Puts every replaced file back, removes the new ones and the work folder.
    void Rollback();

private:
    enum class ActionKind { CreatedFolder, MovedAside, Placed };
    struct Action {
        ActionKind Kind;
        std::filesystem::path Relative;
    };

    StepResult CreateWorkFolder();
    StepResult StageEntry(const ZipArchive& archive, const PackageEntry& entry);
    StepResult EnsureProgramFolder(const std::filesystem::path& relative);
    StepResult PlaceFile(const std::filesystem::path& relative);
    void UndoAction(const Action& action);
    void RemoveWorkFolder();

    std::filesystem::path m_program;
    std::filesystem::path m_work;
    std::filesystem::path m_new;  // staged files, laid out like the program folder
    std::filesystem::path m_old;  // replaced files, laid out the same way
    RenameFunction m_rename;
    std::vector<PackageEntry> m_entries;
    std::vector<Action> m_journal;
};

}  // namespace nuvik
