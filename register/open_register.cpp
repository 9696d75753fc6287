/*
 * Picks the connection kind from the target's scheme and builds a register over it; only a
 * PostgreSQL URI has its password masked for messages.
 */
#include "register/open_register.h"

#include "register/postgres_connection.h"
#include "register/register_target.h"
#include "register/sqlite_connection.h"

namespace tessel {

std::unique_ptr<DatabaseRegister> OpenRegister(const std::string& target) {
    if (IsPostgresTarget(target)) {
        return std::make_unique<DatabaseRegister>(PostgresConnection(target), MaskedTarget(target));
    }
    return std::make_unique<DatabaseRegister>(SqliteConnection(target), target);
}

}  // namespace tessel
