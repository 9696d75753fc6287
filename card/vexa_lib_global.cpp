/*
 * Defines the program's single reader library on the platform's serial port and clock.
 */
#include "card/vexa_lib.h"
#include "reader/platform_port.h"

namespace tessel {

TVexaLib VexaLib(PlatformSerialPort(), PlatformClock());

}  // namespace tessel
