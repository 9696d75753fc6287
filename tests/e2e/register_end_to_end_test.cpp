// tessel-cli with an issuance register, run as programs against simulated readers on
// pseudo-terminals: SQLite and PostgreSQL alike.
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/e2e/pty_reader_fixture.h"
#include "tests/support/register_targets.h"

namespace tessel::test {
namespace {

constexpr uint8_t kWorking = 36;

class RegisterEndToEnd : public PtyReaderTest,
                         public ::testing::WithParamInterface<RegisterBackend> {
  protected:
    void SetUp() override {
        PtyReaderTest::SetUp();
        TESSEL_REQUIRE_REGISTER(fresh_);
    }
    std::vector<std::string> With(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--register", fresh_.Target()});
        return args;
    }
    std::vector<std::string> Lines(const std::string& text) const {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    FreshRegister fresh_{GetParam()};
};

// A second station: its own simulated reader on its own pseudo-terminal.
struct Station {
    sim::SimulatedReader Reader;
    sim::PtyReaderServer Server{Reader};
};

TEST_P(RegisterEndToEnd, TwoStationsRacingForOneNumberMakeExactlyOneCard) {
    Station other;
    ASSERT_TRUE(other.Server.Start());
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const std::string number = std::to_string(1000 + round);
        const sim::UltralightC here = LayNew(static_cast<uint8_t>(2 * round + 1));
        const sim::UltralightC there({0x04, 0xE2, 0xE0, 0, 0, 0x01, static_cast<uint8_t>(round)});
        (void)other.Reader.TakeCard();
        other.Reader.LayCard(std::make_unique<sim::UltralightC>(there));

        const std::vector<std::string> args =
            With({"--facility", "12", "--number", number, "working"});
        std::vector<std::string> first = CliArgs(args);
        std::vector<std::string> second = args;
        second.insert(second.begin(),
                      {TESSEL_CLI_PATH, "--port", other.Server.Path(), "--config", settings_});
        ChildProcess a(first, Environment());
        ChildProcess b(second, Environment());
        const int exitA = a.Wait();
        const int exitB = b.Wait();

        EXPECT_EQ(exitA + exitB, 1) << a.Out() << a.Err() << b.Out() << b.Err();
        const ChildProcess& loser = exitA == 1 ? a : b;
        EXPECT_EQ(loser.Out(), "Номер уже выдан\n");
        const Block blank{};
        const int made = (Pages(here, kWorking) != blank) + (Pages(there, kWorking) != blank);
        EXPECT_EQ(made, 1);
        EXPECT_EQ((exitA == 0 ? here : there).WriteCount() > 0, true);
        EXPECT_EQ((exitA == 0 ? there : here).WriteCount(), 0u);
    }
    const RunResult exported = RunProgram(
        {TESSEL_CLI_PATH, "--register", fresh_.Target(), "register", "export"}, "", Environment());
    ASSERT_EQ(exported.Exit, 0) << exported.Err;
    int madeRows = 0;
    for (const std::string& line : Lines(exported.Out)) madeRows += line.ends_with(",made");
    EXPECT_EQ(madeRows, 4);
}

TEST_P(RegisterEndToEnd, ExportNextNumberAndReleaseFromTheCommandLine) {
    const sim::UltralightC card = LayNew(7);
    const RunResult made = Cli(With({"--facility", "12", "--number", "41", "working"}));
    ASSERT_EQ(made.Exit, 0) << made.Err;
    Swap(std::make_unique<sim::UltralightC>(
        sim::UltralightC({0x04, 0xE2, 0xE0, 0x00, 0x00, 0x00, 8})));
    const RunResult next = Cli(With({"--facility", "12", "--number", "next", "working"}));
    EXPECT_EQ(next.Exit, 0) << next.Err;
    EXPECT_EQ(next.Out, "Карта создана\n");

    const RunResult exported = Cli(With({"register", "export"}));
    ASSERT_EQ(exported.Exit, 0) << exported.Err;
    const std::vector<std::string> lines = Lines(exported.Out);
    ASSERT_EQ(lines.size(), 3u) << exported.Out;
    EXPECT_EQ(lines[0], "time,station,user,operation,kind,uid,facility,number,format,outcome");
    EXPECT_TRUE(lines[1].ends_with(",make,working,04E2E000000007,12,41,,made")) << lines[1];
    EXPECT_TRUE(lines[2].ends_with(",make,working,04E2E000000008,12,42,,made")) << lines[2];

    const RunResult released = Cli(With({"register", "release", "12.41"}));
    EXPECT_EQ(released.Exit, 0) << released.Err;
    EXPECT_EQ(released.Out, "Номер освобождён 12.41\n");
    const RunResult again = Cli(With({"register", "release", "12.41"}));
    EXPECT_EQ(again.Exit, 1);
    EXPECT_EQ(again.Out, "Номер не выдан 12.41\n");
    const RunResult list = Cli(With({"register", "list"}));
    EXPECT_EQ(list.Exit, 0);
    ASSERT_EQ(Lines(list.Out).size(), 4u) << list.Out;
    EXPECT_TRUE(Lines(list.Out)[1].ends_with("released")) << "newest first: " << list.Out;
}

// With --json the register commands print one object each, the rows as fields, not as text.
TEST_P(RegisterEndToEnd, RegisterCommandsInJson) {
    const sim::UltralightC card = LayNew(7);
    ASSERT_EQ(Cli(With({"--facility", "12", "--number", "next", "working"})).Exit, 0);

    const RunResult exported = Cli(With({"--json", "register", "export"}));
    ASSERT_EQ(exported.Exit, 0) << exported.Err;
    const nlohmann::json rows = nlohmann::json::parse(exported.Out);
    EXPECT_EQ(rows["command"], "register export");
    EXPECT_EQ(rows["outcome"], "success");
    EXPECT_EQ(rows["exit"], 0);
    ASSERT_EQ(rows["rows"].size(), 1u) << exported.Out;
    const nlohmann::json& row = rows["rows"][0];
    EXPECT_EQ(row["operation"], "make");
    EXPECT_EQ(row["kind"], "working");
    EXPECT_EQ(row["uid"], "04E2E000000007");
    EXPECT_EQ(row["facility"], 12);
    EXPECT_EQ(row["number"], 0);
    EXPECT_EQ(row["format"], "");
    EXPECT_EQ(row["outcome"], "made");

    const struct {
        const char* Number;
        int Exit;
        const char* Outcome;
        const char* Message;
    } releases[] = {
        {"12.0", 0, "success", "Номер освобождён 12.0"},
        {"12.0", 1, "failure", "Номер не выдан 12.0"},
    };
    for (const auto& release : releases) {
        const RunResult r = Cli(With({"--json", "register", "release", release.Number}));
        EXPECT_EQ(r.Exit, release.Exit) << r.Err;
        const nlohmann::json object = nlohmann::json::parse(r.Out);
        EXPECT_EQ(object["command"], "register release");
        EXPECT_EQ(object["outcome"], release.Outcome);
        EXPECT_EQ(object["message"], release.Message);
        EXPECT_EQ(object["exit"], release.Exit);
        EXPECT_EQ(object["facility"], 12);
        EXPECT_EQ(object["number"], 0);
    }

    // Newest first: the release, then the card.
    const nlohmann::json listed =
        nlohmann::json::parse(Cli(With({"--json", "register", "list"})).Out);
    ASSERT_EQ(listed["rows"].size(), 2u);
    EXPECT_EQ(listed["rows"][0]["outcome"], "released");
}

INSTANTIATE_TEST_SUITE_P(Backends, RegisterEndToEnd,
                         ::testing::Values(RegisterBackend::Sqlite, RegisterBackend::Postgres),
                         [](const auto& info) { return std::string(BackendName(info.param)); });

class RegisterUnavailableEndToEnd : public PtyReaderTest {};

TEST_F(RegisterUnavailableEndToEnd, ExitsTwoNamingTheRegisterButNotItsPasswordCardUntouched) {
    const sim::UltralightC card = LayNew(9);
    const std::string target = "postgresql://desk:hunter2-secret@127.0.0.1:1/tessel";
    const RunResult r = Cli({"--register", target, "--facility", "3", "--number", "4", "working"});
    EXPECT_EQ(r.Exit, 2);
    EXPECT_EQ(r.Out, "Журнал недоступен\n");
    EXPECT_NE(r.Err.find("Журнал недоступен postgresql://desk:***@127.0.0.1:1/tessel: "),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(r.Err.find("hunter2"), std::string::npos);
    EXPECT_EQ(card.WriteCount(), 0u);

    // The same from the settings file's Register.
    std::ofstream(settings_, std::ios::app)
        << "Register = " << Dir().string() << "/no/such/dir/x.db\n";
    const RunResult fromSettings = Cli({"init"});
    EXPECT_EQ(fromSettings.Exit, 2);
    EXPECT_NE(fromSettings.Err.find("/no/such/dir/x.db"), std::string::npos) << fromSettings.Err;
    EXPECT_EQ(card.WriteCount(), 0u);

    // Every command that reaches the register says so in its object too, password masked.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--json", "--register", target, "register", "export"},
          {"--json", "--register", target, "register", "release", "1.2"},
          {"--json", "--register", target, "--number", "next", "working"},
          {"--json", "--register", target, "working"}}) {
        const RunResult r = Cli(args);
        SCOPED_TRACE(r.Out);
        EXPECT_EQ(r.Exit, 2);
        const nlohmann::json object = nlohmann::json::parse(r.Out);
        EXPECT_EQ(object["outcome"], "failure");
        EXPECT_EQ(object["message"], "Журнал недоступен");
        EXPECT_EQ(object["exit"], 2);
        EXPECT_EQ(r.Out.find("hunter2"), std::string::npos);
        EXPECT_EQ(r.Err.find("hunter2"), std::string::npos);
    }
    EXPECT_EQ(card.WriteCount(), 0u);
}

}  // namespace
}  // namespace tessel::test
