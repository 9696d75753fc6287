/*
 * Serves the simulated reader on a pseudo-terminal and hands its path to UsePortList, so the
 * global reader library finds it among the serial ports as it would a real reader.
 */
#include "reader/platform_port.h"
#include "simulator/pty_reader_server.h"
#include "simulator/simulated_reader.h"
#include "window/demo_reader.h"

namespace tessel {

struct DemoReader::Impl {
    sim::SimulatedReader Reader;
    sim::PtyReaderServer Server{Reader};
    CardWallet Wallet{Reader};
};

DemoReader::DemoReader() : impl_(std::make_unique<Impl>()) {
    (void)impl_->Wallet.Lay(impl_->Wallet.NewUltralightC());
}

DemoReader::~DemoReader() = default;

bool DemoReader::Start() {
    if (!impl_->Server.Start()) return false;
    // main applies the settings' ports before Start, so this list is the last one set.
    UsePortList({impl_->Server.Path()});
    return true;
}

TVexaLib& DemoReader::Lib() { return VexaLib; }

CardWallet& DemoReader::Wallet() { return impl_->Wallet; }

}  // namespace tessel
