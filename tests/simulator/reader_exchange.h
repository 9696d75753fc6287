/*
 * Helpers that put one encoded request on a SimulatedReader's wire and decode the frames it queued
 * in answer. Ask encodes with EncodeFrame and calls Receive at the given baud. DrainReplies then
 * runs every pending byte through one fresh FrameDecoder and keeps each frame it completes, so
 * bytes that never form a valid frame, such as a corrupted reply, simply vanish.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/frame_codec.h"
#include "simulator/simulated_reader.h"

namespace tessel::sim::test {

struct ReplyFrame {
    uint8_t Sequence = 0;
    uint8_t Command = 0;
    std::vector<uint8_t> Data;
};

// Every valid frame the reader has waiting, in order.
inline std::vector<ReplyFrame> DrainReplies(SimulatedReader& reader) {
    std::vector<ReplyFrame> frames;
    FrameDecoder decoder;
    SimulatedReader::Pending p{};
    while (reader.TakeByte(p)) {
        if (decoder.Feed(p.Byte))
            frames.push_back({decoder.Sequence(),
                              decoder.Command(),
                              {decoder.Data(), decoder.Data() + decoder.DataLength()}});
    }
    return frames;
}

// One request on the wire at `baud`; the replies it drew.
inline std::vector<ReplyFrame> Ask(SimulatedReader& reader, uint8_t sequence, uint8_t command,
                                   const std::vector<uint8_t>& data = {}, uint32_t baud = 115200) {
    const auto frame = EncodeFrame(sequence, command, data.data(), data.size());
    reader.Receive(frame.data(), frame.size(), baud);
    return DrainReplies(reader);
}

inline std::vector<uint8_t> Status(uint8_t status) { return {status}; }

}  // namespace tessel::sim::test
