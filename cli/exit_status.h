#pragma once

namespace tessel {

// Exit statuses of tessel-cli.
enum : int {
    kExitSuccess = 0,
    kExitFailure = 1,        // the operation reported a failure, or refused its input
    kExitUsage = 2,          // bad arguments, unreadable or malformed settings
    kExitNoReader = 3,       // the reader search found nothing
    kExitInterrupted = 130,  // 128 + SIGINT; SIGTERM gives 143, SIGHUP 129
};

// The exit status a held stop request asks for: the handler keeps 128 + the signal's number;
// any other non-zero value counts as Ctrl-C.
[[nodiscard]] inline int InterruptedStatus(int held) {
    return held > 128 ? held : static_cast<int>(kExitInterrupted);
}

}  // namespace tessel
