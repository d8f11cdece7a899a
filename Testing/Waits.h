// How long a test waits by default for work on another thread or in another process of its own (a
// peer's answer, a connection, a thread's end): far beyond what any step takes, even under the
// sanitizers on a machine loaded many times over, so that only a hang outlasts it. A wait for
// something that must not come passes a short bound of its own.
#pragma once

#include <cstdint>

namespace Testing {

inline constexpr uint32_t PEER_WAIT_MS = 60000;

}  // namespace Testing
