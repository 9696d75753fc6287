#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "reader/com_port_name.h"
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
        failure_ = {};
        const uint32_t com = ComOf(number);
        if (com == 0) return false;
        // The device-namespace form also reaches COM10 and above.
        char path[32];
        std::snprintf(path, sizeof path, "\\\\.\\COM%u", static_cast<unsigned>(com));
        handle_ = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) failure_ = FailureOf(::GetLastError());
        return handle_ != INVALID_HANDLE_VALUE;
    }

    OpenFailure LastOpenFailure() const override { return failure_; }

    std::string Name(uint32_t number) const override {
        const uint32_t com = ComOf(number);
        return "COM" + std::to_string(com == 0 ? number : com);
    }

    // A list of "COMn" names (any case, or "\\.\COMn") replaces the system's numbering: port k is
    // the k-th entry.
    void UseList(const std::vector<std::string>& names) {
        list_.clear();
        for (const std::string& name : names) list_.push_back(ComPortNumber(name));
    }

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
    OpenFailure FailureOf(DWORD error) const {
        switch (error) {
            // A COM port opens for one program at a time: denied means another has it.
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
                return {OpenRefusal::Busy, {}};
            // Without a list most COM numbers simply do not exist; a listed one is missed.
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
                return {list_.empty() ? OpenRefusal::None : OpenRefusal::Gone, {}};
            default:
                return {OpenRefusal::Other, {}};
        }
    }

    // The COM number behind port `number`; 0 when the list has no such entry.
    uint32_t ComOf(uint32_t number) const {
        if (list_.empty()) return number;
        return number >= 1 && number <= list_.size() ? list_[number - 1] : 0;
    }

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    OpenFailure failure_;
    DCB dcb_{};
    std::vector<uint32_t> list_;
};

// Sleep and the multimedia timer: the millisecond clock the link's time limits count on.
class Win32Clock final : public Clock {
  public:
    void Pause(uint32_t milliseconds) override { ::Sleep(milliseconds); }
    uint32_t Milliseconds() override { return ::timeGetTime(); }
};

Win32SerialPort& Win32Port() {
    static Win32SerialPort port;
    return port;
}

}  // namespace

SerialPort& PlatformSerialPort() { return Win32Port(); }

Clock& PlatformClock() {
    static Win32Clock clock;
    return clock;
}

void UsePortList(std::vector<std::string> devices) { Win32Port().UseList(devices); }

}  // namespace tessel
