#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessel {

// A value passed to or read from the database as text; nullopt is SQL NULL.
using SqlValue = std::optional<std::string>;
using SqlRow = std::function<void(std::span<const SqlValue> columns)>;

struct SqlStatus {
    bool Ok = false;
    bool UniqueViolation = false;  // the statement broke a unique constraint
    int64_t Changed = 0;           // rows inserted, updated or deleted
};

// Whether a transaction's commit must be on disk before the commit returns, or may follow it
// (it is then lost only if the computer loses power in the moment after).
enum class Durability { Synced, Deferred };

// One database connection of the register. Statements are written once for both databases:
// parameters are $1, $2, ... and always bound, never pasted into the text.
class SqlConnection {
  public:
    virtual ~SqlConnection() = default;
    // Connects (again, after a lost connection) and makes the schema on first use.
    [[nodiscard]] virtual bool Open() = 0;
    [[nodiscard]] virtual SqlStatus Exec(std::string_view sql, std::span<const SqlValue> params,
                                         const SqlRow& row = {}) = 0;
    // Starts a transaction that writes: it waits for another station's writer to finish.
    [[nodiscard]] virtual bool BeginWrite(Durability durability = Durability::Synced) = 0;
    // The last failure, with any password masked.
    [[nodiscard]] virtual const std::string& Error() const = 0;
};

}  // namespace tessel
