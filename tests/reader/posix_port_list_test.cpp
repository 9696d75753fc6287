/*
 * Tests ScanSerialDevices against a made-up sysfs class tree built under the temporary directory,
 * and the naming and opening of port numbers in PosixSerialPort. An entry counts only with a
 * device link, and a type file holding 0 drops it. Usable entries come back as paths under the
 * given device directory: USB adapters first, then ACM, AMA and S ports, each group in numeric
 * order.
 */
#include "reader/posix_port_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reader/posix_serial_port.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

// A made-up /sys/class/tty: entries with and without a device behind them.
class FakeSysfs : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps the trees of concurrently running test processes apart; leftovers
        // of an earlier run are removed first.
        root_ = fs::temp_directory_path() / ("tessel-sysfs-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "devices" / "uart");
    }
    void TearDown() override { fs::remove_all(root_); }

    // `type` < 0: no type file.
    void Add(const std::string& name, bool withDevice, int type = -1) {
        const fs::path entry = root_ / "class" / name;
        fs::create_directories(entry);
        // The device link marks an entry as backed by hardware; entries without it are skipped.
        if (withDevice) fs::create_directory_symlink(root_ / "devices" / "uart", entry / "device");
        if (type >= 0) std::ofstream(entry / "type") << type << "\n";
    }

    [[nodiscard]] std::vector<std::string> Scan() const {
        return ScanSerialDevices((root_ / "class").string(), "/dev");
    }

    fs::path root_;
};

TEST_F(FakeSysfs, HardwarePortsUsbAdaptersFirstInNumberOrder) {
    Add("tty0", false);
    Add("console", false);
    Add("ptmx", false);
    Add("ttyS0", true, 4);
    Add("ttyS1", true, 0);  // no UART behind it
    Add("ttyS10", true, 4);
    Add("ttyS2", true, 4);
    Add("ttyUSB10", true);
    Add("ttyUSB2", true);
    Add("ttyACM0", true);
    Add("ttyUSB0", true);
    Add("ttyAMA0", true);

    // Numeric order puts ttyUSB2 before ttyUSB10 and ttyS2 before ttyS10, which plain text order
    // would not.
    EXPECT_EQ(Scan(), (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB2", "/dev/ttyUSB10",
                                                "/dev/ttyACM0", "/dev/ttyAMA0", "/dev/ttyS0",
                                                "/dev/ttyS2", "/dev/ttyS10"}));
}

TEST_F(FakeSysfs, NothingUsableGivesAnEmptyList) {
    Add("tty1", false);
    Add("ttyS0", true, 0);
    EXPECT_TRUE(Scan().empty());
    // A class directory that does not exist gives an empty list rather than an error, here with
    // the default device directory.
    EXPECT_TRUE(ScanSerialDevices((root_ / "missing").string()).empty());
}

TEST(PosixPortNames, ListedPortsByPathOthersAsComNumbers) {
    PosixSerialPort port({"/dev/ttyUSB0", "/dev/ttyS0"});
    EXPECT_EQ(port.Name(1), "/dev/ttyUSB0");
    EXPECT_EQ(port.Name(2), "/dev/ttyS0");
    // Numbers past the list are named COMn and cannot be opened, and 0 names no port at all.
    EXPECT_EQ(port.Name(3), "COM3");
    EXPECT_EQ(port.Name(256), "COM256");
    EXPECT_FALSE(port.Open(3));
    EXPECT_FALSE(port.Open(0));
}

}  // namespace
}  // namespace tessel::test
