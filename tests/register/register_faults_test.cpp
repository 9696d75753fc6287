// A register that cannot be reached or written: the operation is refused before the card is
// touched, with a message that names the register and never its password.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "register/open_register.h"
#include "register/register_target.h"
#include "tests/personalisation/card_desk_fixture.h"
#include "tests/support/register_targets.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

// Put into the targets that carry a password; the last checks search Problem() and Target() for
// this exact text to show it is never echoed back.
constexpr const char* kWrongPassword = "not-the-password-9f3k";

// One table row: the backend whose fresh register gets spoiled, how to spoil it, and a fragment
// that the register's Problem() must contain.
struct FaultCase {
    const char* Name;
    RegisterBackend Backend;
    // The broken target, made from a fresh register of the backend.
    std::function<std::string(const FreshRegister& fresh)> Target;
    const char* Problem;  // part of what the register says
};

// UnreachableServer is tagged Sqlite so its fresh register needs no server, while the target it
// returns is a postgresql URL to port 1 on the loopback address; only WrongPassword uses a real
// server, keeping its address and swapping the password.
const FaultCase kFaults[] = {
    {"CorruptFile", RegisterBackend::Sqlite,
     [](const FreshRegister& fresh) {
         // The temporary ofstream writes 4096 bytes of x over the file and is closed at the end of
         // this statement, before the path is returned.
         std::ofstream(fresh.Target(), std::ios::binary) << std::string(4096, 'x');
         return fresh.Target();
     },
     "not a database"},
    {"Directory", RegisterBackend::Sqlite,
     [](const FreshRegister& fresh) { return fs::path(fresh.Target()).parent_path().string(); },
     "unable to open"},
    {"MissingParentFolder", RegisterBackend::Sqlite,
     [](const FreshRegister& fresh) {
         // A file inside a folder that does not exist under the fresh register's folder; the
         // expected problem shows that opening does not create the folder.
         return (fs::path(fresh.Target()).parent_path() / "gone" / "issued.db").string();
     },
     "unable to open"},
    {"UnreachableServer", RegisterBackend::Sqlite,  // needs no server
     [](const FreshRegister&) {
         return std::string("postgresql://tessel:") + kWrongPassword + "@127.0.0.1:1/tessel";
     },
     "127.0.0.1"},
    {"WrongPassword", RegisterBackend::Postgres,
     [](const FreshRegister& fresh) { return fresh.WithPassword(kWrongPassword); },
     "password authentication failed"},
};

class RegisterFaults : public CardDeskTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RegisterFaults, RefuseTheOperationBeforeTheCardIsTouched) {
    const FaultCase& c = GetParam();
    FreshRegister fresh(c.Backend);
    TESSEL_REQUIRE_REGISTER(fresh);
    const std::string target = c.Target(fresh);
    // Even a broken target yields a register object; its failure surfaces later, through the
    // refused operations and Problem().
    std::unique_ptr<DatabaseRegister> issued = OpenRegister(target);

    Panel.Facility = "12";
    Panel.Number = 1042;
    // Increment is on so the check after the loop can show that no refused operation advanced the
    // number box.
    Panel.Increment = true;
    using Operation = Outcome (*)(const CardDesk&);
    // Each of the four making operations is tried on its own blank card and must consult the
    // register first: exactly one red outcome event, zero writes and unchanged pages.
    for (const Operation operation :
         {MakeWorkingCard, MakeSystemCard, MakeProgrammingCard, MakeInitializationCard}) {
        sim::UltralightC card;
        const auto before = AllPages(card);
        Lay(card);
        Panel.Events.clear();
        EXPECT_EQ(operation(Desk(*issued)), Outcome::Failure);
        EXPECT_EQ(Panel.Events, (std::vector<std::string>{"outcome: Журнал недоступен  | Red"}));
        EXPECT_EQ(card.WriteCount(), 0u);
        EXPECT_EQ(AllPages(card), before);
    }
    // Still 1042 despite Increment, because none of the operations counted as done.
    EXPECT_EQ(Panel.Number, 1042);
    EXPECT_NE(issued->Problem().find(c.Problem), std::string::npos) << issued->Problem();
    // Target() must equal the masked form; with the two checks that follow, the wrong password
    // appears in neither text.
    EXPECT_EQ(issued->Target(), MaskedTarget(target));
    EXPECT_EQ(issued->Problem().find(kWrongPassword), std::string::npos);
    EXPECT_EQ(issued->Target().find(kWrongPassword), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, RegisterFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.Name); });

