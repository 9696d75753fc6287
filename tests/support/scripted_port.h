#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "reader/clock.h"
#include "reader/serial_port.h"

namespace tessel::test {

// A reply byte and how long after the previous one (or after the request) it arrives.
struct TimedByte {
    uint8_t Value = 0;
    uint32_t DelayMs = 0;
};
using ReplyBytes = std::vector<TimedByte>;

// A request frame as the port saw it.
struct SeenRequest {
    uint32_t Port = 0;
    uint32_t Baud = 0;
    uint8_t Sequence = 0;
    uint8_t Command = 0;
    std::vector<uint8_t> Data;
    std::vector<uint8_t> Wire;
};

// What the scripted reader sends back for a request.
using Responder = std::function<ReplyBytes(const SeenRequest&)>;

// `bytes` arriving `firstDelayMs` after the request, then `gapMs` apart.
[[nodiscard]] ReplyBytes Timed(const std::vector<uint8_t>& bytes, uint32_t firstDelayMs = 0,
                               uint32_t gapMs = 0);
// A data reply to the request: its sequence, its command, `data`.
[[nodiscard]] Responder DataReply(std::vector<uint8_t> data = {});
// A status reply (command 0x2A) to the request.
[[nodiscard]] Responder StatusReply(uint8_t status);
// The probe answer of a reader with identity bytes `id` (bytes 32-35 of the reply).
[[nodiscard]] Responder ProbeReply(std::array<uint8_t, 4> id = {0x11, 0x22, 0x33, 0x44});
// Exactly these wire bytes, whatever the request was.
[[nodiscard]] Responder RawReply(std::vector<uint8_t> wire, uint32_t firstDelayMs = 0,
                                 uint32_t gapMs = 0);
[[nodiscard]] Responder Silence();
// `first`'s bytes, then `second`'s.
[[nodiscard]] Responder Then(Responder first, Responder second);

// A serial port driven by a script of expected requests, on a virtual clock. The test lists
// the requests it expects, in order, with the reply each one gets; a request that does not
// match is a test failure, and StepsLeft() tells whether the script was used up.
//
// Ports: "reader" ports run the script; "silent" ports open but never answer (their requests
// are only logged); every other number cannot be opened. A read with nothing waiting advances
// the clock by 100 ms and times out, as a real port set up by the link does.
class ScriptedPort final : public SerialPort {
  public:
    struct Expected {
        uint8_t Command = 0;
        std::vector<uint8_t> Data;
        uint32_t Baud = 0;  // 0: any rate
    };

    explicit ScriptedPort(VirtualClock& clock) : clock_(clock) {}

    ScriptedPort& AddReaderPort(uint32_t number);
    ScriptedPort& AddSilentPort(uint32_t number);
    ScriptedPort& Expect(Expected request, Responder reply);
    // Bytes already waiting in the input (say, a late reply) before the next request.
    void Feed(const ReplyBytes& bytes);
    void FailWrites(bool fail) { failWrites_ = fail; }

    [[nodiscard]] size_t StepsLeft() const { return script_.size(); }
    // The steps not yet used, for a failure message.
    [[nodiscard]] std::string Remaining() const;
    // What happened, in order: "open 3", "absent 1", "baud 19200", "> 01 02 07", "close".
    [[nodiscard]] const std::vector<std::string>& Log() const { return log_; }
    // Only the request lines of Log(), each with the rate: "00 @115200", "01 02 07 @19200".
    [[nodiscard]] std::vector<std::string> RequestLog() const;
    [[nodiscard]] const std::vector<SeenRequest>& Requests() const { return requests_; }
    // Forgets the log and the requests seen so far (say, those of connecting).
    void ClearLog() {
        log_.clear();
        requests_.clear();
    }
    [[nodiscard]] size_t PendingBytes() const { return pending_.size(); }
    [[nodiscard]] uint32_t OpenPort() const { return open_; }

    bool Open(uint32_t number) override;
    std::string Name(uint32_t number) const override;
    void Prepare() override;
    void SetBaudRate(uint32_t baud) override;
    void Purge() override;
    bool Write(const uint8_t* data, size_t length) override;
    ReadResult ReadByte(uint8_t& byte) override;
    void Close() override;
    bool IsOpen() const override { return open_ != 0; }

  private:
    struct Step {
        Expected Request;
        Responder Reply;
    };

    VirtualClock& clock_;
    std::set<uint32_t> readerPorts_;
    std::set<uint32_t> silentPorts_;
    std::deque<Step> script_;
    std::deque<TimedByte> pending_;
    std::vector<std::string> log_;
    std::vector<SeenRequest> requests_;
    uint32_t open_ = 0;
    uint32_t baud_ = 0;
    bool failWrites_ = false;
};

}  // namespace tessel::test
