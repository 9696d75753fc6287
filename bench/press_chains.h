#pragma once

#include <vector>

#include "personalisation/operations.h"

namespace tessel::bench {

// One button press: the operation and the card it finds on the reader.
struct Press {
    const char* Label;
    Outcome (*Run)(const CardDesk&);
};

// Presses that take an empty card through making, reading and removing each kind of card and
// leave it empty again; together they run all seven operations.
inline const std::vector<std::vector<Press>>& PressChains() {
    static const std::vector<std::vector<Press>> chains = {
        {{"programming card", MakeProgrammingCard},
         {"identify (programming card)", IdentifyCard},
         {"load settings", LoadProgrammingSettings},
         {"remove (programming card)", RemoveCard}},
        {{"system card", MakeSystemCard},
         {"identify (system card)", IdentifyCard},
         {"remove (system card)", RemoveCard}},
        {{"working card", MakeWorkingCard},
         {"identify (working card)", IdentifyCard},
         {"remove (working card)", RemoveCard}},
        {{"initialization card", MakeInitializationCard},
         {"identify (initialization card)", IdentifyCard},
         {"remove (initialization card)", RemoveCard}},
    };
    return chains;
}

}  // namespace tessel::bench
