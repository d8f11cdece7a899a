// The program's own wiring for a test's lifetime: the world's tables (and, when asked, the
// interface's) set by the registrations the program runs at its start, and unset again at the
// scope's end. Tests start from this instead of filling hooks of their own, so that a hook the
// program never sets is one their test misses. A test executable that takes the interface's
// wiring links hv_main; the world's alone needs hv_mainwire.
#pragma once

#include "Game/Main/MainWire.h"

namespace Testing {

class CProgramWorldWiring {
public:
    CProgramWorldWiring() { MainWireWorld(); }
    ~CProgramWorldWiring() { MainUnwireWorld(); }
    CProgramWorldWiring(const CProgramWorldWiring&) = delete;
    CProgramWorldWiring& operator=(const CProgramWorldWiring&) = delete;
};

class CProgramWiring : public CProgramWorldWiring {
public:
    CProgramWiring() { MainWireInterface(); }
    ~CProgramWiring() { MainUnwireInterface(); }
};

}  // namespace Testing
