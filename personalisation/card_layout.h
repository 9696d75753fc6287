#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessel {

// Where the access-control system keeps its data on an Ultralight C. The door equipment reads
// the same pages, so none of these may move.
inline constexpr uint8_t kMarkerPage = 4;              // pages 4-7: SystemMarker
inline constexpr uint8_t kProgrammingRecordPage = 16;  // pages 16-27: ProgrammingRecord
inline constexpr uint8_t kWorkingRecordPage = 36;      // pages 36-39: WorkingRecord
inline constexpr uint8_t kAuth0Page = 42;              // byte 0: first protected page
inline constexpr uint8_t kKeyPage = 44;                // pages 44-47: the key's page image

// AUTH0 values: nothing protected (factory state), and pages 16 and up protected.
inline constexpr uint8_t kAuth0Open = 0x30;
inline constexpr uint8_t kAuth0Protected = 0x10;
inline constexpr uint8_t kAuth0OpenPage[4] = {kAuth0Open, 0x00, 0x00, 0x00};
inline constexpr uint8_t kAuth0ProtectedPage[4] = {kAuth0Protected, 0x00, 0x00, 0x00};

inline constexpr uint8_t kZeroBlock[16] = {};

// The chip maker's published default key, in key order (as AuthenticateCard takes it)...
inline constexpr uint8_t kFactoryKey[16] = {0x49, 0x45, 0x4D, 0x4B, 0x41, 0x45, 0x52, 0x42,
                                            0x21, 0x4E, 0x41, 0x43, 0x55, 0x4F, 0x59, 0x46};
// ...and as it lies on pages 44-47, which read as ASCII "BREAKMEIFYOUCAN!".
inline constexpr uint8_t kFactoryKeyPageImage[16] = {'B', 'R', 'E', 'A', 'K', 'M', 'E', 'I',
                                                     'F', 'Y', 'O', 'U', 'C', 'A', 'N', '!'};

// Pages 44-47 hold each 8-byte half of the key reversed: page 44 = k7 k6 k5 k4, 45 = k3..k0,
// 46 = k15..k12, 47 = k11..k8. The transformation is its own inverse.
void KeyPageImage(const uint8_t (&key)[16], uint8_t (&image)[16]);

// The key a card answers to when a write of one key's pages over another's stopped part way.
// NewPages bit i set: page 44 + i already holds the new key's page.
struct KeyMix {
    uint8_t Key[16]{};
    uint8_t NewPages = 0;
    ~KeyMix();
};

// Every mix of the two keys' pages other than the two keys themselves (14), in the order worth
// trying: the states a page-by-page write from page 44 up leaves (pages 44, 44-45, 44-46 new)
// first, then the rest. Since the set is symmetric, the same list serves a write of either key
// over the other.
inline constexpr int kKeyMixCount = 14;
void InterruptedKeyMixes(const uint8_t (&oldKey)[16], const uint8_t (&newKey)[16],
                         KeyMix (&mixes)[kKeyMixCount]);

// The three bytes a door reader's output format puts into the ProgrammingRecord.
struct OutputFormatBytes {
    uint8_t Flags;  // FormatFlags, record byte 2
    uint8_t Bits;   // FormatBits, record byte 5
    uint8_t Code;   // FormatCode, record byte 44
    friend bool operator==(const OutputFormatBytes&, const OutputFormatBytes&) = default;
};

// The items of the output-format box, in their order (the index is the item index).
inline constexpr std::string_view kOutputFormatNames[7] = {
    "DS1990A", "Wiegand-26", "Wiegand-34", "Wiegand-37", "Wiegand-40", "Wiegand-42", "Wiegand-58"};

// Exact, case-sensitive match against the format names; any other text gives three zeros.
[[nodiscard]] OutputFormatBytes LookUpOutputFormat(std::string_view text);

// The item a record read back selects; nullopt when the bytes match no row (the box then
// keeps its item). Flags only matter for 40 bits, where they tell Wiegand-40 from Wiegand-42.
[[nodiscard]] std::optional<int> OutputFormatIndex(uint8_t formatBits, uint8_t formatFlags);

// The 48 bytes of pages 16-27 of a programming card.
struct ProgrammingRecord {
    static constexpr int kFormatFlagsByte = 2;
    static constexpr int kFormatBitsByte = 5;
    static constexpr int kKeyImageByte = 20;  // bytes 20-35: the application key's page image
    static constexpr int kFormatCodeByte = 44;

    uint8_t Bytes[48]{};

    [[nodiscard]] static ProgrammingRecord Build(const OutputFormatBytes& format,
                                                 const uint8_t (&applicationKey)[16]);
    // Four-page block `block` (0-2), for page 16 + 4 * block.
    void CopyBlock(int block, uint8_t (&out)[16]) const;
    void StoreBlock(int block, const uint8_t (&in)[16]);
    // The application key in key order, rebuilt from bytes 20-35.
    void ApplicationKey(uint8_t (&key)[16]) const;
    ~ProgrammingRecord();
};

// Pages 36-39 of a working card.
struct WorkingRecord {
    uint16_t CardNumber = 0;
    uint64_t FacilityCode = 0;  // 48 significant bits

    // Card number little-endian in bytes 0-1, the facility code's six low-order bytes
    // little-endian in bytes 2-7, zeros after.
    void Encode(uint8_t (&bytes)[16]) const;
    [[nodiscard]] static WorkingRecord Decode(const uint8_t (&bytes)[16]);
};

// The kinds of card the system tells apart, in the order identification tests them.
enum class CardKind { Initialization, Programming, System, Working, Empty, Foreign };

// Whether 16 bytes read from pages 4-7 are the installation's marker.
[[nodiscard]] bool IsMarker(const uint8_t (&pages)[16], const uint8_t (&marker)[16]);

}  // namespace tessel
