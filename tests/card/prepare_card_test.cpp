/*
 * Runs PrepareCard against a simulated reader and, for each kind of card laid on it, checks the
 * result code, the exact requests sent and the lines shown on the status label. The bench has
 * already done the search and cleared its log, so the exchanges listed start with PrepareCard's
 * own reset. Two standalone tests cover a label kept over two calls, and a scripted reader whose
 * probe goes unanswered.
 */
#include "card/prepare_card.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "simulator/simulated_card.h"
#include "tests/card/scripted_reader.h"
#include "tests/card/simulated_bench.h"
#include "tests/card/test_doubles.h"

namespace tessel {
namespace {

using Exchanges = std::vector<std::vector<uint8_t>>;
using Shown = std::vector<std::string>;

const std::vector<uint8_t> kReset{0x22};
const std::vector<uint8_t> kSelect{0x45, 0x00};
const std::vector<uint8_t> kProbe{0x4A, 0x01, 0x60};

// The no-card path shows a note first and then a red outcome, in that order.
const Shown kNoCardShown{"note: Нет карты ", "outcome: Неудача.Код ошибки 1.| Red"};
const Shown kNotUltralightCShown{"outcome: Не Ultralight C | Red"};

struct PrepareCase {
    const char* name;
    // Sets up the reader before PrepareCard runs; an empty body leaves the reader with no card.
    std::function<void(sim::SimulatedReader&)> lay;
    uint8_t result;
    Exchanges exchanges;
    Shown shown;
};

// Lets gtest print a failing case by its name instead of as raw bytes.
void PrintTo(const PrepareCase& c, std::ostream* os) { *os << c.name; }

class Prepare : public testing::TestWithParam<PrepareCase> {
  protected:
    test::SimulatedBench bench;
    test::RecordingLabel label;
};

TEST_P(Prepare, ReportsWhatLiesOnTheReader) {
    const PrepareCase& c = GetParam();
    c.lay(bench.reader);
    EXPECT_EQ(PrepareCard(bench.lib, label), c.result);
    EXPECT_EQ(bench.Exchanges(), c.exchanges);
    EXPECT_EQ(label.shown, c.shown);
    // Only a failed select leaves no card selected; a card of the wrong kind stays selected.
    EXPECT_EQ(bench.lib.Card.Selected, c.result == kNoCard ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, Prepare,
    testing::Values(
        PrepareCase{"NoCard", [](sim::SimulatedReader&) {}, kNoCard,
                    Exchanges{kReset, kSelect, kSelect, kSelect}, kNoCardShown},
        PrepareCase{"Classic", [](sim::SimulatedReader& r) { r.LayCard(sim::MakeClassicCard()); },
                    kNotUltralightFamily, Exchanges{kReset, kSelect}, kNotUltralightCShown},
        PrepareCase{"UltralightEv1",
                    [](sim::SimulatedReader& r) { r.LayCard(sim::MakeUltralightEv1()); },
                    kNotUltralightC, Exchanges{kReset, kSelect, kProbe}, kNotUltralightCShown},
        PrepareCase{"UltralightCTakenAwayAfterTheProbe",
                    [](sim::SimulatedReader& r) {
                        // The card leaves after three exchanges (reset, select, probe). The reset
                        // and select that PrepareCard repeats after the probe then find nothing,
                        // and the three selects end in kNoCard.
                        r.LayCard(std::make_unique<sim::UltralightC>());
                        r.TakeCardAfter(3);
                    },
                    kNoCard, Exchanges{kReset, kSelect, kProbe, kReset, kSelect, kSelect, kSelect},
                    kNoCardShown},
        PrepareCase{
            "UltralightC",
            [](sim::SimulatedReader& r) { r.LayCard(std::make_unique<sim::UltralightC>()); },
            kCardReady, Exchanges{kReset, kSelect, kProbe, kReset, kSelect}, Shown{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrepareCard, TheNoCardNoteIsNeverTakenBack) {
    test::SimulatedBench bench;
    test::RecordingLabel label;
    EXPECT_EQ(PrepareCard(bench.lib, label), kNoCard);
    bench.reader.LayCard(std::make_unique<sim::UltralightC>());
    // The second call succeeds but shows nothing, so the label keeps the first call's lines.
    EXPECT_EQ(PrepareCard(bench.lib, label), kCardReady);
    // A success shows nothing, so neither the note nor the label is replaced.
    EXPECT_EQ(label.shown, kNoCardShown);
}

TEST(PrepareCard, AReaderLostAtTheProbeCountsAsAnotherCard) {
    VirtualClock clock;
    test::ScriptedReader reader(clock);
    TVexaLib lib(reader, clock);
    test::RecordingLabel label;
    using R = test::ScriptedReader;
    reader.Expect(0x22, std::nullopt, R::Status(0));
    // A ten-byte select answer with a 0 type byte passes as an Ultralight-family card, so the
    // probe is sent.
    reader.Expect(0x45, std::nullopt, R::Data({0x44, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7}));
    // The probe and the link's three repeats of it go unanswered.
    for (int i = 0; i < 4; ++i) reader.Expect(0x4A, std::vector<uint8_t>{0x01, 0x60}, R::Silence());
    // A probe that gets no answer at all ends as kNotUltralightC, the same as a card that answered
    // as another kind.
    EXPECT_EQ(PrepareCard(lib, label), kNotUltralightC);
    EXPECT_EQ(label.shown, kNotUltralightCShown);
    EXPECT_TRUE(reader.ScriptUsedUp());
}

}  // namespace
}  // namespace tessel
