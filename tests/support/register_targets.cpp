/*
 * Gives each test a private issuance register and removes it afterwards. For SQLite it makes a
 * uniquely named folder under the gtest temporary directory; for PostgreSQL it connects to the
 * server named in TESSEL_TEST_POSTGRES, creates a uniquely named database and points the target
 * URI at it, and records in Missing() why no register could be made. The destructor deletes the
 * folder or drops the database, and Run opens a new connection for each statement.
 */
#include "tests/support/register_targets.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace tessel::test {

namespace {

constexpr const char* kNoServer =
    "PostgreSQL tests skipped: TESSEL_TEST_POSTGRES is not set. Start a throwaway server with "
    "eval \"$(.ci/postgres.sh start)\" (stop it with .ci/postgres.sh stop)";

// The URI with its database (the path after the host) replaced.
std::string WithDatabase(const std::string& uri, const std::string& database) {
    const size_t authority = uri.find("://");
    const size_t slash = uri.find('/', authority == std::string::npos ? 0 : authority + 3);
    const size_t query = uri.find('?');
    // With no path, the host part ends at the query, or at the end of the URI when there is no
    // query either.
    std::string out = uri.substr(0, slash == std::string::npos ? query : slash) + "/" + database;
    if (query != std::string::npos) out += uri.substr(query);
    return out;
}

bool Run(const std::string& uri, const std::string& sql, std::string* error = nullptr) {
    PGconn* conn = PQconnectdb(uri.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult* result = PQexec(conn, sql.c_str());
        // Plain commands and queries that return rows both count as success; on failure the
        // connection's error text is passed back.
        ok =
            PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
    }
    if (!ok && error != nullptr) *error = PQerrorMessage(conn);
    PQfinish(conn);
    return ok;
}

std::string UniqueName(const char* prefix) {
    static std::atomic<int> counter{0};
    // The process id keeps parallel test processes apart, and the counter keeps registers made
    // within one process apart.
    return std::string(prefix) + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

}  // namespace

const char* BackendName(RegisterBackend backend) {
    return backend == RegisterBackend::Sqlite ? "SQLite" : "PostgreSQL";
}

bool FreshRegister::Required() {
    const char* value = std::getenv("TESSEL_REQUIRE_POSTGRES");
    // An unset or empty value, or exactly "0", means a missing server is only skipped.
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

FreshRegister::FreshRegister(RegisterBackend backend) {
    if (backend == RegisterBackend::Sqlite) {
        folder_ =
            (std::filesystem::path(::testing::TempDir()) / UniqueName("tessel_register_")).string();
        std::filesystem::create_directories(folder_);
        target_ = folder_ + "/issued.db";
        return;
    }
    const char* server = std::getenv("TESSEL_TEST_POSTGRES");
    if (server == nullptr || *server == '\0') {
        missing_ = kNoServer;
        return;
    }
    admin_ = server;
    database_ = UniqueName("tessel_register_");
    std::string error;
    if (!Run(admin_, "CREATE DATABASE " + database_, &error)) {
        missing_ = "the PostgreSQL test server at TESSEL_TEST_POSTGRES refused: " + error;
        // Cleared so the destructor does not drop a database this object never created.
        database_.clear();
        return;
    }
    target_ = WithDatabase(admin_, database_);
}

FreshRegister::~FreshRegister() {
    std::error_code ignored;
    if (!folder_.empty()) {
        // Owner permissions are added back first so that a folder whose permissions were reduced
        // can still be removed; errors from both steps are ignored.
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(folder_, ignored);
    }
    // FORCE ends connections still open on the database, so the drop is not refused.
    if (!database_.empty()) (void)Run(admin_, "DROP DATABASE " + database_ + " WITH (FORCE)");
}

std::string FreshRegister::WithPassword(const std::string& password) const {
    const size_t at = target_.find('@');
    const size_t colon = target_.rfind(':', at);
    return target_.substr(0, colon + 1) + password + target_.substr(at);
}

// The query excludes its own backend's pid, so only the other sessions on the test database are
// ended, not the administrative connection issuing it.
void FreshRegister::DropConnections() const {
    (void)Run(admin_, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                          database_ + "' AND pid <> pg_backend_pid()");
}

}  // namespace tessel::test
