#pragma once

namespace tessel {

// Called first thing by both programs: from then on no core dump, and no other process of the
// same user (ptrace, /proc/<pid>/mem), sees the keys this process holds. Does nothing where
// the platform has no such switch.
void ForbidCoreDumps();

}  // namespace tessel
