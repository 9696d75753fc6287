#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/simulated_card.h"
#include "simulator/simulated_reader.h"

namespace tessel::sim {

// The text commands of tessel-sim: lay a new card of a kind (or one made earlier) on the
// simulated reader, take it off (or have it lifted off after its n-th page write, as a hasty
// operator would), list the cards, dump the pages of the card on the reader.
class SimConsole {
  public:
    SimConsole(SimulatedReader& reader, std::ostream& out);
    ~SimConsole();
    SimConsole(const SimConsole&) = delete;
    SimConsole& operator=(const SimConsole&) = delete;

    // Runs one line and answers it on `out`; false after "quit".
    bool Execute(std::string_view line);

  private:
    struct Card {
        int Id;
        std::string Kind;
        std::string Uid;
        std::unique_ptr<SimulatedCard> Body;  // null while it lies on the reader
    };

    void Lay(std::string_view what);
    void LayNew(std::string_view kind);
    void LayOnReader(Card& card);
    void Take(bool quiet);
    void Lift(std::string_view count);
    // Tells the operator about a card that a lift took off since the last command.
    void NoticeLifted();
    void List();
    void Dump();
    void Help();
    [[nodiscard]] Card* Find(int id);

    SimulatedReader& reader_;
    std::ostream& out_;
    std::vector<Card> cards_;
    std::optional<int> onReader_;
    int nextId_ = 1;
};

}  // namespace tessel::sim
