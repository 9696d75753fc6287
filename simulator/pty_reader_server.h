#pragma once

#include <memory>
#include <string>

#include "simulator/simulated_reader.h"

namespace tessel::sim {

// Serves a simulated reader on a pseudo-terminal from a thread of its own, in real time: the
// program opens the slave path like any serial device. The reader hears the host only at its
// own baud rate (the master sees the slave's speed with tcgetattr).
class PtyReaderServer {
  public:
    explicit PtyReaderServer(SimulatedReader& reader);
    ~PtyReaderServer();  // stops the thread and closes the pseudo-terminal
    PtyReaderServer(const PtyReaderServer&) = delete;
    PtyReaderServer& operator=(const PtyReaderServer&) = delete;

    // False when no pseudo-terminal could be made.
    [[nodiscard]] bool Start();
    void Stop();
    // The slave device, e.g. "/dev/pts/3".
    [[nodiscard]] const std::string& Path() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tessel::sim
