/*
 * Drives tessel-cli's batch issue of working cards (--count) against the pseudo-terminal reader of
 * PtyReaderTest. Batch reads each progress line the CLI prints and, at each one, swaps in the next
 * prepared card, as an operator would between issues. The tests then compare what reached each
 * card at page kWorking with a block built by Record. The cards laid are copies that share pages
 * with the test's originals, so the originals show what the CLI wrote.
 */
#include <memory>

#include "tests/e2e/pty_reader_fixture.h"

namespace tessel::test {
namespace {

// Page the tests pass to Pages to read back the record a working card holds.
constexpr uint8_t kWorking = 36;

// Builds the expected record: the number as two bytes, low byte first, then the facility as six
// bytes, low byte first, with the rest zero. For example, number 1042 (0x0412) and facility 12
// give b[0]=0x12, b[1]=0x04, b[2]=0x0C and zero after that.
Block Record(uint16_t number, uint64_t facility) {
    Block b{};
    b[0] = static_cast<uint8_t>(number);
    b[1] = static_cast<uint8_t>(number >> 8);
    for (int i = 0; i < 6; ++i) b[2 + i] = static_cast<uint8_t>(facility >> (8 * i));
    return b;
}

class WorkingBatchEndToEnd : public PtyReaderTest {
  protected:
    sim::UltralightC NewCard(uint8_t serial) {
        return sim::UltralightC({0x04, 0xE2, 0xE0, 0x00, 0x00, 0x00, serial});
    }
    // Runs --count 3 from number 1042, and at each progress line plays the operator: takes
    // the card off and lays the next one of `next` (if any is left).
    RunResult Batch(std::vector<std::unique_ptr<sim::SimulatedCard>> next,
                    std::vector<std::string>& lines) {
        ChildProcess cli(
            CliArgs({"--facility", "12", "--number", "1042", "--count", "3", "working"}),
            Environment());
        EXPECT_TRUE(cli.Started());
        size_t laid = 0;
        while (std::optional<std::string> line = cli.ReadLine()) {
            lines.push_back(*line);
            // After the third line nothing is left to lay, so the loop only reads on until the CLI
            // closes its output.
            if (laid < next.size()) Swap(std::move(next[laid++]));
        }
        RunResult result;
        result.Exit = cli.Wait();
        result.Err = cli.Err();
        return result;
    }
};

TEST_F(WorkingBatchEndToEnd, ThreeCardsSwappedBetweenIssues) {
    const sim::UltralightC cards[] = {NewCard(1), NewCard(2), NewCard(3)};
    reader_.LayCard(std::make_unique<sim::UltralightC>(cards[0]));
    std::vector<std::unique_ptr<sim::SimulatedCard>> next;
    next.push_back(std::make_unique<sim::UltralightC>(cards[1]));
    next.push_back(std::make_unique<sim::UltralightC>(cards[2]));
    std::vector<std::string> lines;
    const RunResult r = Batch(std::move(next), lines);
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(lines, (std::vector<std::string>{"card 1 of 3: Рабочая карта 12.1042",
                                               "card 2 of 3: Рабочая карта 12.1043",
                                               "card 3 of 3: Рабочая карта 12.1044"}));
    EXPECT_EQ(r.Err, "");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Pages(cards[i], kWorking), Record(static_cast<uint16_t>(1042 + i), 12)) << i;
}

TEST_F(WorkingBatchEndToEnd, AFailureInTheMiddleStopsAndSaysWhatWasIssued) {
    const sim::UltralightC first = NewCard(1);
    const sim::UltralightC last = NewCard(3);
    reader_.LayCard(std::make_unique<sim::UltralightC>(first));
    std::vector<std::unique_ptr<sim::SimulatedCard>> next;
    next.push_back(sim::MakeClassicCard());
    next.push_back(std::make_unique<sim::UltralightC>(last));
    std::vector<std::string> lines;
    const RunResult r = Batch(std::move(next), lines);
    // The Classic card stops the batch at card 2. The last card is laid after that line but never
    // written, so its record block stays all zero.
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"card 1 of 3: Рабочая карта 12.1042",
                                               "card 2 of 3: Не Ultralight C"}));
    EXPECT_EQ(r.Err, "tessel-cli: stopped at card 2 of 3: issued number 1042\n");
    EXPECT_EQ(Pages(first, kWorking), Record(1042, 12));
    EXPECT_EQ(Pages(last, kWorking), Block{});
}

TEST_F(WorkingBatchEndToEnd, CtrlCWhileWaitingEndsCleanly) {
    const sim::UltralightC first = NewCard(1);
    reader_.LayCard(std::make_unique<sim::UltralightC>(first));
    ChildProcess cli(CliArgs({"--number", "7", "--count", "2", "working"}), Environment());
    ASSERT_TRUE(cli.Started());
    EXPECT_EQ(cli.ReadLine(), "card 1 of 2: Рабочая карта 0.7");
    cli.Signal(SIGINT);
    // 130 is 128 plus SIGINT (2). With no --facility given, the record holds facility 0.
    EXPECT_EQ(cli.Wait(), 130);
    EXPECT_EQ(cli.Err(), "tessel-cli: interrupted at card 2 of 2: issued number 7\n");
    EXPECT_EQ(Pages(first, kWorking), Record(7, 0));
}

}  // namespace
}  // namespace tessel::test
