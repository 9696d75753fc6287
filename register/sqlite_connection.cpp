#include "register/sqlite_connection.h"

#include <sqlite3.h>

#include <charconv>
#include <vector>

#include "register/register_schema.h"

namespace tessel {

namespace {

// Another station's (or process's) writer holds the file at most this long.
constexpr int kBusyTimeoutMs = 10000;

class Sqlite final : public SqlConnection {
  public:
    explicit Sqlite(std::string path) : path_(std::move(path)) {}
    ~Sqlite() override { Close(); }

    bool Open() override {
        if (db_ != nullptr) return true;
        // No URI file names: the setting is a plain path.
        if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK) {
            Fail(db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open the file");
            Close();
            return false;
        }
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        sqlite3_extended_result_codes(db_, 1);
        // A write-ahead log makes a commit one append and one sync, where a rollback journal
        // takes several: recording a card stays within a few milliseconds. A file that cannot
        // switch (read-only) keeps its journal, and the write below says why it cannot be used.
        (void)sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (!BeginWrite(Durability::Synced)) {
            Close();
            return false;
        }
        char* message = nullptr;
        if (sqlite3_exec(db_, kSqliteSchema, nullptr, nullptr, &message) != SQLITE_OK ||
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            Fail(message != nullptr ? message : sqlite3_errmsg(db_));
            sqlite3_free(message);
            Close();
            return false;
        }
        return true;
    }

    SqlStatus Exec(std::string_view sql, std::span<const SqlValue> params,
                   const SqlRow& row) override {
        SqlStatus status;
        if (db_ == nullptr && !Open()) return status;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement,
                               nullptr) != SQLITE_OK) {
            Fail(sqlite3_errmsg(db_));
            return status;
        }
        // $n is a named parameter to SQLite; its number says which value it takes.
        const int count = sqlite3_bind_parameter_count(statement);
        for (int i = 1; i <= count; ++i) {
            const char* name = sqlite3_bind_parameter_name(statement, i);
            size_t index = 0;
            if (name == nullptr || name[0] != '$' ||
                std::from_chars(name + 1, name + std::char_traits<char>::length(name), index).ec !=
                    std::errc{} ||
                index == 0 || index > params.size()) {
                sqlite3_finalize(statement);
                Fail("statement parameter without a value");
                return status;
            }
            const SqlValue& value = params[index - 1];
            if (value) {
                sqlite3_bind_text(statement, i, value->data(), static_cast<int>(value->size()),
                                  SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(statement, i);
            }
        }
        std::vector<SqlValue> columns(static_cast<size_t>(sqlite3_column_count(statement)));
        int rc = 0;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            for (size_t c = 0; c < columns.size(); ++c) {
                const auto* text = sqlite3_column_text(statement, static_cast<int>(c));
                if (text == nullptr) {
                    columns[c].reset();
                } else {
                    columns[c].emplace(
                        reinterpret_cast<const char*>(text),
                        static_cast<size_t>(sqlite3_column_bytes(statement, static_cast<int>(c))));
                }
            }
            if (row) row(columns);
        }
        if (rc == SQLITE_DONE) {
            status.Ok = true;
            status.Changed = sqlite3_changes(db_);
        } else {
            status.UniqueViolation = (rc & 0xFF) == SQLITE_CONSTRAINT;
            Fail(sqlite3_errmsg(db_));
        }
        sqlite3_finalize(statement);
        return status;
    }

    bool BeginWrite(Durability durability) override {
        if (db_ == nullptr && !Open()) return false;
        // In WAL mode NORMAL leaves the sync to the next FULL commit or checkpoint.
        (void)sqlite3_exec(db_,
                           durability == Durability::Synced ? "PRAGMA synchronous=FULL"
                                                            : "PRAGMA synchronous=NORMAL",
                           nullptr, nullptr, nullptr);
        // IMMEDIATE takes the write lock now, so a second writer waits here, not at COMMIT.
        if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            Fail(sqlite3_errmsg(db_));
            return false;
        }
        return true;
    }

    const std::string& Error() const override { return error_; }

  private:
    void Fail(const char* message) { error_ = message; }
    void Close() {
        if (db_ != nullptr) sqlite3_close(db_);
        db_ = nullptr;
    }

    std::string path_;
    sqlite3* db_ = nullptr;
    std::string error_;
};

}  // namespace

std::unique_ptr<SqlConnection> SqliteConnection(const std::string& path) {
    return std::make_unique<Sqlite>(path);
}

}  // namespace tessel
