#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "card/random_source.h"
#include "card/vexa_lib.h"
#include "personalisation/card_layout.h"
#include "personalisation/installation.h"
#include "personalisation/key_text.h"
#include "personalisation/operations.h"
#include "reader/clock.h"
#include "simulator/simulated_card.h"
#include "simulator/simulated_port.h"
#include "simulator/simulated_reader.h"
#include "tests/personalisation/recording_panel.h"
#include "tests/support/counting_random.h"

namespace tessel::test {

using Key = std::array<uint8_t, 16>;
using Block = std::array<uint8_t, 16>;

// The application key the operator types in these tests, and its text.
inline constexpr Key kSiteKey = {0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78,
                                 0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0};
inline const std::string kSiteKeyText = "0F1E2D3C4B5A69788796A5B4C3D2E1F0";
// Another site's key.
inline constexpr Key kOtherKey = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                  0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
inline const std::string kFactoryKeyText = "49454D4B41455242214E4143554F5946";

// An Ultralight C whose page commands can be made to fail: the listed write attempts (counted
// from 1) and reads of the listed pages are refused, and the card drops back to idle as a real
// one does after refusing a command.
class FaultyCard final : public sim::SimulatedCard {
  public:
    explicit FaultyCard(sim::UltralightC card) : card_(std::move(card)) {}
    std::set<int> RefusedWrites;
    std::set<uint8_t> RefusedReads;

    std::vector<uint8_t> SelectAnswer() override { return card_.SelectAnswer(); }
    std::optional<std::vector<uint8_t>> Transceive(const uint8_t* bytes, size_t length) override {
        return card_.Transceive(bytes, length);
    }
    std::optional<std::array<uint8_t, 16>> Read(uint8_t page) override {
        if (RefusedReads.count(page) != 0) {
            card_.Reset();
            return std::nullopt;
        }
        return card_.Read(page);
    }
    bool Write(uint8_t page, const uint8_t (&data)[4]) override {
        if (RefusedWrites.count(++writes_) != 0) {
            card_.Reset();
            return false;
        }
        return card_.Write(page, data);
    }
    void Reset() override { card_.Reset(); }
    std::unique_ptr<SimulatedCard> Clone() const override {
        return std::make_unique<FaultyCard>(*this);
    }

  private:
    sim::UltralightC card_;
    int writes_ = 0;
};

// One card operation's world: the simulated reader on a virtual clock, the reader library
// over it, the operator's panel and the installation's settings.
class CardDeskTest : public ::testing::Test {
  protected:
    CardDeskTest() {
        port_.Attach(1, reader_);
        // Find the reader once, so the exchanges recorded are the operation's own.
        (void)lib_.Execute(0x00, 0);
        reader_.ClearRequests();
        Panel.Key = kSiteKeyText;
    }

    CardDesk Desk() { return CardDesk{lib_, Panel, Settings}; }
    CardDesk Desk(IssueRegister& issues) { return CardDesk{lib_, Panel, Settings, issues}; }

    // Lays `card` on the reader; the test keeps its copy to look at the card afterwards.
    void Lay(const sim::UltralightC& card) {
        reader_.LayCard(std::make_unique<sim::UltralightC>(card));
        reader_.ClearRequests();
    }
    void Lay(const FaultyCard& card) {
        reader_.LayCard(std::make_unique<FaultyCard>(card));
        reader_.ClearRequests();
    }
    void TakeCardAfter(int exchanges) { reader_.TakeCardAfter(exchanges); }
    void TakeCardAfterWrites(int writes) { reader_.TakeCardAfterWrites(writes); }

    // Runs `operation` on a fresh empty card twice: once with the card refusing page write
    // number `refusedWrite` (counted from 1), once with the card taken away just before it,
    // `exchangesBeforeWrites` exchanges into the operation. `check` looks at the card after each
    // run; the writes before the failed one must have stayed, the ones after it never made.
    template <typename Operation, typename Check>
    void ForEachWriteFailure(int exchangesBeforeWrites, int refusedWrite, Operation operation,
                             Check check) {
        for (const bool takenAway : {false, true}) {
            SCOPED_TRACE(takenAway ? "card taken away" : "write refused");
            Panel.Events.clear();
            sim::UltralightC card;
            FaultyCard faulty(card);
            faulty.RefusedWrites = {refusedWrite};
            if (takenAway) {
                Lay(card);
                TakeCardAfter(exchangesBeforeWrites + refusedWrite - 1);
            } else {
                Lay(faulty);
            }
            EXPECT_EQ(operation(Desk()), Outcome::Failure);
            EXPECT_EQ(card.WriteCount(), static_cast<size_t>(refusedWrite - 1));
            check(card);
        }
    }
    void LayClassicCard() { reader_.LayCard(sim::MakeClassicCard()); }
    void LayUltralightEv1() { reader_.LayCard(sim::MakeUltralightEv1()); }

    // The card exchanges so far, one word each: "reset", "select", "version", "halt",
    // "auth1", "auth2", "read <page>", "write <page>".
    [[nodiscard]] std::vector<std::string> Steps() const {
        std::vector<std::string> steps;
        for (const auto& r : reader_.Requests()) {
            switch (r.Command) {
                case 0x22:
                    steps.push_back("reset");
                    break;
                case 0x43:
                    steps.push_back("halt");
                    break;
                case 0x45:
                    steps.push_back("select");
                    break;
                case 0x4A:
                    if (r.Data.size() > 1 && r.Data[1] == 0x60)
                        steps.push_back("version");
                    else if (r.Data.size() > 1 && r.Data[1] == 0x1A)
                        steps.push_back("auth1");
                    else if (r.Data.size() > 1 && r.Data[1] == 0xAF)
                        steps.push_back("auth2");
                    else
                        steps.push_back("transceive");
                    break;
                case 0x51:
                    steps.push_back("read " + std::to_string(r.Data.at(0)));
                    break;
                case 0x52:
                    steps.push_back("write " + std::to_string(r.Data.at(0)));
                    break;
                default:
                    steps.push_back("command " + std::to_string(r.Command));
                    break;
            }
        }
        return steps;
    }
    void ClearSteps() { reader_.ClearRequests(); }

