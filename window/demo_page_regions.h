#pragma once

#include <array>
#include <cstdint>

#include "personalisation/card_decoding.h"
#include "personalisation/card_layout.h"

namespace tessel {

// The 48 pages of an Ultralight C as the demo reader shows them. Pages whose bytes are never
// shown stay zero: they are not even read from the card.
inline constexpr int kDemoPageCount = 48;
using DemoPageImage = std::array<std::array<uint8_t, 4>, kDemoPageCount>;

// Where a page lies in the card's memory. The demo tells this from the page number alone: it
// shows where the system writes, and leaves deciding what a card is to the operations.
enum class PageRegion {
    Chip,               // UID, lock bytes, OTP, counter: the chip's own pages
    Marker,             // pages 4-7
    ProgrammingRecord,  // pages 16-27
    WorkingRecord,      // pages 36-39
    Protection,         // AUTH0 and AUTH1, pages 42-43
    CardKey,            // pages 44-47
    Free,               // pages the system never writes
};

// Pages 21-24: the application key's page image inside a programming record.
inline constexpr int kRecordKeyImagePage =
    kProgrammingRecordPage + ProgrammingRecord::kKeyImageByte / 4;

[[nodiscard]] constexpr bool InRange(int page, int first, int count) {
    return page >= first && page < first + count;
}

[[nodiscard]] constexpr PageRegion RegionOf(int page) {
    if (page < kMarkerPage || InRange(page, 40, 2)) return PageRegion::Chip;
    if (InRange(page, kMarkerPage, 4)) return PageRegion::Marker;
    if (InRange(page, kProgrammingRecordPage, 12)) return PageRegion::ProgrammingRecord;
    if (InRange(page, kWorkingRecordPage, 4)) return PageRegion::WorkingRecord;
    if (InRange(page, kAuth0Page, 2)) return PageRegion::Protection;
    if (InRange(page, kKeyPage, 4)) return PageRegion::CardKey;
    return PageRegion::Free;
}

// Key bytes never reach the screen: the card's own key, and the application key that a
// programming card carries.
[[nodiscard]] constexpr bool IsMaskedPage(int page) {
    return RegionOf(page) == PageRegion::CardKey || InRange(page, kRecordKeyImagePage, 4);
}

// The image as the card decoding takes it: masked pages are unknown, not zeros.
[[nodiscard]] inline CardPages KnownPages(const DemoPageImage& image) {
    CardPages pages;
    for (int page = 0; page < kDemoPageCount; ++page)
        if (!IsMaskedPage(page)) pages.StorePage(page, image[page]);
    return pages;
}

}  // namespace tessel