// Root writes any file whatever its mode, so the read-only case runs as an unprivileged
// account in a child process when the tests run as root (as in CI).
TEST(RegisterFaultsReadOnly, AReadOnlyFileRefusesAndKeepsItsRows) {
    // The inner scope writes one finished row while the file is writable and closes the register
    // before the permissions change.
    FreshRegister fresh(RegisterBackend::Sqlite);
    {
        std::unique_ptr<DatabaseRegister> issued = OpenRegister(fresh.Target());
        ASSERT_EQ(issued->Begin({"make", "working", 1, 1, {}}), IssueAnswer::Recorded);
        issued->Finish(IssueEnd::Made, CardState{});
    }
    // The file becomes read-only for everyone; the folder keeps read and search rights but loses
    // write, so nothing new can be created beside the file either.
    fs::permissions(fresh.Target(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(fs::path(fresh.Target()).parent_path(),
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // The child reports only through its exit status: 0 on success, and 10 to 12 for the failures
    // named in the parent's message; _exit leaves without running the parent's exit handlers or
    // gtest teardown.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // The group is dropped before the user, since once the uid is no longer root setgid would
        // be refused; a child that is not root keeps its own account, which the read-only modes
        // already bar from writing.
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(10);
        std::unique_ptr<DatabaseRegister> issued = OpenRegister(fresh.Target());
        const IssueAnswer answer = issued->Begin({"make", "working", 1, 2, {}});
        // Begin must answer Unavailable, and the problem text must mention readonly.
        if (answer != IssueAnswer::Unavailable) _exit(11);
        if (issued->Problem().find("readonly") == std::string::npos) _exit(12);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not drop root, 11: not refused, 12: unclear";
    // Back in the parent, the register is reopened to show that the refused Begin left exactly the
    // one earlier row.
    std::unique_ptr<DatabaseRegister> issued = OpenRegister(fresh.Target());
    int rows = 0;
    EXPECT_TRUE(issued->Rows({}, false, [&](const RegisterRow&) { ++rows; }));
    EXPECT_EQ(rows, 1);
}

// The server goes away in the middle of a batch: the card in hand is refused untouched, and
// the next one is recorded once the server answers again.
class RegisterServerGone : public CardDeskTest {};

TEST_F(RegisterServerGone, MidBatchTheCardInHandIsRefusedAndNoCardIsMadeWithoutItsRow) {
    FreshRegister fresh(RegisterBackend::Postgres);
    TESSEL_REQUIRE_REGISTER(fresh);
    std::unique_ptr<DatabaseRegister> issued = OpenRegister(fresh.Target());
    Panel.Facility = "8";
    Panel.Number = 100;
    Panel.Increment = true;

    sim::UltralightC first({0x04, 0, 0, 0, 0, 0, 1});
    Lay(first);
    ASSERT_EQ(MakeWorkingCard(Desk(*issued)), Outcome::Success);

    fresh.DropConnections();
    sim::UltralightC second({0x04, 0, 0, 0, 0, 0, 2});
    Lay(second);
    EXPECT_EQ(MakeWorkingCard(Desk(*issued)), Outcome::Failure);
    EXPECT_EQ(Panel.Outcomes().back(), "outcome: Журнал недоступен  | Red");
    EXPECT_EQ(second.WriteCount(), 0u);
    EXPECT_FALSE(issued->Problem().empty());

    ASSERT_EQ(MakeWorkingCard(Desk(*issued)), Outcome::Success) << issued->Problem();
    std::vector<std::string> rows;
    EXPECT_TRUE(issued->Rows({}, false, [&](const RegisterRow& row) {
        rows.push_back(row.Uid + " " + row.Number + " " + row.Outcome);
    }));
    EXPECT_EQ(rows,
              (std::vector<std::string>{"04000000000001 100 made", "04000000000002 101 made"}));
}

}  // namespace
}  // namespace tessel::test
