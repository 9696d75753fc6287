/*
 * Checks the tool's --json mode through the CliTest fixture: a run should print one JSON object on
 * one line with command, outcome, message and exit, plus the data of the command that ran. RunJson
 * adds --json, runs the tool and checks those shared fields, then returns the parsed object so
 * each test asserts only its own data. The tests go through every command on a card in the state
 * it expects, several kinds of failure, a port with no reader, inspection of another chip and of a
 * protected card, and the plain-text inspect listing. They also check that no key bytes show in
 * the output or the trace.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "personalisation/card_layout.h"
#include "tests/cli/cli_fixture.h"

namespace tessel::test {
namespace {

using nlohmann::json;

class JsonOutputTest : public CliTest {
  public:
    // The run's stdout must be exactly one JSON object on one line.
    json RunJson(std::vector<std::string> args, int exit, const std::string& input = "") {
        // The flag goes at the front so it stands before the command word, as every other option
        // in these tests does.
        args.insert(args.begin(), "--json");
        const CliResult r = Run(std::move(args), input);
        EXPECT_EQ(r.Exit, exit) << r.Out << r.Err;
        // Exactly one newline means the object ends the output with a line end, and nothing else
        // was printed. A progress line or a second object would raise the count.
        EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 1) << r.Out;
        // With exceptions off, malformed output parses to a discarded value instead of throwing,
        // so the is_object check below reports it together with the raw text.
        json object = json::parse(r.Out, nullptr, /*allow_exceptions=*/false);
        EXPECT_TRUE(object.is_object()) << r.Out;
        // at() throws on a missing key or a non-object, so the guard turns a bad parse into one
        // failure rather than an exception.
        if (object.is_object()) {
            EXPECT_EQ(object.at("exit"), exit);
            // Outcome follows exit: status 0 must read "success", and any other status "failure".
            EXPECT_EQ(object.at("outcome"), exit == 0 ? "success" : "failure");
        }
        return object;
    }
};

// Every command once on the card it expects, the object parsed back: outcome, message, exit
// and the command's data.
TEST_F(JsonOutputTest, EveryCommandGivesOneObjectWithItsData) {
    // NewCard(1) gives the UID 04C10000000001 checked below; the last digit follows the argument,
    // as NewCard(3) shows further down.
    const sim::UltralightC card = NewCard(1);
    const std::string uid = "04C10000000001";
    Lay(card);

    // The whole object is compared, so any extra or missing field in the working output fails the
    // test.
    json made =
        RunJson({"--key", kSiteKeyText, "--facility", "258", "--number", "1043", "working"}, 0);
    EXPECT_EQ(made, (json{{"command", "working"},
                          {"outcome", "success"},
                          {"message", "Карта создана"},
                          {"exit", 0},
                          {"uid", uid},
                          {"kind", "working"},
                          {"facility", 258},
                          {"number", 1043}}));

    // identify reads back what working just wrote, so facility 258 and number 1043 must come back
    // unchanged.
    json identified = RunJson({"--key", kSiteKeyText, "identify"}, 0);
    EXPECT_EQ(identified["message"], "Рабочая карта 258.1043");
    EXPECT_EQ(identified["kind"], "working");
    EXPECT_EQ(identified["facility"], 258);
    EXPECT_EQ(identified["number"], 1043);
    EXPECT_EQ(identified["uid"], uid);

    json inspected = RunJson({"--key", kSiteKeyText, "inspect"}, 0);
    EXPECT_EQ(inspected["message"], "Рабочая карта 258.1043");
    EXPECT_EQ(inspected["chip"], "MIFARE Ultralight C");
    EXPECT_EQ(inspected["uid"], uid);
    EXPECT_EQ(inspected["kind"], "working");
    EXPECT_EQ(inspected["facility"], 258);
    EXPECT_EQ(inspected["number"], 1043);
    EXPECT_EQ(inspected["key"], "given");
    // AUTH0 0x10 is page 16, which the text gives as the first page that needs the key.
    EXPECT_EQ(inspected["auth0"],
              (json{{"value", 16},
                    {"text", "0x10: pages 16 and up need the key for writing and reading"}}));
    EXPECT_EQ(inspected["auth1"]["value"], 0);
    EXPECT_EQ(inspected["lock"]["value"], "00000000");
    // A lock value of all zeros lists no read-only pages, and the list is an empty array rather
    // than absent.
    EXPECT_EQ(inspected["lock"]["read_only_pages"], json::array());
    EXPECT_EQ(inspected["counter"]["value"], 0);
    EXPECT_EQ(inspected["otp"]["text"], "00 00 00 00: no bit set");
    // A working card carries no format, and the field is left out instead of being written as
    // null.
    EXPECT_FALSE(inspected.contains("format"));

    json removed = RunJson({"--key", kSiteKeyText, "remove"}, 0);
    EXPECT_EQ(removed["command"], "remove");
    EXPECT_EQ(removed["uid"], uid);

    EXPECT_EQ(RunJson({"init"}, 0)["kind"], "initialization");
    // Each new kind is written after a remove of the one before. ASSERT ends the test if a remove
    // fails, since every later step relies on it.
    ASSERT_EQ(RunJson({"--key", kSiteKeyText, "remove"}, 0)["outcome"], "success");
    EXPECT_EQ(RunJson({"--key", kSiteKeyText, "system"}, 0)["kind"], "system");
    ASSERT_EQ(RunJson({"--key", kSiteKeyText, "remove"}, 0)["outcome"], "success");

    json programming = RunJson({"--key", kSiteKeyText, "--format", "Wiegand-42", "programming"}, 0);
    EXPECT_EQ(programming["kind"], "programming");
    EXPECT_EQ(programming["format"], "Wiegand-42");
    // load reports the key carried by the programming card, not the "00" given on the command
    // line.
    json loaded = RunJson({"--key", "00", "load"}, 0);
    EXPECT_EQ(loaded["message"], "Карта загружена");
    EXPECT_EQ(loaded["key"], kSiteKeyText);
    EXPECT_EQ(loaded["format"], "Wiegand-42");
    json inspectedProgramming = RunJson({"inspect"}, 0);
    EXPECT_EQ(inspectedProgramming["kind"], "programming");
    // Inspected without --key, the programming card shows key "system", and its format is still
    // readable.
    EXPECT_EQ(inspectedProgramming["key"], "system");
    EXPECT_EQ(inspectedProgramming["format"], "Wiegand-42");
    // The key a programming card carries is load's to show, not the inspection's.
    EXPECT_EQ(inspectedProgramming.dump().find(kSiteKeyText), std::string::npos);
}

