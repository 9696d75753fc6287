/*
 * Encodes and decodes the reader's serial frames for the simulator. Both sides run TReaderLink's
 * CRC over the unescaped sequence, command and data; the encoder appends the complemented CRC low
 * byte first, and the decoder feeds those two bytes into its CRC as well, accepting the frame when
 * the result equals CrcResidue.
 */
#include "simulator/frame_codec.h"

#include "reader/reader_link.h"

namespace tessel::sim {

namespace {

void PutEscaped(std::vector<uint8_t>& out, uint8_t byte) {
    // Bytes FD to FF, which would read as markers, go out as FF followed by FF minus the byte, so
    // FE becomes FF 01.
    if (byte >= kFrameStart) {
        out.push_back(kFrameEscape);
        out.push_back(static_cast<uint8_t>(kFrameEscape - byte));
    } else {
        out.push_back(byte);
    }
}

}  // namespace

std::vector<uint8_t> EncodeFrame(uint8_t sequence, uint8_t command, const uint8_t* data,
                                 size_t length, bool corruptFcs) {
    std::vector<uint8_t> out;
    out.reserve(8 + 2 * length);
    uint32_t crc = TReaderLink::CrcInit();
    out.push_back(kFrameStart);
    auto field = [&](uint8_t byte) {
        crc = TReaderLink::CrcUpdate(byte, crc);
        PutEscaped(out, byte);
    };
    field(sequence);
    field(command);
    for (size_t i = 0; i < length; ++i) field(data[i]);
    crc = ~crc & 0xFFFF;
    if (corruptFcs) crc ^= 0x0100;
    PutEscaped(out, static_cast<uint8_t>(crc & 0xFF));
    PutEscaped(out, static_cast<uint8_t>(crc >> 8));
    out.push_back(kFrameEnd);
    return out;
}

void FrameDecoder::Store(uint8_t value) {
    // An overlong frame is dropped, and the bytes up to the next start byte are ignored.
    if (count_ >= kCapacity) {
        state_ = State::Hunt;
        return;
    }
    stored_[count_++] = value;
    crc_ = TReaderLink::CrcUpdate(value, crc_);
}

bool FrameDecoder::Feed(uint8_t byte) {
    if (byte == kFrameStart) {
        state_ = State::InFrame;
        count_ = 0;
        crc_ = TReaderLink::CrcInit();
        return false;
    }
    switch (state_) {
        case State::Hunt:
            return false;
        case State::Escape:
            // Only 0 to 2 are valid after an escape, restoring FF, FE or FD.
            if (byte <= kFrameEscape - kFrameStart) {
                state_ = State::InFrame;
                Store(static_cast<uint8_t>(kFrameEscape - byte));
            } else {
                state_ = State::Hunt;
            }
            return false;
        case State::InFrame:
            if (byte == kFrameEscape) {
                state_ = State::Escape;
                return false;
            }
            if (byte != kFrameEnd) {
                Store(byte);
                return false;
            }
            state_ = State::Hunt;
            // At least four bytes are needed: sequence, command and the two FCS bytes, which
            // DataLength leaves out.
            return count_ >= 4 && crc_ == TReaderLink::CrcResidue();
    }
    return false;
}

}  // namespace tessel::sim
