#pragma once

#include <memory>
#include <string>

#include "register/sql_connection.h"

namespace tessel {

// The register several stations share: a PostgreSQL database named by a connection URI. A
// password may also come from ~/.pgpass or PGPASSWORD, as libpq reads them.
[[nodiscard]] std::unique_ptr<SqlConnection> PostgresConnection(const std::string& uri);

}  // namespace tessel
