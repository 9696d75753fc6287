#pragma once

#include "cli/cli_session.h"

namespace tessel {

// --count: working cards numbered first, first + 1, ... on one card after another, with a
// progress line per card; stops at the first failure or at Ctrl-C between cards.
[[nodiscard]] int IssueWorkingCards(CliSession& session, int first, int count);

}  // namespace tessel
