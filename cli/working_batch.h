#pragma once

#include "cli/cli_session.h"

namespace tessel {

// --count: working cards numbered first, first + 1, ... on one card after another, with a
// progress line per card; stops at the first failure or at Ctrl-C between cards. With `json`
// the progress lines give way to one object at the end, its "cards" array one entry a card.
[[nodiscard]] int IssueWorkingCards(CliSession& session, int first, int count, bool json = false);

}  // namespace tessel
