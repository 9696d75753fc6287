/*
 * Implements a fake reader on the byte level. Write strips the framing from each host frame,
 * checks its check sequence and splits out the sequence number, command and payload. Before the
 * search ends, it answers by itself. After that, each request is logged and matched against the
 * front step of the script, and the scripted answer is framed into output_. ReadByte hands output_
 * out one byte at a time; when output_ is empty it advances the virtual clock and reports a
 * timeout, so a silent step runs out the library's waits at once.
 */
#include "tests/card/scripted_reader.h"

#include <gtest/gtest.h>

#include "reader/reader_link.h"

namespace tessel::test {

namespace {

// The command byte that every status reply carries, in place of the request's own command.
constexpr uint8_t kStatusReply = 0x2A;

// Bytes 0xFD to 0xFF would look like frame markers, so each is sent as 0xFF followed by 0xFF minus
// the byte: FD becomes FF 02, FE becomes FF 01, FF becomes FF 00. Write's decoder undoes this.
void PutEscaped(std::deque<uint8_t>& out, uint8_t byte) {
    if (byte >= 0xFD) {
        out.push_back(0xFF);
        out.push_back(static_cast<uint8_t>(0xFF - byte));
    } else {
        out.push_back(byte);
    }
}

}  // namespace

void ScriptedReader::Expect(uint8_t command, std::optional<std::vector<uint8_t>> data,
                            Answer answer) {
    script_.push_back({command, std::move(data), std::move(answer)});
}

std::vector<uint8_t> ScriptedReader::Commands() const {
    std::vector<uint8_t> commands;
    for (const auto& r : requests_) commands.push_back(r.command);
    return commands;
}

bool ScriptedReader::Open(uint32_t number) {
    if (number != 1) return false;
    open_ = true;
    return true;
}

std::string ScriptedReader::Name(uint32_t number) const { return "COM" + std::to_string(number); }

bool ScriptedReader::Write(const uint8_t* data, size_t length) {
    writes_.emplace_back(data, data + length);
    // Undo the framing: FD, escaped content, FE.
    std::vector<uint8_t> content;
    bool escape = false;
    // Starts at 1 and stops before the last byte, which skips the start and end markers.
    for (size_t i = 1; i + 1 < length; ++i) {
        if (escape) {
            content.push_back(static_cast<uint8_t>(0xFF - data[i]));
            escape = false;
        } else if (data[i] == 0xFF) {
            escape = true;
        } else {
            content.push_back(data[i]);
        }
    }
    EXPECT_GE(content.size(), 4u);
    // A frame too short to hold a sequence, a command and two check bytes is logged as a failure,
    // then accepted so the run can go on.
    if (content.size() < 4) return true;
    uint32_t crc = TReaderLink::CrcInit();
    for (uint8_t b : content) crc = TReaderLink::CrcUpdate(b, crc);
    // Running the CRC over the content, its two check bytes included, ends at the residue only
    // when the check bytes are right.
    EXPECT_EQ(crc, TReaderLink::CrcResidue()) << "request frame check sequence";

    const uint8_t sequence = content[0];
    const uint8_t command = content[1];
    // The payload leaves out the sequence, the command and the two trailing check bytes.
    std::vector<uint8_t> payload(content.begin() + 2, content.end() - 2);

    if (!searched_) {
        // The search: a probe that must look like this reader, then 0x22.
        if (command == 0x00) {
            std::vector<uint8_t> probe(40, 0);
            probe[21] = 0x1C;
            probe[22] = 0x03;
            Reply(sequence, command, probe);
        } else {
            Reply(sequence, kStatusReply, {0});
            searched_ = true;
        }
        return true;
    }

    // Command 0x03 is answered with status 0 and kept out of Requests(), so it never uses up a
    // step.
    if (command == 0x03) {
        // The library's goodbye when it is destroyed; not part of any operation.
        Reply(sequence, kStatusReply, {0});
        return true;
    }
    requests_.push_back({command, payload});
    if (script_.empty()) {
        ADD_FAILURE() << "unexpected request 0x" << std::hex << int{command};
        // Status 2 gives the library an answer, so an unexpected request fails the test instead of
        // leaving it to time out.
        Reply(sequence, kStatusReply, {2});
        return true;
    }
    Step step = std::move(script_.front());
    script_.pop_front();
    EXPECT_EQ(command, step.command) << "request " << requests_.size();
    if (step.data) {
        EXPECT_EQ(payload, *step.data) << "request " << requests_.size();
    }
    switch (step.answer.kind) {
        case Answer::Kind::Data:
            Reply(sequence, command, step.answer.bytes);
            break;
        case Answer::Kind::Status:
            Reply(sequence, kStatusReply, {step.answer.status});
            break;
        // Nothing is queued, so the library's next read times out.
        case Answer::Kind::Silence:
            break;
    }
    return true;
}

void ScriptedReader::Reply(uint8_t sequence, uint8_t command, const std::vector<uint8_t>& data) {
    uint32_t crc = TReaderLink::CrcInit();
    output_.push_back(0xFD);
    auto field = [&](uint8_t b) {
        crc = TReaderLink::CrcUpdate(b, crc);
        PutEscaped(output_, b);
    };
    field(sequence);
    field(command);
    for (uint8_t b : data) field(b);
    // The check bytes are the ones' complement of the low 16 CRC bits, low byte first, and both
    // may be escaped.
    crc = ~crc & 0xFFFF;
    PutEscaped(output_, static_cast<uint8_t>(crc));
    PutEscaped(output_, static_cast<uint8_t>(crc >> 8));
    output_.push_back(0xFE);
}

SerialPort::ReadResult ScriptedReader::ReadByte(uint8_t& byte) {
    if (output_.empty()) {
        // 100 ticks of virtual time pass on each empty read, so the library's timeouts expire
        // without real waiting.
        clock_.Advance(100);
        return ReadResult::Timeout;
    }
    byte = output_.front();
    output_.pop_front();
    return ReadResult::Byte;
}

}  // namespace tessel::test
