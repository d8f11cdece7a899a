// The script object shared by loading, playback and the actions.
#pragma once

#include "Base/Rtl/Array.h"
#include "Game/Cinematic/Cinematic.h"

constexpr float CINE_PI = 3.14159265358979f;
constexpr float CINE_FOV_MIN = 0.5235988f;
constexpr float CINE_FOV_MAX = 3.1415927f;
constexpr float CINE_OUTPUT_FOV_MAX = 2.3561945f;

// Event flags.
constexpr uint32_t CINE_EVENT_EASE_IN = 0x1;
constexpr uint32_t CINE_EVENT_YAW_DOWN = 0x2;
constexpr uint32_t CINE_EVENT_YAW_UP = 0x4;
constexpr uint32_t CINE_EVENT_EASE_OUT = 0x8;
constexpr uint32_t CINE_EVENT_HOLD = 0x10;
constexpr uint32_t CINE_EVENT_INTERPOLATE = 0x20;
constexpr uint32_t CINE_EVENT_TRACK = 0x40;
constexpr uint32_t CINE_EVENT_READY = 0x80;

// The sound system's script handler of the cue texts, and its value that tells sounds a cinematic plays.
constexpr uint32_t CINE_SOUND_HANDLER = 0x9F04894D;
constexpr uint32_t CINE_SOUND_VALUE = 0x302FD00D;

constexpr uint32_t CINE_NONE = 0xFFFFFFFF;

struct CinematicAngleEvent {
    float time;
    uint32_t kind;
    uint32_t flags;
    CinematicAngle angle;
};

struct CinematicFovEvent {
    float time;
    uint32_t kind;
    uint32_t flags;
    float fov;
    uint32_t a1;
};

struct CinematicLookEvent {
    float time;
    uint32_t kind;
    uint32_t flags;
    uint32_t a0, a1, a2;
    float point[3];
};

struct CinematicAction {
    float time;
    uint32_t kind;
    uint32_t key;
    uint32_t a0, a1, a2;
};

struct CinematicTrack {
    uint32_t first;
    uint32_t count;
};

struct CinematicBinding {
    uint32_t token;
    AgentId agent;
    uint32_t nameIndex;
};

struct CinematicPosition {
    uint32_t token;
    float point[3];
};

// An event list: played events before the current one are dead and dropped with the list.
template <class T>
struct CinematicEvents {
    TArray<T> events{8};
    uint32_t current = CINE_NONE;

    T* Current() { return current == CINE_NONE ? nullptr : &events[current]; }
    T* Next() {
        return current == CINE_NONE || current + 1 >= events.Count() ? nullptr : &events[current + 1];
    }
    void Clear() {
        events.Destroy();
        current = CINE_NONE;
    }
};

struct CinematicScript {
    CinematicAngle angle{};
    CinematicAngle startAngle{};
    float fov = CINE_DEFAULT_FOV;
    float startFov = CINE_DEFAULT_FOV;
    float lookAt[3]{};
    float startLookAt[3]{};
    float heightOffset = 0;

    TArray<CinematicTrack> tracks{8};
    TArray<CinematicStatement> statements{8};
    TArray<CinematicBinding> bindings{64};  // in binding order
    CinematicEvents<CinematicAngleEvent> angles;
    CinematicEvents<CinematicFovEvent> fovs;
    CinematicEvents<CinematicLookEvent> looks;
    TArray<CinematicAction> pending{32};  // in time order
    uint32_t flags = 0;
    TArray<AgentId> touched{64};
    TArray<HSound> sounds{64};
    TArray<char16_t> pool{128};
    TArray<CinematicBinding> characters{8};  // one entry per token
    TArray<CinematicPosition> positions{8};  // one entry per token
    float savedVolumes[CINE_SOUND_TYPES]{};
    float time = 0;

    uint32_t scheduled = 0;
    bool scheduleCapLogged = false;
    bool distanceLogged = false;
};

const CinematicCliOps& CinematicOps();
const CinematicBinding* CinematicFindCharacter(const CinematicScript* script, uint32_t token);
const CinematicPosition* CinematicFindPosition(const CinematicScript* script, uint32_t token);
void CinematicScriptExecute(CinematicScript* script, const CinematicAction& action);
// Yaw and pitch brought into -pi..pi.
float CinematicWrapAngle(float angle);
// The clock of the mission map for log lines.
int32_t CinematicMissionId();
