// The card operations with an issuance register, on the simulated reader, against SQLite and
// PostgreSQL.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "register/open_register.h"
#include "tests/personalisation/card_desk_fixture.h"
#include "tests/support/register_targets.h"

namespace tessel::test {
namespace {

// Upper-case hex, two digits per byte, high nibble first: for example {0x0A, 0xF3} gives 0AF3. It
// is the same form the register uses for UIDs, so a key stored as hex text would be found.
std::string Hex(const uint8_t* bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

// Every test runs once per backend; the fresh register is built from GetParam() as a member,
// before SetUp opens it.
class RegisteredOperations : public CardDeskTest,
                             public ::testing::WithParamInterface<RegisterBackend> {
  protected:
    void SetUp() override {
        TESSEL_REQUIRE_REGISTER(fresh_);
        issued_ = OpenRegister(fresh_.Target());
        // Increment is on, so a successful make advances Panel.Number, as the first test checks.
        Panel.Increment = true;
    }
    CardDesk Registered() { return Desk(*issued_); }
    // One line per row with operation, kind, facility.number, format and outcome separated by
    // single spaces; an empty format leaves a double space, as in "make working 12.1042  made".
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        EXPECT_TRUE(issued_->Rows({}, false, [&](const RegisterRow& row) {
            out.push_back(row.Operation + " " + row.Kind + " " + row.Facility + "." + row.Number +
                          " " + row.Format + " " + row.Outcome);
        }));
        return out;
    }
    // All ten row fields, each followed by a comma, so the secret search also covers time,
    // station, user and UID.
    std::string AllFields() {
        std::string out;
        EXPECT_TRUE(issued_->Rows({}, false, [&](const RegisterRow& row) {
            for (const std::string* f :
                 {&row.Time, &row.Station, &row.User, &row.Operation, &row.Kind, &row.Uid,
                  &row.Facility, &row.Number, &row.Format, &row.Outcome})
                out += *f + ",";
        }));
        return out;
    }

    FreshRegister fresh_{GetParam()};
    std::unique_ptr<DatabaseRegister> issued_;
};

TEST_P(RegisteredOperations, AHeldNumberLeavesTheCardUntouchedAndTheNumberBoxWhereItWas) {
    Panel.Facility = "12";
    Panel.Number = 1042;
    Lay(sim::UltralightC());
    ASSERT_EQ(MakeWorkingCard(Registered()), Outcome::Success);
    EXPECT_EQ(Panel.Number, 1043);

    // Going back to 1042 asks for a number already issued: the register refuses before the reader
    // is used, so the card gets no write and there are no reader steps, yet the refusal gets a row
    // of its own.
    Panel.Number = 1042;
    Panel.Events.clear();
    sim::UltralightC second({0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    Lay(second);
    EXPECT_EQ(MakeWorkingCard(Registered()), Outcome::Failure);
    EXPECT_EQ(Panel.Events, (std::vector<std::string>{"outcome: Номер уже выдан  | Red"}));
    EXPECT_EQ(second.WriteCount(), 0u);
    EXPECT_TRUE(Steps().empty()) << "the card was not even looked at";
    EXPECT_EQ(Rows(), (std::vector<std::string>{"make working 12.1042  made",
                                                "make working 12.1042  refused"}));
}

TEST_P(RegisteredOperations, EveryCardMadeOrRemovedIsRecordedWithoutAKeyOrTheMarker) {
    Panel.Facility = "77";
    Panel.Number = 3;
    Panel.Format = "Wiegand-37";
    using Operation = Outcome (*)(const CardDesk&);
    // Each kind is made on its own blank card and then removed from it, giving eight rows in this
    // order; of these, only the working rows carry a facility and number and only the make
    // programming row carries a format.
    for (const Operation make :
         {MakeProgrammingCard, MakeSystemCard, MakeWorkingCard, MakeInitializationCard}) {
        sim::UltralightC card;
        Lay(card);
        ASSERT_EQ(make(Registered()), Outcome::Success) << Panel.Events.back();
        ASSERT_EQ(RemoveCard(Registered()), Outcome::Success) << Panel.Events.back();
    }
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "make programming . Wiegand-37 made",
                          "remove programming .  removed",
                          "make system .  made",
                          "remove system .  removed",
                          "make working 77.3  made",
                          "remove working 77.3  removed",
                          "make initialization .  made",
                          "remove initialization .  removed",
                      }));

