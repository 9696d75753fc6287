#pragma once

#include <cstdint>

namespace tessel {

// Time as the reader link sees it: a pause and a millisecond clock that may wrap.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual void Pause(uint32_t milliseconds) = 0;
    [[nodiscard]] virtual uint32_t Milliseconds() = 0;
};

// The machine's monotonic clock.
class SteadyClock final : public Clock {
  public:
    void Pause(uint32_t milliseconds) override;
    [[nodiscard]] uint32_t Milliseconds() override;
};

// A clock that only moves when told to: a pause, or a simulated port waiting for bytes,
// advances it. Lets tests of time limits and long searches run in milliseconds.
class VirtualClock final : public Clock {
  public:
    void Pause(uint32_t milliseconds) override { now_ += milliseconds; }
    [[nodiscard]] uint32_t Milliseconds() override { return now_; }
    void Advance(uint32_t milliseconds) { now_ += milliseconds; }
    [[nodiscard]] uint32_t Now() const { return now_; }

  private:
    uint32_t now_ = 0;
};

}  // namespace tessel
