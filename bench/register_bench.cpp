// The cost of the issuance register: recording one working card (reserve its number, then
// mark it made), and exporting 100,000 rows as CSV; on an SQLite file and on PostgreSQL.
//
// PostgreSQL runs when TESSEL_TEST_POSTGRES names a server (eval "$(.ci/postgres.sh start)");
// the benchmark makes a database of its own there and drops it at the end.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "register/open_register.h"
#include "register/postgres_connection.h"
#include "register/register_row.h"
#include "register/sqlite_connection.h"

namespace {

using tessel::DatabaseRegister;

constexpr int kExportRows = 100000;

bool RunSql(const std::string& uri, const std::string& sql) {
    PGconn* conn = PQconnectdb(uri.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
        PGresult* result = PQexec(conn, sql.c_str());
        ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
    }
    PQfinish(conn);
    return ok;
}

// A new empty register of each kind, removed at the end of the program.
class Registers {
  public:
    Registers() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tessel_register_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        const char* server = std::getenv("TESSEL_TEST_POSTGRES");
        if (server == nullptr || *server == '\0') return;
        admin_ = server;
        const std::string name = "tessel_bench_" + std::to_string(getpid());
        if (!RunSql(admin_, "CREATE DATABASE " + name)) return;
        database_ = name;
    }
    ~Registers() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        if (!database_.empty())
            (void)RunSql(admin_, "DROP DATABASE " + database_ + " WITH (FORCE)");
    }
    std::string Sqlite(const std::string& name) const { return (folder_ / name).string(); }
    // Empty when no server was given.
    std::string Postgres() const {
        if (database_.empty()) return {};
        const size_t slash = admin_.find('/', admin_.find("://") + 3);
        return admin_.substr(0, slash) + "/" + database_;
    }

  private:
    std::filesystem::path folder_;
    std::string admin_;
    std::string database_;
};

Registers& Shared() {
    static Registers registers;
    return registers;
}

std::string Target(int backend, const char* sqliteName) {
    return backend == 0 ? Shared().Sqlite(sqliteName) : Shared().Postgres();
}

// Fills a register with 100,000 made working cards in one statement.
bool Fill(int backend, const std::string& target) {
    std::unique_ptr<DatabaseRegister> issued = tessel::OpenRegister(target);
    if (!issued->NextNumber(0)) return false;  // makes the tables
    const std::string rows = std::to_string(kExportRows);
    const std::string select =
        "SELECT '2026-12-16T02:30:05Z', 'station-1', 'operator', 'make', 'working', "
        "'04A1B20C3D4E5F', n / 65536, n % 65536, '', 'made' FROM ";
    const std::string sql =
        backend == 0
            ? "WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n < " + rows +
                  " - 1) INSERT INTO issue_events (time, station, os_user, "
                  "operation, kind, uid, facility, number, format, outcome) " +
                  select + "s"
            : "INSERT INTO issue_events (time, station, os_user, operation, kind, uid, "
              "facility, number, format, outcome) " +
                  select + "generate_series(0, " + rows + " - 1) AS n";
    std::unique_ptr<tessel::SqlConnection> db =
        backend == 0 ? tessel::SqliteConnection(target) : tessel::PostgresConnection(target);
    return db->Open() && db->Exec(sql, {}).Ok;
}

void BM_Export100000Rows(benchmark::State& state) {
    const int backend = static_cast<int>(state.range(0));
    const std::string target = Target(backend, "export.db");
    if (target.empty()) {
        state.SkipWithError("no PostgreSQL server: TESSEL_TEST_POSTGRES is not set");
        return;
    }
    static bool filled[2] = {};
    if (!filled[backend]) filled[backend] = Fill(backend, target);
    if (!filled[backend]) {
        state.SkipWithError("could not fill the register");
        return;
    }
    std::unique_ptr<DatabaseRegister> issued = tessel::OpenRegister(target);
    const std::string out = std::filesystem::temp_directory_path() / "tessel_register_bench.csv";
    int64_t lines = 0;
    for (auto _ : state) {
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        file << tessel::kRegisterCsvHeader << '\n';
        lines = 0;
        if (!issued->Rows({}, false, [&](const tessel::RegisterRow& row) {
                tessel::WriteCsvLine(file, row);
                ++lines;
            })) {
            state.SkipWithError(issued->Problem().c_str());
            return;
        }
    }
    std::remove(out.c_str());
    state.counters["rows"] = static_cast<double>(lines);
}
BENCHMARK(BM_Export100000Rows)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One working card's rows: the number reserved before the writes, made after them.
void BM_RecordWorkingCard(benchmark::State& state) {
    const std::string target = Target(static_cast<int>(state.range(0)), "record.db");
    if (target.empty()) {
        state.SkipWithError("no PostgreSQL server: TESSEL_TEST_POSTGRES is not set");
        return;
    }
    std::unique_ptr<DatabaseRegister> issued = tessel::OpenRegister(target);
    tessel::CardState card{};
    card.UidLength = 7;
    // The framework runs this more than once: the numbers go on where the last run stopped.
    static uint64_t facility = 1;
    static int number = 0;
    for (auto _ : state) {
        if (issued->Begin({"make", "working", facility, number, {}}) !=
            tessel::IssueAnswer::Recorded) {
            state.SkipWithError(issued->Problem().c_str());
            return;
        }
        issued->Finish(tessel::IssueEnd::Made, card);
        if (++number > 65535) {
            number = 0;
            ++facility;
        }
    }
}
BENCHMARK(BM_RecordWorkingCard)->ArgName("postgres")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
