#include "register/register_target.h"

#include <gtest/gtest.h>

#include "cli/register_commands.h"

namespace tessel {
namespace {

TEST(RegisterTarget, APasswordNeverReachesAMessage) {
    struct Case {
        const char* Target;
        const char* Shown;
        const char* Password;
    };
    const Case cases[] = {
        {"/var/lib/tessel/issued.db", "/var/lib/tessel/issued.db", ""},
        {"postgresql://desk@db.site/tessel", "postgresql://desk@db.site/tessel", ""},
        {"postgresql://desk:s3cr%40t@db.site:5433/tessel",
         "postgresql://desk:***@db.site:5433/tessel", "s3cr@t"},
        {"postgres://desk:pw@db/tessel?sslmode=require&password=other",
         "postgres://desk:***@db/tessel?sslmode=require&password=***", "other"},
        // An @ in the password as typed: the last @ ends the user part.
        {"postgresql://desk:a@b@db/tessel", "postgresql://desk:***@db/tessel", "a@b"},
        {"postgresql://db/tessel?password=x", "postgresql://db/tessel?password=***", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target);
        EXPECT_EQ(MaskedTarget(c.Target), c.Shown);
        EXPECT_EQ(TargetPassword(c.Target), c.Password);
    }
    EXPECT_TRUE(IsPostgresTarget("postgres://x"));
    EXPECT_FALSE(IsPostgresTarget("postgresql.db"));
    EXPECT_EQ(MaskSecret("password for s3cr@t refused: s3cr@t", "s3cr@t"),
              "password for *** refused: ***");
}

TEST(RegisterTarget, ReleaseTakesFacilityDotNumberWithinTheirRanges) {
    const auto parsed = ParseIssuedNumber("281474976710655.65535");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Facility, 281474976710655u);
    EXPECT_EQ(parsed->Number, 65535);
    for (const char* bad : {"", "12", "12.", ".5", "281474976710656.1", "1.65536", "-1.2", "1.-2",
                            "1.2.3", "1 .2", "+1.2", "0x1.2"}) {
        EXPECT_FALSE(ParseIssuedNumber(bad)) << bad;
    }
}

}  // namespace
}  // namespace tessel
