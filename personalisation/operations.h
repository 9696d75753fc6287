#pragma once

#include "card/vexa_lib.h"
#include "personalisation/conversion_error.h"
#include "personalisation/installation.h"
#include "personalisation/issue_register.h"
#include "personalisation/operator_panel.h"

namespace tessel {

// How an operation ended, as the operator's message says it: a card made, read or removed,
// or a failure (no card, refused input, refused key, failed read or write).
enum class Outcome { Success, Failure };

// What every card operation works with.
struct CardDesk {
    TVexaLib& Lib;
    OperatorPanel& Panel;
    const Installation& Settings;
    IssueRegister& Register = NoRegister();
};

// Every outcome is reported on the panel. The one exception: MakeWorkingCard throws
// ConversionError for a facility text that is not an integer, before it does anything else.
Outcome MakeInitializationCard(const CardDesk& desk);   // Button2
Outcome MakeProgrammingCard(const CardDesk& desk);      // Button3
Outcome MakeSystemCard(const CardDesk& desk);           // Button1
Outcome MakeWorkingCard(const CardDesk& desk);          // Button5
Outcome IdentifyCard(const CardDesk& desk);             // Button7
Outcome LoadProgrammingSettings(const CardDesk& desk);  // Button8
Outcome RemoveCard(const CardDesk& desk);               // Button9

}  // namespace tessel
