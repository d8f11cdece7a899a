/*
 * Logs the messages that frames of the spy classes receive and lets a test script the answers. The
 * frame system calls one of eight static procedures obtained from Proc, and each forwards through
 * s_spy to Receive with its class index. Receive logs first, then does the class set-up work, then
 * runs the matching scripts, and falls back to FrameDefProc if none of them answers. One spy
 * exists at a time and must be alive whenever such a procedure is called.
 */
#include "Testing/FrameSpy.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"

#include <algorithm>

namespace Testing {

CFrameSpy* CFrameSpy::s_spy;

std::ostream& operator<<(std::ostream& os, const SpyEntry& entry) {
    // Hex is sticky on a stream, so dec is restored before data is printed.
    return os << "{class " << entry.spyClass << ", frame " << entry.frame << ", msg " << entry.msg
              << ", reserved " << entry.reserved << ", flags 0x" << std::hex << entry.flags << std::dec
              << ", data " << entry.data << "}";
}

CFrameSpy::CFrameSpy() {
    ASSERT(!s_spy);
    s_spy = this;
}

CFrameSpy::~CFrameSpy() {
    s_spy = nullptr;
}

// A frame procedure has no parameter for the spy or its class, so the class index is baked into a
// separate instantiation for each of the eight.
template <uint32_t N>
uint32_t CFrameSpy::SpyProc(const FrameMsgHdr& hdr, void* data, void* out) {
    ASSERT(s_spy);
    return s_spy->Receive(N, hdr, data, out);
}

FrameProc CFrameSpy::Proc(uint32_t spyClass) {
    static const FrameProc procs[SPY_CLASSES] = {SpyProc<0>, SpyProc<1>, SpyProc<2>, SpyProc<3>,
                                                 SpyProc<4>, SpyProc<5>, SpyProc<6>, SpyProc<7>};
    ASSERT(spyClass < SPY_CLASSES);
    return procs[spyClass];
}

void CFrameSpy::On(HFrame frame, uint32_t msg, SpyAction action) {
    m_scripts.push_back({frame, msg, std::move(action)});
}

// Returning false lets later scripts and FrameDefProc still see the close message after the word
// is set.
void CFrameSpy::Veto(HFrame frame) {
    On(frame, FRAME_MSG_CLOSE, [](const FrameMsgHdr&, void*, void* out, uint32_t*) {
        *static_cast<uint32_t*>(out) = 1;
        return false;
    });
}

void CFrameSpy::Handle(HFrame frame, uint32_t code) {
    On(frame, FRAME_MSG_NOTIFY_SELF, [code](const FrameMsgHdr&, void* data, void* out, uint32_t*) {
        if (static_cast<FrameNotifyData*>(data)->notifyId == code)
            *static_cast<uint32_t*>(out) = 1;
        return false;
    });
}

void CFrameSpy::DestroyOn(HFrame frame, uint32_t msg, HFrame victim, uint32_t code) {
    On(frame, msg, [victim, code](const FrameMsgHdr&, void* data, void*, uint32_t*) {
        // With code 0 the data is not examined, so any message can trigger the destruction. With
        // code 7, a notification of 5 leaves the victim alone.
        const bool notify = data && (code != 0);
        if (notify && static_cast<FrameNotifyData*>(data)->notifyId != code)
            return false;
        FrameDestroy(victim);
        return false;
    });
}

std::vector<SpyEntry> CFrameSpy::TakeLog() {
    std::vector<SpyEntry> log;
    // The swap empties the member log, so the next call returns only what arrived in between.
    log.swap(m_log);
    return log;
}

uint32_t CFrameSpy::Receive(uint32_t spyClass, const FrameMsgHdr& hdr, void* data, void* out) {
    const SpyClassSetup& setup = m_setup[spyClass];
    uintptr_t logged = data ? 1 : 0;
    switch (hdr.msgId) {
        case FRAME_MSG_NOTIFY:
        case FRAME_MSG_NOTIFY_SELF:
            // Both notification messages must carry data, since it is read without a null check.
            logged = static_cast<FrameNotifyData*>(data)->notifyId;
            break;
        case FRAME_MSG_CREATE:
            logged = reinterpret_cast<uintptr_t>(*static_cast<void**>(data));
            break;
        case FRAME_MSG_ACTIVATE:
        case FRAME_MSG_ENABLE:
        case FRAME_MSG_FOCUS:
        case FRAME_MSG_MOUSE_FOCUS:
        case FRAME_MSG_SHOW:
            logged = reinterpret_cast<uintptr_t>(data);
            break;
    }
    // Logging comes before the scripts run, so messages that an action causes appear after the one
    // that triggered it.
    if (m_filter.empty() || std::find(m_filter.begin(), m_filter.end(), hdr.msgId) != m_filter.end())
        m_log.push_back({spyClass, hdr.frameId, hdr.msgId, hdr.reserved, hdr.flags, logged});

    if (hdr.msgId == FRAME_MSG_CLASS_CREATE && setup.base >= 0) {
        auto* create = static_cast<FrameClassCreateData*>(data);
        create->baseProc = Proc(uint32_t(setup.base));
        create->baseFlags = setup.baseFlags;
    }
    if (hdr.msgId == FRAME_MSG_CREATE && setup.instance) {
        *hdr.param = MemAlloc(16, 0, __FILE__, __LINE__);
        ++m_instances;
    }
    // A slot that was never filled is skipped, which keeps the instance count balanced.
    if (hdr.msgId == FRAME_MSG_DESTROY && setup.instance && *hdr.param) {
        MemFree(*hdr.param);
        *hdr.param = nullptr;
        --m_instances;
    }

    // Scripts may add scripts; walk by index over a snapshot of the count.
    const size_t count = m_scripts.size();
    for (size_t i = 0; i < count; ++i) {
        if (m_scripts[i].msg != hdr.msgId || (m_scripts[i].frame && m_scripts[i].frame != hdr.frameId))
            continue;
        // The action is copied because a script added while it runs may reallocate m_scripts and
        // destroy the stored one.
        const SpyAction action = m_scripts[i].action;
        // An action that returns true without setting a result answers 0.
        uint32_t result = 0;
        if (action(hdr, data, out, &result))
            return result;
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace Testing
