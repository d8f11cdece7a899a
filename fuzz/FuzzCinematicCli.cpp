// The cinematic client's receive rows under whatever a game server sends: script chunks, starts,
// tracks, bindings, skip counts and ends in any order, with or without a script. Nothing asserts,
// and the collected script data stays under its limit.
#include "Game/Cinematic/Cinematic.h"
#include "fuzz/FuzzCliRows.h"

namespace FuzzCinematicCliLocal {

namespace {

constexpr uint32_t PROTOCOL = 0x7D;

void Reset() {
    static const CinematicCliOps s_ops = [] {
        CinematicCliOps ops = {};
        ops.sndGetTypeVolume = [](uint32_t) { return 1.0f; };
        return ops;
    }();
    CinematicCliSetOps(&s_ops);
    CinematicCliReset();
}

void Check() {
    FuzzCheck(CinematicCliGetDataBytes() <= CINE_SCRIPT_MAX_BYTES);
    float position[3], lookAt[3], fov;
    uint32_t flags;
    CinematicCliUpdate(0.5f, position, lookAt, &fov, &flags);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MsgRecvDef* rows = [] {
        const MsgSendDef* send;
        uint32_t sendCount, recvCount;
        const MsgRecvDef* recv;
        CinematicCliGetTables(&send, &sendCount, &recv, &recvCount);
        return recv;
    }();
    static const FuzzCliTarget target = {PROTOCOL, rows, 8, Reset, Check};
    return FuzzCliRows(target, data, size);
}

}  // namespace FuzzCinematicCliLocal
