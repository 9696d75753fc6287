/*
 * Builds and checks reader frames byte by byte for tests: EncodeFrame appends the complemented FCS
 * from Fcs16Register and escapes the body between FD and FE, DecodeFrame undoes the escaping and
 * checks that FCS, and ProbeData and Hex supply a sample reply payload and readable byte dumps.
 */
#include "tests/support/frame_bytes.h"

#include <cstdio>

namespace tessel::test {

uint16_t Fcs16Register(std::span<const uint8_t> bytes, uint16_t start) {
    uint16_t crc = start;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        // Reflected shift: the low bit that is about to drop out decides whether the polynomial is
        // folded in after shifting right.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408u)
                             : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

std::vector<uint8_t> EncodeFrame(uint8_t sequence, uint8_t command, std::span<const uint8_t> data) {
    std::vector<uint8_t> body{sequence, command};
    body.insert(body.end(), data.begin(), data.end());
    // The register is complemented before sending and is put on the wire low byte first.
    const uint16_t fcs = static_cast<uint16_t>(~Fcs16Register(body));
    body.push_back(static_cast<uint8_t>(fcs & 0xFF));
    body.push_back(static_cast<uint8_t>(fcs >> 8));

    std::vector<uint8_t> wire{0xFD};
    for (uint8_t byte : body) {
        // FD, FE and FF would be taken for markers or escapes, so each becomes FF followed by its
        // distance from FF: FE goes out as FF 01.
        if (byte >= 0xFD) {
            wire.push_back(0xFF);
            wire.push_back(static_cast<uint8_t>(0xFF - byte));
        } else {
            wire.push_back(byte);
        }
    }
    wire.push_back(0xFE);
    return wire;
}

std::optional<DecodedFrame> DecodeFrame(std::span<const uint8_t> wire) {
    if (wire.size() < 2 || wire.front() != 0xFD || wire.back() != 0xFE) return std::nullopt;
    DecodedFrame frame;
    for (size_t i = 1; i + 1 < wire.size(); ++i) {
        uint8_t byte = wire[i];
        if (byte == 0xFD || byte == 0xFE) return std::nullopt;
        if (byte == 0xFF) {
            // An escape needs a following byte that is not the closing FE, and only 00 to 02 are
            // valid escaped values.
            if (i + 2 >= wire.size() || wire[i + 1] > 2) return std::nullopt;
            byte = static_cast<uint8_t>(0xFF - wire[++i]);
        }
        frame.Unescaped.push_back(byte);
    }
    // Running the register over the body plus its complemented FCS leaves one fixed value whenever
    // the FCS matches, so no separate comparison is needed; four bytes are the minimum for
    // sequence, command and FCS.
    if (frame.Unescaped.size() < 4 || Fcs16Register(frame.Unescaped) != 0xF0B8) return std::nullopt;
    frame.Sequence = frame.Unescaped[0];
    frame.Command = frame.Unescaped[1];
    frame.Data.assign(frame.Unescaped.begin() + 2, frame.Unescaped.end() - 2);
    return frame;
}

std::vector<uint8_t> ProbeData(std::array<uint8_t, 4> id) {
    std::vector<uint8_t> data(40);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0xA0 + i);
    data[21] = 0x1C;
    data[22] = 0x03;
    data[23] = 0x00;
    for (size_t i = 0; i < id.size(); ++i) data[32 + i] = id[i];
    return data;
}

std::string Hex(std::span<const uint8_t> bytes) {
    std::string text;
    for (uint8_t byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        if (!text.empty()) text += ' ';
        text += digits;
    }
    return text;
}

}  // namespace tessel::test
