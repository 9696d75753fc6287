#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace tessel {

// While it lives, SIGINT, SIGTERM and SIGHUP (SIGINT and SIGTERM on Windows) do not end the
// program at once: `quit` is called with 128 + the signal's number from the event loop. Card
// operations run on the user-interface thread and block it, so the one running ends (and
// shows its message) before the window goes: a window closed between two page writes would
// leave a card with half a key.
class StopSignals final : public QObject {
  public:
    explicit StopSignals(std::function<void(int status)> quit, QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    void Check();

    std::function<void(int)> quit_;
    QTimer poll_;
};

}  // namespace tessel
