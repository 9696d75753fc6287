/*
 * Checks the card layout helpers against fixed byte tables: the key page image, the mixes of old
 * and new key pages an interrupted write can leave, the lookup from format text to record bytes
 * and back to a list index, the 48-byte programming record split into three 16-byte blocks, and
 * the little-endian working record. Tests build their inputs locally and compare whole arrays, so
 * any shift in a layout shows as a byte mismatch. Parameterised suites name each case through
 * Identifier.
 */
#include "personalisation/card_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

namespace tessel {
namespace {

using Bytes16 = std::array<uint8_t, 16>;

// A test-name form of a format text.
std::string Identifier(const std::string& text) {
    std::string name;
    // gtest allows only letters, digits and underscores in parameter names, so every other
    // character becomes '_': "Wiegand-26 " gives "Wiegand_26_", which stays distinct from
    // "Wiegand_26". The cast to unsigned char keeps isalnum defined for bytes above 0x7F.
    for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Wraps the image in std::array so whole images compare with EXPECT_EQ and print on failure.
Bytes16 Image(const uint8_t (&key)[16]) {
    uint8_t image[16];
    KeyPageImage(key, image);
    Bytes16 out;
    std::memcpy(out.data(), image, 16);
    return out;
}

// The page image of each mix is old pages where the mask says old and new pages elsewhere; the
// first three are what a write from page 44 up leaves; no mix repeats and none is a whole key.
TEST(InterruptedKeyMixesTest, EveryMixOfTheTwoPageImagesOnceWithTheWritingOrderFirst) {
    uint8_t oldKey[16];
    uint8_t newKey[16];
    // Old bytes 0x00-0x0F and new bytes 0xA0-0xAF differ at every position, so a page taken from
    // the wrong key always shows.
    for (int i = 0; i < 16; ++i) {
        oldKey[i] = static_cast<uint8_t>(i);
        newKey[i] = static_cast<uint8_t>(0xA0 + i);
    }
    KeyMix mixes[kKeyMixCount];
    InterruptedKeyMixes(oldKey, newKey, mixes);
    const Bytes16 oldImage = Image(oldKey);
    const Bytes16 newImage = Image(newKey);
    // Bit 0 is page 44; a write going upward from page 44 leaves masks 1, 3 and 7 after one, two
    // and three pages.
    EXPECT_EQ(mixes[0].NewPages, 0b0001);
    EXPECT_EQ(mixes[1].NewPages, 0b0011);
    EXPECT_EQ(mixes[2].NewPages, 0b0111);
    // One bit per mask value; masks 0 and 15 would be the whole old or whole new key, so the range
    // checks exclude them and seen catches any repeat.
    uint16_t seen = 0;
    for (const KeyMix& mix : mixes) {
        ASSERT_GT(mix.NewPages, 0);
        ASSERT_LT(mix.NewPages, 15);
        EXPECT_FALSE(seen & (1u << mix.NewPages)) << int(mix.NewPages);
        seen |= static_cast<uint16_t>(1u << mix.NewPages);
        // Rebuilds the image of the mix's key and checks each of its four pages against the image
        // the mask names.
        const Bytes16 image = Image(mix.Key);
        for (int page = 0; page < 4; ++page) {
            const Bytes16& from = (mix.NewPages >> page) & 1 ? newImage : oldImage;
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(image[4 * page + b], from[4 * page + b])
                    << "mask " << int(mix.NewPages) << " page " << 44 + page;
        }
    }
}

TEST(KeyPageImageTest, ReversesEachHalfSoKeyBytesLandWhereTheDoorReadsThem) {
    const uint8_t key[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const Bytes16 image = Image(key);
    // page 44 = k7 k6 k5 k4, 45 = k3..k0, 46 = k15..k12, 47 = k11..k8
    EXPECT_EQ(image, (Bytes16{7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8}));
    EXPECT_EQ(image[4 * 1 + 3], key[0]);   // page 45 byte 3
    EXPECT_EQ(image[4 * 0 + 0], key[7]);   // page 44 byte 0
    EXPECT_EQ(image[4 * 3 + 3], key[8]);   // page 47 byte 3
    EXPECT_EQ(image[4 * 2 + 0], key[15]);  // page 46 byte 0
}

TEST(KeyPageImageTest, FactoryKeyImageIsTheChipMakersPublishedText) {
    // Ties the two factory constants together: kFactoryKey in key order must give
    // kFactoryKeyPageImage through KeyPageImage, and the image is compared as 16 characters of
    // text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kFactoryKeyPageImage), 16),
              "BREAKMEIFYOUCAN!");
    // The key-order form is the published key 49454D4B41455242214E4143554F5946.
    const Bytes16 keyOrder = {0x49, 0x45, 0x4D, 0x4B, 0x41, 0x45, 0x52, 0x42,
                              0x21, 0x4E, 0x41, 0x43, 0x55, 0x4F, 0x59, 0x46};
    EXPECT_EQ(0, std::memcmp(kFactoryKey, keyOrder.data(), 16));
    Bytes16 stored;
    std::memcpy(stored.data(), kFactoryKeyPageImage, 16);
    EXPECT_EQ(Image(kFactoryKey), stored);
}

struct FormatCase {
    std::string Text;
    OutputFormatBytes Bytes;
    std::optional<int> ReadBack;  // the item loading such a record selects
};

class OutputFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(OutputFormatTest, LooksUpTheRecordBytesAndReadsThemBack) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(LookUpOutputFormat(c.Text), c.Bytes);
    // OutputFormatIndex looks only at Bits and Flags; the format code is not part of the
    // read-back.
    EXPECT_EQ(OutputFormatIndex(c.Bytes.Bits, c.Bytes.Flags), c.ReadBack);
    if (c.ReadBack) {
        EXPECT_EQ(kOutputFormatNames[*c.ReadBack], c.Text);
    }
}

// Bytes are {Flags, Bits, Code}. Wiegand-40 {0x00, 40} and Wiegand-42 {0x83, 40} share the bit
// count, so only the flags tell them apart.
INSTANTIATE_TEST_SUITE_P(Table, OutputFormatTest,
                         ::testing::Values(FormatCase{"DS1990A", {0x00, 0, 7}, 0},
                                           FormatCase{"Wiegand-26", {0x83, 24, 6}, 1},
                                           FormatCase{"Wiegand-34", {0x83, 32, 1}, 2},
                                           FormatCase{"Wiegand-37", {0x83, 35, 5}, 3},
                                           FormatCase{"Wiegand-40", {0x00, 40, 3}, 4},
                                           FormatCase{"Wiegand-42", {0x83, 40, 2}, 5},
                                           FormatCase{"Wiegand-58", {0x83, 56, 4}, 6}),
                         [](const auto& info) { return Identifier(info.param.Text); });

TEST(OutputFormatLookUpTest, AnyOtherTextGivesZerosWhichReadBackAsTheFirstItem) {
    // The lookup is exact: a trailing space, a lower-case letter, empty text or an unlisted width
    // all give zeros, and (0, 0x00) reads back as item 0, the DS1990A entry.
    for (const char* text : {"Wiegand-26 ", "wiegand-26", "", "Wiegand-99"}) {
        EXPECT_EQ(LookUpOutputFormat(text), (OutputFormatBytes{0, 0, 0})) << '"' << text << '"';
    }
    EXPECT_EQ(OutputFormatIndex(0, 0x00), 0);
}

TEST(OutputFormatIndexTest, FlagsMatterOnlyForFortyBits) {
    // Flags are ignored for other widths: 0 with 0x83 still gives item 0 and 56 with 0x12 gives
    // item 6. At 40 bits only 0x00 or 0x83 match, so 0x01 gives nothing; 26 and 255 are not widths
    // in the table.
    EXPECT_EQ(OutputFormatIndex(0, 0x83), 0);
    EXPECT_EQ(OutputFormatIndex(24, 0x00), 1);
    EXPECT_EQ(OutputFormatIndex(56, 0x12), 6);
    EXPECT_EQ(OutputFormatIndex(40, 0x01), std::nullopt);
    EXPECT_EQ(OutputFormatIndex(26, 0x83), std::nullopt);
    EXPECT_EQ(OutputFormatIndex(255, 0x83), std::nullopt);
}

struct RecordCase {
    std::string Format;
    uint8_t Flags, Bits, Code;
};

class ProgrammingRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ProgrammingRecordTest, LaysOutEveryByte) {
    const RecordCase& c = GetParam();
    const uint8_t key[16] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                             0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF};
    const ProgrammingRecord record = ProgrammingRecord::Build(LookUpOutputFormat(c.Format), key);

