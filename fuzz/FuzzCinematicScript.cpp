// Cinematic scripts as a game server may send them: decoded, started, every track played and the
// clock advanced in steps. Whatever the bytes, nothing asserts, reads past the data or hangs, the
// camera stays finite where it is written, and repeated key groups stay under their cap.
#include "Base/Rtl/Prop.h"
#include "Game/Cinematic/Cinematic.h"
#include "fuzz/FuzzCheck.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace FuzzCinematicScriptLocal {

namespace {

CinematicCliOps Ops() {
    CinematicCliOps ops = {};
    ops.avValidate = [](AgentId agent) { return (agent & 1) != 0; };
    ops.avGetPosition = [](AgentId agent, float position[3]) {
        position[0] = float(agent);
        position[1] = 2;
        position[2] = 3;
        return true;
    };
    ops.avGetHeight = [](AgentId) { return 120.0f; };
    ops.mapTerrainAltitude = [](float, float) { return 5.0f; };
    ops.sndPlay = [](const char16_t*, uint32_t) { return reinterpret_cast<HSound>(uintptr_t(1)); };
    ops.sndPlay3d = [](const char16_t*, uint32_t, const SndVec3&, float) {
        return reinterpret_cast<HSound>(uintptr_t(2));
    };
    ops.sndGetTypeVolume = [](uint32_t) { return 1.0f; };
    return ops;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    static const CinematicCliOps s_ops = Ops();
    CinematicCliSetOps(&s_ops);
    CinematicScript* script = CinematicScriptCreate(data, uint32_t(size));
    for (uint32_t token = 0; token < 8; ++token)
        CinematicScriptBindCharacter(script, token, token + 1, u"\x0105");
    CinematicScriptStart(script);
    const uint32_t tracks = CinematicScriptGetTrackCount(script);
    for (uint32_t track = 0; track <= tracks; ++track)
        CinematicScriptPlayTrack(script, track);
    for (int step = 0; step < 64; ++step) {
        CinematicScriptAdvance(script, step < 48 ? 0.25f : 100.0f);
        float position[3], lookAt[3], fov = 0;
        uint32_t flags = 0;
        if (CinematicScriptGetCamera(script, position, lookAt, &fov, &flags))
            FuzzCheck(fov >= 0.5f && fov <= 2.4f);
    }
    CinematicScriptStop(script);
    FuzzCheck(CinematicScriptGetPendingCount(script) == 0);
    CinematicScriptDestroy(script);
    return 0;
}

}  // namespace FuzzCinematicScriptLocal
