/*
 * Records card issues in a shared SQL register and reserves working-card numbers per facility.
 * Begin writes an unfinished event row and, for a numbered working card, a held_numbers row in one
 * committed transaction; a unique violation there is read as the number already being held. Finish
 * later updates or deletes that row through pendingId_ and pending_ kept by Begin, and acts at
 * most once per Begin. Release frees a reservation on request, NextNumber proposes the number
 * after the highest used, and Rows streams the event history; failures leave the connection's
 * error text in problem_.
 */
#include "register/database_register.h"

#include <array>
#include <charconv>

#include "register/station.h"

namespace tessel {

namespace {

// The outcome of a row whose operation has begun and not yet been finished: the card may
// hold what was written.
constexpr std::string_view kUnfinished = "unfinished";

// An absent value becomes an empty SqlValue, which the queries pass as NULL.
SqlValue Optional(const std::optional<uint64_t>& value) {
    return value ? SqlValue(std::to_string(*value)) : SqlValue();
}

SqlValue Optional(const std::optional<int>& value) {
    return value ? SqlValue(std::to_string(*value)) : SqlValue();
}

// The highest card number a working card can carry.
constexpr long long kHighestCardNumber = 65535;

// A register is shared with other stations and other programs: a stored number is read
// as text that may be anything.
std::optional<int> CardNumberOf(const std::string& text) {
    // Only plain digits filling the whole text within 0 to 65535 pass: "42" gives 42, while "", "
    // 42", "42a", "-1" and "70000" give nothing.
    long long value = -1;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < 0 || value > kHighestCardNumber)
        return std::nullopt;
    return static_cast<int>(value);
}

// Only these rows reserve a number; other operations and kinds are logged without touching
// held_numbers.
bool HoldsNumber(const IssueEntry& entry) {
    return entry.Operation == "make" && entry.Kind == "working" && entry.Facility && entry.Number;
}

}  // namespace

DatabaseRegister::DatabaseRegister(std::unique_ptr<SqlConnection> db, std::string target)
    : db_(std::move(db)),
      target_(std::move(target)),
      station_(StationName()),
      user_(OperatingSystemUser()) {}

// Keeps the connection's error text; returning false lets callers end a test such as status.Ok ||
// Fail().
bool DatabaseRegister::Fail() {
    problem_ = db_->Error();
    return false;
}

// The ROLLBACK result is ignored; problem_ takes the error the connection reports afterwards.
bool DatabaseRegister::Rollback() {
    (void)db_->Exec("ROLLBACK", {});
    return Fail();
}

// A failed COMMIT is rolled back so the connection is not left inside the transaction.
bool DatabaseRegister::Commit() { return db_->Exec("COMMIT", {}).Ok || Rollback(); }

std::optional<std::string> DatabaseRegister::InsertEvent(const IssueEntry& entry,
                                                         std::string_view outcome) {
    // The uid column starts empty; Finish fills it from the card.
    const std::array<SqlValue, 10> values = {
        UtcNow(),
        station_,
        user_,
        std::string(entry.Operation),
        std::string(entry.Kind),
        std::string(),
        Optional(entry.Facility),
        Optional(entry.Number),
        entry.Format,
        std::string(outcome),
    };
    std::optional<std::string> id;
    const SqlStatus status = db_->Exec(
        "INSERT INTO issue_events (time, station, os_user, operation, kind, uid, facility, "
        "number, format, outcome) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING id",
        values, [&](std::span<const SqlValue> columns) { id = columns[0]; });
    // Also nullopt when the statement succeeds but returns no row.
    if (!status.Ok) return std::nullopt;
    return id;
}

IssueAnswer DatabaseRegister::Begin(const IssueEntry& entry) {
    problem_.clear();
    pendingId_.reset();
    if (!db_->Open()) return Fail(), IssueAnswer::Unavailable;
    if (!db_->BeginWrite()) return Fail(), IssueAnswer::Unavailable;
    const std::optional<std::string> id = InsertEvent(entry, kUnfinished);
    // The event row and the reservation commit together, so a failed reservation leaves no
    // unfinished row behind.
    if (!id) return Rollback(), IssueAnswer::Unavailable;
    if (HoldsNumber(entry)) {
        const std::array<SqlValue, 3> values = {Optional(entry.Facility), Optional(entry.Number),
                                                id};
        const SqlStatus held = db_->Exec(
            "INSERT INTO held_numbers (facility, number, event_id) VALUES ($1, $2, $3)", values);
        if (!held.Ok) {
            // Read before Rollback, which runs further statements on the connection.
            const bool taken = held.UniqueViolation;
            Rollback();
            if (!taken) return IssueAnswer::Unavailable;
            // A held number is an answer, not a database fault; the refused row needs a second
            // transaction because the first was rolled back.
            problem_.clear();
            // The refusal is recorded on its own; losing that row refuses the card all the same.
            if (db_->BeginWrite() && InsertEvent(entry, "refused")) (void)Commit();
            return IssueAnswer::NumberHeld;
        }
    }
    if (!Commit()) return IssueAnswer::Unavailable;
    // Set only after a successful commit, so Finish acts only on a row that exists.
    pendingId_ = id;
    pending_ = entry;
    return IssueAnswer::Recorded;
}

