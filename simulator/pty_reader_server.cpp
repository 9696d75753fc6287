/*
 * Runs a SimulatedReader behind a POSIX pseudo-terminal so that an ordinary program can talk to it
 * through the slave device path. Start opens and unlocks the master, sets the line raw at 9600,
 * records the slave's name and launches a thread that runs Impl::Serve. Stop raises the shared
 * stop flag, joins that thread and then closes the master. Serve polls the master and hands each
 * chunk of host bytes to the reader with the slave's current output speed. Flush then drains the
 * reader's queued reply bytes, sleeping each byte's delay in real time before writing it.
 */
#include "simulator/pty_reader_server.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace tessel::sim {

namespace {

// Poll timeout, which bounds how long Serve takes to notice the stop flag while the host sends
// nothing.
constexpr int kPollMs = 20;
constexpr auto kIdleWait = std::chrono::milliseconds(10);

// Maps a termios speed constant to bits per second. Any rate not listed gives 0, so unless the
// reader itself is set to 0, its Receive discards those bytes as noise.
uint32_t BaudOf(speed_t speed) {
    switch (speed) {
        case B1200:
            return 1200;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        case B230400:
            return 230400;
        default:
            return 0;
    }
}

}  // namespace

// State shared by the server and its serving thread. Only stop is atomic; master and path are set
// in Start before the thread begins, and master is reset in Stop after the thread is joined.
struct PtyReaderServer::Impl {
    explicit Impl(SimulatedReader& r) : reader(r) {}

    SimulatedReader& reader;
    int master = -1;
    std::string path;
    std::atomic<bool> stop{false};
    std::thread thread;

    // The slave's settings, which a pseudo-terminal master reads and writes on its behalf.
    [[nodiscard]] uint32_t HostBaud() const {
        termios t{};
        if (tcgetattr(master, &t) != 0) return 0;
        return BaudOf(cfgetospeed(&t));
    }

    // Waits in 1 ms steps rather than one long sleep, so a Stop issued during a long reply delay
    // is held up by about a millisecond at most.
    void Sleep(uint32_t milliseconds) const {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!stop && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Retries until every byte is written. EINTR retries at once and EAGAIN retries after 10 ms; a
    // stop request abandons whatever is left.
    void WriteAll(const uint8_t* data, size_t length) const {
        while (length > 0 && !stop) {
            const ssize_t n = ::write(master, data, length);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN) {
                    std::this_thread::sleep_for(kIdleWait);
                    continue;
                }
                // The host closed the line before the reply: like a real wire, it is lost.
                return;
            }
            data += n;
            length -= static_cast<size_t>(n);
        }
    }

    // Writes what the reader has to say, honouring each byte's delay.
    void Flush() {
        // Bytes with no delay before them are gathered so they go out in one write. A byte with a
        // delay first writes what has gathered, so the earlier bytes reach the host before the
        // pause. E.g. if a frame's first byte has DelayMs 50, the previous frame is written, 50 ms
        // pass, then the new frame is gathered.
        uint8_t batch[512];
        size_t count = 0;
        SimulatedReader::Pending p{};
        while (!stop && reader.TakeByte(p)) {
            if (p.DelayMs > 0) {
                WriteAll(batch, count);
                count = 0;
                Sleep(p.DelayMs);
            }
            batch[count++] = p.Byte;
            // A full batch is written at once, so count never exceeds 512.
            if (count == sizeof batch) {
                WriteAll(batch, count);
                count = 0;
            }
        }
        WriteAll(batch, count);
    }

    void Serve() {
        uint8_t buffer[256];
        while (!stop) {
            pollfd fd{master, POLLIN, 0};
            const int ready = ::poll(&fd, 1, kPollMs);
            if (ready <= 0) continue;
            if ((fd.revents & POLLIN) == 0) {
                // No process has the slave open: the master hangs up until one does.
                std::this_thread::sleep_for(kIdleWait);
                continue;
            }
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            // A zero or negative read is retried after a pause instead of ending the thread; only
            // the stop flag ends Serve.
            if (n <= 0) {
                std::this_thread::sleep_for(kIdleWait);
                continue;
            }
            // The slave's speed is read again for every chunk, so a host that changes the rate
            // with tcsetattr is heard at the new rate from its next bytes. Flush follows at once,
            // so a reply goes out before the next read.
            reader.Receive(buffer, static_cast<size_t>(n), HostBaud());
            Flush();
        }
    }
};

PtyReaderServer::PtyReaderServer(SimulatedReader& reader) : impl_(std::make_unique<Impl>(reader)) {}

PtyReaderServer::~PtyReaderServer() { Stop(); }

bool PtyReaderServer::Start() {
    // Start on a running server succeeds without doing anything.
    if (impl_->master >= 0) return true;
    // O_NOCTTY keeps the master from becoming this process's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return false;
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return false;
    }
    // Raw from the start: a slave left in its default cooked mode would echo the requests back
    // to the reader before the host has set up the line.
    termios t{};
    if (::tcgetattr(master, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B9600);
        (void)::tcsetattr(master, TCSANOW, &t);
    }
    // The fields are set before the thread starts, so Serve sees the open master and a cleared
    // stop flag.
    impl_->master = master;
    impl_->path = name;
    impl_->stop = false;
    // The thread holds a raw pointer to Impl, which is safe only because the destructor calls Stop
    // and joins the thread before impl_ is freed.
    impl_->thread = std::thread([impl = impl_.get()] { impl->Serve(); });
    return true;
}

void PtyReaderServer::Stop() {
    // Does nothing when the server was never started or is already stopped, so the destructor's
    // call after an explicit Stop is harmless.
    if (impl_->master < 0) return;
    impl_->stop = true;
    // Joining before close keeps the serving thread from touching a closed or reused descriptor.
    if (impl_->thread.joinable()) impl_->thread.join();
    ::close(impl_->master);
    impl_->master = -1;
}

const std::string& PtyReaderServer::Path() const { return impl_->path; }

}  // namespace tessel::sim
