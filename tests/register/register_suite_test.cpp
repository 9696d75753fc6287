// One suite, run against an SQLite file and against a real PostgreSQL server.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "register/open_register.h"
#include "register/register_row.h"
#include "register/sqlite_connection.h"
#include "tests/support/register_targets.h"

namespace tessel::test {
namespace {

// Copies the bytes into Uid and sets UidLength to their count.
CardState CardWithUid(std::vector<uint8_t> uid) {
    CardState card;
    card.UidLength = static_cast<uint8_t>(uid.size());
    std::copy(uid.begin(), uid.end(), card.Uid);
    return card;
}

// Seven-byte UID used for every finished row; the rows show it as 04A1B20C3D4E5F.
const CardState kCard = CardWithUid({0x04, 0xa1, 0xb2, 0x0c, 0x3d, 0x4e, 0x5f});

// Entry for making a working card; the empty last field is the format, which working rows show
// empty.
IssueEntry Working(uint64_t facility, int number) {
    return {"make", "working", facility, number, {}};
}

// Each test runs against both backends; SetUp opens the fresh register, and Station() opens a
// second, independent register object on the same target.
class RegisterSuite : public ::testing::TestWithParam<RegisterBackend> {
  protected:
    void SetUp() override {
        TESSEL_REQUIRE_REGISTER(fresh_);
        issued_ = OpenRegister(fresh_.Target());
    }

    // A station of its own on the same register, as a second computer would be.
    std::unique_ptr<DatabaseRegister> Station() const { return OpenRegister(fresh_.Target()); }

    // Gathers rows through the Rows callback in the requested order; a failed query fails the test
    // and prints Problem().
    std::vector<RegisterRow> Rows(DatabaseRegister& issued, const RowFilter& filter = {},
                                  bool newestFirst = false) {
        std::vector<RegisterRow> rows;
        EXPECT_TRUE(issued.Rows(filter, newestFirst, [&](const RegisterRow& row) {
            rows.push_back(row);
        })) << issued.Problem();
        return rows;
    }
    // Rows as "operation kind facility.number outcome", for example "make working 12.1042 made".
    std::vector<std::string> Outcomes(const RowFilter& filter = {}) {
        std::vector<std::string> out;
        for (const RegisterRow& row : Rows(*issued_, filter))
            out.push_back(row.Operation + " " + row.Kind + " " + row.Facility + "." + row.Number +
                          " " + row.Outcome);
        return out;
    }
    // Begin then Finish for a working card with kCard: Begin must answer Recorded and Finish must
    // leave Problem() empty. An ASSERT here only returns from the helper, so the calling test
    // carries on after it.
    void Make(uint64_t facility, int number, IssueEnd end = IssueEnd::Made) {
        ASSERT_EQ(issued_->Begin(Working(facility, number)), IssueAnswer::Recorded)
            << issued_->Problem();
        issued_->Finish(end, kCard);
        ASSERT_EQ(issued_->Problem(), "");
    }

