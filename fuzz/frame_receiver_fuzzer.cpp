// The frame receiver against any byte stream from the reader at any timing.
//
// Input: four header bytes, then the reader's bytes (see TimedReplyPort):
//   0: bit 0 Execute instead of ExchangeFrame; bit 1 waitFactor 50 instead of 10 (ExchangeFrame);
//      bit 2 the port refuses the write; bits 3-5 FailCount before an Execute (0 to 4)
//   1: command code   2: request length (modulo 19)   3: FrameSequence before the call
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/require.h"
#include "fuzz/timed_reply_port.h"
#include "reader/reader_link.h"
#include "simulator/frame_codec.h"

namespace {

using tessel::fuzz::Require;

constexpr size_t kHeader = 4;
constexpr uint32_t kMaxReplyData = 508;
constexpr uint32_t kPause = 20;
constexpr uint32_t kReadGap = 100;

// Takes what the link reports and looks at every line, so that a line built past its buffer
// is caught where it is read.
class ReadingView final : public tessel::LinkView {
  public:
    void ShowLinkStatus(std::string_view text) override { Touch(text); }
    void AddTraceLine(std::string_view line) override { Touch(line); }

  private:
    void Touch(std::string_view text) {
        unsigned sum = 0;
        for (char c : text) sum += static_cast<unsigned char>(c);
        sum_ = sum;
    }
    volatile unsigned sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    const uint8_t mode = data[0];
    const bool execute = (mode & 1) != 0;
    const uint8_t waitFactor =
        (mode & 2) ? tessel::TReaderLink::kWaitCommand : tessel::TReaderLink::kWaitLink;
    const uint8_t command = data[1];
    const uint32_t length = data[2] % 19;

    tessel::VirtualClock clock;
    tessel::fuzz::TimedReplyPort port(clock, data + kHeader, size - kHeader);
    port.FailWrites((mode & 4) != 0);
    (void)port.Open(1);
    const uint32_t opensBefore = port.OpenCalls();

    ReadingView view;
    tessel::TReaderLink link(port, clock);
    link.Form = &view;
    tessel::FrameSequence = data[3];
    tessel::FailCount = std::min((mode >> 3) & 7, 4);
    for (uint32_t i = 0; i < length; ++i) link.SendData[i] = static_cast<uint8_t>(0xF9 + i);
    // A previous reply that a failed call must leave alone.
    for (uint32_t i = 0; i < 16; ++i) link.Reply[i] = static_cast<uint8_t>(0xA0 + i);
    link.ReplyLength = 16;
    uint8_t replyBefore[16];
    std::memcpy(replyBefore, link.Reply, sizeof replyBefore);

    const uint32_t start = clock.Now();
    const uint8_t result =
        execute ? link.Execute(command, length) : link.ExchangeFrame(command, length, waitFactor);
    const uint32_t elapsed = clock.Now() - start;

    Require(link.ReplyLength <= kMaxReplyData, "a reply holds at most 508 data bytes");
    Require(result != 1, "status 1 asks for a resend and is never a result");
    const bool replyKept = link.ReplyLength == 16 && std::memcmp(link.Reply, replyBefore, 16) == 0;

    if (!execute) {
        Require(port.Writes() <= 2, "a request goes out at most twice");
        Require(elapsed <= kPause + port.Writes() * (40u * waitFactor + kReadGap),
                "a call ends within its time limit plus one read gap");
        if (result != 0) Require(replyKept, "a failed exchange leaves Reply and ReplyLength alone");
        if (port.Writes() > 0) {
            const auto expected = tessel::sim::EncodeFrame(static_cast<uint8_t>(data[3] + 1),
                                                           command, link.SendData, length);
            Require(port.FirstWriteLength() == expected.size() &&
                        std::memcmp(port.FirstWrite(), expected.data(), expected.size()) == 0,
                    "the request frame is built as the reader decodes it");
        }
    } else {
        Require(result != 0x55 && result != 7, "Execute maps the reader's statuses 0x55 and 7");
        // Every exchange, probes of a new search included, pauses and then waits at most its
        // longest limit plus one read gap; a resend adds a wait but no pause.
        const uint32_t perWrite = kPause + 40u * tessel::TReaderLink::kWaitCommand + kReadGap;
        Require(elapsed <= port.WriteAttempts() * perWrite,
                "Execute ends within the limits of the exchanges it made");
        if (result > 240 && port.OpenCalls() == opensBefore)
            Require(replyKept, "a failed command leaves Reply and ReplyLength alone");
    }
    return 0;
}
