/*
 * Runs another program as a child with stdin opened from a file and stdout and stderr sent to
 * files, waits for it up to a deadline, then reads both files back into a ProgramRun. RunProgram
 * writes the input text to a file and hands the rest to RunProgramReading, deleting that file
 * afterwards. Every file name is built from the test temp folder and this process's id.
 */
#include "tests/faults/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tessel::test {

namespace {

// Binary mode keeps the child's output byte for byte, with no line-ending translation.
std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& input,
                      int limitSeconds) {
    const std::string in =
        ::testing::TempDir() + "faults-run-" + std::to_string(::getpid()) + ".in";
    std::ofstream(in, std::ios::binary) << input;
    ProgramRun run = RunProgramReading(args, in, limitSeconds);
    std::remove(in.c_str());
    return run;
}

ProgramRun RunProgramReading(const std::vector<std::string>& args, const std::string& in,
                             int limitSeconds) {
    ProgramRun run;
    const std::string base = ::testing::TempDir() + "faults-run-" + std::to_string(::getpid());
    const std::string out = base + ".out", err = base + ".err";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // argv[0] is used as the path itself, without a PATH search. If the spawn fails, the returned
    // run keeps Exit -1 and empty Out and Err.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, so this loop polls every 5 ms
    // until it exits or the deadline passes.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            (void)::waitpid(pid, &status, 0);
            // -1 marks the kill, so Exit stays -1 instead of becoming 128 + SIGKILL.
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A normal exit gives its code; a death by signal gives 128 plus the signal, e.g. signal 11
    // gives 139.
    if (status != -1) run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.Out = Slurp(out);
    run.Err = Slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

}  // namespace tessel::test