TEST_F(JsonOutputTest, FailuresCarryTheMessageAndTheExitStatus) {
    // No card has been laid yet, so the failure carries no uid or kind.
    json none = RunJson({"identify"}, kExitFailure);
    EXPECT_EQ(none["message"], "Неудача.Код ошибки 1.");
    EXPECT_FALSE(none.contains("uid"));
    EXPECT_FALSE(none.contains("kind"));

    Lay(NewCard(1));
    // "0F1E" is two bytes, so the key length is refused before any kind is reported.
    json shortKey = RunJson({"--key", "0F1E", "working"}, kExitFailure);
    EXPECT_EQ(shortKey["message"], "Не верная длинна ключа апликации");
    EXPECT_FALSE(shortKey.contains("kind"));

    // working failed above, so the card is still fresh. load cannot authenticate to it and reports
    // no key.
    json load = RunJson({"load"}, kExitFailure);
    EXPECT_EQ(load["message"], "Ошибка аутентефикации");
    EXPECT_FALSE(load.contains("key"));

    const std::string settings = WriteSettings("[installation]\nSystemKey = 12\n");
    // A bad setting in the configuration file is a usage error, and the message names the setting.
    json bad = RunJson({"--config", settings, "identify"}, kExitUsage);
    EXPECT_NE(bad["message"].get<std::string>().find("SystemKey"), std::string::npos);

    // "--key -" takes the key from standard input. Empty input is a usage error, not a card
    // failure.
    json noKeyText = RunJson({"--key", "-", "working"}, kExitUsage, "");
    EXPECT_EQ(noKeyText["message"], "--key -: no key text on standard input");
}

