// A fresh interactive property context, current on the calling thread for the object's lifetime:
// for tests of code that keeps its state in the thread's context (text, random generator, time).
#pragma once

#include "Base/Rtl/Prop.h"

namespace Testing {

class PropScope {
public:
    PropScope() : m_context(PropContextCreate(PROP_CONTEXT_INTERACTIVE)) { PropContextSet(m_context); }
    ~PropScope() {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropScope(const PropScope&) = delete;
    PropScope& operator=(const PropScope&) = delete;

    PropContext* Context() const { return m_context; }

private:
    PropContext* m_context;
};

}  // namespace Testing
