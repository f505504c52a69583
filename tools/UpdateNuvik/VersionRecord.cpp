/*
 * Loads the settings file, sets the version value in memory and writes the whole text back through
 * an atomic replace. Any exception from loading, setting or writing becomes a NotWritable step
 * error naming the file; an empty result means success.
 */
#include "VersionRecord.h"

#include "uFiles.h"
#include "uIniFile.h"

namespace nuvik {

StepResult RecordVersion(const std::filesystem::path& settingsFile, const std::string& version) {
    try {
        TIniFile settings = TIniFile::Load(settingsFile);
        settings.SetValue(kVersionSection, kVersionKey, version);
        WriteFileAtomically(settingsFile, settings.Text());
        return std::nullopt;
    } catch (const std::exception& error) {
        return StepError{
            UpdateFailure::NotWritable,
            "cannot record the version in " + settingsFile.string() + ": " + error.what()};
    }
}

}  // namespace nuvik