// Builds its own library on a simulated port whose only port stays silent, instead of using the
// fixture's reader.
TEST_F(JsonOutputTest, NoReaderIsStatusThreeInTheObjectToo) {
    VirtualClock clock;
    sim::SimulatedPort nothing(clock);
    nothing.AddSilentPort(1);
    CountingRandom random;
    TVexaLib lib(nothing, clock, random);
    const CliResult r = RunOn(lib, {"--json", "--port", "/dev/ttyS0", "inspect"});
    EXPECT_EQ(r.Exit, kExitNoReader);
    EXPECT_EQ(json::parse(r.Out), (json{{"command", "inspect"},
                                        {"outcome", "failure"},
                                        {"message", "no reader found at /dev/ttyS0"},
                                        {"exit", kExitNoReader}}));
    // The same message also goes to stderr with the tool's name in front, alongside the JSON on
    // stdout.
    EXPECT_EQ(r.Err, "tessel-cli: no reader found at /dev/ttyS0\n");
}

TEST_F(JsonOutputTest, InspectOfAnotherChipAndOfAProtectedCard) {
    Reader().LayCard(sim::MakeClassicCard());
    json classic = RunJson({"inspect"}, 0);
    EXPECT_EQ(classic["chip"], "MIFARE Classic 1K");
    EXPECT_EQ(classic["uid"], "A1B2C3D4");
    EXPECT_EQ(classic["kind"], "not-ultralight-c");
    EXPECT_EQ(classic["message"], "Не Ultralight C");
    // A chip that is not Ultralight C gets no configuration fields at all, not even null ones.
    EXPECT_FALSE(classic.contains("auth0"));

    (void)Reader().TakeCard();
    sim::UltralightC other = NewCard(2);
    const std::array<uint8_t, 16> otherKey = {1, 2,  3,  4,  5,  6,  7,  8,
                                              9, 10, 11, 12, 13, 14, 15, 16};
    other.SetKey(otherKey);
    other.SetPage(kAuth0Page, {kAuth0Protected, 0, 0, 0});
    Lay(other);
    // The site key does not open a card keyed with otherKey, so inspect still succeeds but reports
    // key "none".
    json foreign = RunJson({"--key", kSiteKeyText, "inspect"}, 0);
    EXPECT_EQ(foreign["kind"], "foreign");
    EXPECT_EQ(foreign["key"], "none");
    // Pages 40-43 need the key this card was not opened with.
    EXPECT_TRUE(foreign["auth0"].is_null());
    EXPECT_TRUE(foreign["lock"].is_null());
    EXPECT_TRUE(foreign["counter"].is_null());
    // OTP is still read while the guarded fields come back null, so its page stays readable
    // without the key.
    EXPECT_EQ(foreign["otp"]["value"], "00000000");
}

TEST_F(JsonOutputTest, InspectWithoutJsonPrintsOneItemALine) {
    const sim::UltralightC card = NewCard(3);
    Lay(card);
    const CliResult r = Run({"inspect"});
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out,
              "chip: MIFARE Ultralight C\n"
              "uid: 04C10000000003\n"
              "kind: empty card\n"
              "key: factory\n"
              "otp: 00 00 00 00: no bit set\n"
              "lock: none\n"
              "counter: 0 (never set)\n"
              "auth0: 0x30: no page needs the key\n"
              "auth1: 0x00: the key guards reading and writing\n");
    // A plain inspect writes nothing to the card.
    EXPECT_EQ(card.WriteCount(), 0u);
    // Nothing but reads and authentications went to the reader.
    for (const auto& request : Reader().Requests()) EXPECT_NE(request.Command, 0x52);
}

TEST_F(JsonOutputTest, InspectShowsNoKeyByteEvenInTheTrace) {
    sim::UltralightC card = NewCard(4);
    card.SetKey(kSiteKey);
    card.SetPage(kAuth0Page, {kAuth0Protected, 0, 0, 0});
    Lay(card);
    const CliResult r = Run({"--trace", "--json", "--key", kSiteKeyText, "inspect"});
    EXPECT_EQ(r.Exit, 0);
    EXPECT_EQ(json::parse(r.Out)["key"], "given");
    // Checks the key's full text and two spaced four-byte slices of it, from offsets 0 and 8, so
    // neither the key nor part of a trace dump of it may appear.
    for (const std::string& text :
         {kSiteKeyText, Spaced(kSiteKey.data(), 4), Spaced(kSiteKey.data() + 8, 4)}) {
        EXPECT_EQ(r.Out.find(text), std::string::npos) << text;
        EXPECT_EQ(r.Err.find(text), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace tessel::test
