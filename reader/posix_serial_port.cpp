#include "reader/posix_serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "reader/posix_port_list.h"

namespace tessel {

namespace {

[[nodiscard]] bool SpeedFor(uint32_t baud, speed_t& speed) {
    switch (baud) {
        case 9600:
            speed = B9600;
            return true;
        case 19200:
            speed = B19200;
            return true;
        case 38400:
            speed = B38400;
            return true;
        case 57600:
            speed = B57600;
            return true;
        case 115200:
            speed = B115200;
            return true;
        default:
            return false;
    }
}

// The group that may open `device` when its owner lets the group read and write it: the
// group a user joins to use the reader ("dialout" on Debian).
[[nodiscard]] std::string DeviceGroup(const std::string& device) {
    struct stat info {};
    if (::stat(device.c_str(), &info) != 0) return {};
    if ((info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return {};
    char buffer[1024];
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(info.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr)
        return std::to_string(info.st_gid);
    return found->gr_name;
}

[[nodiscard]] SerialPort::OpenFailure FailureOf(int error, const std::string& device) {
    using Refusal = SerialPort::OpenRefusal;
    switch (error) {
        case EACCES:
        case EPERM:
            return {Refusal::Denied, DeviceGroup(device)};
        // EBUSY: another program set TIOCEXCL; EWOULDBLOCK: another program holds the lock.
        case EBUSY:
        case EWOULDBLOCK:
            return {Refusal::Busy, {}};
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case EIO:
            return {Refusal::Gone, {}};
        default:
            return {Refusal::Other, {}};
    }
}

}  // namespace

PosixSerialPort::PosixSerialPort(std::vector<std::string> devices) {
    UsePortList(std::move(devices));
}

PosixSerialPort::~PosixSerialPort() { Close(); }

void PosixSerialPort::UsePortList(std::vector<std::string> devices) {
    fixedList_ = !devices.empty();
    scanned_ = fixedList_;
    devices_ = std::move(devices);
}

const std::string* PosixSerialPort::Device(uint32_t number) const {
    if (!scanned_) {
        devices_ = ScanSerialDevices();
        scanned_ = true;
    }
    if (number == 0 || number > devices_.size()) return nullptr;
    return &devices_[number - 1];
}

std::string PosixSerialPort::Name(uint32_t number) const {
    // The search names each port before it opens it: the moment to look again at what is
    // plugged in. While a port is open the list stays as it was, so names stay consistent.
    if (!fixedList_ && fd_ < 0) scanned_ = false;
    if (const std::string* device = Device(number)) return *device;
    return "COM" + std::to_string(number);
}

bool PosixSerialPort::Open(uint32_t number) {
    Close();
    failure_ = {};
    const std::string* device = Device(number);
    if (device == nullptr) return false;

    // Non-blocking so that the open does not wait for a carrier that a reader never raises.
    const int fd = ::open(device->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failure_ = FailureOf(errno, *device);
        return false;
    }
    termios settings{};
    // Only a terminal can be a serial port.
    if (::tcgetattr(fd, &settings) != 0) {
        const int error = errno;
        failure_ =
            error == ENOTTY ? OpenFailure{OpenRefusal::NotSerial, {}} : FailureOf(error, *device);
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // The lock keeps a second program (or a second instance of this one) off the reader, also
    // for root, whom TIOCEXCL does not stop.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ioctl(fd, TIOCEXCL) != 0 ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        failure_ = FailureOf(errno, *device);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void PosixSerialPort::Prepare() {
    if (fd_ < 0) return;
    termios settings{};
    if (::tcgetattr(fd_, &settings) == 0) {
        ::cfmakeraw(&settings);
        settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
        settings.c_cflag |= CS8 | CLOCAL | CREAD;
        settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        // A read returns after one byte, or empty after 100 ms.
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 1;
        (void)::tcsetattr(fd_, TCSANOW, &settings);
    }
    // The reader draws no power from the control lines; pseudo-terminals have none and refuse.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd_, TIOCMBIC, &lines);
    Purge();
}

void PosixSerialPort::SetBaudRate(uint32_t baud) {
    speed_t speed{};
    if (fd_ < 0 || !SpeedFor(baud, speed)) return;
    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0) return;
    (void)::cfsetispeed(&settings, speed);
    (void)::cfsetospeed(&settings, speed);
    (void)::tcsetattr(fd_, TCSANOW, &settings);
}

void PosixSerialPort::Purge() {
    if (fd_ >= 0) (void)::tcflush(fd_, TCIOFLUSH);
}

bool PosixSerialPort::Write(const uint8_t* data, size_t length) {
    if (fd_ < 0) return false;
    size_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(fd_, data + written, length - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

SerialPort::ReadResult PosixSerialPort::ReadByte(uint8_t& byte) {
    if (fd_ < 0) return ReadResult::Error;
    for (;;) {
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1) return ReadResult::Byte;
        if (n == 0) return ReadResult::Timeout;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return ReadResult::Timeout;
        return ReadResult::Error;
    }
}

void PosixSerialPort::Close() {
    if (fd_ < 0) return;
    // The exclusive flag belongs to the terminal, not to this descriptor: give it back.
    (void)::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace tessel
