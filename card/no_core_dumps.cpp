#include "card/no_core_dumps.h"

#ifdef __linux__
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace tessel {

void ForbidCoreDumps() {
#ifdef __linux__
    // Both, because a core pattern that pipes to a handler ignores the size limit, and an
    // undumpable process is also refused to ptrace by other processes of its user.
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &none);
#endif
}

}  // namespace tessel
