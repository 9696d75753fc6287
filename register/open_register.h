#pragma once

#include <memory>
#include <string>

#include "register/database_register.h"

namespace tessel {

// The register at `target`: a postgresql:// (or postgres://) URI, else an SQLite file path.
// Nothing is connected yet: the first use connects, and reports a failure as unavailable.
[[nodiscard]] std::unique_ptr<DatabaseRegister> OpenRegister(const std::string& target);

}  // namespace tessel
