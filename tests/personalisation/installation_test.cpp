/*
 * Checks how installation settings are loaded. It covers the built-in defaults and the parsing of
 * INI text written by different editors. Malformed files must give errors that name the file, line
 * and key without ever repeating a value. Files that are not regular or are over the size limit
 * are refused, and readable permissions only bring a warning. Control characters in a path are not
 * echoed, and the per-user path comes from environment variables. Each file test writes into a
 * temporary directory of its own, made in the constructor and removed in the destructor.
 */
#include "personalisation/installation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "personalisation/card_layout.h"
#include "personalisation/settings_file.h"
#include "tests/support/scoped_env.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

// Test files in a directory of their own, removed afterwards.
class SettingsFileTest : public ::testing::Test {
  protected:
    // The directory name combines gtest's random seed with the current test's name, so no two
    // tests share a directory.
    SettingsFileTest() {
        dir_ = fs::temp_directory_path() /
               ("tessel-settings-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    ~SettingsFileTest() override {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Writes the content to dir_/name, creating any subdirectories first, and returns the path as
    // a string for LoadInstallation.
    std::string Write(const std::string& content, const std::string& name = "tessel.ini") {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        // Binary mode keeps \r\n and byte-order marks exactly as given, on every platform.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    fs::path dir_;
};

// Upper-case hex, high nibble first, two digits per byte: 0xA1 becomes "A1", so 16 bytes give 32
// characters.
std::string Hex(const uint8_t (&bytes)[16]) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

TEST(DefaultInstallationTest, BuiltInValuesAreUsableAndDistinct) {
    const Installation d = DefaultInstallation();
    // The built-in system key has two equal 8-byte halves, matching the rule that the
    // UnequalHalves case shows a file's SystemKey must meet.
    EXPECT_EQ(0, std::memcmp(d.SystemKey, d.SystemKey + 8, 8));
    EXPECT_NE(0, std::memcmp(d.SystemKey, kFactoryKey, 16));
    EXPECT_NE(0, std::memcmp(d.DefaultKey, kFactoryKey, 16));
    EXPECT_NE(0, std::memcmp(d.DefaultKey, d.SystemKey, 16));
    // A marker of all zeros would be the page contents a removal leaves behind.
    const uint8_t zeros[16] = {};
    EXPECT_NE(0, std::memcmp(d.SystemMarker, zeros, 16));
    EXPECT_TRUE(d.Ports.empty());
}

// The file exercises a byte-order mark, ';' and '#' comments, blank lines, mixed CRLF and LF
// endings, blanks and a tab around names and values, and lowercase hex. The keys are read back in
// upper case and the port list is trimmed around each comma.
TEST_F(SettingsFileTest, ReadsEveryKeyWithCommentsBlanksAndEitherCase) {
    const std::string path = Write(
        "\xEF\xBB\xBF; site settings\r\n"
        "\r\n"
        "  [installation]  \r\n"
        "# keys of the site\r\n"
        "SystemKey = a1b2c3d4e5f60718A1B2C3D4E5F60718\r\n"
        "SystemMarker=00112233445566778899AABBCCDDEEFF\n"
        "\tDefaultKey =  FFEEDDCCBBAA99887766554433221100  \n"
        "Ports = /dev/ttyUSB0, /dev/ttyS1 ,/dev/ttyACM0\n");
    const SettingsResult result = LoadInstallation(path);
    ASSERT_TRUE(result.Settings) << result.Error;
    EXPECT_EQ(result.Error, "");
    EXPECT_EQ(Hex(result.Settings->SystemKey), "A1B2C3D4E5F60718A1B2C3D4E5F60718");
    EXPECT_EQ(Hex(result.Settings->SystemMarker), "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(Hex(result.Settings->DefaultKey), "FFEEDDCCBBAA99887766554433221100");
    EXPECT_EQ(result.Settings->Ports,
              (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyS1", "/dev/ttyACM0"}));
}

// A file naming only DefaultKey keeps the other built-in values, and an empty file yields the
// defaults unchanged.
TEST_F(SettingsFileTest, KeysLeftOutKeepTheirBuiltInValues) {
    const SettingsResult result =
        LoadInstallation(Write("[installation]\nDefaultKey=000102030405060708090A0B0C0D0E0F\n"));
    ASSERT_TRUE(result.Settings) << result.Error;
    const Installation d = DefaultInstallation();
    EXPECT_EQ(Hex(result.Settings->SystemKey), Hex(d.SystemKey));
    EXPECT_EQ(Hex(result.Settings->SystemMarker), Hex(d.SystemMarker));
    EXPECT_EQ(Hex(result.Settings->DefaultKey), "000102030405060708090A0B0C0D0E0F");

    const SettingsResult empty = LoadInstallation(Write("", "empty.ini"));
    ASSERT_TRUE(empty.Settings) << empty.Error;
    EXPECT_EQ(Hex(empty.Settings->SystemKey), Hex(d.SystemKey));
}

// Line is the 1-based line the error must point to; it counts blank and comment lines.
struct BadFile {
    std::string Name;
    std::string Content;
    int Line;
    std::string Key;     // named in the error; empty when the line has none
    std::string Secret;  // a value from the file that must not appear in the error
};

class MalformedSettingsTest : public SettingsFileTest,
                              public ::testing::WithParamInterface<BadFile> {};

// The error must contain "path:line:" and, when a key is given, "key <name>". Neither the secret
// value nor its first 8 characters may appear in it.
TEST_P(MalformedSettingsTest, IsAnErrorNamingFileLineAndKeyButNeverTheValue) {
    const BadFile& c = GetParam();
    const std::string path = Write(c.Content);
    const SettingsResult result = LoadInstallation(path);
    EXPECT_FALSE(result.Settings);
    EXPECT_NE(result.Error.find(path + ":" + std::to_string(c.Line) + ":"), std::string::npos)
        << result.Error;
    if (!c.Key.empty()) {
        EXPECT_NE(result.Error.find("key " + c.Key), std::string::npos) << result.Error;
    }
    if (!c.Secret.empty()) {
        EXPECT_EQ(result.Error.find(c.Secret), std::string::npos) << result.Error;
        // Nor a recognisable part of it.
        EXPECT_EQ(result.Error.find(c.Secret.substr(0, 8)), std::string::npos) << result.Error;
    }
}

// A valid 32-digit key made of two equal 16-digit halves, so it also passes the SystemKey halves
// rule.
const std::string kGoodKey = "6E2A59C01D8F47B36E2A59C01D8F47B3";

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedSettingsTest,
    ::testing::Values(
        BadFile{"ShortKey", "[installation]\nSystemKey = 6E2A59C01D8F47B36E2A59C01D8F47\n", 2,
                "SystemKey", "6E2A59C01D8F47B36E2A59C01D8F47"},
        BadFile{"LongMarker", "[installation]\n\nSystemMarker=" + kGoodKey + "00\n", 3,
                "SystemMarker", kGoodKey},
        BadFile{"NotHex", "[installation]\nDefaultKey=6E2A59C01D8F47B36E2A59C01D8F47BZ\n", 2,
                "DefaultKey", "6E2A59C01D8F47B36E2A59C01D8F47BZ"},
        BadFile{"BlankInsideKey", "[installation]\nDefaultKey=6E2A59C01D8F47B3 6E2A59C01D8F47B3\n",
                2, "DefaultKey", "6E2A59C01D8F47B3"},
        BadFile{"UnequalHalves",
                "[installation]\n# comment\nSystemKey=6E2A59C01D8F47B36E2A59C01D8F47B4\n", 3,
                "SystemKey", "6E2A59C01D8F47B36E2A59C01D8F47B4"},
        BadFile{"Duplicate",
                "[installation]\nSystemKey=" + kGoodKey + "\nSystemKey=" + kGoodKey + "\n", 3,
                "SystemKey", kGoodKey},
        BadFile{"UnknownKey", "[installation]\nSystemKee=" + kGoodKey + "\n", 2, "SystemKee",
                kGoodKey},
        BadFile{"ValueWhereTheNameBelongs", "[installation]\n" + kGoodKey + " = 1\n", 2, "",
                kGoodKey},
        BadFile{"UnknownSection", "[installation]\n[doors]\nSystemKey=" + kGoodKey + "\n", 2, "",
                kGoodKey},
        BadFile{"KeyBeforeSection", "SystemKey=" + kGoodKey + "\n[installation]\n", 1, "SystemKey",
                kGoodKey},
        BadFile{"NoEquals", "[installation]\n" + kGoodKey + "\n", 2, "", kGoodKey},
        BadFile{"NoKeyName", "[installation]\n = " + kGoodKey + "\n", 2, "", kGoodKey},
        BadFile{"BrokenHeader", "[installation\n", 1, "", ""},
        BadFile{"EmptyPort", "[installation]\nPorts=/dev/ttyUSB0,,/dev/ttyS0\n", 2, "Ports", ""}),
    [](const auto& info) { return info.param.Name; });

// A missing file and a directory are both load errors that repeat the path given.
TEST_F(SettingsFileTest, AnUnreadableFileIsAnErrorNamingIt) {
    const std::string missing = (dir_ / "nowhere.ini").string();
    SettingsResult result = LoadInstallation(missing);
    EXPECT_FALSE(result.Settings);
    EXPECT_NE(result.Error.find(missing), std::string::npos);

    result = LoadInstallation(dir_.string());
    EXPECT_FALSE(result.Settings);
    EXPECT_NE(result.Error.find(dir_.string()), std::string::npos);
}

#ifndef _WIN32
// Anything but a regular file is refused at once: a FIFO would wait for a writer forever,
// /dev/zero would be read until memory ran out.
TEST_F(SettingsFileTest, OnlyARegularFileOfAtMost64KiBIsRead) {
    // The FIFO, a symlink to it, devices and a directory must each give exactly "<path>: the
    // settings file is not a regular file". A file one byte over kLargestSettingsFile must give
    // "larger than 64 KiB" instead.
    const std::string fifo = (dir_ / "fifo.ini").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string linkToFifo = (dir_ / "link-to-fifo.ini").string();
    fs::create_symlink(fifo, linkToFifo);
    const std::string tooLarge = Write(std::string(kLargestSettingsFile + 1, ';'), "large.ini");
    const std::pair<std::string, std::string> refused[] = {
        {fifo, "not a regular file"},        {linkToFifo, "not a regular file"},
        {"/dev/zero", "not a regular file"}, {"/dev/urandom", "not a regular file"},
        {"/dev/null", "not a regular file"}, {dir_.string(), "not a regular file"},
        {tooLarge, "larger than 64 KiB"},
    };
    for (const auto& [path, problem] : refused) {
        const SettingsResult result = LoadInstallation(path);
        EXPECT_FALSE(result.Settings) << path;
        EXPECT_EQ(result.Error, path + ": the settings file is " + problem) << path;
    }

    // Exactly the limit, and a link to a regular file, are read.
    const std::string settings = "[installation]\nDefaultKey=" + kGoodKey + "\n";
    // The settings are padded with one trailing line of ';' characters, read as a comment, to
    // exactly kLargestSettingsFile bytes. Both that file and a symlink to it must load.
    const std::string largest =
        Write(settings + std::string(kLargestSettingsFile - settings.size(), ';'), "largest.ini");
    ASSERT_EQ(fs::file_size(largest), kLargestSettingsFile);
    const std::string linkToLargest = (dir_ / "link.ini").string();
    fs::create_symlink(largest, linkToLargest);
    for (const std::string& path : {largest, linkToLargest}) {
        const SettingsResult result = LoadInstallation(path);
        ASSERT_TRUE(result.Settings) << result.Error;
        EXPECT_EQ(Hex(result.Settings->DefaultKey), kGoodKey);
    }
}

// As ssh does for its keys: the operator is told, the file is still used.
TEST_F(SettingsFileTest, AFileOthersMayReadIsUsedWithAWarning) {
    // A warning is expected exactly when the group or others read bit is set (0640, 0604, 0644),
    // never for 0600, 0400 or 0700. It must name the path and suggest "chmod 600".
    const std::string path = Write("[installation]\nDefaultKey=" + kGoodKey + "\n");
    const std::pair<mode_t, bool> cases[] = {
        {0600, false}, {0400, false}, {0640, true}, {0604, true}, {0644, true}, {0700, false},
    };
    for (const auto& [mode, warned] : cases) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const SettingsResult result = LoadInstallation(path);
        ASSERT_TRUE(result.Settings) << result.Error;
        EXPECT_EQ(!result.Warning.empty(), warned) << std::oct << mode;
        if (warned) {
            EXPECT_NE(result.Warning.find(path), std::string::npos) << result.Warning;
            EXPECT_NE(result.Warning.find("chmod 600"), std::string::npos) << result.Warning;
        }
    }
}

// A path given on the command line is outside input like any other.
TEST_F(SettingsFileTest, ControlCharactersOfThePathAreNotRepeated) {
    // The path holds an escape byte and the 0x9B control byte; no such file exists, so the error
    // repeats the path. It must show each control character as '?', giving "a?[2Jb".
    const std::string path = (dir_ / "a\x1b[2Jb\x9b.ini").string();
    const SettingsResult result = LoadInstallation(path);
    EXPECT_FALSE(result.Settings);
    EXPECT_EQ(result.Error.find('\x1b'), std::string::npos) << result.Error;
    EXPECT_EQ(result.Error.find('\x9b'), std::string::npos) << result.Error;
    EXPECT_NE(result.Error.find("a?[2Jb"), std::string::npos) << result.Error;
}
#endif

#ifdef _WIN32
// APPDATA is used with Tessel\tessel.ini appended; when APPDATA is given as nullptr, the path is
// empty.
TEST_F(SettingsFileTest, PerUserPathIsUnderAppData) {
    {
        ScopedEnv appData("APPDATA", "C:\\Users\\op\\AppData\\Roaming");
        EXPECT_EQ(DefaultSettingsPath(), "C:\\Users\\op\\AppData\\Roaming\\Tessel\\tessel.ini");
    }
    {
        ScopedEnv appData("APPDATA", nullptr);
        EXPECT_EQ(DefaultSettingsPath(), "");
    }
}
#else
// An absolute XDG_CONFIG_HOME gets tessel/tessel.ini appended. Without it, HOME/.config is used,
// and a relative XDG_CONFIG_HOME is passed over in favour of HOME.
TEST_F(SettingsFileTest, PerUserPathFollowsXdgThenHome) {
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/conf");
        EXPECT_EQ(DefaultSettingsPath(), "/srv/conf/tessel/tessel.ini");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", "/home/op");
        EXPECT_EQ(DefaultSettingsPath(), "/home/op/.config/tessel/tessel.ini");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/conf");
        ScopedEnv home("HOME", "/home/op");
        EXPECT_EQ(DefaultSettingsPath(), "/home/op/.config/tessel/tessel.ini");
    }
}
#endif

// The per-user file as a Windows editor leaves it: CRLF line ends, a byte-order mark, COM ports.
TEST_F(SettingsFileTest, PerUserFileIsUsedWhenPresentElseTheBuiltInValues) {
    // The per-user lookup is pointed at dir_. With no file there, an empty argument gives the
    // built-in DefaultKey. After writing the file, its values are used. A bad value in it is an
    // error naming tessel.ini:2 rather than a quiet fall-back.
    const std::string dir = dir_.string();
    ScopedEnv perUser(test::kPerUserSettingsVariable, dir.c_str());
    SettingsResult result = LoadInstallationOrDefault("");
    ASSERT_TRUE(result.Settings) << result.Error;
    EXPECT_EQ(Hex(result.Settings->DefaultKey), Hex(DefaultInstallation().DefaultKey));

    Write("\xEF\xBB\xBF[installation]\r\nDefaultKey=" + kGoodKey + "\r\nPorts=COM3, COM12\r\n",
          test::kPerUserSettingsFile);
    result = LoadInstallationOrDefault("");
    ASSERT_TRUE(result.Settings) << result.Error;
    EXPECT_EQ(Hex(result.Settings->DefaultKey), kGoodKey);
    EXPECT_EQ(result.Settings->Ports, (std::vector<std::string>{"COM3", "COM12"}));

    Write("[installation]\r\nDefaultKey=123\r\n", test::kPerUserSettingsFile);
    result = LoadInstallationOrDefault("");
    EXPECT_FALSE(result.Settings);
    EXPECT_NE(result.Error.find("tessel.ini:2:"), std::string::npos) << result.Error;
}

// A Russian operator's user folder has Cyrillic in its name: the file is found there whether
// --config names it (as UTF-8, as the program keeps every text) or it is the per-user file.
TEST_F(SettingsFileTest, AFolderWithCyrillicInItsNameIsRead) {
    // A folder whose name has Cyrillic letters, made from a u8 literal so that its bytes are
    // UTF-8.
    const fs::path folder = dir_ / fs::path(u8"Иван");
    const fs::path file = folder / test::kPerUserSettingsFile;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "[installation]\r\nDefaultKey=" + kGoodKey + "\r\n";
    // The u8string's bytes are copied into a std::string because LoadInstallationOrDefault takes
    // the UTF-8 text as std::string.
    const std::u8string name = file.u8string();
    const std::string utf8(name.begin(), name.end());

    SettingsResult result = LoadInstallationOrDefault(utf8);
    ASSERT_TRUE(result.Settings) << result.Error;
    EXPECT_EQ(Hex(result.Settings->DefaultKey), kGoodKey);

    const ScopedEnv perUser(test::kPerUserSettingsVariable, std::optional<fs::path>(folder));
    result = LoadInstallationOrDefault("");
    ASSERT_TRUE(result.Settings) << result.Error;
    EXPECT_EQ(Hex(result.Settings->DefaultKey), kGoodKey);

    // And a message names the folder as it is called.
    result = LoadInstallationOrDefault(utf8 + ".missing");
    // The error for a missing file must keep the Cyrillic folder name as written, not replace its
    // bytes.
    EXPECT_FALSE(result.Settings);
    EXPECT_NE(result.Error.find("Иван"), std::string::npos) << result.Error;
}

// An explicit path that does not exist is an error naming it; only an empty argument falls back to
// the defaults.
TEST_F(SettingsFileTest, AGivenPathMustExist) {
    const SettingsResult result = LoadInstallationOrDefault((dir_ / "missing.ini").string());
    EXPECT_FALSE(result.Settings);
    EXPECT_NE(result.Error.find("missing.ini"), std::string::npos);
}

}  // namespace
}  // namespace tessel