    // Not the keys, the key-page images or the marker, as hex text or (in the file) as bytes.
    const Key systemKey = ToKey(Settings.SystemKey);
    const Key marker = ToKey(Settings.SystemMarker);
    const Block siteImage = ImageOf(kSiteKey);
    const Block systemImage = ImageOf(systemKey);
    // For a 16-byte secret the hex is 32 digits; the row fields are searched for the whole hex,
    // and the SQLite file for each 16-digit half and for the first 8 raw bytes.
    const std::vector<Block> secrets = {kSiteKey, systemKey, marker, siteImage, systemImage};
    const std::string fields = AllFields();
    std::string file;
    // Only SQLite has a file to read; for PostgreSQL the file text stays empty, so its searches
    // find nothing.
    if (GetParam() == RegisterBackend::Sqlite) {
        // The register is released first, so the file is read with no register holding it open.
        issued_.reset();
        std::ifstream in(fresh_.Target(), std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(file.empty());
    }
    for (const auto& secret : secrets) {
        const std::string hex = Hex(secret.data(), secret.size());
        EXPECT_EQ(fields.find(hex), std::string::npos) << hex;
        // Halves and a raw 8-byte prefix also find a secret that is stored in pieces or as binary
        // rather than as one hex text.
        for (const auto& half : {hex.substr(0, 16), hex.substr(16)}) {
            EXPECT_EQ(file.find(half), std::string::npos) << half;
        }
        const std::string bytes(secret.begin(), secret.begin() + 8);
        EXPECT_EQ(file.find(bytes), std::string::npos);
    }
}

TEST_P(RegisteredOperations, ACardThatFailedAfterAWriteKeepsItsNumberHeld) {
    Panel.Facility = "5";
    Panel.Number = 9;
    FaultyCard card{sim::UltralightC()};
    // Earlier writes have already reached the card when this one is refused, so the make ends as
    // failed rather than untouched.
    card.RefusedWrites = {5};  // the first page of the key
    Lay(card);
    EXPECT_EQ(MakeWorkingCard(Registered()), Outcome::Failure);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"make working 5.9  failed"}));
    // A new Begin for 5.9 is refused, showing that the failed row still holds the number.
    EXPECT_EQ(issued_->Begin({"make", "working", 5, 9, {}}), IssueAnswer::NumberHeld);
}

TEST_P(RegisteredOperations, ACardNeverWrittenLeavesNoRowAndFreesItsNumber) {
    Panel.Facility = "5";
    Panel.Number = 9;
    // No card on the reader.
    EXPECT_EQ(MakeWorkingCard(Registered()), Outcome::Failure);
    // The card refuses the factory key: it belongs to someone else.
    sim::UltralightC foreign;
    foreign.SetKey(kOtherKey);
    Lay(foreign);
    // Set again so that the second attempt also asks for 9; the checks below show neither attempt
    // held it.
    Panel.Number = 9;
    EXPECT_EQ(MakeWorkingCard(Registered()), Outcome::Failure);
    EXPECT_EQ(foreign.WriteCount(), 0u);
    // No row at all and NextNumber 0 for facility 5: attempts that never wrote leave nothing
    // behind, unlike the failed write above.
    EXPECT_EQ(Rows(), std::vector<std::string>{});
    EXPECT_EQ(issued_->NextNumber(5), 0);
}

// Each instance is named by BackendName, giving one copy of every test per backend.
INSTANTIATE_TEST_SUITE_P(Backends, RegisteredOperations,
                         ::testing::Values(RegisterBackend::Sqlite, RegisterBackend::Postgres),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

}  // namespace
}  // namespace tessel::test
