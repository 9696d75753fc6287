/*
 * Carries reader commands over a serial port in escaped, CRC-checked frames, and finds the reader
 * by walking port numbers and baud rates. Execute is the entry point: it searches when no port is
 * open, sends through ExchangeFrame with repeats, and after repeated failing calls closes the port
 * and searches again from the port last used. Search opens each port, has it prepared and lets
 * ProbeRates look for the reader's probe answer. Request, reply, sequence counter and trace state
 * live in shared members and globals, so exchanges must not overlap.
 */
#include "reader/reader_link.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "reader/port_refusal.h"

namespace tessel {

// Incremented before each frame is built, wrapping from 255 to 0; a reply is accepted only when
// its first byte echoes it, so a late answer to an earlier frame is ignored.
uint8_t FrameSequence = 0;
// The first four consecutive failing Execute calls report the failure; the fifth drops the port
// and searches again.
int32_t FailCount = 0;

namespace {

// Values 0xFD to 0xFF inside a frame go out as 0xFF followed by 0xFF minus the value, e.g. 0xFE as
// FF 01; after an escape the receiver accepts only 0 to 2.
constexpr uint8_t kStart = 0xFD;
constexpr uint8_t kEnd = 0xFE;
constexpr uint8_t kEscape = 0xFF;
// A five-byte reply of sequence, this code, status and two CRC bytes carries a reader status
// instead of data; status 1 asks for the same frame again.
constexpr uint8_t kStatusReply = 0x2A;
constexpr uint8_t kResend = 1;
constexpr uint8_t kLinkFailure = 255;

constexpr uint8_t kProbe = 0x00;
constexpr uint8_t kSwitchRate = 0x01;
constexpr uint8_t kGoodbye = 0x03;
constexpr uint8_t kAfterProbe = 0x22;

// Tried in this order; only an answer at the first rate ends the probe without asking the reader
// to switch.
constexpr uint32_t kRates[] = {115200, 57600, 38400, 19200, 9600};
// A reader that keeps answering below 115200 after being told to switch is given up after
// this many switches, and the search goes on with the next port.
constexpr int kMaxRateSwitches = 2;
constexpr uint32_t kLastPort = 255;

// Has no bounds check of its own; ExchangeFrame keeps every frame within the 512-byte buffer.
class FrameWriter {
  public:
    explicit FrameWriter(uint8_t* buffer) : buffer_(buffer) {}
    void Raw(uint8_t byte) { buffer_[size_++] = byte; }
    void Escaped(uint8_t byte) {
        if (byte >= kStart) {
            Raw(kEscape);
            Raw(static_cast<uint8_t>(kEscape - byte));
        } else {
            Raw(byte);
        }
    }
    // The CRC covers the byte before escaping, so a receiver that unescapes first computes the
    // same value.
    void Field(uint8_t byte, uint32_t& crc) {
        crc = TReaderLink::CrcUpdate(byte, crc);
        Escaped(byte);
    }
    [[nodiscard]] size_t Size() const { return size_; }

