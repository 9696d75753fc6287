#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "personalisation/issue_register.h"
#include "register/register_row.h"
#include "register/sql_connection.h"

namespace tessel {

// Which rows to read: all, or those of one facility code and/or card number.
struct RowFilter {
    std::optional<uint64_t> Facility;
    std::optional<int> Number;
};

enum class ReleaseResult { Released, NotHeld, Unavailable };

// The issuance register over one database connection, SQLite or PostgreSQL alike.
class DatabaseRegister final : public IssueRegister {
  public:
    // `target` is shown in messages; a URI's password must already be masked.
    DatabaseRegister(std::unique_ptr<SqlConnection> db, std::string target);

    IssueAnswer Begin(const IssueEntry& entry) override;
    void Finish(IssueEnd end, const CardState& card) override;
    [[nodiscard]] bool Keeps() const override { return true; }

    // Frees the number of a lost card, and records that.
    [[nodiscard]] ReleaseResult Release(uint64_t facility, int number);
    // The number after the highest one ever issued for the facility code (a removed card's
    // number is not offered again); 0 when none was, 65536 after 65535. nullopt when the
    // register cannot be read, or its highest number is none a card can carry.
    [[nodiscard]] std::optional<int> NextNumber(uint64_t facility);
    // The rows in the order they were recorded, or newest first; false when unreadable.
    [[nodiscard]] bool Rows(const RowFilter& filter, bool newestFirst,
                            const std::function<void(const RegisterRow&)>& take);

    // The target as messages show it, and what went wrong last (empty when nothing did).
    [[nodiscard]] const std::string& Target() const { return target_; }
    [[nodiscard]] const std::string& Problem() const { return problem_; }

  private:
    bool Fail();      // keeps the connection's error; always false
    bool Rollback();  // always false
    [[nodiscard]] bool Commit();
    [[nodiscard]] std::optional<std::string> InsertEvent(const IssueEntry& entry,
                                                         std::string_view outcome);

    std::unique_ptr<SqlConnection> db_;
    std::string target_;
    std::string problem_;
    std::string station_, user_;
    // The entry Begin recorded, until Finish.
    std::optional<std::string> pendingId_;
    IssueEntry pending_;
};

}  // namespace tessel
