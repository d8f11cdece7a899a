/*
 * Holds one process-wide factory and creates objects through it, giving null while none is
 * registered.
 */
#include "Platform/Tsf/Tsf.h"

#include <atomic>

namespace {

std::atomic<TsfFactory> s_tsfFactory{nullptr};

}  // namespace

void TsfRegisterFactory(TsfFactory factory) {
    s_tsfFactory.store(factory);
}

void* TsfCreateInstance(const Guid& clsid) {
    // Read once, so the test and the call use the same pointer.
    const TsfFactory factory = s_tsfFactory.load();
    return factory ? factory(clsid) : nullptr;
}