    FreshRegister fresh_{GetParam()};
    std::unique_ptr<DatabaseRegister> issued_;
};

TEST_P(RegisterSuite, ANumberIsIssuedOnceAndTheRefusalIsRecorded) {
    Make(12, 1042);
    // The second Begin for 12.1042 is refused yet still recorded as a row, and a refusal sets no
    // problem.
    EXPECT_EQ(issued_->Begin(Working(12, 1042)), IssueAnswer::NumberHeld);
    EXPECT_EQ(issued_->Problem(), "");
    // Another station is refused by the database just the same.
    EXPECT_EQ(Station()->Begin(Working(12, 1042)), IssueAnswer::NumberHeld);
    // The same number under another facility code is another card.
    Make(13, 1042);
    EXPECT_EQ(Outcomes(), (std::vector<std::string>{
                              "make working 12.1042 made", "make working 12.1042 refused",
                              "make working 12.1042 refused", "make working 13.1042 made"}));
}

TEST_P(RegisterSuite, HowTheOperationEndedDecidesWhetherTheNumberStaysHeld) {
    struct Case {
        IssueEnd End;
        bool StaysHeld;
        std::vector<std::string> Rows;
    };
    // Untouched leaves no row and frees the number; Made and Failed both keep it held.
    const Case cases[] = {
        // Nothing written: as if the operation had never begun.
        {IssueEnd::Untouched, false, {}},
        {IssueEnd::Made, true, {"make working 5.7 made"}},
        // It may be on a card.
        {IssueEnd::Failed, true, {"make working 5.7 failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.End));
        // A fresh register for each case, so rows from earlier cases do not already hold 5.7.
        FreshRegister fresh(GetParam());
        issued_ = OpenRegister(fresh.Target());
        Make(5, 7, c.End);
        EXPECT_EQ(Outcomes(), c.Rows);
        const IssueAnswer again = issued_->Begin(Working(5, 7));
        EXPECT_EQ(again, c.StaysHeld ? IssueAnswer::NumberHeld : IssueAnswer::Recorded);
        // A Begin that was accepted is closed as Untouched, so it neither holds the number nor
        // adds a row.
        if (again == IssueAnswer::Recorded) issued_->Finish(IssueEnd::Untouched, kCard);
    }
}

// Removing 3.10 frees only that number: 3.11 stays held and 3.10 can be made again, while a failed
// removal of 3.11 keeps 3.11 held.
TEST_P(RegisterSuite, RemovingAWorkingCardFreesItsNumberAndOnlyThatOne) {
    Make(3, 10);
    Make(3, 11);
    ASSERT_EQ(issued_->Begin({"remove", "working", 3, 10, {}}), IssueAnswer::Recorded);
    issued_->Finish(IssueEnd::Removed, kCard);
    EXPECT_EQ(issued_->Begin(Working(3, 11)), IssueAnswer::NumberHeld);
    Make(3, 10);
    // A removal that failed leaves the number with the card.
    ASSERT_EQ(issued_->Begin({"remove", "working", 3, 11, {}}), IssueAnswer::Recorded);
    issued_->Finish(IssueEnd::Failed, kCard);
    EXPECT_EQ(issued_->Begin(Working(3, 11)), IssueAnswer::NumberHeld);
}

// Release answers NotHeld for a number never made and for one already released; after Released the
// number can be made again, and the release is a row of its own.
TEST_P(RegisterSuite, ReleasingALostCardsNumberIsRecorded) {
    Make(9, 400);
    EXPECT_EQ(issued_->Release(9, 401), ReleaseResult::NotHeld);
    EXPECT_EQ(issued_->Release(9, 400), ReleaseResult::Released);
    EXPECT_EQ(issued_->Release(9, 400), ReleaseResult::NotHeld);
    Make(9, 400);
    EXPECT_EQ(Outcomes(),
              (std::vector<std::string>{"make working 9.400 made", "release working 9.400 released",
                                        "make working 9.400 made"}));
}

// NextNumber is 0 with nothing issued, otherwise the highest made number of that facility plus
// one: 1.20 and 1.7 give 21, and 2.500 gives 501.
TEST_P(RegisterSuite, TheNextNumberFollowsTheHighestIssuedForTheFacility) {
    EXPECT_EQ(issued_->NextNumber(1), 0);
    Make(1, 20);
    Make(1, 7);
    Make(2, 500);
    (void)issued_->Begin(Working(1, 20));  // refused: does not count
    EXPECT_EQ(issued_->NextNumber(1), 21);
    EXPECT_EQ(issued_->NextNumber(2), 501);
    // A removed card's number is not offered again; a card left untouched never was issued.
    ASSERT_EQ(issued_->Begin({"remove", "working", 1, 20, {}}), IssueAnswer::Recorded);
    issued_->Finish(IssueEnd::Removed, kCard);
    Make(1, 30, IssueEnd::Untouched);
    // Still 21: the removed 1.20 still counts as the highest, and the untouched 1.30 does not
    // count.
    EXPECT_EQ(issued_->NextNumber(1), 21);
    // A highest number of 65535 still gives 65536, even under this large facility; the next test
    // shows that a stored 65536 leaves the next number unknown.
    Make(281474976710655, 65535);
    EXPECT_EQ(issued_->NextNumber(281474976710655), 65536);
}

// A register is shared with other stations and programs: a highest number that no card can
// carry leaves the next number unknown, with a reason, instead of an overflow past it.
TEST_P(RegisterSuite, AStoredNumberNoCardCanCarryLeavesTheNextNumberUnknown) {
    // Each bad number goes under a facility of its own, from 1 upward, so one bad row cannot mask
    // another; after the loop facility is 4, which has no rows and gives 0 with no problem.
    const int numbers[] = {-5, 65536, std::numeric_limits<int>::max()};
    uint64_t facility = 1;
    for (const int number : numbers) {
        Make(facility, number);
        EXPECT_EQ(issued_->NextNumber(facility), std::nullopt) << number;
        EXPECT_NE(issued_->Problem(), "") << number;
        ++facility;
    }
    EXPECT_EQ(issued_->NextNumber(facility), 0);  // the other facility codes are not concerned
    EXPECT_EQ(issued_->Problem(), "");
}

TEST_P(RegisterSuite, RowsCarryWhoWhatAndTheCardButNeverAKey) {
    ASSERT_EQ(issued_->Begin({"make", "programming", {}, {}, "Wiegand-34"}), IssueAnswer::Recorded);
    issued_->Finish(IssueEnd::Made, kCard);
    Make(12, 1042);
    const std::vector<RegisterRow> rows = Rows(*issued_);
    ASSERT_EQ(rows.size(), 2u);
    // Rows come oldest first by default, so the programming row is first; it has an empty
    // facility, the UID in upper-case hex, and a 20-character time ending in Z.
    const RegisterRow& programming = rows[0];
    EXPECT_EQ(programming.Kind, "programming");
    EXPECT_EQ(programming.Format, "Wiegand-34");
    EXPECT_EQ(programming.Facility, "");
    EXPECT_EQ(programming.Uid, "04A1B20C3D4E5F");
    EXPECT_FALSE(programming.Station.empty());
    EXPECT_FALSE(programming.User.empty());
    EXPECT_EQ(programming.Time.size(), 20u) << programming.Time;
    EXPECT_EQ(programming.Time.back(), 'Z');
    EXPECT_EQ(rows[1].Facility, "12");
    EXPECT_EQ(rows[1].Number, "1042");
}

TEST_P(RegisterSuite, RowsComeNewestFirstAndFilterByFacilityOrNumber) {
    Make(1, 5);
    Make(2, 5);
    Make(2, 6);
    const auto numbers = [&](const RowFilter& filter, bool newestFirst) {
        std::string out;
        for (const RegisterRow& row : Rows(*issued_, filter, newestFirst))
            out += row.Facility + "." + row.Number + " ";
        return out;
    };
    EXPECT_EQ(numbers({}, false), "1.5 2.5 2.6 ");
    EXPECT_EQ(numbers({}, true), "2.6 2.5 1.5 ");
    // The filter takes the facility, then the number, either one empty for any; {1, 6} matches
    // nothing, so both parts must match.
    EXPECT_EQ(numbers({2, {}}, true), "2.6 2.5 ");
    EXPECT_EQ(numbers({{}, 5}, true), "2.5 1.5 ");
    EXPECT_EQ(numbers({1, 6}, true), "");
}

TEST_P(RegisterSuite, ARowWhoseFinishWasLostStaysUnfinishedAndHoldsItsNumber) {
    ASSERT_EQ(issued_->Begin(Working(4, 4)), IssueAnswer::Recorded);
    // The program stops between the card's writes and the row's finish.
    issued_ = OpenRegister(fresh_.Target());
    EXPECT_EQ(Outcomes(), (std::vector<std::string>{"make working 4.4 unfinished"}));
    EXPECT_EQ(issued_->Begin(Working(4, 4)), IssueAnswer::NumberHeld);
}

INSTANTIATE_TEST_SUITE_P(Backends, RegisterSuite,
                         ::testing::Values(RegisterBackend::Sqlite, RegisterBackend::Postgres),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

// Only fields with a comma or a quote are quoted, and inner quotes are doubled; empty fields stay
// empty between commas, and the line ends with a newline.
TEST(RegisterCsv, QuotesOnlyTheFieldsThatNeedIt) {
    std::ostringstream out;
    WriteCsvLine(out, {"2026-12-16T02:30:05Z", "desk, 2", "ann", "make", "programming", "04AB", "",
                       "", "say \"hi\"", "made"});
    EXPECT_EQ(out.str(),
              "2026-12-16T02:30:05Z,\"desk, 2\",ann,make,programming,04AB,,,\"say \"\"hi\"\"\","
              "made\n");
    // The header names the ten fields in the same order as the fields WriteCsvLine is given.
    EXPECT_STREQ(kRegisterCsvHeader,
                 "time,station,user,operation,kind,uid,facility,number,format,outcome");
}

// SQLite keeps whatever a column is given: a number written as text by another program.
TEST(RegisterSqlite, ANumberStoredAsTextLeavesTheNextNumberUnknown) {
    FreshRegister fresh(RegisterBackend::Sqlite);
    TESSEL_REQUIRE_REGISTER(fresh);
    std::unique_ptr<DatabaseRegister> issued = OpenRegister(fresh.Target());
    // The direct INSERT below relies on these tables.
    ASSERT_EQ(issued->NextNumber(1), 0);  // makes the tables
    {
        // The inner scope closes the direct connection before the register reads again.
        const std::unique_ptr<SqlConnection> db = SqliteConnection(fresh.Target());
        ASSERT_TRUE(db->Open()) << db->Error();
        ASSERT_TRUE(db->Exec("INSERT INTO issue_events (time, station, os_user, operation, kind, "
                             "facility, number, outcome) VALUES ('2026-12-16T02:30:05Z', 'desk', "
                             "'ann', 'make', 'working', 1, 'twelve', 'made')",
                             {})
                        .Ok)
            << db->Error();
    }
    // A highest number that is not an integer gives nullopt with a problem, as the out-of-range
    // numbers do.
    EXPECT_EQ(issued->NextNumber(1), std::nullopt);
    EXPECT_NE(issued->Problem(), "");
}

TEST(RegisterList, ShowsNoControlCharacterOfAStoredRow) {
    std::ostringstream out;
    // ESC, BEL and CR must not reach the output: each becomes ?, and the rest of the text is kept,
    // including the text after each control byte.
    WriteListLine(out, {"2026-12-16T02:30:05Z", "desk\x1b]0;owned\x07", "ann\r", "make", "working",
                        "04AB", "1", "2", "", "made\x1b[2J"});
    EXPECT_EQ(out.str().find_first_of("\x1b\x07\r"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("desk?]0;owned?"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("made?[2J\n"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace tessel::test
