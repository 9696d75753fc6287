#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "reader/clock.h"
#include "reader/serial_port.h"

namespace tessel::test {

// A reader on port 1 that answers the link's search by itself and then plays a script: each
// request must be the next one listed, and gets the answer listed with it. Lets a test state the
// exact exchanges an operation makes, byte for byte, and check the script was used up.
class ScriptedReader final : public SerialPort {
  public:
    struct Answer {
        enum class Kind { Data, Status, Silence } kind = Kind::Status;
        std::vector<uint8_t> bytes;
        uint8_t status = 0;
    };
    static Answer Data(std::vector<uint8_t> bytes) {
        return {Answer::Kind::Data, std::move(bytes), 0};
    }
    // The reader's status reply: 0x55 write done, 7 the card is silent, ...
    static Answer Status(uint8_t status) { return {Answer::Kind::Status, {}, status}; }
    static Answer Silence() { return {Answer::Kind::Silence, {}, 0}; }

    struct Request {
        uint8_t command;
        std::vector<uint8_t> data;
    };

    explicit ScriptedReader(VirtualClock& clock) : clock_(clock) {}

    // `data` unset: any data is accepted.
    void Expect(uint8_t command, std::optional<std::vector<uint8_t>> data, Answer answer);
    [[nodiscard]] bool ScriptUsedUp() const { return script_.empty(); }
    // Every request after the search, in order.
    [[nodiscard]] const std::vector<Request>& Requests() const { return requests_; }
    [[nodiscard]] std::vector<uint8_t> Commands() const;
    // Wire bytes of every frame the host wrote, the search's included.
    [[nodiscard]] const std::vector<std::vector<uint8_t>>& Writes() const { return writes_; }

    bool Open(uint32_t number) override;
    [[nodiscard]] std::string Name(uint32_t number) const override;
    void Prepare() override {}
    void SetBaudRate(uint32_t) override {}
    void Purge() override {}
    bool Write(const uint8_t* data, size_t length) override;
    ReadResult ReadByte(uint8_t& byte) override;
    void Close() override { open_ = false; }
    [[nodiscard]] bool IsOpen() const override { return open_; }

  private:
    struct Step {
        uint8_t command;
        std::optional<std::vector<uint8_t>> data;
        Answer answer;
    };
    void Reply(uint8_t sequence, uint8_t command, const std::vector<uint8_t>& data);

    VirtualClock& clock_;
    bool open_ = false;
    bool searched_ = false;
    std::deque<Step> script_;
    std::vector<Request> requests_;
    std::vector<std::vector<uint8_t>> writes_;
    std::deque<uint8_t> output_;
};

}  // namespace tessel::test
