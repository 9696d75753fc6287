#pragma once

#include <iosfwd>
#include <string>

#include "reader/link_view.h"
#include "reader/reader_link.h"

namespace tessel {

// The reader link's view in the command-line tool: with --trace, link texts and trace lines
// go to stderr; the last link text is kept so the tool can tell a failed search.
class CliLinkView final : public LinkView {
  public:
    CliLinkView(std::ostream& err, bool trace) : err_(err), trace_(trace) {}

    void ShowLinkStatus(std::string_view text) override;
    void AddTraceLine(std::string_view line) override;

    [[nodiscard]] const std::string& LastStatus() const { return last_; }

  private:
    std::ostream& err_;
    bool trace_;
    std::string last_;
};

// True when the link has no port because its last search ended without a reader (as opposed
// to a card that did not answer on a connected reader).
[[nodiscard]] bool ReaderMissing(const TReaderLink& link, const CliLinkView& view);

}  // namespace tessel
