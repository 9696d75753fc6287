/*
 * Tests the working command with --count, which issues consecutive numbers to cards laid on the
 * reader one after another. The fixture plays an operator through Poll.OnPause: at numbered pauses
 * between looks for the next card, scripted moves take a card off, lay another, raise the
 * interrupt flag or silence the reader. Each test checks the progress lines on stdout, the summary
 * on stderr, the exit status, the record written into each card's pages and how many pauses the
 * batch took. Failures, interrupts and a lost reader all stop the batch, and the summary names the
 * numbers issued up to that point.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "personalisation/card_layout.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/write_watched_card.h"

namespace tessel::test {
namespace {

using Block = std::array<uint8_t, 16>;

// Encodes the expected record the same way the tool does, so the test can compare it with the
// pages read back from a card.
Block Record(uint16_t number, uint64_t facility) {
    WorkingRecord record;
    record.CardNumber = number;
    record.FacilityCode = facility;
    uint8_t bytes[16];
    record.Encode(bytes);
    Block out{};
    std::copy(std::begin(bytes), std::end(bytes), out.begin());
    return out;
}

// The operator of these tests: at a given pause between looks for the next card, takes the
// card off the reader and, if one is queued, lays the next.
class WorkingBatchTest : public CliTest {
  public:
    // One scripted step: the pause number it fires at and what it does to the fixture.
    struct Move {
        int AtPause;
        std::function<void(WorkingBatchTest&)> Do;
    };
    void Script(std::vector<Move> moves) {
        // OnPause gets the pause count. Every move with that number runs, in list order, and the
        // moves are moved into the handler so they outlive the call.
        Poll.OnPause = [this, moves = std::move(moves)](int pause) {
            for (const Move& m : moves)
                if (m.AtPause == pause) m.Do(*this);
        };
    }
    // next is captured by value, so the card laid at the pause is a copy made when the script was
    // built.
    static Move Swap(int atPause, const sim::UltralightC& next) {
        return {atPause, [next](WorkingBatchTest& t) {
                    (void)t.Reader().TakeCard();
                    t.Lay(next);
                }};
    }
    static Move TakeOff(int atPause) {
        return {atPause, [](WorkingBatchTest& t) { (void)t.Reader().TakeCard(); }};
    }
};

TEST_F(WorkingBatchTest, IssuesConsecutiveNumbersOnCardAfterCard) {
    const sim::UltralightC cards[] = {NewCard(1), NewCard(2), NewCard(3)};
    Lay(cards[0]);
    // Card 1 is swapped for card 2 at pause 2, and card 2 for card 3 at pause 5.
    Script({Swap(2, cards[1]), Swap(5, cards[2])});
    const CliResult r = Run(
        {"--key", kSiteKeyText, "--facility", "12", "--number", "1042", "--count", "3", "working"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out,
              "card 1 of 3: Рабочая карта 12.1042\n"
              "card 2 of 3: Рабочая карта 12.1043\n"
              "card 3 of 3: Рабочая карта 12.1044\n");
    EXPECT_EQ(r.Err, "");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Pages(cards[i], kWorkingRecordPage), Record(static_cast<uint16_t>(1042 + i), 12));
    EXPECT_TRUE(InterruptsCaught);
    // Two looks for each new card, none after the last.
    EXPECT_EQ(Poll.Pauses, 5);
}

// With --json the progress lines give way to one object at the end, one entry a card.
TEST_F(WorkingBatchTest, JsonGivesOneObjectWithACardsArray) {
    const sim::UltralightC cards[] = {NewCard(1), NewCard(2)};
    // The third card is another site's: protected, it refuses the factory key.
    sim::UltralightC taken = NewCard(9);
    taken.SetKey(kSiteKey);
    taken.SetPage(42, {0x10, 0x00, 0x00, 0x00});
    Lay(cards[0]);
    // The third card is laid at pause 5, and the batch stops there with the failure.
    Script({Swap(2, cards[1]), Swap(5, taken)});
    const CliResult r = Run({"--json", "--key", kSiteKeyText, "--facility", "12", "--number",
                             "1042", "--count", "3", "working"});
    // A failed card fails the whole run, even though two cards were issued.
    EXPECT_EQ(r.Exit, kExitFailure);
    EXPECT_EQ(r.Err, "tessel-cli: stopped at card 3 of 3: issued numbers 1042 to 1043\n");
    const nlohmann::json object = nlohmann::json::parse(r.Out);
    EXPECT_EQ(object["command"], "working");
    EXPECT_EQ(object["outcome"], "failure");
    EXPECT_EQ(object["exit"], kExitFailure);
    EXPECT_EQ(object["message"], "Не удалось пройти аутентификацию.");
    EXPECT_EQ(object["count"], 3);
    // The failed card's entry keeps its UID and the number it would have got, 1044, but no
    // facility.
    EXPECT_EQ(object["cards"], nlohmann::json::parse(R"([
        {"outcome": "success", "message": "Карта создана", "uid": "04C10000000001",
         "facility": 12, "number": 1042},
        {"outcome": "success", "message": "Карта создана", "uid": "04C10000000002",
         "facility": 12, "number": 1043},
        {"outcome": "failure", "message": "Не удалось пройти аутентификацию.",
         "uid": "04C10000000009", "number": 1044}])"));

    // The interrupt flag and the script persist in the fixture, so both are reset before the
    // second run.
    Interrupted = 0;
    (void)Reader().TakeCard();
    Lay(NewCard(3));
    Script({});
    // A batch of one still reports a cards array with a single entry.
    const CliResult one = Run({"--json", "--key", kSiteKeyText, "--count", "1", "working"});
    EXPECT_EQ(one.Exit, 0);
    EXPECT_EQ(nlohmann::json::parse(one.Out)["outcome"], "success");
    EXPECT_EQ(nlohmann::json::parse(one.Out)["cards"].size(), 1u);
}

TEST_F(WorkingBatchTest, TheSameCardLaidBackIsNotIssuedAgain) {
    const sim::UltralightC first = NewCard(1);
    const sim::UltralightC second = NewCard(2);
    Lay(first);
    // The card stays, is taken off, comes back, and only then is replaced by another.
    Script({TakeOff(3), {5, [first](WorkingBatchTest& t) { t.Lay(first); }}, Swap(8, second)});
    const CliResult r = Run({"--key", kSiteKeyText, "--number", "7", "--count", "2", "working"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "card 1 of 2: Рабочая карта 0.7\ncard 2 of 2: Рабочая карта 0.8\n");
    EXPECT_EQ(Pages(first, kWorkingRecordPage), Record(7, 0));
    EXPECT_EQ(Pages(second, kWorkingRecordPage), Record(8, 0));
    // Eight pauses: the batch keeps looking from the first card's issue until the swap at pause 8.
    EXPECT_EQ(Poll.Pauses, 8);
}

TEST_F(WorkingBatchTest, StopsAtTheFirstFailureAndSaysWhatWasIssued) {
    const sim::UltralightC cards[] = {NewCard(1), NewCard(2), NewCard(3)};
    // The second card already belongs to a site: it refuses the factory key, and its AUTH0
    // protects it (an unprotected card with the site's key is a half-made one, finished).
    sim::UltralightC taken = NewCard(9);
    taken.SetKey(kSiteKey);
    taken.SetPage(42, {0x10, 0x00, 0x00, 0x00});
    Lay(cards[0]);
    // Card 2 comes at pause 1 and the protected card at pause 2. The batch stops there, so the
    // swap at pause 3 lays cards[2] without it ever being written.
    Script({Swap(1, cards[1]), Swap(2, taken), Swap(3, cards[2])});
    const CliResult r = Run({"--key", kSiteKeyText, "--number", "5", "--count", "4", "working"});
    EXPECT_EQ(r.Exit, kExitFailure);
    EXPECT_EQ(r.Out,
              "card 1 of 4: Рабочая карта 0.5\n"
              "card 2 of 4: Рабочая карта 0.6\n"
              "card 3 of 4: Не удалось пройти аутентификацию.\n");
    EXPECT_EQ(r.Err, "tessel-cli: stopped at card 3 of 4: issued numbers 5 to 6\n");
    // The card laid after the failure keeps an empty record page.
    EXPECT_EQ(Pages(cards[2], kWorkingRecordPage), Block{});
}

TEST_F(WorkingBatchTest, ACardOfAnotherKindInTheMiddleStopsTheBatch) {
    Lay(NewCard(1));
    Script({{1, [](WorkingBatchTest& t) {
                 (void)t.Reader().TakeCard();
                 t.Reader().LayCard(sim::MakeClassicCard());
             }}});
    const CliResult r = Run({"--key", kSiteKeyText, "--number", "5", "--count", "3", "working"});
    EXPECT_EQ(r.Exit, kExitFailure);
    EXPECT_EQ(r.Out, "card 1 of 3: Рабочая карта 0.5\ncard 2 of 3: Не Ultralight C\n");
    // One card issued gives the singular "issued number 5".
    EXPECT_EQ(r.Err, "tessel-cli: stopped at card 2 of 3: issued number 5\n");
}

TEST_F(WorkingBatchTest, NoCardForTheFirstIssueIssuesNothing) {
    const CliResult r = Run({"--key", kSiteKeyText, "--number", "5", "--count", "3", "working"});
    EXPECT_EQ(r.Exit, kExitFailure);
    EXPECT_EQ(r.Out, "card 1 of 3: Неудача.Код ошибки 1.\n");
    // The first failure is reported on stderr, then the summary says that no card was issued.
    EXPECT_EQ(r.Err,
              "tessel-cli: Нет карты\ntessel-cli: stopped at card 1 of 3: no card was issued\n");
}

TEST_F(WorkingBatchTest, InterruptWhileWaitingEndsCleanly) {
    const sim::UltralightC card = NewCard(1);
    Lay(card);
    // The flag is raised at pause 3 while the batch waits for card 2, so the wait ends and the
    // status is kExitInterrupted.
    Script({{3, [](WorkingBatchTest& t) { t.Interrupted = 1; }}});
    const CliResult r = Run({"--key", kSiteKeyText, "--number", "5", "--count", "3", "working"});
    EXPECT_EQ(r.Exit, kExitInterrupted);
    EXPECT_EQ(r.Out, "card 1 of 3: Рабочая карта 0.5\n");
    EXPECT_EQ(r.Err, "tessel-cli: interrupted at card 2 of 3: issued number 5\n");
    EXPECT_EQ(Poll.Pauses, 3);
}

// WriteWatchedCard calls its callback on each write to the card, so the interrupt arrives in the
// middle of writing.
TEST_F(WorkingBatchTest, InterruptDuringACardFinishesThatCardFirst) {
    struct Case {
        int Count;
        int Exit;
        std::string Err;
    };
    const Case cases[] = {
        {3, kExitInterrupted, "tessel-cli: interrupted at card 2 of 3: issued number 5\n"},
        // The last card: every card is made, and the status still says the run was stopped.
        {1, kExitInterrupted, ""},
    };
    for (const Case& c : cases) {
        // Reset for each case, since the previous case left the flag raised.
        Interrupted = 0;
        // The count doubles as the card number, so the two cases use different UIDs.
        const sim::UltralightC card = NewCard(static_cast<uint8_t>(c.Count));
        (void)Reader().TakeCard();
        // Ctrl-C is pressed while the tool writes to the card.
        Reader().LayCard(
            std::make_unique<WriteWatchedCard>(card, [this](uint8_t) { Interrupted = 1; }));
        const CliResult r = Run({"--key", kSiteKeyText, "--number", "5", "--count",
                                 std::to_string(c.Count), "working"});
        EXPECT_EQ(r.Exit, c.Exit) << c.Count;
        EXPECT_EQ(r.Out, "card 1 of " + std::to_string(c.Count) + ": Рабочая карта 0.5\n");
        EXPECT_EQ(r.Err, c.Err);
        // The card being written when the interrupt came still gets its full record.
        EXPECT_EQ(Pages(card, kWorkingRecordPage), Record(5, 0));
        // No pause happens, because the interrupt ends the batch before it looks for the next
        // card.
        EXPECT_EQ(Poll.Pauses, 0);
    }
}

TEST_F(WorkingBatchTest, ReaderLostWhileWaitingEndsWithStatusThree) {
    Lay(NewCard(1));
    // From pause 2 the reader answers nothing, and the batch ends with kExitNoReader instead of
    // going on waiting.
    Script({{2, [](WorkingBatchTest& t) {
                 sim::ReaderFaults faults;
                 faults.Silent = true;
                 t.Reader().SetFaults(faults);
             }}});
    const CliResult r = Run({"--key", kSiteKeyText, "--number", "5", "--count", "3", "working"});
    EXPECT_EQ(r.Exit, kExitNoReader);
    EXPECT_EQ(r.Out, "card 1 of 3: Рабочая карта 0.5\n");
    EXPECT_EQ(r.Err, "tessel-cli: no reader found at card 2 of 3: issued number 5\n");
}

TEST_F(WorkingBatchTest, FacilityThatIsNotAnIntegerIssuesNothing) {
    const sim::UltralightC card = NewCard(1);
    Lay(card);
    // A facility that is not an integer is refused before any card is touched, with no progress
    // line and no write.
    const CliResult r = Run({"--facility", "x", "--count", "2", "working"});
    EXPECT_EQ(r.Exit, kExitFailure);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find("no card was issued"), std::string::npos) << r.Err;
    EXPECT_EQ(card.WriteCount(), 0u);
}

}  // namespace
}  // namespace tessel::test
