#pragma once

#include <memory>

#include "card/vexa_lib.h"
#include "window/demo_card_wallet.h"

namespace tessel {

// The demo's simulated reader, with an empty Ultralight C from its wallet of virtual cards
// lying on it, and the reader library through which the window finds it. On POSIX the reader
// is served on a pseudo-terminal, so that the program finds it through its ordinary serial
// ports exactly as it finds a real reader; Windows has no pseudo-terminals, so there the
// reader answers in-process on a simulated port.
class DemoReader {
  public:
    DemoReader();
    ~DemoReader();
    DemoReader(const DemoReader&) = delete;
    DemoReader& operator=(const DemoReader&) = delete;

    // False when the reader could not be served.
    [[nodiscard]] bool Start();
    [[nodiscard]] TVexaLib& Lib();
    [[nodiscard]] CardWallet& Wallet();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tessel
