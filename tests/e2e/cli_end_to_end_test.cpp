#include <pty.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/e2e/child_process.h"
#include "tests/e2e/pty_reader_fixture.h"

namespace tessel::test {
namespace {

constexpr uint8_t kMarker = 4, kRecord = 16, kWorking = 36, kAuth0 = 42, kKey = 44;
const Block kZero{};
const Block kFactoryImage = BlockOf("425245414B4D454946594F5543414E21");  // "BREAKMEIFYOUCAN!"

class CliEndToEnd : public PtyReaderTest {};

// One card through every command, each run as its own program over the pseudo-terminal.
TEST_F(CliEndToEnd, EveryCommandOnOneCard) {
    const sim::UltralightC card = LayNew(1);
    struct Step {
        std::vector<std::string> Args;
        std::string Input;
        std::string Out;
        int Exit;
        std::function<void()> Check;
    };
    const Step steps[] = {
        {{"init"}, "", "Ok.\n", 0, [&] { EXPECT_EQ(Pages(card, kMarker), BlockOf(kMarkerText)); }},
        {{"identify"}, "", "Карта Инициализации\n", 0, nullptr},
        {{"remove"},
         "",
         "Карта инициализации удалена !OK\n",
         0,
         [&] { EXPECT_EQ(Pages(card, kMarker), kZero); }},
        {{"--format", "Wiegand-37", "programming"},
         "",
         "Карта программирования создана\n",
         0,
         [&] {
             EXPECT_EQ(card.Page(kRecord), (std::array<uint8_t, 4>{0x00, 0x01, 0x83, 0x00}));
             EXPECT_EQ(card.Page(kRecord + 1), (std::array<uint8_t, 4>{0x01, 0x23, 0x00, 0x02}));
             EXPECT_EQ(card.Page(kRecord + 11), (std::array<uint8_t, 4>{0x05, 0x01, 0x00, 0x00}));
             EXPECT_EQ(Pages(card, kKey), ImageOf(kSystemKeyText));
             EXPECT_EQ(card.Page(kAuth0)[0], 0x10);
         }},
        {{"--key", "00", "--format", "DS1990A", "load"},
         "",
         "Карта загружена\nkey=" + kSiteKeyText + "\nformat=Wiegand-37\n",
         0,
         nullptr},
        {{"remove"},
         "",
         "Карта программирования удалена! OK\n",
         0,
         [&] {
             for (uint8_t p = kRecord; p < kRecord + 12; p += 4) EXPECT_EQ(Pages(card, p), kZero);
             EXPECT_EQ(Pages(card, kKey), kFactoryImage);
             EXPECT_EQ(card.Page(kAuth0)[0], 0x30);
         }},
        {{"--key", "-", "system"},
         kSiteKeyText + "\n",
         "Карта создана\n",
         0,
         [&] {
             EXPECT_EQ(Pages(card, kMarker), BlockOf(kMarkerText));
             EXPECT_EQ(Pages(card, kKey), ImageOf(kSiteKeyText));
         }},
        {{"identify"}, "", "Системная Карта\n", 0, nullptr},
        {{"remove"},
         "",
         "Системная карта  удалена !OK\n",
         0,
         [&] { EXPECT_EQ(Pages(card, kMarker), kZero); }},
        {{"--facility", "281474976710655", "--number", "65535", "working"},
         "",
         "Карта создана\n",
         0,
         [&] {
             EXPECT_EQ(Pages(card, kWorking), (Block{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                     0, 0, 0, 0, 0, 0, 0, 0}));
         }},
        {{"identify"}, "", "Рабочая карта 281474976710655.65535\n", 0, nullptr},
        // Already a working card: it refuses the factory key and keeps its record.
        {{"--number", "1", "working"},
         "",
         "Не удалось пройти аутентификацию.\n",
         1,
         [&] { EXPECT_EQ(card.Page(kWorking)[0], 0xFF); }},
        {{"remove"},
         "",
         "Рабочая карта удалена!\n",
         0,
         [&] {
             EXPECT_EQ(Pages(card, kWorking), kZero);
             EXPECT_EQ(Pages(card, kKey), kFactoryImage);
             EXPECT_EQ(card.Page(kAuth0)[0], 0x30);
         }},
        {{"identify"}, "", "Пустая карта\n", 0, nullptr},
    };
    for (const Step& step : steps) {
        const RunResult r = Cli(step.Args, step.Input);
        const std::string& command = step.Args.back();
        EXPECT_EQ(r.Out, step.Out) << command << "\nstderr: " << r.Err;
        EXPECT_EQ(r.Exit, step.Exit) << command;
        EXPECT_EQ(r.Err, "") << command;
        if (step.Check) step.Check();
    }
}

TEST_F(CliEndToEnd, NoCardAndForeignCards) {
    const RunResult none = Cli({"identify"});
    EXPECT_EQ(none.Out, "Неудача.Код ошибки 1.\n");
    EXPECT_EQ(none.Err, "tessel-cli: Нет карты\n");
    EXPECT_EQ(none.Exit, 1);

    reader_.LayCard(sim::MakeUltralightEv1());
    const RunResult ev1 = Cli({"init"});
    EXPECT_EQ(ev1.Out, "Не Ultralight C\n");
    EXPECT_EQ(ev1.Exit, 1);
}

// Key text never leaves the program, trace included (only load shows a key, on stdout):
// neither the typed key nor the installation's, nor the page image either is written as.
TEST_F(CliEndToEnd, KeysAreNeverPrinted) {
    std::vector<std::string> forbidden = {kSiteKeyText, kSystemKeyText};
    for (const std::string& key : {kSiteKeyText, kSystemKeyText}) {
        const Block image = ImageOf(key);
        for (int page = 0; page < 16; page += 4) {
            char spaced[16];
            std::snprintf(spaced, sizeof spaced, "%02X %02X %02X %02X", image[page],
                          image[page + 1], image[page + 2], image[page + 3]);
            forbidden.emplace_back(spaced);
        }
    }
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--trace", "--key", kSiteKeyText, "working"}, {"--trace", "programming"}}) {
        LayNew(static_cast<uint8_t>(args.size()));
        const RunResult r = Cli(args);
        EXPECT_EQ(r.Exit, 0) << args.back() << r.Out;
        EXPECT_NE(r.Err.find("TX 52: 2C ** ** ** ** "), std::string::npos) << args.back();
        for (const std::string& text : forbidden) {
            EXPECT_EQ(r.Out.find(text), std::string::npos) << args.back() << ": " << text;
            EXPECT_EQ(r.Err.find(text), std::string::npos) << args.back() << ": " << text;
        }
    }
}

TEST_F(CliEndToEnd, NoReaderEndsWithStatusThree) {
    // A path where there is no device at all.
    const RunResult absent = RunProgram({TESSEL_CLI_PATH, "--port", (Dir() / "ttyNone").string(),
                                         "--config", settings_, "identify"},
                                        "", Environment());
    EXPECT_EQ(absent.Exit, 3);
    EXPECT_EQ(absent.Out, "");
    EXPECT_NE(absent.Err.find("no reader found"), std::string::npos) << absent.Err;

    // A pseudo-terminal where nothing answers: the five rates are tried, then the search ends.
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    const RunResult silent =
        RunProgram({TESSEL_CLI_PATH, "--trace", "--port", name, "--config", settings_, "identify"},
                   "", Environment());
    ::close(master);
    EXPECT_EQ(silent.Exit, 3);
    EXPECT_EQ(silent.Out, "");
    EXPECT_NE(silent.Err.find(std::string("Search reader at ") + name + "\n"), std::string::npos);
    EXPECT_NE(silent.Err.find("No reader\n"), std::string::npos) << silent.Err;
}

// While it waits for the key on standard input the program already holds the installation's
// keys: from its first moment it leaves no core dump behind.
TEST_F(CliEndToEnd, NoCoreDumpFromTheFirstMoment) {
    ChildProcess cli({TESSEL_CLI_PATH, "--port", server_.Path(), "--config", settings_, "--key",
                      "-", "identify"},
                     Environment());
    ASSERT_TRUE(cli.Started());
    const std::string limits = "/proc/" + std::to_string(cli.Pid()) + "/limits";
    std::string soft, hard;
    // The limit is set right after exec; look until it shows, for at most a few seconds. The
    // hard limit tells: the soft one may be 0 already where the tests run.
    for (int look = 0; look < 500 && hard != "0"; ++look) {
        std::ifstream file(limits);
        std::string line;
        while (std::getline(file, line)) {
            if (!line.starts_with("Max core file size")) continue;
            std::istringstream values(line.substr(std::string("Max core file size").size()));
            values >> soft >> hard;
        }
        if (hard != "0") ::usleep(10000);
    }
    cli.CloseStdin();
    EXPECT_EQ(cli.Wait(), 2);
    EXPECT_EQ(soft, "0");
    EXPECT_EQ(hard, "0");
}

TEST_F(CliEndToEnd, SettingsAndUsageErrorsEndWithStatusTwo) {
    const std::string bad = (Dir() / "bad.ini").string();
    std::ofstream(bad) << "[installation]\nDefaultKey = " << kSiteKeyText
                       << "\nSystemKey = " << kSiteKeyText << "\n";  // halves differ
    const RunResult settings =
        RunProgram({TESSEL_CLI_PATH, "--port", server_.Path(), "--config", bad, "identify"}, "",
                   Environment());
    EXPECT_EQ(settings.Exit, 2);
    EXPECT_EQ(settings.Out, "");
    EXPECT_NE(settings.Err.find("bad.ini:3:"), std::string::npos) << settings.Err;
    EXPECT_NE(settings.Err.find("SystemKey"), std::string::npos) << settings.Err;
    EXPECT_EQ(settings.Err.find(kSiteKeyText), std::string::npos) << settings.Err;

    const RunResult usage = Cli({"--number", "70000", "working"});
    EXPECT_EQ(usage.Exit, 2);
    EXPECT_EQ(usage.Out, "");

    const RunResult help = RunProgram({TESSEL_CLI_PATH, "--help"});
    EXPECT_EQ(help.Exit, 0);
    EXPECT_NE(help.Out.find("Exit status"), std::string::npos);
}

}  // namespace
}  // namespace tessel::test
