// tessel-cli stopped by a signal while it writes a key page: the card is finished all the same,
// the operation's message comes out, and only then does the program end with 128 + the signal.
#include <signal.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>

#include "tests/e2e/pty_reader_fixture.h"
#include "tests/support/write_watched_card.h"

namespace tessel::test {
namespace {

constexpr uint8_t kWorking = 36;
constexpr uint8_t kAuth0 = 42;
constexpr uint8_t kKey = 44;

struct Stop {
    const char* Name;
    int Signal;
    int Exit;
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.Name; }

class InterruptedCliTest : public PtyReaderTest, public ::testing::WithParamInterface<Stop> {
  protected:
    // Lays a new card that sends the parameter's signal to `cli` as pages 45 and 46 are
    // written: a second stop request is held as the first one is.
    std::shared_ptr<std::function<void()>> LaySignallingCard(const sim::UltralightC& card) {
        auto onWrite = std::make_shared<std::function<void()>>();
        reader_.LayCard(std::make_unique<WriteWatchedCard>(card, [onWrite](uint8_t page) {
            if ((page == kKey + 1 || page == kKey + 2) && *onWrite) (*onWrite)();
        }));
        return onWrite;
    }
    void ExpectFinishedWorkingCard(const sim::UltralightC& card, uint8_t number) {
        Block record{};
        record[0] = number;
        record[2] = 12;
        EXPECT_EQ(Pages(card, kWorking), record);
        EXPECT_EQ(Pages(card, kKey), ImageOf(kSiteKeyText));
        EXPECT_EQ(card.Page(kAuth0)[0], 0x10);
    }
};

TEST_P(InterruptedCliTest, ASignalDuringTheKeyWriteLeavesAFinishedCard) {
    const sim::UltralightC card;
    auto onWrite = LaySignallingCard(card);
    ChildProcess cli(CliArgs({"--facility", "12", "--number", "7", "working"}), Environment());
    ASSERT_TRUE(cli.Started());
    *onWrite = [&cli] { cli.Signal(GetParam().Signal); };
    EXPECT_EQ(cli.ReadLine(), "Карта создана");
    EXPECT_EQ(cli.Wait(), GetParam().Exit);
    ExpectFinishedWorkingCard(card, 7);
}

TEST_P(InterruptedCliTest, ASignalInABatchFinishesTheCardInHandAndSaysWhatWasIssued) {
    const sim::UltralightC card;
    auto onWrite = LaySignallingCard(card);
    ChildProcess cli(CliArgs({"--facility", "12", "--number", "7", "--count", "3", "working"}),
                     Environment());
    ASSERT_TRUE(cli.Started());
    *onWrite = [&cli] { cli.Signal(GetParam().Signal); };
    EXPECT_EQ(cli.ReadLine(), "card 1 of 3: Рабочая карта 12.7");
    EXPECT_EQ(cli.Wait(), GetParam().Exit);
    EXPECT_EQ(cli.Err(), "tessel-cli: interrupted at card 2 of 3: issued number 7\n");
    ExpectFinishedWorkingCard(card, 7);
}

INSTANTIATE_TEST_SUITE_P(EveryStopSignal, InterruptedCliTest,
                         ::testing::Values(Stop{"SIGINT", SIGINT, 130},
                                           Stop{"SIGTERM", SIGTERM, 143},
                                           Stop{"SIGHUP", SIGHUP, 129}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tessel::test
