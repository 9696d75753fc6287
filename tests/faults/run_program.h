#pragma once

#include <string>
#include <vector>

namespace tessel::test {

struct ProgramRun {
    int Exit = -1;  // the exit status; 128 + n after signal n; -1 when it had to be killed
    std::string Out;
    std::string Err;
};

// Runs a program to its end with `input` on its stdin, collecting stdout and stderr. A run
// that outlives `limitSeconds` is killed (so a hang fails the test instead of stopping it).
[[nodiscard]] ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& input,
                                    int limitSeconds = 60);

// The same with stdin opened from `stdinPath` (/dev/zero, a FIFO, a file).
[[nodiscard]] ProgramRun RunProgramReading(const std::vector<std::string>& args,
                                           const std::string& stdinPath, int limitSeconds = 60);

}  // namespace tessel::test
