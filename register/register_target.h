#pragma once

#include <string>
#include <string_view>

namespace tessel {

// A register target is a PostgreSQL connection URI or else an SQLite file path.
[[nodiscard]] bool IsPostgresTarget(std::string_view target);

// The password a URI carries (in its user part or a password= parameter), percent-decoded;
// empty when it carries none.
[[nodiscard]] std::string TargetPassword(std::string_view target);

// The target as messages may show it: a URI's password replaced by ***.
[[nodiscard]] std::string MaskedTarget(std::string_view target);

// `text` with every occurrence of `secret` replaced by ***.
[[nodiscard]] std::string MaskSecret(std::string text, std::string_view secret);

}  // namespace tessel
