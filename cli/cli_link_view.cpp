#include "cli/cli_link_view.h"

#include <ostream>

#include "personalisation/printable_text.h"

namespace tessel {

namespace {

// The search's last word when it has tried every port.
constexpr std::string_view kNoReader = "No reader";

}  // namespace

void CliLinkView::ShowLinkStatus(std::string_view text) {
    last_ = text;
    // Port names come from the settings file or --port.
    if (trace_) err_ << PrintableText(text) << '\n' << std::flush;
}

void CliLinkView::AddTraceLine(std::string_view line) {
    if (trace_) err_ << line << '\n' << std::flush;
}

bool ReaderMissing(const TReaderLink& link, const CliLinkView& view) {
    return !link.PortOpen() && view.LastStatus() == kNoReader;
}

}  // namespace tessel
