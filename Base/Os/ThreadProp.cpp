#include "Base/Os/Thread.h"

namespace {
thread_local PropContext* s_propContext = nullptr;
}

PropContext* PropContextGet() {
    return s_propContext;
}

void PropContextSet(PropContext* context) {
    s_propContext = context;
}
