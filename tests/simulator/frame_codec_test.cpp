#include "simulator/frame_codec.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/worked_frames.h"

namespace tessel::sim {
namespace {

using test::kWorkedFrames;

TEST(FrameCodec, EncodesTheWorkedFramesByteForByte) {
    for (const auto& f : kWorkedFrames) {
        EXPECT_EQ(EncodeFrame(f.Sequence, f.Command, f.Data.data(), f.Data.size()), f.Wire)
            << "sequence " << int(f.Sequence);
    }
}

TEST(FrameCodec, DecodesTheWorkedFramesBack) {
    for (const auto& f : kWorkedFrames) {
        FrameDecoder decoder;
        size_t completed = 0;
        for (size_t i = 0; i < f.Wire.size(); ++i) {
            if (decoder.Feed(f.Wire[i])) completed = i + 1;
        }
        ASSERT_EQ(completed, f.Wire.size()) << "sequence " << int(f.Sequence);
        EXPECT_EQ(decoder.Sequence(), f.Sequence);
        EXPECT_EQ(decoder.Command(), f.Command);
        EXPECT_EQ(std::vector<uint8_t>(decoder.Data(), decoder.Data() + decoder.DataLength()),
                  f.Data);
    }
}

// Feeds `wire` and reports the commands of the frames it accepted.
std::vector<uint8_t> AcceptedCommands(const std::vector<uint8_t>& wire) {
    FrameDecoder decoder;
    std::vector<uint8_t> commands;
    for (uint8_t b : wire)
        if (decoder.Feed(b)) commands.push_back(decoder.Command());
    return commands;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(FrameCodec, DropsBrokenFramesAndRecoversOnTheNextStart) {
    const std::vector<uint8_t> good = EncodeFrame(7, 0x22, nullptr, 0);
    const std::vector<uint8_t> probe = {0xFD, 0x01, 0x00, 0x9F, 0x16, 0xFE};
    struct Case {
        const char* Name;
        std::vector<uint8_t> Wire;
        std::vector<uint8_t> Accepted;
    };
    const std::vector<Case> cases = {
        {"bad FCS", {0xFD, 0x01, 0x00, 0x9F, 0x17, 0xFE}, {}},
        {"corrupted on purpose", EncodeFrame(1, 0x00, nullptr, 0, true), {}},
        {"too short", {0xFD, 0x01, 0x00, 0xFE}, {}},
        {"invalid escape FF 03", {0xFD, 0x01, 0xFF, 0x03, 0x00, 0x9F, 0x16, 0xFE}, {}},
        {"invalid escape then a good frame", Concat({0xFD, 0x01, 0xFF, 0xFE, 0x00}, good), {0x22}},
        {"start inside a frame restarts it", Concat({0xFD, 0x05, 0x44, 0xFF}, probe), {0x00}},
        {"noise before the start", Concat({0x00, 0xFE, 0x13, 0xFF}, probe), {0x00}},
        {"two frames back to back", Concat(probe, good), {0x00, 0x22}},
    };
    for (const auto& c : cases) EXPECT_EQ(AcceptedCommands(c.Wire), c.Accepted) << c.Name;
}

TEST(FrameCodec, AbandonsAFrameThatOverflowsTheBuffer) {
    std::vector<uint8_t> data(FrameDecoder::kCapacity - 4, 0x11);
    EXPECT_EQ(AcceptedCommands(EncodeFrame(1, 0x51, data.data(), data.size())),
              std::vector<uint8_t>{0x51});
    data.push_back(0x11);
    EXPECT_TRUE(AcceptedCommands(EncodeFrame(1, 0x51, data.data(), data.size())).empty());
}

}  // namespace
}  // namespace tessel::sim