    // All bytes not set below stay zero. Bytes 20-35 hold the key's page image, each eight-byte
    // half reversed, and ApplicationKey must turn it back into key order.
    std::array<uint8_t, 48> expected{};
    expected[1] = 0x01;
    expected[2] = c.Flags;
    expected[4] = 0x01;
    expected[5] = c.Bits;
    expected[7] = 0x02;
    expected[19] = 0x06;
    const uint8_t image[16] = {0xA7, 0xA6, 0xA5, 0xA4, 0xA3, 0xA2, 0xA1, 0xA0,
                               0xBF, 0xBE, 0xBD, 0xBC, 0xBB, 0xBA, 0xB9, 0xB8};
    std::memcpy(expected.data() + 20, image, 16);
    expected[43] = 0x06;
    expected[44] = c.Code;
    expected[45] = 0x01;
    std::array<uint8_t, 48> actual;
    std::memcpy(actual.data(), record.Bytes, 48);
    EXPECT_EQ(actual, expected);

    uint8_t back[16];
    record.ApplicationKey(back);
    EXPECT_EQ(0, std::memcmp(back, key, 16));
}

INSTANTIATE_TEST_SUITE_P(Formats, ProgrammingRecordTest,
                         ::testing::Values(RecordCase{"Wiegand-26", 0x83, 0x18, 0x06},
                                           RecordCase{"DS1990A", 0x00, 0x00, 0x07},
                                           RecordCase{"Wiegand-40", 0x00, 0x28, 0x03},
                                           RecordCase{"Wiegand-42", 0x83, 0x28, 0x02},
                                           RecordCase{"Wiegand-26 ", 0x00, 0x00, 0x00}),
                         [](const auto& info) { return Identifier(info.param.Format); });

