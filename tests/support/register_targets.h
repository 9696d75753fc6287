#pragma once

#include <string>

namespace tessel::test {

enum class RegisterBackend { Sqlite, Postgres };

[[nodiscard]] const char* BackendName(RegisterBackend backend);

// A new, empty issuance register of one backend for one test: an SQLite file in a folder of
// its own, or a PostgreSQL database of its own on the test server that .ci/postgres.sh
// starts (found through TESSEL_TEST_POSTGRES). Both are deleted at the end.
class FreshRegister {
  public:
    explicit FreshRegister(RegisterBackend backend);
    ~FreshRegister();
    FreshRegister(const FreshRegister&) = delete;
    FreshRegister& operator=(const FreshRegister&) = delete;

    // Empty when the register is ready; else why not (no server, server refused).
    [[nodiscard]] const std::string& Missing() const { return missing_; }
    // Whether a missing server fails the test rather than skipping it (CI sets
    // TESSEL_REQUIRE_POSTGRES).
    [[nodiscard]] static bool Required();
    [[nodiscard]] const std::string& Target() const { return target_; }
    // The same database with a wrong password, for PostgreSQL.
    [[nodiscard]] std::string WithPassword(const std::string& password) const;
    // Ends every other connection to this PostgreSQL database, as a server restart would.
    void DropConnections() const;

  private:
    std::string missing_;
    std::string target_;
    std::string folder_;
    std::string database_;
    std::string admin_;
};

// GTEST_SKIP or FAIL in the test body when `fresh` is missing.
#define TESSEL_REQUIRE_REGISTER(fresh)                                                  \
    do {                                                                                \
        if (!(fresh).Missing().empty()) {                                               \
            if (::tessel::test::FreshRegister::Required()) FAIL() << (fresh).Missing(); \
            GTEST_SKIP() << (fresh).Missing();                                          \
        }                                                                               \
    } while (false)

}  // namespace tessel::test
