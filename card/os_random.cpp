#include "card/random_source.h"

#if defined(_WIN32)
#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>
#elif defined(__linux__)
#include <sys/random.h>

#include <cerrno>
#else
#include <stdlib.h>
#endif

namespace tessel {

namespace {

class OperatingSystemRandom final : public RandomSource {
  public:
    bool Fill(uint8_t* out, size_t length) override {
#if defined(_WIN32)
        while (length > 0) {
            const ULONG chunk = length > 0x10000 ? 0x10000 : static_cast<ULONG>(length);
            if (!BCRYPT_SUCCESS(
                    BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
                return false;
            out += chunk;
            length -= chunk;
        }
        return true;
#elif defined(__linux__)
        // getrandom may be cut short by a signal, or deliver less than asked for large requests.
        while (length > 0) {
            const ssize_t got = getrandom(out, length, 0);
            if (got < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            out += got;
            length -= static_cast<size_t>(got);
        }
        return true;
#else
        arc4random_buf(out, length);
        return true;
#endif
    }
};

}  // namespace

RandomSource& OsRandom() {
    static OperatingSystemRandom source;
    return source;
}

}  // namespace tessel
