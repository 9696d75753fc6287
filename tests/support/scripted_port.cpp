/*
 * Implements the scripted serial port and its reply builders. Write decodes each outgoing frame
 * and records it; for reader ports it then takes the next script step, checks the request against
 * it and queues that step's Responder output as timed bytes. ReadByte hands those bytes out
 * against the shared VirtualClock. Open, Prepare, Purge and Close discard whatever is still
 * queued, and every action is appended to the text log in order.
 */
#include "tests/support/scripted_port.h"

#include <gtest/gtest.h>

#include <utility>

#include "tests/support/frame_bytes.h"

namespace tessel::test {

namespace {

// The command byte leads the data, so command 01 with data 02 07 reads "01 02 07".
std::string Describe(uint8_t command, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes{command};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return Hex(bytes);
}

}  // namespace

ReplyBytes Timed(const std::vector<uint8_t>& bytes, uint32_t firstDelayMs, uint32_t gapMs) {
    ReplyBytes timed;
    // Only the first byte waits firstDelayMs: three bytes with 50 and 10 get delays 50, 10 and 10.
    for (uint8_t byte : bytes) timed.push_back({byte, timed.empty() ? firstDelayMs : gapMs});
    return timed;
}

Responder DataReply(std::vector<uint8_t> data) {
    return [data = std::move(data)](const SeenRequest& request) {
        // The reply echoes the request's sequence and command, so it matches whatever request it
        // answers.
        return Timed(EncodeFrame(request.Sequence, request.Command, data));
    };
}

Responder StatusReply(uint8_t status) {
    return [status](const SeenRequest& request) {
        const uint8_t data[] = {status};
        // The request's sequence is kept, but the command is always 0x2A, with the status as the
        // single data byte.
        return Timed(EncodeFrame(request.Sequence, 0x2A, data));
    };
}

Responder ProbeReply(std::array<uint8_t, 4> id) { return DataReply(ProbeData(id)); }

Responder RawReply(std::vector<uint8_t> wire, uint32_t firstDelayMs, uint32_t gapMs) {
    // The request is ignored, so broken or mismatched frames can be sent exactly as given.
    return [wire = std::move(wire), firstDelayMs, gapMs](const SeenRequest&) {
        return Timed(wire, firstDelayMs, gapMs);
    };
}

Responder Silence() {
    return [](const SeenRequest&) { return ReplyBytes{}; };
}

Responder Then(Responder first, Responder second) {
    return [first = std::move(first), second = std::move(second)](const SeenRequest& request) {
        ReplyBytes bytes = first(request);
        // Both responders see the same request; because delays are relative to the previous byte,
        // second's first delay counts from first's last byte.
        const ReplyBytes more = second(request);
        bytes.insert(bytes.end(), more.begin(), more.end());
        return bytes;
    };
}

ScriptedPort& ScriptedPort::AddReaderPort(uint32_t number) {
    readerPorts_.insert(number);
    return *this;
}

ScriptedPort& ScriptedPort::AddSilentPort(uint32_t number) {
    silentPorts_.insert(number);
    return *this;
}

ScriptedPort& ScriptedPort::Expect(Expected request, Responder reply) {
    script_.push_back({std::move(request), std::move(reply)});
    return *this;
}

void ScriptedPort::Feed(const ReplyBytes& bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

std::string ScriptedPort::Remaining() const {
    std::string text;
    for (const Step& step : script_) {
        text += "[" + Describe(step.Request.Command, step.Request.Data);
        if (step.Request.Baud != 0) text += " @" + std::to_string(step.Request.Baud);
        text += "] ";
    }
    return text;
}

std::vector<std::string> ScriptedPort::RequestLog() const {
    std::vector<std::string> lines;
    for (const SeenRequest& request : requests_)
        lines.push_back(Describe(request.Command, request.Data) + " @" +
                        std::to_string(request.Baud));
    return lines;
}

bool ScriptedPort::Open(uint32_t number) {
    // This is checked before the port sets are consulted, so trying an absent port while another
    // is open also fails the test.
    EXPECT_EQ(open_, 0u) << "the link opened COM" << number << " with COM" << open_
                         << " still open";
    if (!readerPorts_.contains(number) && !silentPorts_.contains(number)) {
        log_.push_back("absent " + std::to_string(number));
        return false;
    }
    log_.push_back("open " + std::to_string(number));
    open_ = number;
    // A fresh open starts with no rate set and drops any input left over from an earlier port.
    baud_ = 0;
    pending_.clear();
    return true;
}

std::string ScriptedPort::Name(uint32_t number) const { return "COM" + std::to_string(number); }

void ScriptedPort::Prepare() {
    log_.push_back("prepare");
    pending_.clear();
}

void ScriptedPort::SetBaudRate(uint32_t baud) {
    log_.push_back("baud " + std::to_string(baud));
    baud_ = baud;
}

void ScriptedPort::Purge() { pending_.clear(); }

bool ScriptedPort::Write(const uint8_t* data, size_t length) {
    EXPECT_NE(open_, 0u) << "write with no port open";
    // With no port open, the failure above is still reported; with failWrites_ set, nothing is
    // recorded or queued, and in both cases false is returned.
    if (failWrites_ || open_ == 0) return false;
    const std::vector<uint8_t> wire(data, data + length);
    const std::optional<DecodedFrame> frame = DecodeFrame(wire);
    if (!frame) {
        ADD_FAILURE() << "the link wrote something that is not one valid frame: " << Hex(wire);
        // A malformed frame still counts as written, but nothing is recorded, logged or queued for
        // it.
        return true;
    }
    SeenRequest request{open_, baud_, frame->Sequence, frame->Command, frame->Data, wire};
    log_.push_back("> " + Describe(request.Command, request.Data));
    requests_.push_back(request);
    // Silent ports record the request but leave the script untouched and queue no reply.
    if (silentPorts_.contains(open_)) return true;

    if (script_.empty()) {
        ADD_FAILURE() << "request not in the script: " << Describe(request.Command, request.Data)
                      << " @" << baud_ << " on COM" << open_;
        return true;
    }
    // The step is consumed and its reply queued even when the request does not match, so a
    // mismatch does not hold up the steps after it.
    Step step = std::move(script_.front());
    script_.pop_front();
    const Expected& want = step.Request;
    EXPECT_TRUE(want.Command == request.Command && want.Data == request.Data &&
                (want.Baud == 0 || want.Baud == baud_))
        << "expected " << Describe(want.Command, want.Data) << " @" << want.Baud << ", got "
        << Describe(request.Command, request.Data) << " @" << baud_ << " on COM" << open_;
    const ReplyBytes reply = step.Reply(request);
    pending_.insert(pending_.end(), reply.begin(), reply.end());
    return true;
}

SerialPort::ReadResult ScriptedPort::ReadByte(uint8_t& byte) {
    if (open_ == 0) return ReadResult::Error;
    constexpr uint32_t kReadTimeoutMs = 100;
    // A byte delayed 100 ms or more is not yet due, and each timeout takes 100 ms off its delay: a
    // delay of 250 gives two timeouts (250, then 150, then 50 left), then the byte after 50 more
    // ms, 250 ms in all.
    if (pending_.empty() || pending_.front().DelayMs >= kReadTimeoutMs) {
        if (!pending_.empty()) pending_.front().DelayMs -= kReadTimeoutMs;
        clock_.Advance(kReadTimeoutMs);
        return ReadResult::Timeout;
    }
    clock_.Advance(pending_.front().DelayMs);
    byte = pending_.front().Value;
    pending_.pop_front();
    return ReadResult::Byte;
}

void ScriptedPort::Close() {
    // Closing with no port open changes nothing and logs nothing.
    if (open_ == 0) return;
    log_.push_back("close");
    open_ = 0;
    pending_.clear();
}

}  // namespace tessel::test
