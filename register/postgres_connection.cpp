/*
 * A SqlConnection over libpq: it connects lazily, creates the schema under a transaction-scoped
 * advisory lock, runs parameterised statements in text format and hands each result row to a
 * callback. Every failure passes through Fail, which flattens the message to one line and masks
 * the URI's password before Error returns it.
 */
#include "register/postgres_connection.h"

#include <libpq-fe.h>

#include <vector>

#include "register/register_schema.h"
#include "register/register_target.h"

namespace tessel {

namespace {

// An unreachable server must not hold the operator for minutes.
constexpr const char* kConnectTimeoutSeconds = "5";
// Stations creating the schema at the same moment take turns on this lock.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(5338110)";
// SQLSTATE of unique_violation; Exec sets UniqueViolation from it, so a duplicate key can be told
// from other failures.
constexpr const char* kUniqueViolation = "23505";

class Postgres final : public SqlConnection {
  public:
    // password_ is declared after uri_, so uri_ is already set when TargetPassword reads it, once
    // for every later error message.
    explicit Postgres(std::string uri) : uri_(std::move(uri)), password_(TargetPassword(uri_)) {}
    ~Postgres() override { Close(); }

    bool Open() override {
        // A live connection is reused; a broken one is closed below and connected again.
        if (conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK) return true;
        Close();
        // The URI comes last: its own connect_timeout, if any, wins.
        const char* keywords[] = {"connect_timeout", "dbname", nullptr};
        const char* values[] = {kConnectTimeoutSeconds, uri_.c_str(), nullptr};
        // The last argument lets the dbname value be expanded as a full connection URI.
        conn_ = PQconnectdbParams(keywords, values, 1);
        if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
            // A null connection means libpq could not allocate; a non-null failed one must still
            // be freed, which Close does.
            Fail(conn_ != nullptr ? PQerrorMessage(conn_) : "out of memory");
            Close();
            return false;
        }
        // Drops the notices libpq would otherwise print to stderr, such as those CREATE TABLE IF
        // NOT EXISTS gives for tables that exist.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
        // The advisory lock is held until COMMIT; closing on any failure leaves the server to roll
        // the open transaction back.
        if (!Run("BEGIN") || !Run(kSchemaLock) || !Run(kPostgresSchema) || !Run("COMMIT")) {
            Close();
            return false;
        }
        return true;
    }

    SqlStatus Exec(std::string_view sql, std::span<const SqlValue> params,
                   const SqlRow& row) override {
        SqlStatus status;
        if (conn_ == nullptr && !Open()) return status;
        std::vector<const char*> values;
        values.reserve(params.size());
        // Absent values become null pointers, which libpq sends as SQL NULL.
        for (const SqlValue& value : params) values.push_back(value ? value->c_str() : nullptr);
        const std::string text(sql);
        PGresult* result = PQexecParams(conn_, text.c_str(), static_cast<int>(values.size()),
                                        nullptr, values.data(), nullptr, nullptr, 0);
        const ExecStatusType rc = PQresultStatus(result);
        if (rc == PGRES_TUPLES_OK || rc == PGRES_COMMAND_OK) {
            status.Ok = true;
            const int rows = PQntuples(result);
            const int fields = PQnfields(result);
            std::vector<SqlValue> columns(static_cast<size_t>(fields));
            // Without a callback the rows are skipped; the column buffer is reused, each cell
            // reset or refilled for every row.
            for (int r = 0; r < rows && row; ++r) {
                for (int c = 0; c < fields; ++c) {
                    if (PQgetisnull(result, r, c)) {
                        columns[static_cast<size_t>(c)].reset();
                    } else {
                        columns[static_cast<size_t>(c)].emplace(
                            PQgetvalue(result, r, c),
                            static_cast<size_t>(PQgetlength(result, r, c)));
                    }
                }
                row(columns);
            }
            const char* changed = PQcmdTuples(result);
            // PQcmdTuples is empty for commands that report no count, which gives 0 here.
            status.Changed = changed[0] != '\0' ? std::stoll(changed) : 0;
        } else {
            const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            status.UniqueViolation =
                state != nullptr && std::string_view(state) == kUniqueViolation;
            Fail(PQerrorMessage(conn_));
        }
        PQclear(result);
        return status;
    }

    bool BeginWrite(Durability durability) override {
        if (conn_ == nullptr && !Open()) return false;
        if (!Run("BEGIN")) return false;
        // SET LOCAL lasts only for this transaction: with synchronous_commit off, its COMMIT
        // returns before the server flushes the log.
        return durability == Durability::Synced || Run("SET LOCAL synchronous_commit TO off");
    }

    const std::string& Error() const override { return error_; }

  private:
    // A statement without parameters; the schema is several of them.
    bool Run(const char* sql) {
        PGresult* result = PQexec(conn_, sql);
        const ExecStatusType rc = PQresultStatus(result);
        PQclear(result);
        if (rc == PGRES_COMMAND_OK || rc == PGRES_TUPLES_OK) return true;
        Fail(PQerrorMessage(conn_));
        return false;
    }

    void Fail(const char* message) {
        std::string text = message;
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        for (char& c : text) {
            if (c == '\n' || c == '\t') c = ' ';
        }
        error_ = MaskSecret(std::move(text), password_);
    }

    void Close() {
        if (conn_ != nullptr) PQfinish(conn_);
        conn_ = nullptr;
    }

    std::string uri_;
    std::string password_;
    PGconn* conn_ = nullptr;
    std::string error_;
};

}  // namespace

std::unique_ptr<SqlConnection> PostgresConnection(const std::string& uri) {
    return std::make_unique<Postgres>(uri);
}

}  // namespace tessel
