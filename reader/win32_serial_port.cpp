#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "reader/platform_port.h"

namespace tessel {

namespace {

// COM n through the Win32 communications API. Results of the set-up calls are not looked at:
// a port whose settings cannot be applied simply fails the probe.
class Win32SerialPort final : public SerialPort {
  public:
    Win32SerialPort() = default;
    ~Win32SerialPort() override { Close(); }
    Win32SerialPort(const Win32SerialPort&) = delete;
    Win32SerialPort& operator=(const Win32SerialPort&) = delete;

    bool Open(uint32_t number) override {
        Close();
        // The device-namespace form also reaches COM10 and above.
        char path[32];
        std::snprintf(path, sizeof path, "\\\\.\\COM%u", static_cast<unsigned>(number));
        handle_ = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                nullptr);
        return handle_ != INVALID_HANDLE_VALUE;
    }

    std::string Name(uint32_t number) const override { return "COM" + std::to_string(number); }

    void Prepare() override {
        if (handle_ == INVALID_HANDLE_VALUE) return;
        ::PurgeComm(handle_, PURGE_TXCLEAR | PURGE_RXCLEAR);
        ::SetCommMask(handle_, 0);
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = 0;
        timeouts.ReadTotalTimeoutMultiplier = 0;
        timeouts.ReadTotalTimeoutConstant = 100;
        timeouts.WriteTotalTimeoutMultiplier = 0;
        timeouts.WriteTotalTimeoutConstant = 100;
        ::SetCommTimeouts(handle_, &timeouts);
        // Everything not named here keeps the value the port had.
        dcb_ = DCB{};
        dcb_.DCBlength = sizeof dcb_;
        ::GetCommState(handle_, &dcb_);
        dcb_.ByteSize = 8;
        dcb_.Parity = NOPARITY;
        dcb_.StopBits = ONESTOPBIT;
        dcb_.fOutxCtsFlow = FALSE;
        dcb_.fOutxDsrFlow = FALSE;
        dcb_.fOutX = FALSE;
        dcb_.fInX = FALSE;
        dcb_.fNull = FALSE;
        dcb_.fDtrControl = DTR_CONTROL_DISABLE;
        dcb_.fRtsControl = RTS_CONTROL_DISABLE;
    }

    void SetBaudRate(uint32_t baud) override {
        if (handle_ == INVALID_HANDLE_VALUE) return;
        dcb_.BaudRate = baud;
        ::SetCommState(handle_, &dcb_);
    }

    void Purge() override {
        if (handle_ != INVALID_HANDLE_VALUE) ::PurgeComm(handle_, PURGE_TXCLEAR | PURGE_RXCLEAR);
    }

    bool Write(const uint8_t* data, size_t length) override {
        if (handle_ == INVALID_HANDLE_VALUE || length > MAXDWORD) return false;
        DWORD written = 0;
        return ::WriteFile(handle_, data, static_cast<DWORD>(length), &written, nullptr) != FALSE;
    }

    ReadResult ReadByte(uint8_t& byte) override {
        if (handle_ == INVALID_HANDLE_VALUE) return ReadResult::Error;
        DWORD count = 0;
        if (::ReadFile(handle_, &byte, 1, &count, nullptr) == FALSE) return ReadResult::Error;
        return count == 1 ? ReadResult::Byte : ReadResult::Timeout;
    }

    void Close() override {
        if (handle_ == INVALID_HANDLE_VALUE) return;
        ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

    bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    DCB dcb_{};
};

// Sleep and the multimedia timer: the millisecond clock the link's time limits count on.
class Win32Clock final : public Clock {
  public:
    void Pause(uint32_t milliseconds) override { ::Sleep(milliseconds); }
    uint32_t Milliseconds() override { return ::timeGetTime(); }
};

}  // namespace

SerialPort& PlatformSerialPort() {
    static Win32SerialPort port;
    return port;
}

Clock& PlatformClock() {
    static Win32Clock clock;
    return clock;
}

// Port numbers are the system's own COM numbers.
void UsePortList(std::vector<std::string>) {}

}  // namespace tessel
