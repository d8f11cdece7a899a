// The agent model under whatever the game server sends: packed agent messages through the
// channel, interleaved with ticks. After every step no assertion has fired, every agent still in
// the world lies inside the world rectangle, and no queued timer is due before its world's clock.
//
// Input: a run of segments. A byte with bit 7 set is a tick of (byte & 0x7F) x 16 ms; any other
// byte n is followed by n bytes of the deciphered message stream, fed to the connection.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/AgentInt.h"
#include "Net/Msg/MsgInt.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace FuzzAgentRecvLocal {

namespace {

constexpr uint32_t PROTOCOL = 0x47;
constexpr uint8_t KEY[MSG_SESSION_KEY_BYTES] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};

void Notified(const AgentNotification*) {}

void Factory(AgentId, uint32_t, uint32_t, AgentNotifyProc* func, void**, float[3], uint32_t[2]) {
    *func = &Notified;
}

bool Discard(void*, const void*, uint32_t) {
    return true;
}

void CheckWorlds() {
    AgentContext* context = AgentContextGet();
    for (AgWorld& world : context->world) {
        if (AgTimerNode* top = world.timerQueue.Top())
            FuzzCheck(int32_t(top->GetTargetMs() - world.timerQueue.GetTime()) >= 0);
        for (AgAgent* agent : world.agentArray) {
            if (!agent || agent->IsDestroying() || !agent->IsInWorld())
                continue;
            const AgentPosition pos = agent->PositionAt(agent->Now());
            FuzzCheck(AgentInsideWorld(context, pos.x, pos.y));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536)
        return 0;
    static const bool registered = [] {
        AgentRegisterMessages(PROTOCOL);
        return true;
    }();
    (void)registered;
    PropContext* prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(prop);
    // Where the event module is linked, an interactive context keeps its own clock, which starts
    // when the context's loop starts; a fixed start keeps every run the same.
    TimeContextSet(uint64_t(0x01DC000000000000), 0);
    AgentRegisterDef(1, &Factory);
    AgentRegisterDef(2, &Factory);
    const float rect[4] = {0, 0, 16384, 16384};
    AgentSetWorldRect(rect);

    CMsgConn* mc = MsgConnCreateServer(PROTOCOL, nullptr, &Discard, nullptr);
    MsgConnStartCipher(mc, KEY);
    MsgCipher cipher;
    MsgCipherInit(&cipher, sizeof(KEY), KEY);
    bool failed = false;
    std::vector<uint8_t> wire;
    for (size_t at = 0; at < size;) {
        const uint8_t op = data[at++];
        if (op & 0x80) {
            AgentTick(uint32_t(op & 0x7F) * 16);
        } else {
            const size_t bytes = op < size - at ? op : size - at;
            wire.resize(bytes + 1);
            MsgCipherProcess(&cipher, wire.data(), data + at, uint32_t(bytes));
            at += bytes;
            if (!failed)
                failed = !MsgConnReceive(mc, wire.data(), uint32_t(bytes), nullptr);
        }
        CheckWorlds();
    }
    MsgConnDestroy(mc, false, 0);
    AgentClear(1);
    CheckWorlds();
    PropContextSet(nullptr);
    PropContextDestroy(prop);
    return 0;
}

}  // namespace FuzzAgentRecvLocal
