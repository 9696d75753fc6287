#include "card/vexa_lib.h"

#include "card/ultralight_trace_mask.h"

namespace tessel {

namespace {

// Holds no state, so every reader library can share it; constant-initialised, so it is there
// before the global library is constructed.
constinit const UltralightTraceMask kTraceMask;

}  // namespace

TVexaLib::TVexaLib(SerialPort& port, Clock& clock, RandomSource& random)
    : TReaderLink(port, clock), random_(random) {
    SetTraceMask(&kTraceMask);
}

}  // namespace tessel
