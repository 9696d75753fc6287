#pragma once

namespace tessel {

// One row per card operation that wrote to a card, and per refusal or release. Never a key,
// a key's page image or the marker.
#define TESSEL_REGISTER_COLUMNS                                                   \
    "time TEXT NOT NULL, station TEXT NOT NULL, os_user TEXT NOT NULL, "          \
    "operation TEXT NOT NULL, kind TEXT NOT NULL, uid TEXT NOT NULL DEFAULT '', " \
    "facility BIGINT, number INTEGER, format TEXT NOT NULL DEFAULT '', outcome TEXT NOT NULL"

// The numbers that cards not removed hold. The primary key is what stops two stations from
// issuing one number: the database refuses the second insert, whoever sends it.
#define TESSEL_HELD_NUMBERS                                                                  \
    "CREATE TABLE IF NOT EXISTS held_numbers (facility BIGINT NOT NULL, number INTEGER NOT " \
    "NULL, event_id BIGINT NOT NULL, PRIMARY KEY (facility, number));"

inline constexpr const char* kSqliteSchema =
    "CREATE TABLE IF NOT EXISTS issue_events (id INTEGER PRIMARY KEY "
    "AUTOINCREMENT, " TESSEL_REGISTER_COLUMNS ");" TESSEL_HELD_NUMBERS;

inline constexpr const char* kPostgresSchema =
    "CREATE TABLE IF NOT EXISTS issue_events (id BIGSERIAL PRIMARY KEY, " TESSEL_REGISTER_COLUMNS
    ");" TESSEL_HELD_NUMBERS;

#undef TESSEL_REGISTER_COLUMNS
#undef TESSEL_HELD_NUMBERS

}  // namespace tessel
