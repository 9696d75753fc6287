#pragma once

#include <memory>
#include <string>

#include "register/sql_connection.h"

namespace tessel {

// The register of one station: an SQLite file, created with its schema on first use.
[[nodiscard]] std::unique_ptr<SqlConnection> SqliteConnection(const std::string& path);

}  // namespace tessel
