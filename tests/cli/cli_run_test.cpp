/*
 * Runs the command-line tool end to end against a simulated reader and Ultralight C card. The
 * tests check the line the tool prints, its exit status, what it writes to the card's pages and
 * what reaches standard error. Each Run starts the tool in-process with fresh output streams, so
 * several runs in one test act in turn on the same simulated card, as an operator would. Settings
 * files, standard input and the port option are fed in through CliTest. The trace tests check that
 * no spelling of the site key reaches either stream.
 */
#include <gtest/gtest.h>

#include "personalisation/card_layout.h"
#include "tests/cli/cli_fixture.h"

namespace tessel::test {
namespace {

using Block = std::array<uint8_t, 16>;

// The page image of the site key as pages 44-47 hold it.
Block SiteKeyImage() {
    // KeyPageImage gives the sixteen bytes the key pages hold for a key; tests compare the card's
    // pages with this, not with the raw key.
    uint8_t key[16], image[16];
    std::copy(kSiteKey.begin(), kSiteKey.end(), key);
    KeyPageImage(key, image);
    Block out{};
    std::copy(std::begin(image), std::end(image), out.begin());
    return out;
}

class CliRunTest : public CliTest {};

// What the tool prints and returns for an outcome, on the card an operation expects.
TEST_F(CliRunTest, OutcomeBecomesOneLineAndAnExitStatus) {
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        std::function<void(CliRunTest&)> Card;  // lays what lies on the reader
        std::string Out;
        int Exit;
    };
    // A new blank card with serial 1, laid fresh for each case so that no case sees another's
    // writes.
    const auto empty = [](CliRunTest& t) { t.Lay(t.NewCard(1)); };
    // Each case pairs an argument list with the card it needs; "no card" lays nothing, and
    // "classic" lays a card of another kind.
    const Case cases[] = {
        {"init", {"init"}, empty, "Ok.\n", 0},
        {"identify empty", {"identify"}, empty, "Пустая карта\n", 0},
        {"working", {"--key", kSiteKeyText, "working"}, empty, "Карта создана\n", 0},
        {"key refused",
         {"--key", "0F1E", "working"},
         empty,
         "Не верная длинна ключа апликации\n",
         1},
        {"remove empty", {"--key", kSiteKeyText, "remove"}, empty, "Ошибка стирания!\n", 1},
        {"load empty", {"load"}, empty, "Ошибка аутентефикации\n", 1},
        {"no card", {"identify"}, [](CliRunTest&) {}, "Неудача.Код ошибки 1.\n", 1},
        {"classic",
         {"system"},
         [](CliRunTest& t) { t.Reader().LayCard(sim::MakeClassicCard()); },
         "Не Ultralight C\n",
         1},
    };
    for (const Case& c : cases) {
        (void)Reader().TakeCard();
        c.Card(*this);
        const CliResult r = Run(c.Args);
        EXPECT_EQ(r.Out, c.Out) << c.Name;
        EXPECT_EQ(r.Exit, c.Exit) << c.Name;
    }
}

TEST_F(CliRunTest, NoCardNoteGoesToStderr) {
    const CliResult r = Run({"identify"});
    EXPECT_EQ(r.Exit, 1);
    EXPECT_EQ(r.Err, "tessel-cli: Нет карты\n");
}

TEST_F(CliRunTest, FieldsReachTheOperationAndIdentifyShowsThem) {
    const sim::UltralightC card = NewCard(1);
    Lay(card);
    const CliResult made =
        Run({"--key", kSiteKeyText, "--facility", "258", "--number", "1043", "working"});
    ASSERT_EQ(made.Exit, 0) << made.Out << made.Err;
    // Facility 258 is 0x0102 and number 1043 is 0x0413; the record holds the number's bytes low
    // first, 13 04, then the facility's, 02 01, with zeros after.
    EXPECT_EQ(Pages(card, kWorkingRecordPage),
              (Block{0x13, 0x04, 0x02, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Pages(card, kKeyPage), SiteKeyImage());

    // A second run on the same card reads back what the first run wrote.
    const CliResult read = Run({"--key", kSiteKeyText, "identify"});
    EXPECT_EQ(read.Out, "Рабочая карта 258.1043\n");
    EXPECT_EQ(read.Exit, 0);
}

TEST_F(CliRunTest, LoadPrintsTheKeyAndFormatOfTheProgrammingCard) {
    Lay(NewCard(1));
    ASSERT_EQ(Run({"--key", kSiteKeyText, "--format", "Wiegand-40", "programming"}).Exit, 0);
    // The key and format given now are what the load replaces.
    const CliResult r = Run({"--key", "00", "--format", "DS1990A", "load"});
    // The outcome line is followed by key= and format= lines taken from the card, not from this
    // run's options.
    EXPECT_EQ(r.Out, "Карта загружена\nkey=" + kSiteKeyText + "\nformat=Wiegand-40\n");
    EXPECT_EQ(r.Exit, 0);
}

TEST_F(CliRunTest, KeyTextFromStandardInput) {
    const sim::UltralightC card = NewCard(1);
    Lay(card);
    // "--key -" reads the key from standard input, and the trailing newline is accepted.
    const CliResult r = Run({"--key", "-", "working"}, kSiteKeyText + "\n");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(Pages(card, kKeyPage), SiteKeyImage());

    // Empty input is a usage error, and the message names standard input.
    const CliResult none = Run({"--key", "-", "working"}, "");
    EXPECT_EQ(none.Exit, kExitUsage);
    EXPECT_NE(none.Err.find("standard input"), std::string::npos);
}

TEST_F(CliRunTest, DefaultKeyComesFromTheSettings) {
    const std::string settings =
        WriteSettings("[installation]\nDefaultKey = " + kSiteKeyText + "\n");
    const sim::UltralightC card = NewCard(1);
    Lay(card);
    // No --key is given, so the key written must come from DefaultKey in the settings.
    const CliResult r = Run({"--config", settings, "working"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(Pages(card, kKeyPage), SiteKeyImage());
}

TEST_F(CliRunTest, SettingsErrorsEndWithStatusTwoBeforeAnyExchange) {
    // One digit short of a full 32-digit key, so the settings line is refused.
    const std::string secret = "00112233445566778899AABBCCDDEEF";  // 31 digits
    const std::string bad =
        WriteSettings("[installation]\n; a comment\nSystemKey = " + secret + "\n");
    const CliResult r = Run({"--config", bad, "identify"});
    EXPECT_EQ(r.Exit, kExitUsage);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find(":3:"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("SystemKey"), std::string::npos) << r.Err;
    // The message names the setting and its line, but never repeats the key text.
    EXPECT_EQ(r.Err.find(secret), std::string::npos) << r.Err;
    // No request reached the reader, so the settings were checked before any exchange.
    EXPECT_TRUE(Reader().Requests().empty());

    const CliResult missing = Run({"--config", (Dir() / "absent.ini").string(), "identify"});
    EXPECT_EQ(missing.Exit, kExitUsage);
    EXPECT_NE(missing.Err.find("absent.ini"), std::string::npos);
}

TEST_F(CliRunTest, PortOptionNarrowsTheSearchToOneDevice) {
    Lay(NewCard(1));
    ASSERT_EQ(Run({"--port", "/dev/ttyUSB7", "identify"}).Exit, 0);
    // The callback records the single device, and the list callback must not run.
    EXPECT_EQ(OnlyPort, "/dev/ttyUSB7");
    EXPECT_FALSE(PortList);

    OnlyPort.reset();
    const std::string settings = WriteSettings("[installation]\nPorts = /dev/a, /dev/b\n");
    ASSERT_EQ(Run({"--config", settings, "identify"}).Exit, 0);
    EXPECT_FALSE(OnlyPort);
    // The Ports setting is split at the comma, and each name loses the blank around it.
    EXPECT_EQ(PortList, (std::vector<std::string>{"/dev/a", "/dev/b"}));
}

TEST_F(CliRunTest, NoReaderEndsWithStatusThree) {
    VirtualClock clock;
    sim::SimulatedPort nothing(clock);
    nothing.AddSilentPort(1);  // a device that opens but where no reader answers
    CountingRandom random;
    TVexaLib lib(nothing, clock, random);
    const CliResult r = RunOn(lib, {"--port", "/dev/ttyS0", "identify"});
    // The device opens but no reader answers: exit status three, a message on stderr naming the
    // device, and nothing on stdout.
    EXPECT_EQ(r.Exit, kExitNoReader);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "tessel-cli: no reader found at /dev/ttyS0\n");

    // Without --port the status is the same, and the trace adds its own line.
    const CliResult traced = RunOn(lib, {"--trace", "identify"});
    EXPECT_EQ(traced.Exit, kExitNoReader);
    EXPECT_NE(traced.Err.find("No reader\n"), std::string::npos);
}

TEST_F(CliRunTest, ACardThatDoesNotAnswerIsNotAMissingReader) {
    // The reader is there: the card's silence is a failure of the card, status 1.
    const CliResult r = Run({"working"});
    // Nothing lies on the reader here, yet the status is a failure rather than the no-reader
    // status.
    EXPECT_EQ(r.Exit, kExitFailure);
}

// The text may be a key pasted into the wrong option, escape sequences or 100 kB: the message
// says what is wrong and repeats none of it.
TEST_F(CliRunTest, FacilityThatIsNotAnIntegerIsRefusedBeforeTheCardWithoutEchoingIt) {
    // A number with letters in it, terminal escape sequences, the site key itself and a
    // 100000-character string.
    const std::string texts[] = {"12a", "7\x1b]0;owned\x07\x1b[2J", kSiteKeyText,
                                 std::string(100000, 'x')};
    for (const std::string& text : texts) {
        const sim::UltralightC card = NewCard(1);
        Lay(card);
        // Comparing write counts before and after shows the refusal came before the card was
        // touched.
        const size_t writesBefore = card.WriteCount();
        const CliResult r = Run({"--key", kSiteKeyText, "--facility", text, "working"});
        EXPECT_EQ(r.Exit, kExitFailure);
        EXPECT_EQ(r.Out, "");
        // The message is fixed text, so nothing from the input appears in it.
        EXPECT_EQ(r.Err, "tessel-cli: --facility is not a whole number (0 to 281474976710655)\n");
        EXPECT_EQ(card.WriteCount(), writesBefore);
    }
}

TEST_F(CliRunTest, TraceGoesToStderrWithKeyBytesMasked) {
    const sim::UltralightC card = NewCard(1);
    Lay(card);
    const Block image = SiteKeyImage();
    // The key as typed, and each four-byte group of the key and of its page image, spelt as the
    // trace would show them.
    const std::string forbidden[] = {kSiteKeyText,
                                     Spaced(kSiteKey.data(), 4),
                                     Spaced(image.data(), 4),
                                     Spaced(image.data() + 4, 4),
                                     Spaced(image.data() + 8, 4),
                                     Spaced(image.data() + 12, 4)};
    // The runs act in turn on the same card, so identify, remove and programming each see what the
    // run before them left.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--trace", "--key", kSiteKeyText, "working"},
                                               {"--trace", "--key", kSiteKeyText, "identify"},
                                               {"--trace", "--key", kSiteKeyText, "remove"},
                                               {"--trace", "--key", kSiteKeyText, "programming"},
                                               {"--trace", "--key", kSiteKeyText, "identify"}}) {
        const CliResult r = Run(args);
        // This line must be in every run; it shows the trace was written, so the absence checks
        // below are not passing on empty output.
        EXPECT_NE(r.Err.find("TX 45: 00 "), std::string::npos) << args.back();
        for (const std::string& text : forbidden) {
            EXPECT_EQ(r.Out.find(text), std::string::npos) << args.back() << ": " << text;
            EXPECT_EQ(r.Err.find(text), std::string::npos) << args.back() << ": " << text;
        }
    }
    // Reading the programming card back shows the key on stdout, which is load's job, but the
    // trace of the reads that fetched it stays masked.
    const CliResult load = Run({"--trace", "load"});
    EXPECT_NE(load.Out.find("key=" + kSiteKeyText), std::string::npos) << load.Out;
    // The same check for load's reads: the trace is present, yet none of the forbidden spellings
    // appears in it.
    EXPECT_NE(load.Err.find("TX 51: 14 "), std::string::npos);
    for (const std::string& text : forbidden)
        EXPECT_EQ(load.Err.find(text), std::string::npos) << "load: " << text;
}

TEST_F(CliRunTest, WithoutTraceStderrStaysQuiet) {
    Lay(NewCard(1));
    const CliResult r = Run({"--key", kSiteKeyText, "working"});
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(r.Err, "");
}

}  // namespace
}  // namespace tessel::test
