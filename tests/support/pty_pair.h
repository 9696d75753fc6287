#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace tessel::test {

// A pseudo-terminal whose slave a test opens as a serial device, while the test speaks on
// the master as the far end of the line.
class PtyPair {
  public:
    PtyPair() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        char name[128];
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
            ::ptsname_r(master_, name, sizeof name) != 0) {
            CloseMaster();
            return;
        }
        slavePath_ = name;
    }
    ~PtyPair() { CloseMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    [[nodiscard]] bool Ok() const { return master_ >= 0; }
    [[nodiscard]] int Master() const { return master_; }
    [[nodiscard]] const std::string& SlavePath() const { return slavePath_; }
    // The slave's line settings: a master reads them on the slave's behalf.
    [[nodiscard]] bool SlaveSettings(termios& settings) const {
        return ::tcgetattr(master_, &settings) == 0;
    }
    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

  private:
    int master_ = -1;
    std::string slavePath_;
};

}  // namespace tessel::test
