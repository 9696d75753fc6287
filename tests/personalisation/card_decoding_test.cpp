/*
 * Tests how the pages of an Ultralight C are decoded into readable facts: lock bits, AUTH0 and
 * AUTH1 protection, UID, counter and one-time bits, plus naming other chips from SAK or version
 * answers and naming card formats. Each test fills a CardPages with StorePage or StoreBlock, runs
 * DecodeChipPages, then checks both the decoded fields and the text helpers that print them. Pages
 * never stored must come out as unknown, not as zeros.
 */
#include "personalisation/card_decoding.h"

#include <gtest/gtest.h>

#include "personalisation/card_layout.h"

namespace tessel {
namespace {

// The chip pages of a card with the lock bytes, counter and protection given.
CardPages ChipPages(PageBytes page2, PageBytes page40, PageBytes page41 = {},
                    PageBytes page42 = {0x30, 0, 0, 0}, PageBytes page43 = {}) {
    // Pages 0-1 supply the UID, whose expected text below skips byte 3 of page 0. The default page
    // 42 starts with 0x30, which the protection test shows means no page needs the key.
    CardPages pages;
    pages.StorePage(0, {0x04, 0x11, 0x22, 0xBF});
    pages.StorePage(1, {0x33, 0x44, 0x55, 0x66});
    pages.StorePage(2, page2);
    pages.StorePage(3, {});
    pages.StorePage(40, page40);
    pages.StorePage(41, page41);
    pages.StorePage(42, page42);
    pages.StorePage(43, page43);
    return pages;
}

// Lock bytes 0-1 (page 2) lock pages 3-15 one by one; lock byte 2 (page 40) pages 16-39 four
// at a time (MF0ICU2 data sheet, lock bytes).
TEST(CardDecodingTest, LockBitsNameThePagesTheyMakeReadOnly) {
    struct Case {
        PageBytes Page2;
        PageBytes Page40;
        std::string Text;
        std::vector<int> ReadOnly;
    };
    // Worked cases: page 2 byte 2 = 0x08 sets bit 3, which locks page 3. 0xF0 sets bits 4-7, which
    // lock pages 4-7. Byte 3 = 0x81 sets bits 0 and 7, which lock pages 8 and 15. Page 40 byte 0 =
    // 0x02 locks pages 16-19, and 0xE0 locks the three groups from 28 to 39. The last case
    // combines 0x18, 0x01 and 0x01 into pages 3-4 and 8, plus pages 16-27 fixed.
    const Case cases[] = {
        {{0xBF, 0x48, 0x00, 0x00}, {}, "none", {}},
        {{0xBF, 0x48, 0x08, 0x00}, {}, "read-only: pages 3", {3}},
        {{0xBF, 0x48, 0xF0, 0x00}, {}, "read-only: pages 4-7", {4, 5, 6, 7}},
        {{0xBF, 0x48, 0x00, 0x81}, {}, "read-only: pages 8, 15", {8, 15}},
        {{0xBF, 0x48, 0x00, 0x00}, {0x02, 0x00, 0, 0}, "read-only: pages 16-19", {16, 17, 18, 19}},
        {{0xBF, 0x48, 0x00, 0x00},
         {0xE0, 0x00, 0, 0},
         "read-only: pages 28-39",
         {28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39}},
        {{0xBF, 0x48, 0x06, 0x00}, {}, "lock bits fixed: pages 4-15", {}},
        {{0xBF, 0x48, 0x00, 0x00}, {0x11, 0x00, 0, 0}, "lock bits fixed: pages 16-39", {}},
        {{0xBF, 0x48, 0x00, 0x00},
         {0x00, 0x02, 0, 0},
         "counter and configuration lock bits 0x02",
         {}},
        {{0xBF, 0x48, 0x18, 0x01},
         {0x01, 0x00, 0, 0},
         "read-only: pages 3-4, 8; lock bits fixed: pages 16-27",
         {3, 4, 8}},
    };
    // The text and ReadOnlyPages are checked separately, because bits that only fix the lock bits
    // add text but no read-only pages.
    for (const Case& c : cases) {
        const ChipDecoding chip = DecodeChipPages(ChipPages(c.Page2, c.Page40));
        ASSERT_TRUE(chip.Lock.has_value());
        EXPECT_EQ(LockText(*chip.Lock), c.Text) << c.Text;
        EXPECT_EQ(chip.Lock->ReadOnlyPages, c.ReadOnly) << c.Text;
    }
}

TEST(CardDecodingTest, ProtectionSaysFromWhichPageTheKeyIsNeededAndForWhat) {
    struct Case {
        uint8_t Auth0;
        std::optional<uint8_t> Auth1;
        std::string Text;
    };
    // AUTH0 is the first guarded page: 0x10 is 16 and 0x2A is 42. 0x30 (48) and 0xFF lie past the
    // card's pages, so nothing is guarded. When AUTH1 is unknown, the text does not say which
    // access needs the key.
    const Case cases[] = {
        {0x10, 0x00, "0x10: pages 16 and up need the key for writing and reading"},
        {0x10, 0x01, "0x10: pages 16 and up need the key for writing"},
        // Only bit 0 of AUTH1 counts.
        {0x2A, 0xFE, "0x2A: pages 42 and up need the key for writing and reading"},
        {0x03, std::nullopt, "0x03: pages 3 and up need the key"},
        {0x30, 0x00, "0x30: no page needs the key"},
        {0xFF, 0x00, "0xFF: no page needs the key"},
    };
    for (const Case& c : cases) EXPECT_EQ(Auth0Text(c.Auth0, c.Auth1), c.Text);
    EXPECT_EQ(Auth1Text(0x00), "0x00: the key guards reading and writing");
    EXPECT_EQ(Auth1Text(0x81), "0x81: the key guards writing only");
}

TEST(CardDecodingTest, ChipPagesDecodeUidCounterAndOtp) {
    // Page 41 starts 0x34 0x12, which gives counter 0x1234 = 4660. The OTP page FF 01 00 80 has 8
    // + 1 + 0 + 1 = 10 bits set.
    CardPages pages = ChipPages({0xBF, 0x48, 0, 0}, {}, {0x34, 0x12, 0xAA, 0xBB}, {0x10, 0, 0, 0},
                                {0x01, 0, 0, 0});
    pages.StorePage(3, {0xFF, 0x01, 0x00, 0x80});
    const ChipDecoding chip = DecodeChipPages(pages);
    EXPECT_EQ(chip.Uid, "04112233445566");
    // Low byte first; bytes 2-3 of the page are not the counter's.
    EXPECT_EQ(chip.Counter, 0x1234);
    EXPECT_EQ(CounterText(0), "0 (never set)");
    EXPECT_EQ(CounterText(*chip.Counter), "4660");
    EXPECT_EQ(OtpText(*chip.Otp), "FF 01 00 80: 10 of 32 one-time bits set");
    EXPECT_EQ(OtpText({}), "00 00 00 00: no bit set");

    const std::vector<DecodedLine> lines = ChipLines(chip);
    std::vector<std::string> names;
    for (const DecodedLine& line : lines) names.emplace_back(line.Name);
    // Lines come in this fixed order, so lines[3] is the AUTH0 line.
    EXPECT_EQ(names, (std::vector<std::string>{"otp", "lock", "counter", "auth0", "auth1"}));
    EXPECT_EQ(lines[3].Text, "0x10: pages 16 and up need the key for writing");
}

TEST(CardDecodingTest, PagesNotReadAreUnknownNotZero) {
    CardPages pages;
    uint8_t block[16] = {0x04, 0x11, 0x22, 0xBF, 0x33, 0x44, 0x55, 0x66,
                         0xBF, 0x48, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // A 16-byte block fills four pages from the given one, so this call stores pages 0-3.
    pages.StoreBlock(0, block);
    // A read at page 46 would run past the last page: those pages are dropped, not wrapped.
    pages.StoreBlock(46, block);
    EXPECT_FALSE(pages.Has(48));
    // Page 3 is known, so the OTP decodes. Lock, counter and AUTH0 all need pages in 40-43, and
    // only 46-47 were stored there.
    const ChipDecoding chip = DecodeChipPages(pages);
    EXPECT_TRUE(chip.Otp.has_value());
    EXPECT_FALSE(chip.Lock.has_value());
    EXPECT_FALSE(chip.Counter.has_value());
    EXPECT_FALSE(chip.Auth0.has_value());
    for (const DecodedLine& line : ChipLines(chip)) {
        if (line.Name != "otp") {
            EXPECT_EQ(line.Text, "unknown (needs the card's key)") << line.Name;
        }
    }
}

TEST(CardDecodingTest, ChipsOtherThanTheUltralightC) {
    EXPECT_EQ(ChipFromSak(0x08), "MIFARE Classic 1K");
    EXPECT_EQ(ChipFromSak(0x18), "MIFARE Classic 4K");
    // A SAK with no known chip name gets a fallback text that shows its hex value.
    EXPECT_EQ(ChipFromSak(0x44), "not of the Ultralight family (SAK 0x44)");
    const uint8_t ev1[8] = {0x00, 0x04, 0x03, 0x01, 0x01, 0x00, 0x0B, 0x03};
    EXPECT_EQ(ChipFromVersion(ev1, 8), "MIFARE Ultralight EV1 (MF0UL11)");
    const uint8_t ntag[8] = {0x00, 0x04, 0x04, 0x02, 0x01, 0x00, 0x0F, 0x03};
    EXPECT_EQ(ChipFromVersion(ntag, 8), "NTAG213");
    const uint8_t other[8] = {0x00, 0x05, 0x03, 0x01, 0x01, 0x00, 0x0B, 0x03};
    EXPECT_EQ(ChipFromVersion(other, 8),
              "Ultralight family, not an Ultralight C (version 0005030101000B03)");
    // A short answer is not read past its end.
    EXPECT_EQ(ChipFromVersion(ev1, 3), "Ultralight family, not an Ultralight C");
}

// For the same bit count, the flags byte can change the name: 40 bits gives Wiegand-40 or
// Wiegand-42. A combination with no name falls back to the raw numbers.
TEST(CardDecodingTest, FormatsByName) {
    EXPECT_EQ(FormatName(24, 0x83), "Wiegand-26");
    EXPECT_EQ(FormatName(40, 0x00), "Wiegand-40");
    EXPECT_EQ(FormatName(40, 0x83), "Wiegand-42");
    EXPECT_EQ(FormatName(41, 0x00), "unknown (bits 41, flags 0x00)");
}

}  // namespace
}  // namespace tessel