    RecordingPanel Panel;
    Installation Settings = DefaultInstallation();

  private:
    VirtualClock clock_;
    sim::SimulatedReader reader_;
    sim::SimulatedPort port_{clock_};
    CountingRandom random_;
    TVexaLib lib_{port_, clock_, random_};
};

// What the card preparation sends before every attempt on a card.
inline const std::vector<std::string> kPrepare = {"reset", "select", "version", "reset", "select"};

inline std::vector<std::string> Then(std::vector<std::string> a,
                                     const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::vector<std::string> WriteBlock(int first) {
    return {"write " + std::to_string(first), "write " + std::to_string(first + 1),
            "write " + std::to_string(first + 2), "write " + std::to_string(first + 3)};
}

// Sixteen bytes from four consecutive pages of the card, key pages included.
inline Block PagesOf(const sim::UltralightC& card, uint8_t first) {
    Block out{};
    for (int i = 0; i < 4; ++i) {
        const auto page = card.Page(static_cast<uint8_t>(first + i));
        std::copy(page.begin(), page.end(), out.begin() + 4 * i);
    }
    return out;
}

inline void SetPages(sim::UltralightC& card, uint8_t first, const uint8_t (&bytes)[16]) {
    for (int i = 0; i < 4; ++i) {
        card.SetPage(static_cast<uint8_t>(first + i),
                     {bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]});
    }
}

inline Block ToBlock(const uint8_t (&bytes)[16]) {
    Block out{};
    std::memcpy(out.data(), bytes, 16);
    return out;
}

inline Block ImageOf(const Key& key) {
    uint8_t k[16];
    uint8_t image[16];
    std::memcpy(k, key.data(), 16);
    KeyPageImage(k, image);
    return ToBlock(image);
}

inline Key ToKey(const uint8_t (&bytes)[16]) { return ToBlock(bytes); }

// Every page of the card, to show that an operation left it as it was.
inline std::vector<std::array<uint8_t, 4>> AllPages(const sim::UltralightC& card) {
    std::vector<std::array<uint8_t, 4>> pages;
    for (uint8_t p = 0; p < sim::UltralightC::kPages; ++p) pages.push_back(card.Page(p));
    return pages;
}

// An independent card holding the same pages (copies of an UltralightC share one card).
inline sim::UltralightC CopyOf(const sim::UltralightC& card) {
    sim::UltralightC copy;
    for (uint8_t p = 0; p < sim::UltralightC::kPages; ++p) copy.SetPage(p, card.Page(p));
    return copy;
}

inline void SetAuth0(sim::UltralightC& card, uint8_t auth0) {
    card.SetPage(kAuth0Page, {auth0, 0, 0, 0});
}

// A card whose pages 44-47 hold the factory key's pages where `keyPages` has no bit, `key`'s
// where it has one, under the given AUTH0.
inline sim::UltralightC MixedCard(sim::UltralightC card, const Key& key, uint8_t keyPages,
                                  uint8_t auth0) {
    const Block image = ImageOf(key);
    for (int page = 0; page < 4; ++page) {
        const uint8_t* from = (keyPages >> page) & 1 ? image.data() : kFactoryKeyPageImage;
        card.SetPage(static_cast<uint8_t>(kKeyPage + page),
                     {from[4 * page], from[4 * page + 1], from[4 * page + 2], from[4 * page + 3]});
    }
    SetAuth0(card, auth0);
    return card;
}

// Cards of each kind as the making operations leave them, built page by page so that tests
// of reading and removing do not depend on the making operations.
inline sim::UltralightC InitializationCard(const Installation& settings) {
    sim::UltralightC card;
    SetPages(card, kMarkerPage, settings.SystemMarker);
    return card;
}

inline sim::UltralightC ProgrammingCardOf(const Installation& settings, const Key& siteKey,
                                          const OutputFormatBytes& format) {
    sim::UltralightC card;
    uint8_t key[16];
    std::memcpy(key, siteKey.data(), 16);
    const ProgrammingRecord record = ProgrammingRecord::Build(format, key);
    for (int i = 0; i < 3; ++i) {
        uint8_t block[16];
        record.CopyBlock(i, block);
        SetPages(card, static_cast<uint8_t>(kProgrammingRecordPage + 4 * i), block);
    }
    card.SetKey(ToKey(settings.SystemKey));
    SetAuth0(card, kAuth0Protected);
    return card;
}

inline sim::UltralightC SystemCardOf(const Installation& settings, const Key& siteKey) {
    sim::UltralightC card;
    SetPages(card, kMarkerPage, settings.SystemMarker);
    card.SetKey(siteKey);
    SetAuth0(card, kAuth0Protected);
    return card;
}

inline sim::UltralightC WorkingCardOf(const Key& siteKey, uint64_t facility, uint16_t number) {
    sim::UltralightC card;
    WorkingRecord record;
    record.FacilityCode = facility;
    record.CardNumber = number;
    uint8_t bytes[16];
    record.Encode(bytes);
    SetPages(card, kWorkingRecordPage, bytes);
    card.SetKey(siteKey);
    SetAuth0(card, kAuth0Protected);
    return card;
}

}  // namespace tessel::test
