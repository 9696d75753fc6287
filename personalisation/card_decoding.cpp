/*
 * Turns the known pages of an Ultralight C into values and display text. CardPages records which
 * pages were actually stored, so every decoder first asks Has() and leaves its field empty rather
 * than decode zeros. DecodeChipPages fills a ChipDecoding from the chip's own pages, and ChipLines
 * turns that into the name/text lines the front ends print. The remaining functions name the
 * output format, the working record and the chip type from the select or GET_VERSION answer.
 */
#include "personalisation/card_decoding.h"

#include <bit>
#include <cstdio>

#include "personalisation/card_layout.h"
#include "personalisation/key_text.h"

namespace tessel {

namespace {

// Chip pages of the Ultralight C (NXP MF0ICU2 data sheet, memory organisation).
constexpr int kStaticLockPage = 2;
constexpr int kOtpPage = 3;
constexpr int kDynamicLockPage = 40;
constexpr int kCounterPage = 41;
constexpr int kAuth1Page = 43;

// Page() hands out a reference to this for unknown pages, so it must outlive every caller.
const PageBytes kUnknownPage{};

// Inclusive bounds; First of -1 marks a bit that locks no page.
struct PageRange {
    int First;
    int Last;
};

// Lock byte 0 (page 2, byte 2): bit 3 locks the OTP page, bits 4-7 pages 4-7; bits 0-2 fix the
// lock bits of page 3, pages 4-9 and pages 10-15. Lock byte 1 (page 2, byte 3): bits 0-7 lock
// pages 8-15.
constexpr PageRange kLockByte0Pages[8] = {{-1, -1}, {-1, -1}, {-1, -1}, {3, 3},
                                          {4, 4},   {5, 5},   {6, 6},   {7, 7}};
constexpr PageRange kLockByte0Fixed[3] = {{3, 3}, {4, 9}, {10, 15}};
// Lock byte 2 (page 40, byte 0) locks pages 16-39 in blocks of four: bits 1-3 pages 16-27,
// bits 5-7 pages 28-39; bits 0 and 4 fix the lock bits of pages 16-27 and 28-39.
constexpr PageRange kLockByte2Pages[8] = {{-1, -1}, {16, 19}, {20, 23}, {24, 27},
                                          {-1, -1}, {28, 31}, {32, 35}, {36, 39}};
constexpr PageRange kLockByte2Fixed[2] = {{16, 27}, {28, 39}};

// Appends First..Last inclusive; a {-1, -1} range would push page -1, which is why callers skip
// those entries.
void AddRange(std::vector<int>& pages, PageRange range) {
    for (int page = range.First; page <= range.Last; ++page) pages.push_back(page);
}

std::string HexByte(uint8_t value) {
    // Room for "0x", two digits and the terminator.
    char text[5];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

LockBits DecodeLocks(const PageBytes& page2, const PageBytes& page40) {
    LockBits lock;
    lock.Bytes = {page2[2], page2[3], page40[0], page40[1]};
    const uint8_t byte0 = page2[2];
    const uint8_t byte1 = page2[3];
    const uint8_t byte2 = page40[0];
    // Bits 0-2 of byte 0 fix lock bits instead of locking pages, so they are decoded separately
    // below.
    for (int bit = 3; bit < 8; ++bit)
        if ((byte0 >> bit) & 1) AddRange(lock.ReadOnlyPages, kLockByte0Pages[bit]);
    for (int bit = 0; bit < 8; ++bit)
        if ((byte1 >> bit) & 1) lock.ReadOnlyPages.push_back(8 + bit);
    for (int bit = 0; bit < 8; ++bit)
        if (kLockByte2Pages[bit].First >= 0 && ((byte2 >> bit) & 1))
            AddRange(lock.ReadOnlyPages, kLockByte2Pages[bit]);
    for (int bit = 0; bit < 3; ++bit)
        if ((byte0 >> bit) & 1) AddRange(lock.FixedPages, kLockByte0Fixed[bit]);
    if (byte2 & 0x01) AddRange(lock.FixedPages, kLockByte2Fixed[0]);
    if (byte2 & 0x10) AddRange(lock.FixedPages, kLockByte2Fixed[1]);
    // Lock byte 3 is kept raw; only its being non-zero is reported.
    lock.ConfigurationLocks = page40[1];
    // Byte 0's pages 3-7 come before byte 1's 8-15, and byte 2's after both: already sorted.
    return lock;
}

std::string UnknownText() { return "unknown (needs the card's key)"; }

}  // namespace

// For first = 46, pages 46 and 47 are stored and 48-49 fall outside the card, so StorePage drops
// them.
void CardPages::StoreBlock(int first, const uint8_t (&block)[16]) {
    for (int i = 0; i < 4; ++i)
        StorePage(first + i, {block[4 * i], block[4 * i + 1], block[4 * i + 2], block[4 * i + 3]});
}

void CardPages::StorePage(int page, const PageBytes& bytes) {
    // Out-of-range pages are ignored rather than rejected, so a block read near the end can be
    // stored whole.
    if (page < 0 || page >= kUltralightCPages) return;
    pages_[page] = bytes;
    known_.set(page);
}

bool CardPages::Has(int page) const {
    return page >= 0 && page < kUltralightCPages && known_.test(page);
}

const PageBytes& CardPages::Page(int page) const { return Has(page) ? pages_[page] : kUnknownPage; }

// True if any of the four lock bytes is non-zero, including byte 3 alone, which LockText then
// reports as configuration locks only.
bool LockBits::Any() const { return Bytes != std::array<uint8_t, 4>{}; }

ChipDecoding DecodeChipPages(const CardPages& pages) {
    ChipDecoding chip;
    // The UID needs both pages; one alone yields no UID.
    if (pages.Has(0) && pages.Has(1)) {
        // Page 0 holds three UID bytes and a check byte; page 1 the other four.
        const uint8_t uid[7] = {pages.Page(0)[0], pages.Page(0)[1], pages.Page(0)[2],
                                pages.Page(1)[0], pages.Page(1)[1], pages.Page(1)[2],
                                pages.Page(1)[3]};
        chip.Uid = HexText(uid, sizeof uid);
    }
    if (pages.Has(kOtpPage)) chip.Otp = pages.Page(kOtpPage);
    // Decoding needs both lock pages, because a page list from half the bytes would read as "fewer
    // locks".
    if (pages.Has(kStaticLockPage) && pages.Has(kDynamicLockPage))
        chip.Lock = DecodeLocks(pages.Page(kStaticLockPage), pages.Page(kDynamicLockPage));
    if (pages.Has(kCounterPage)) {
        const PageBytes& counter = pages.Page(kCounterPage);
        // Little-endian: bytes 0x05, 0x01 give 0x0105 = 261.
        chip.Counter = static_cast<uint16_t>(counter[0] | (counter[1] << 8));
    }
    if (pages.Has(kAuth0Page)) chip.Auth0 = pages.Page(kAuth0Page)[0];
    if (pages.Has(kAuth1Page)) chip.Auth1 = pages.Page(kAuth1Page)[0];
    return chip;
}

std::string HexText(const uint8_t* bytes, size_t length) { return BytesToHexText(bytes, length); }

std::string Auth0Text(uint8_t auth0, std::optional<uint8_t> auth1) {
    // AUTH0 0x30 is past the last page: the chip then asks for the key nowhere.
    if (auth0 >= kAuth0Open) return HexByte(auth0) + ": no page needs the key";
    std::string text = HexByte(auth0) + ": pages " + std::to_string(auth0) + " and up need the key";
    // Only AUTH1 bit 0 decides: set means writes only. Without AUTH1 the text says nothing about
    // which access is guarded.
    if (auth1) text += (*auth1 & 0x01) ? " for writing" : " for writing and reading";
    return text;
}

std::string Auth1Text(uint8_t auth1) {
    // Only bit 0 counts; the other bits are ignored by the chip.
    return HexByte(auth1) + ((auth1 & 0x01) ? ": the key guards writing only"
                                            : ": the key guards reading and writing");
}

std::string LockText(const LockBits& lock) {
    if (!lock.Any()) return "none";
    std::string text;
    // Joins the non-empty parts with "; ", so only sections with content appear.
    const auto add = [&text](const std::string& part) {
        if (!text.empty()) text += "; ";
        text += part;
    };
    if (!lock.ReadOnlyPages.empty()) add("read-only: pages " + RangesText(lock.ReadOnlyPages));
    if (!lock.FixedPages.empty()) add("lock bits fixed: pages " + RangesText(lock.FixedPages));
    if (lock.ConfigurationLocks != 0)
        add("counter and configuration lock bits " + HexByte(lock.ConfigurationLocks));
    return text;
}

std::string CounterText(uint16_t counter) {
    return counter == 0 ? "0 (never set)" : std::to_string(counter);
}

std::string OtpText(const std::array<uint8_t, 4>& otp) {
    std::string text;
    int set = 0;
    for (uint8_t byte : otp) {
        if (!text.empty()) text += ' ';
        text += HexText(&byte, 1);
        // Counts set bits over all four bytes: 03 00 00 80 gives "3 of 32 one-time bits set".
        set += std::popcount(byte);
    }
    if (set == 0) return text + ": no bit set";
    return text + ": " + std::to_string(set) + " of 32 one-time bits set";
}

std::string FormatName(uint8_t formatBits, uint8_t formatFlags) {
    const std::optional<int> index = OutputFormatIndex(formatBits, formatFlags);
    // The index is assumed to match the order of kOutputFormatNames.
    if (index) return std::string(kOutputFormatNames[*index]);
    return "unknown (bits " + std::to_string(formatBits) + ", flags " + HexByte(formatFlags) + ")";
}

std::optional<std::string> ProgrammingFormat(const CardPages& pages) {
    // Record bytes 2 (flags) and 5 (bits) lie on pages 16 and 17; the key image starts on 21.
    if (!pages.Has(kProgrammingRecordPage) || !pages.Has(kProgrammingRecordPage + 1))
        return std::nullopt;
    // Both record pages must be known, because the flags and bits come from different pages.
    const PageBytes& first = pages.Page(kProgrammingRecordPage);
    const PageBytes& second = pages.Page(kProgrammingRecordPage + 1);
    // Record byte k lies at byte k - 4 of the second page, since each page holds four record
    // bytes.
    return FormatName(second[ProgrammingRecord::kFormatBitsByte - 4],
                      first[ProgrammingRecord::kFormatFlagsByte]);
}

std::optional<WorkingRecord> WorkingRecordOf(const CardPages& pages) {
    uint8_t bytes[16];
    // All four pages must be known; one missing page makes the whole record unknown.
    for (int i = 0; i < 4; ++i) {
        if (!pages.Has(kWorkingRecordPage + i)) return std::nullopt;
        const PageBytes& page = pages.Page(kWorkingRecordPage + i);
        for (int j = 0; j < 4; ++j) bytes[4 * i + j] = page[j];
    }
    return WorkingRecord::Decode(bytes);
}

std::string ChipFromSak(uint8_t sak) {
    switch (sak) {
        case 0x08:
            return "MIFARE Classic 1K";
        case 0x18:
            return "MIFARE Classic 4K";
        case 0x09:
            return "MIFARE Mini";
        case 0x20:
            return "ISO/IEC 14443-4 card (DESFire, Plus or a smart card)";
        default:
            break;
    }
    return "not of the Ultralight family (SAK " + HexByte(sak) + ")";
}

std::string ChipFromVersion(const uint8_t* answer, size_t length) {
    // Header, vendor, product type, subtype, major and minor version, storage size, protocol.
    constexpr size_t kVersionLength = 8;
    constexpr uint8_t kNxp = 0x04;
    // An answer shorter than eight bytes is not shown, since the version text needs all eight.
    if (length < kVersionLength) return "Ultralight family, not an Ultralight C";
    const std::string version = " (version " + HexText(answer, kVersionLength) + ")";
    // Byte 1 is the vendor; any vendor other than NXP is named only as not an Ultralight C.
    if (answer[1] != kNxp) return "Ultralight family, not an Ultralight C" + version;
    const uint8_t type = answer[2];
    const uint8_t storage = answer[6];
    // Product type and storage size together pick the chip; other NXP combinations fall through to
    // the generic text.
    if (type == 0x03 && storage == 0x0B) return "MIFARE Ultralight EV1 (MF0UL11)";
    if (type == 0x03 && storage == 0x0E) return "MIFARE Ultralight EV1 (MF0UL21)";
    if (type == 0x04 && storage == 0x0F) return "NTAG213";
    if (type == 0x04 && storage == 0x11) return "NTAG215";
    if (type == 0x04 && storage == 0x13) return "NTAG216";
    return "NXP Ultralight family, not an Ultralight C" + version;
}

std::vector<DecodedLine> ChipLines(const ChipDecoding& chip) {
    std::vector<DecodedLine> lines;
    // The order of these lines is the order the inspection reports and the JSON fields appear.
    lines.push_back({"otp", chip.Otp ? OtpText(*chip.Otp) : UnknownText()});
    lines.push_back({"lock", chip.Lock ? LockText(*chip.Lock) : UnknownText()});
    lines.push_back({"counter", chip.Counter ? CounterText(*chip.Counter) : UnknownText()});
    lines.push_back({"auth0", chip.Auth0 ? Auth0Text(*chip.Auth0, chip.Auth1) : UnknownText()});
    lines.push_back({"auth1", chip.Auth1 ? Auth1Text(*chip.Auth1) : UnknownText()});
    return lines;
}

std::string RangesText(const std::vector<int>& pages) {
    std::string text;
    // Groups consecutive runs: {3, 4, 5, 7} gives "3-5, 7". The input must already be sorted, or
    // runs split.
    for (size_t i = 0; i < pages.size();) {
        size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(pages[i]);
        if (j > i) text += "-" + std::to_string(pages[j]);
        i = j + 1;
    }
    return text;
}

}  // namespace tessel
