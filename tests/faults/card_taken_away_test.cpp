// The card taken off the reader between any two exchanges of every operation: after each of
// the exchanges of a clean run in turn. Whenever that happens the operation must stop with the
// message of the step it was at, never report success, and leave the card holding exactly
// what the exchanges before its removal wrote.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/faults/desk_world.h"

namespace tessel::test {
namespace {

constexpr std::string_view kNoCard = "Неудача.Код ошибки 1.";

// A stretch of a clean run's exchanges, and what the operator is told when the card is gone
// by the first of them that finds no card. (A failed read inside a test of the card's kind
// only makes the operation prepare the card anew, so its message is the preparation's.)
struct Stretch {
    std::vector<std::string> Exchanges;
    std::string_view Message;
    std::string_view Colour = "Red";
};

struct Sweep {
    const char* Name;
    Operation Run;
    std::function<sim::UltralightC(const Installation&)> Card;
    std::vector<Stretch> Stretches;
    std::string Success;
};

void PrintTo(const Sweep& sweep, std::ostream* out) { *out << sweep.Name; }

const std::vector<std::string> kPrepareWords = kPrepare;
std::vector<std::string> Auth() { return {"auth1", "auth2"}; }
std::vector<std::string> Writes(int first) { return WriteBlock(first); }

sim::UltralightC Empty(const Installation&) { return sim::UltralightC{}; }
sim::UltralightC Working(const Installation&) { return WorkingCardOf(kSiteKey, 77, 5); }
sim::UltralightC System(const Installation& s) { return SystemCardOf(s, kSiteKey); }
sim::UltralightC Programming(const Installation& s) {
    return ProgrammingCardOf(s, kSiteKey, LookUpOutputFormat("Wiegand-34"));
}
sim::UltralightC Initialization(const Installation& s) { return InitializationCard(s); }

std::vector<Sweep> Sweeps() {
    const std::string_view erase = "Ошибка стирания! ";
    const std::string_view unprotect = "Ошибка!Не удалось снять защиту ";
    const std::string_view keyReset = "Ошибка!Не удалось поменять ключ ";
    return {
        {"InitializationCard",
         MakeInitializationCard,
         Empty,
         {{kPrepareWords, kNoCard}, {Writes(4), "Не удалось создать карту инициализации. "}},
         "Ok."},
        {"ProgrammingCard",
         MakeProgrammingCard,
         Empty,
         {{kPrepareWords, kNoCard},
          // The first read of page 4 is not looked at; the second one's failure is reported.
          {{"read 4", "read 4"}, "Нет доступа к карте "},
          {{"read 42"}, "Нет доступа к карте_2 "},
          {Writes(16), "Не удалось создать карту программирования_st1."},
          {Writes(20), "Не удалось создать карту программирования_st2."},
          {Writes(24), "Не удалось создать карту программирования_st3."},
          {Writes(44), "Не удалось создать карту программирования_k. ", "Unchanged"},
          {{"write 42"}, "Не удалось защитить карту программирования "}},
         "Карта программирования создана "},
        {"SystemCard",
         MakeSystemCard,
         Empty,
         {{kPrepareWords, kNoCard},
          {Auth(), "Не удалось пройти аутентификацию. "},
          {Writes(4), "Не удалось произвести запись "},
          {Writes(44), "Ошибка смены пароля "},
          {{"write 42"}, "Не удалось защитить карту "},
          {Writes(4), "Не удалось создать карту инициализации. "}},
         "Карта создана "},
        {"WorkingCard",
         MakeWorkingCard,
         Empty,
         {{kPrepareWords, kNoCard},
          {{"read 4"}, "Нет доступа к карте "},
          {Auth(), "Не удалось пройти аутентификацию. "},
          {Writes(36), "Не удалось произвести запись "},
          {Writes(44), "Ошибка смены пароля "},
          {{"write 42"}, "Не удалось защитить карту "}},
         "Карта создана "},
        {"IdentifyWorkingCard",
         IdentifyCard,
         Working,
         {{Then(Then(Then(Then(Then(kPrepareWords, {"read 4"}), kPrepareWords), Auth()),
                     kPrepareWords),
                Auth()),
           kNoCard},
          // Page 42 tells a finished card from one whose AUTH0 write never happened.
          {{"read 42", "read 4", "read 36"}, "Ошибка чтения "}},
         "Рабочая карта 77.5"},
        {"LoadProgrammingSettings",
         LoadProgrammingSettings,
         Programming,
         {{kPrepareWords, kNoCard},
          {Auth(), "Ошибка аутентефикации "},
          {{"read 16", "read 20", "read 24"}, "Ошибка чтения "}},
         "Карта загружена"},
        {"RemoveWorkingCard",
         RemoveCard,
         Working,
         {{Then(Then(Then(Then(kPrepareWords, {"read 4"}), kPrepareWords), Auth()), kPrepareWords),
           kNoCard},
          // A card that accepts no key, or whose kind read fails, is taken for a working card
          // whose erase then fails.
          {Then(Auth(), Then({"read 4"}, Writes(36))), erase},
          {Writes(44), keyReset, "Unchanged"},
          {{"write 42"}, unprotect}},
         "Рабочая карта удалена! "},
        {"RemoveSystemCard",
         RemoveCard,
         System,
         {{Then(Then(Then(Then(kPrepareWords, {"read 4", "read 36"}), kPrepareWords), Auth()),
                kPrepareWords),
           kNoCard},
          {Then(Auth(), Then({"read 4"}, Writes(36))), erase},
          {Writes(44), keyReset, "Unchanged"},
          {{"write 42"}, unprotect},
          {Writes(4), "Ошибка!"},
          {{"write 42"}, unprotect}},
         "Системная карта  удалена !OK "},
        {"RemoveProgrammingCard",
         RemoveCard,
         Programming,
         {{Then(Then(kPrepareWords, {"read 4"}), Then(kPrepareWords, Auth())), kNoCard},
          {Then(Writes(16), Then(Writes(20), Writes(24))), erase},
          {Writes(44), "Ошибка!Не карта программирования ", "Unchanged"},
          {{"write 42"}, unprotect}},
         "Карта программирования удалена! OK"},
        {"RemoveInitializationCard",
         RemoveCard,
         Initialization,
         {{Then(kPrepareWords, {"read 4", "read 36"}), kNoCard},
          {Writes(4), "Ошибка!Не карта инициализации "},
          {{"write 42"}, unprotect}},
         "Карта инициализации удалена !OK "},
    };
}

class CardTakenAway : public ::testing::TestWithParam<Sweep> {};

TEST_P(CardTakenAway, EachStepFailsWithItsMessageAndKeepsWhatWasWritten) {
    const Sweep& sweep = GetParam();

    // The clean run fixes the exchanges and what each write put on the card.
    DeskWorld reference;
    sim::UltralightC referenceCard = sweep.Card(reference.Settings);
    const Pages before = AllPages(referenceCard);
    reference.Lay(referenceCard);
    ASSERT_EQ(sweep.Run(reference.Desk()), Outcome::Success);
    ASSERT_EQ(reference.Panel.Outcomes(),
              std::vector<std::string>{Shown(sweep.Success, "MoneyGreen")});
    const auto requests = reference.reader.Requests();
    const std::vector<PageWrite> writes = PageWrites(requests);

    std::vector<std::string> expectedWords;
    std::vector<const Stretch*> stretchOf;
    for (const Stretch& s : sweep.Stretches) {
        expectedWords.insert(expectedWords.end(), s.Exchanges.begin(), s.Exchanges.end());
        stretchOf.insert(stretchOf.end(), s.Exchanges.size(), &s);
    }
    ASSERT_EQ(Words(requests), expectedWords) << "the table no longer describes the clean run";

    for (size_t k = 0; k <= requests.size(); ++k) {
        SCOPED_TRACE("card taken away after " + std::to_string(k) + " exchanges");
        DeskWorld world;
        sim::UltralightC card = sweep.Card(world.Settings);
        world.Lay(card);
        world.reader.TakeCardAfter(static_cast<int>(k));

        const Outcome outcome = sweep.Run(world.Desk());

        if (k == requests.size()) {
            EXPECT_EQ(outcome, Outcome::Success);
            EXPECT_EQ(world.Panel.Outcomes(),
                      std::vector<std::string>{Shown(sweep.Success, "MoneyGreen")});
        } else {
            const Stretch& at = *stretchOf[k];
            EXPECT_EQ(outcome, Outcome::Failure);
            // One message, the step's own: nothing shown before it, no success after it.
            EXPECT_EQ(world.Panel.Outcomes(),
                      std::vector<std::string>{Shown(at.Message, at.Colour)})
                << "at " << expectedWords[k];
        }
        EXPECT_EQ(AllPages(card), AfterWrites(before, writes, k));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, CardTakenAway, ::testing::ValuesIn(Sweeps()),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tessel::test
