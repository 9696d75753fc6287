// A build without database clients (the Windows cross build: Debian has no SQLite or libpq
// for mingw-w64). A configured register is then never reached, so no card is made unrecorded:
// every operation that would record is refused with the register's usual message.
#include "register/postgres_connection.h"
#include "register/sqlite_connection.h"

namespace tessel {

namespace {

class NoDatabaseClient final : public SqlConnection {
  public:
    bool Open() override { return false; }
    SqlStatus Exec(std::string_view, std::span<const SqlValue>, const SqlRow&) override {
        return {};
    }
    bool BeginWrite(Durability) override { return false; }
    const std::string& Error() const override { return error_; }

  private:
    const std::string error_ = "this build of Tessel has no database client for the register";
};

}  // namespace

std::unique_ptr<SqlConnection> SqliteConnection(const std::string&) {
    return std::make_unique<NoDatabaseClient>();
}

std::unique_ptr<SqlConnection> PostgresConnection(const std::string&) {
    return std::make_unique<NoDatabaseClient>();
}

}  // namespace tessel
