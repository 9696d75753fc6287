#pragma once

namespace tessel {

// Exit statuses of tessel-cli.
enum : int {
    kExitSuccess = 0,
    kExitFailure = 1,   // the operation reported a failure, or refused its input
    kExitUsage = 2,     // bad arguments, unreadable or malformed settings
    kExitNoReader = 3,  // the reader search found nothing
    kExitInterrupted = 130,
};

}  // namespace tessel
