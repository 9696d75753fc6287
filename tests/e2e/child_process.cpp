/*
 * Runs a program as a child process for end-to-end tests, with its standard input, output and
 * error on pipes. The constructor builds the argument and environment arrays and spawns the child.
 * Write and CloseStdin feed its input. Pump moves whatever either output pipe has ready into out_
 * and err_, and ReadLine and Wait drain the pipes through it. Wait then reaps the child and keeps
 * its status, and the destructor kills and reaps a child that was never waited for. RunProgram
 * chains these steps for a run with fixed input.
 */
#include "tests/e2e/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

// The process environment, which POSIX declares for programs to use but no header declares. It is
// read below to build the child's environment.
extern char** environ;

namespace tessel::test {

namespace {

// Far beyond the few seconds the slowest run takes; only a hung child reaches it.
constexpr auto kBound = std::chrono::seconds(60);

// Marks the descriptor -1 after closing it, so a second call, or a call on one never opened, does
// nothing.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> args,
                           std::vector<std::pair<std::string, std::string>> environment) {
    // A child that ends before the test has written to it must not end the test.
    ::signal(SIGPIPE, SIG_IGN);

    // Copies the parent environment, leaving out every variable named in environment, then appends
    // the given pairs, so each given name appears once with its new value. Matching on "NAME="
    // keeps LANG from matching LANGUAGE.
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (const auto& [name, value] : environment)
            if (std::strncmp(*e, (name + "=").c_str(), name.size() + 1) == 0) replaced = true;
        if (!replaced) envText.emplace_back(*e);
    }
    for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
    // envp and argv point into envText and args, which stay alive until posix_spawn has copied
    // them.
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // O_CLOEXEC keeps the parent's ends out of the child, which gets only the copies placed on 0,
    // 1 and 2. The child therefore sees end-of-file once in_ is closed. If any pipe fails, the
    // constructor returns without spawning.
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    // posix_spawn takes argv[0] as a path and does not search PATH.
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The parent keeps the write end of stdin and the read ends of the two outputs. The ends the
    // child uses were closed just above.
    in_ = in[1];
    outPipe_ = out[0];
    errPipe_ = err[0];
    // pid_ is set only when the spawn succeeded, and Wait and Signal test it before acting.
    if (spawned == 0) pid_ = pid;
}

ChildProcess::~ChildProcess() {
    // stdin is closed first, so a child that reads until end of input can finish before it is
    // killed.
    CloseStdin();
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        (void)::waitpid(pid_, nullptr, 0);
    }
    CloseFd(outPipe_);
    CloseFd(errPipe_);
}

// Loops over partial writes and retries EINTR. Any other error, such as a broken pipe once the
// child has exited (SIGPIPE is ignored), ends the write quietly.
void ChildProcess::Write(std::string_view text) {
    while (in_ >= 0 && !text.empty()) {
        const ssize_t n = ::write(in_, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
}

void ChildProcess::CloseStdin() { CloseFd(in_); }

// Waits up to kBound for either pipe and reads at most 4096 bytes from each one that is ready. It
// returns false on timeout, a poll error, or when both pipes are already closed. poll skips a
// closed pipe's -1 entry.
bool ChildProcess::Pump() {
    if (outPipe_ < 0 && errPipe_ < 0) return false;
    pollfd fds[2] = {{outPipe_, POLLIN, 0}, {errPipe_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(std::chrono::milliseconds(kBound).count()));
    if (ready <= 0) return false;
    char buffer[4096];
    int* pipes[2] = {&outPipe_, &errPipe_};
    std::string* sinks[2] = {&out_, &err_};
    for (int i = 0; i < 2; ++i) {
        if (*pipes[i] < 0 || fds[i].revents == 0) continue;
        const ssize_t n = ::read(*pipes[i], buffer, sizeof buffer);
        if (n > 0) {
            sinks[i]->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            CloseFd(*pipes[i]);
        }
    }
    return true;
}

// Returns stdout one line at a time from lineStart_, without the newline, pumping more until a
// newline arrives. out_ keeps all the text, so Out() still returns it whole. A last line without a
// newline is not returned.
std::optional<std::string> ChildProcess::ReadLine() {
    for (;;) {
        const size_t end = out_.find('\n', lineStart_);
        if (end != std::string::npos) {
            std::string line = out_.substr(lineStart_, end - lineStart_);
            lineStart_ = end + 1;
            return line;
        }
        if (outPipe_ < 0 || !Pump()) return std::nullopt;
    }
}

int ChildProcess::Wait() {
    if (pid_ <= 0) return -1;
    CloseStdin();
    // Drains both pipes until the child closes them, so output is collected before the status.
    while ((outPipe_ >= 0 || errPipe_ >= 0) && Pump()) {
    }
    if (outPipe_ >= 0 || errPipe_ >= 0) return -1;  // still writing after the bound
    if (!exited_) {
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return -1;
        exited_ = true;
        // A normal exit gives its status. A signal gives 128 plus its number, so SIGKILL (9) gives
        // 137. Anything else gives -1.
        status_ = WIFEXITED(status)     ? WEXITSTATUS(status)
                  : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                        : -1;
    }
    return status_;
}

void ChildProcess::Signal(int signal) {
    // Sends nothing once the child has been reaped, since its pid may belong to another process by
    // then.
    if (pid_ > 0 && !exited_) ::kill(pid_, signal);
}

RunResult RunProgram(std::vector<std::string> args, const std::string& input,
                     std::vector<std::pair<std::string, std::string>> environment) {
    ChildProcess child(std::move(args), std::move(environment));
    RunResult result;
    // A child that failed to start returns a default RunResult.
    if (!child.Started()) return result;
    // All input is written and stdin closed before any output is read.
    child.Write(input);
    result.Exit = child.Wait();
    result.Out = child.Out();
    result.Err = child.Err();
    return result;
}

}  // namespace tessel::test