void DatabaseRegister::Finish(IssueEnd end, const CardState& card) {
    if (!pendingId_) return;
    const SqlValue id = *pendingId_;
    // Cleared before writing: a failed Finish is not retried, and the row stays unfinished with
    // its number held.
    pendingId_.reset();
    // Losing this commit to a power cut leaves the row "unfinished" and its number held, which
    // is safe: so it need not wait for the disk. Begin's reservation does.
    if (!db_->BeginWrite(Durability::Deferred)) {
        Fail();
        return;
    }
    bool ok = true;
    // An untouched card leaves no trace: its reservation and event row are deleted in one
    // transaction.
    if (end == IssueEnd::Untouched) {
        const std::array<SqlValue, 1> values = {id};
        ok = db_->Exec("DELETE FROM held_numbers WHERE event_id = $1", values).Ok &&
             db_->Exec("DELETE FROM issue_events WHERE id = $1", values).Ok;
    } else {
        // Any end other than Made or Removed is recorded as failed; made and failed rows keep
        // their number held.
        const char* outcome = end == IssueEnd::Made      ? "made"
                              : end == IssueEnd::Removed ? "removed"
                                                         : "failed";
        const std::array<SqlValue, 3> values = {id, std::string(outcome), UidText(card)};
        ok = db_->Exec("UPDATE issue_events SET outcome = $2, uid = $3 WHERE id = $1", values).Ok;
        // Only a removed working card gives its number back, matched by facility and number rather
        // than by event.
        if (ok && end == IssueEnd::Removed && pending_.Kind == "working" && pending_.Facility &&
            pending_.Number) {
            const std::array<SqlValue, 2> number = {Optional(pending_.Facility),
                                                    Optional(pending_.Number)};
            ok = db_->Exec("DELETE FROM held_numbers WHERE facility = $1 AND number = $2", number)
                     .Ok;
        }
    }
    if (!ok) {
        Rollback();
        return;
    }
    (void)Commit();
}

ReleaseResult DatabaseRegister::Release(uint64_t facility, int number) {
    problem_.clear();
    if (!db_->Open() || !db_->BeginWrite()) return Fail(), ReleaseResult::Unavailable;
    const std::array<SqlValue, 2> values = {std::to_string(facility), std::to_string(number)};
    const SqlStatus freed =
        db_->Exec("DELETE FROM held_numbers WHERE facility = $1 AND number = $2", values);
    if (!freed.Ok) return Rollback(), ReleaseResult::Unavailable;
    // Nothing was held: the transaction is dropped and problem_ stays clear, since this is an
    // answer, not a fault.
    if (freed.Changed == 0) {
        (void)db_->Exec("ROLLBACK", {});
        return ReleaseResult::NotHeld;
    }
    if (!InsertEvent({"release", "working", facility, number, {}}, "released")) {
        return Rollback(), ReleaseResult::Unavailable;
    }
    return Commit() ? ReleaseResult::Released : ReleaseResult::Unavailable;
}

std::optional<int> DatabaseRegister::NextNumber(uint64_t facility) {
    problem_.clear();
    if (!db_->Open()) return Fail(), std::nullopt;
    const std::array<SqlValue, 1> values = {std::to_string(facility)};
    // Starts at 0, so a facility without rows gets 0: MAX yields NULL and the callback leaves it.
    // Example: highest stored "41" gives 42.
    std::optional<int> next = 0;
    // Unfinished, failed and removed rows count, so their numbers are not proposed again; refused
    // rows never held theirs.
    const SqlStatus status = db_->Exec(
        "SELECT MAX(number) FROM issue_events WHERE facility = $1 AND operation = "
        "'make' AND kind = 'working' AND outcome <> 'refused'",
        values, [&](std::span<const SqlValue> columns) {
            if (!columns[0]) return;
            const std::optional<int> highest = CardNumberOf(*columns[0]);
            next = highest ? std::optional<int>(*highest + 1) : std::nullopt;
        });
    if (!status.Ok) return Fail(), std::nullopt;
    if (!next)
        problem_ = "the register holds a card number outside 0 to 65535 for this facility code";
    return next;
}

bool DatabaseRegister::Rows(const RowFilter& filter, bool newestFirst,
                            const std::function<void(const RegisterRow&)>& take) {
    problem_.clear();
    if (!db_->Open()) return Fail();
    // NULL leaves a filter out; the CASTs tell PostgreSQL what an untyped NULL is.
    const std::array<SqlValue, 2> values = {Optional(filter.Facility), Optional(filter.Number)};
    const std::string sql =
        std::string(
            "SELECT time, station, os_user, operation, kind, uid, facility, number, "
            "format, outcome FROM issue_events WHERE (CAST($1 AS BIGINT) IS NULL OR "
            "facility = CAST($1 AS BIGINT)) AND (CAST($2 AS INTEGER) IS NULL OR number "
            "= CAST($2 AS INTEGER)) ORDER BY id ") +
        (newestFirst ? "DESC" : "ASC");
    // One row object is refilled for every result row; take sees each only during its call.
    RegisterRow row;
    std::string* fields[] = {&row.Time, &row.Station,  &row.User,   &row.Operation, &row.Kind,
                             &row.Uid,  &row.Facility, &row.Number, &row.Format,    &row.Outcome};
    const SqlStatus status = db_->Exec(sql, values, [&](std::span<const SqlValue> columns) {
        // Columns arrive in SELECT order; NULLs such as a missing facility become empty text.
        for (size_t i = 0; i < 10; ++i) *fields[i] = columns[i].value_or("");
        take(row);
    });
    return status.Ok || Fail();
}

}  // namespace tessel