TEST(ProgrammingRecordTest, BlocksAreTheRecordInPageOrder) {
    const uint8_t key[16] = {};
    ProgrammingRecord record = ProgrammingRecord::Build(LookUpOutputFormat("Wiegand-58"), key);
    uint8_t block[16];
    record.CopyBlock(2, block);
    // Block 2 covers record bytes 32-47, so record byte 44 sits at block index 12.
    EXPECT_EQ(block[44 - 32], 4);  // FormatCode on page 27 byte 0
    EXPECT_EQ(block[45 - 32], 1);
    ProgrammingRecord copy;
    // StoreBlock must be the inverse of CopyBlock; copying all three blocks across must rebuild
    // the 48 bytes exactly.
    for (int i = 0; i < 3; ++i) {
        record.CopyBlock(i, block);
        copy.StoreBlock(i, block);
    }
    EXPECT_EQ(0, std::memcmp(copy.Bytes, record.Bytes, 48));
}

struct WorkingCase {
    uint16_t Number;
    uint64_t Facility;
    std::array<uint8_t, 16> Bytes;
};

class WorkingRecordTest : public ::testing::TestWithParam<WorkingCase> {};

TEST_P(WorkingRecordTest, EncodesLittleEndianAndDecodesBack) {
    const WorkingCase& c = GetParam();
    WorkingRecord record;
    record.CardNumber = c.Number;
    record.FacilityCode = c.Facility;
    uint8_t bytes[16];
    record.Encode(bytes);
    std::array<uint8_t, 16> actual;
    std::memcpy(actual.data(), bytes, 16);
    EXPECT_EQ(actual, c.Bytes);
    const WorkingRecord back = WorkingRecord::Decode(bytes);
    EXPECT_EQ(back.CardNumber, c.Number);
    EXPECT_EQ(back.FacilityCode, c.Facility);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WorkingRecordTest,
    ::testing::Values(
        WorkingCase{258, 1, {0x02, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        WorkingCase{0, 0, {}},
        WorkingCase{65535,
                    0xFFFFFFFFFFFF,
                    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
        WorkingCase{0x1234,
                    0x0A0B0C0D0E0F,
                    {0x34, 0x12, 0x0F, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return "Number" + std::to_string(info.param.Number); });

TEST(WorkingRecordTest, KeepsOnlySixBytesOfTheFacilityAndIgnoresTheTail) {
    WorkingRecord record;
    // The two high-order bytes have no place on the card.
    record.FacilityCode = 0xABCD000000000001;
    uint8_t bytes[16];
    record.Encode(bytes);
    // Little-endian, the value's bytes are 01 00 00 00 00 00 CD AB; only the first six are
    // written, so byte 7 is zero and 0xCD 0xAB never spill into byte 8.
    EXPECT_EQ(bytes[2], 0x01);
    EXPECT_EQ(bytes[7], 0x00);
    EXPECT_EQ(bytes[8], 0x00);
    bytes[8] = 0x77;  // bytes 8-15 are not looked at
    EXPECT_EQ(WorkingRecord::Decode(bytes).FacilityCode, 1u);
}

}  // namespace
}  // namespace tessel
