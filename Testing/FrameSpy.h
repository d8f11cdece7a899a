// A scripted frame procedure for the frame system's tests: every spy class logs what it receives
// and runs the actions a test attached to a frame and a message before default processing.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace Testing {

// One received message. data is the notify code for messages 49 and 50, the create parameter
// for message 9, the value itself for the flag messages and 1 for any other non-null data.
struct SpyEntry {
    uint32_t spyClass;
    HFrame frame;
    uint32_t msg;
    uint32_t reserved;
    uint32_t flags;
    uintptr_t data;
    bool operator==(const SpyEntry&) const = default;
};
std::ostream& operator<<(std::ostream& os, const SpyEntry& entry);

constexpr uint32_t SPY_CLASSES = 8;
constexpr HFrame SPY_ANY_FRAME = 0;

// What a spy class does besides logging: the base it names, and whether it keeps an instance
// (made on FRAME_MSG_CREATE, freed on FRAME_MSG_DESTROY) in its parameter slot.
struct SpyClassSetup {
    int32_t base = -1;  // spy class index, -1 for none
    uint32_t baseFlags = 0;
    bool instance = false;
};

// An action returns true to answer the message itself (with *result) instead of default processing.
using SpyAction = std::function<bool(const FrameMsgHdr& hdr, void* data, void* out, uint32_t* result)>;

class CFrameSpy {
public:
    CFrameSpy();
    ~CFrameSpy();
    CFrameSpy(const CFrameSpy&) = delete;
    CFrameSpy& operator=(const CFrameSpy&) = delete;

    static FrameProc Proc(uint32_t spyClass);
    void Setup(uint32_t spyClass, const SpyClassSetup& setup) { m_setup[spyClass] = setup; }

    // Runs action whenever frame (or any frame) receives msg, in any spy class.
    void On(HFrame frame, uint32_t msg, SpyAction action);
    void ClearScripts() { m_scripts.clear(); }
    // Common scripts.
    void Veto(HFrame frame);                   // FRAME_MSG_CLOSE sets the veto word
    void Handle(HFrame frame, uint32_t code);  // FRAME_MSG_NOTIFY_SELF of code sets handled
    // With a code, msg is a notification and only that notify code destroys.
    void DestroyOn(HFrame frame, uint32_t msg, HFrame victim, uint32_t code = 0);

    // From now on only these messages are logged (empty: all); the log starts afresh.
    void Filter(std::vector<uint32_t> msgs) {
        m_filter = std::move(msgs);
        m_log.clear();
    }
    std::vector<SpyEntry> TakeLog();
    uint32_t Instances() const { return m_instances; }

private:
    template <uint32_t N>
    static uint32_t SpyProc(const FrameMsgHdr& hdr, void* data, void* out);
    uint32_t Receive(uint32_t spyClass, const FrameMsgHdr& hdr, void* data, void* out);

    struct Script {
        HFrame frame;
        uint32_t msg;
        SpyAction action;
    };
    SpyClassSetup m_setup[SPY_CLASSES];
    std::vector<Script> m_scripts;
    std::vector<uint32_t> m_filter;
    std::vector<SpyEntry> m_log;
    uint32_t m_instances = 0;
    static CFrameSpy* s_spy;
};

}  // namespace Testing
