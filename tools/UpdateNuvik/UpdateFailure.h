// Why an update did not happen, and the one sentence the user reads about it.
#pragma once

#include <optional>
#include <string>

namespace nuvik {

enum class UpdateFailure {
    PackageManaged,  // the program folder is not ours to write: a system-wide install
    Download,        // no network, HTTP error, checksum file unreachable
    Damaged,         // checksum mismatch or an archive libzip cannot read
    Unsafe,          // an entry that could write outside the program folder or blow up
    ClientRunning,   // the client could not be asked to end, or did not end in time
    NotWritable,     // writing into the program folder failed
    DiskFull,        // not enough space for the new files
    Busy,            // another update of the same folder is running
    BadArguments,    // the caller gave no usable version or address
    Internal,        // anything else
};

// One step's failure: what kind, and the reason for the log.
struct StepError {
    UpdateFailure Kind = UpdateFailure::Internal;
    std::string Reason;
};

using StepResult = std::optional<StepError>;  // empty on success

// The Korean sentence shown to the user for a failure.
const char* UserMessageFor(UpdateFailure failure);

}  // namespace nuvik