  private:
    uint8_t* buffer_;
    size_t size_ = 0;
};

}  // namespace

TReaderLink::TReaderLink(SerialPort& port, Clock& clock) : port_(port), clock_(clock) {}

TReaderLink::~TReaderLink() { SayGoodbye(); }

void TReaderLink::SayGoodbye() {
    if (!port_.IsOpen()) return;
    (void)ExchangeFrame(kGoodbye, 0, kWaitLink);
    port_.Close();
}

uint8_t TReaderLink::ExchangeFrame(uint8_t command, uint32_t length, uint8_t waitFactor) {
    // Longest frame: start, sequence and command (two bytes each when escaped), 2n data, four CRC
    // bytes and end, so 10 + 2 x 251 = 512, exactly kBufferSize.
    if (length > kMaxRequestData) return kLinkFailure;
    bool sentAgain = false;
    clock_.Pause(20);

    FrameWriter frame(tx_);
    uint32_t crc = CrcInit();
    frame.Raw(kStart);
    ++FrameSequence;
    frame.Field(FrameSequence, crc);
    frame.Field(command, crc);
    for (uint32_t i = 0; i < length; ++i) frame.Field(SendData[i], crc);
    // Sent complemented, low byte first; running the CRC over a whole frame body including these
    // two bytes then ends at the fixed residue 0xF0B8, the test applied to replies below.
    crc = ~crc & 0xFFFF;
    frame.Escaped(static_cast<uint8_t>(crc & 0xFF));
    frame.Escaped(static_cast<uint8_t>(crc >> 8));
    frame.Raw(kEnd);
    if (!port_.Write(tx_, frame.Size())) return kLinkFailure;

    enum class State { Hunt, InFrame, Escape };
    for (;;) {
        // After a resend, t0 and the receive state restart so the resent frame gets the full time
        // again.
        const uint32_t t0 = clock_.Milliseconds();
        State state = State::Hunt;
        uint32_t count = 0;
        uint32_t rxCrc = CrcInit();
        bool restart = false;
        while (!restart) {
            uint8_t byte = 0;
            // A read that times out or fails ends the exchange, so the elapsed limit below only
            // bounds a stream of bytes that never completes a matching frame.
            if (port_.ReadByte(byte) != SerialPort::ReadResult::Byte) return kLinkFailure;

            auto store = [&](uint8_t value) {
                // A frame longer than rx_ is dropped by falling back to hunting for the next start
                // byte.
                if (count >= kBufferSize) {
                    state = State::Hunt;
                    return;
                }
                rx_[count++] = value;
                rxCrc = CrcUpdate(value, rxCrc);
            };

            // A start byte always begins a new frame, even mid-frame or after an escape,
            // discarding what was collected.
            if (byte == kStart) {
                state = State::InFrame;
                count = 0;
                rxCrc = CrcInit();
            } else if (state == State::InFrame) {
                if (byte == kEscape) {
                    state = State::Escape;
                } else if (byte != kEnd) {
                    store(byte);
                } else {
                    state = State::Hunt;
                    // At least sequence, command and two CRC bytes; a frame failing any check is
                    // skipped and hunting goes on under the same time limit.
                    if (count >= 4 && rxCrc == CrcResidue() && rx_[0] == FrameSequence) {
                        if (rx_[1] == kStatusReply && count == 5) {
                            const uint8_t status = rx_[2];
                            // Status 0 also returns here, leaving Reply and ReplyLength from the
                            // previous data reply.
                            if (status != kResend) return status;
                            // The same frame bytes, with the same sequence number, are written
                            // once more at most.
                            if (sentAgain) return kLinkFailure;
                            sentAgain = true;
                            if (!port_.Write(tx_, frame.Size())) return kLinkFailure;
                            restart = true;
                            continue;
                        }
                        if (rx_[1] != command) return kLinkFailure;
                        // Strips sequence, command and CRC: a 44-byte frame body gives the 40 data
                        // bytes ProbeRates expects.
                        ReplyLength = count - 4;
                        std::memcpy(Reply, rx_ + 2, ReplyLength);
                        replyCommand_ = command;
                        replyFirstByte_ = length > 0 ? SendData[0] : 0;
                        return 0;
                    }
                }
            } else if (state == State::Escape) {
                if (byte <= 2) {
                    state = State::InFrame;
                    store(static_cast<uint8_t>(kEscape - byte));
                } else {
                    state = State::Hunt;
                }
            }

            const int32_t diff = static_cast<int32_t>(clock_.Milliseconds() - t0);
            const uint32_t elapsed =
                static_cast<uint32_t>(diff < 0 ? -static_cast<int64_t>(diff) : diff);
            // Hunting allows 10 ms and a frame in progress 40 ms per wait unit: 100 and 400 ms for
            // kWaitLink, 500 and 2000 ms for kWaitCommand.
            const uint32_t limit = (state == State::Hunt ? 10u : 40u) * waitFactor;
            if (elapsed >= limit) return kLinkFailure;
        }
    }
}

uint8_t TReaderLink::Execute(uint8_t command, uint32_t length) {
    bool wrapped = false;
    int attempts = 0;
    if (!port_.IsOpen() && !Search(wrapped)) return kLinkFailure;
    for (;;) {
        TraceRequest(command, length);
        uint8_t result = ExchangeFrame(command, length, kWaitCommand);
        // attempts counts over the whole call, so after a reconnection the request gets only the
        // repeats left of three.
        while (result > 240 && attempts < 3) {
            ++attempts;
            result = ExchangeFrame(command, length, kWaitCommand);
        }
        if (result <= 240) {
            FailCount = 0;
            // Status 0x55 is reported as success and 7 as 6.
            if (result == 0x55) result = 0;
            if (result == 7) result = 6;
            TraceResult(result);
            return result;
        }
        // FailCount before the increment: 0 to 3 return the failure, so the fifth consecutive
        // failing call reconnects.
        if (FailCount++ <= 3) {
            TraceResult(result);
            return result;
        }
        wrapped = false;
        port_.Close();
        FailCount = 0;
        ShowStatus("Lost reader");
        if (!Search(wrapped)) return kLinkFailure;
    }
}

bool TReaderLink::Search(bool& wrapped) {
    refusals_.clear();
    for (;;) {
        const std::string name = port_.Name(ComNumber);
        ShowStatus("Search reader at " + name);
        // Only a failed open makes the search wrap: the first one resets ComNumber so the
        // increment below lands on port 1. Example: starting at 5 with port 5 gone, it tries 5,
        // then 1 to 255.
        if (!port_.Open(ComNumber)) {
            NoteRefusal(name);
            if (!wrapped) {
                wrapped = true;
                ComNumber = 0;
            }
        } else {
            port_.Prepare();
            if (ProbeRates()) {
                char text[64];
                std::snprintf(text, sizeof text, "Reader %2.2x.%2.2x.%2.2x.%2.2x at ", ReaderId[0],
                              ReaderId[1], ReaderId[2], ReaderId[3]);
                ShowStatus(text + port_.Name(ComNumber));
                return true;
            }
            port_.Close();
        }
        // A port that opens but does not answer moves the search on without wrapping.
        if (++ComNumber > kLastPort) {
            ShowStatus("No reader");
            return false;
        }
    }
}

void TReaderLink::NoteRefusal(const std::string& port) {
    const std::string line = DescribePortRefusal(port, port_.LastOpenFailure());
    if (line.empty()) return;
    // After the wrap the search meets the ports before its starting point a second time.
    for (const std::string& seen : refusals_)
        if (seen == line) return;
    refusals_.push_back(line);
}

bool TReaderLink::ProbeRates() {
    int switches = 0;
    size_t rate = 0;
    while (rate < std::size(kRates)) {
        port_.SetBaudRate(kRates[rate]);
        // A reader counts as found only on a 40-byte data reply carrying these three bytes at 21
        // to 23.
        const bool answered = ExchangeFrame(kProbe, 0, kWaitLink) == 0 && ReplyLength == 40 &&
                              Reply[21] == 0x1C && Reply[22] == 0x03 && Reply[23] == 0x00;
        if (!answered) {
            ++rate;
            continue;
        }
        ReaderId[0] = Reply[35];
        ReaderId[1] = Reply[34];
        ReaderId[2] = Reply[33];
        ReaderId[3] = Reply[32];
        (void)ExchangeFrame(kAfterProbe, 0, kWaitLink);
        if (rate == 0) return true;
        // The first two answers below 115200 lead to a switch; the third returns false so Search
        // moves to the next port.
        if (switches++ == kMaxRateSwitches) return false;
        // The switch borrows SendData; a command waiting for this search keeps its own data.
        const uint8_t saved[2] = {SendData[0], SendData[1]};
        SendData[0] = 0x02;
        SendData[1] = 0x07;
        (void)ExchangeFrame(kSwitchRate, 2, kWaitLink);
        SendData[0] = saved[0];
        SendData[1] = saved[1];
        // The local port rate is left alone here; the loop sets 115200 again and checks that the
        // reader followed.
        rate = 0;
    }
    return false;
}

void TReaderLink::ShowStatus(std::string_view text) {
    if (Form != nullptr) Form->ShowLinkStatus(text);
}

namespace {

// "TX 4A: 01 1A 00 " / "RX 00: ..." with secret bytes as "**".
class TraceLine {
  public:
    TraceLine(const char* direction, uint8_t code) {
        length_ =
            static_cast<size_t>(std::snprintf(text_, sizeof text_, "%s %2.2X: ", direction, code));
    }
    void Byte(uint8_t value, bool secret) {
        if (secret) {
            std::memcpy(text_ + length_, "** ", 3);
            length_ += 3;
        } else {
            // Size 4 fits the three characters and the terminating zero, which the next call
            // overwrites.
            length_ += static_cast<size_t>(std::snprintf(text_ + length_, 4, "%2.2X ", value));
        }
    }
    [[nodiscard]] std::string_view View() const { return {text_, length_}; }

  private:
    // "RX 00: " and 508 bytes of three characters each, with room to spare.
    char text_[8 + 3 * TReaderLink::kBufferSize + 1]{};
    size_t length_ = 0;
};

}  // namespace

void TReaderLink::TraceRequest(uint8_t command, uint32_t length) {
    if (Form == nullptr) return;
    TraceLine line("TX", command);
    // Runs before ExchangeFrame rejects long data, so the cap keeps the text within text_.
    const uint32_t shown = length < kBufferSize ? length : kBufferSize;
    for (uint32_t i = 0; i < shown; ++i)
        line.Byte(SendData[i], mask_ && mask_->RequestByteSecret(command, SendData, shown, i));
    Form->AddTraceLine(line.View());
}

void TReaderLink::TraceResult(uint8_t result) {
    if (Form == nullptr) return;
    TraceLine line("RX", result);
    for (uint32_t i = 0; i < ReplyLength && i < kBufferSize; ++i)
        line.Byte(Reply[i], mask_ && mask_->ReplyByteSecret(replyCommand_, replyFirstByte_, i));
    Form->AddTraceLine(line.View());
}

}  // namespace tessel
