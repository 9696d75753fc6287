#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessel::test {

// A program run by a test with pipes on its stdin, stdout and stderr. Every wait is bounded
// (a hung child fails the test instead of hanging it); the bound is far above any normal run.
class ChildProcess {
  public:
    // `environment` entries are added to (or replace those of) the test's own environment.
    explicit ChildProcess(std::vector<std::string> args,
                          std::vector<std::pair<std::string, std::string>> environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] bool Started() const { return pid_ > 0; }
    [[nodiscard]] pid_t Pid() const { return pid_; }
    void Write(std::string_view text);
    void CloseStdin();
    // The next line of stdout without its line end; nullopt at its end.
    [[nodiscard]] std::optional<std::string> ReadLine();
    // Waits for the end; the exit status, 128 + n after signal n, -1 when it would not end.
    int Wait();
    void Signal(int signal);

    [[nodiscard]] const std::string& Out() const { return out_; }
    [[nodiscard]] const std::string& Err() const { return err_; }

  private:
    // Moves whatever the child has written into the buffers; false when both pipes are at
    // their end or the bound has passed.
    bool Pump();

    pid_t pid_ = -1;
    int in_ = -1;
    int outPipe_ = -1;
    int errPipe_ = -1;
    std::string out_;
    std::string err_;
    size_t lineStart_ = 0;
    int status_ = -1;
    bool exited_ = false;
};

struct RunResult {
    int Exit = -1;
    std::string Out;
    std::string Err;
};

// Runs a program to its end with `input` on its stdin.
[[nodiscard]] RunResult RunProgram(
    std::vector<std::string> args, const std::string& input = "",
    std::vector<std::pair<std::string, std::string>> environment = {});

}  // namespace tessel::test
