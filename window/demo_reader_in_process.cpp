#include "reader/clock.h"
#include "simulator/simulated_port.h"
#include "simulator/simulated_reader.h"
#include "window/demo_reader.h"

namespace tessel {

// The reader on port 1 of a simulated port; its answers cost no time, so the link's waits run
// on a virtual clock.
struct DemoReader::Impl {
    sim::SimulatedReader Reader;
    VirtualClock Clock;
    sim::SimulatedPort Port{Clock};
    TVexaLib Lib{Port, Clock};
    CardWallet Wallet{Reader};
};

DemoReader::DemoReader() : impl_(std::make_unique<Impl>()) {
    (void)impl_->Wallet.Lay(impl_->Wallet.NewUltralightC());
}

DemoReader::~DemoReader() = default;

bool DemoReader::Start() {
    impl_->Port.Attach(1, impl_->Reader);
    return true;
}

TVexaLib& DemoReader::Lib() { return impl_->Lib; }

CardWallet& DemoReader::Wallet() { return impl_->Wallet; }

}  // namespace tessel
