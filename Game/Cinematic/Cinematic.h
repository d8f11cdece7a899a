// The cinematic client: the cut scenes the game server streams as scripts, the camera they move
// while they play, and the actions (fades, texts, sounds, character animation, screen and map
// effects) their timelines run. Its context lives in the cinematic slot of each property context.
//
// A script is server data: a statement kind without a definition, a field cut off by the end of
// the data, or a string that is not a valid coded text ends decoding with one log line and keeps
// what was read before. Messages that need a script and arrive without one are logged and
// ignored. Repeated key groups schedule at most CINE_SCHEDULED_MAX actions over a script's life.
#pragma once

#include "Engine/Agent/Agent.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Sound/Sound.h"
#include "Net/Msg/Msg.h"

#include <cstdint>

struct CinematicScript;

constexpr uint32_t CINE_STATEMENTS = 95;
constexpr uint32_t CINE_SOUND_CATEGORIES = 4;
constexpr uint32_t CINE_SOUND_TYPES = 5;
constexpr float CINE_DEFAULT_FOV = 1.308997f;
// Group repeats can double the pending actions at every level; past this many scheduled actions a
// script schedules no more.
constexpr uint32_t CINE_SCHEDULED_MAX = 4096;
// Script data collects no more than this before the closing chunk.
constexpr uint32_t CINE_SCRIPT_MAX_BYTES = 4 * 1024 * 1024;

// Script flags.
constexpr uint32_t CINE_FLAG_CAPTURED = 0x1;
constexpr uint32_t CINE_FLAG_MOVING = 0x2;
constexpr uint32_t CINE_FLAG_SOUND = 0x4;
constexpr uint32_t CINE_FLAG_STARTED = 0x8;
constexpr uint32_t CINE_FLAG_ENDING = 0x10;

// One decoded statement. Arguments are integers or floats (their bits) as the kind uses them.
struct CinematicStatement {
    uint32_t kind;
    uint32_t key;
    uint32_t track;
    float time;  // seconds from the track's start
    uint32_t a[4];
};

struct CinematicAngle {
    float distance;
    float yaw;
    float pitch;
    uint32_t extra;
};

// ---- Payloads of the interface messages ----
struct CinematicUiCamera {  // UI_MSG_CINEMATIC_GET_CAMERA: the game view writes all three
    float* position;
    float* lookAt;
    float* fov;
};
struct CinematicUiSkipCount {
    uint32_t votes;
    uint32_t total;
};
struct CinematicUiText {
    const char16_t* text;
    uint32_t ms;
};
struct CinematicUiTitle {
    const char16_t* title;
    const char16_t* subtitle;
    uint32_t ms;
};
struct CinematicUiFadeIn {
    float seconds;
};
struct CinematicUiFade {
    float seconds;
    uint32_t color;  // 0xAARRGGBB
    uint32_t mode;
};
struct CinematicUiEffectA {
    float a;
    float b;
};
struct CinematicUiEffectB {
    float a;
    float b;
    float c;
};

// ---- Calls into other modules ----
// The agent view's calls (its character calls included), the map's, post-processing's, the sound
// system's and the download's. Unset entries do nothing and answer 0; CinematicCliOpsDefault()
// holds the modules' real calls where they exist.
struct CinematicCliOps {
    // Agent view.
    bool (*avValidate)(AgentId agent);
    bool (*avGetPosition)(AgentId agent, float position[3]);
    float (*avGetHeight)(AgentId agent);
    void (*avCinematicBegin)();
    void (*avCinematicEnd)();
    void (*avCharFadeTo)(AgentId agent, float alpha, uint32_t ms);
    void (*avCharStartLipSync)(AgentId agent, HSound sound);
    void (*avCharStopLipSync)(AgentId agent);
    void (*avCharScriptedSequence)(AgentId agent, uint32_t animation, uint32_t loop, uint32_t variant);
    void (*avCharEndScriptedSequence)(AgentId agent);
    void (*avCharOverlayStart)(AgentId agent, uint32_t sequence, uint32_t loop);
    void (*avCharOverlayStop)(AgentId agent, uint32_t sequence);
    void (*avCharOverlayWeight)(AgentId agent, uint32_t sequence, float weight);
    void (*avCharHideWeapons)(AgentId agent, uint32_t hide);
    // Map.
    float (*mapTerrainAltitude)(float x, float y);
    void (*mapFadeEnvironment)(uint32_t targetTag, uint32_t sourceTag, float seconds);
    void (*mapActivate)();
    void (*mapDeactivate)();
    void (*mapEnableTerrainUpdates)(uint32_t on);
    int32_t (*mapGetMissionId)();
    // Post-processing.
    void (*postFadeIn)(float seconds);
    void (*postFadeOut)(float seconds);
    void (*postSetBloom)(float amount);
    void (*postSetMotionBlur)(float a, float b);
    void (*postSetColor)(float tint, GrColor color, float saturation);
    // Sound.
    HSound (*sndPlay)(const char16_t* name, uint32_t flags);
    HSound (*sndPlay3d)(const char16_t* name, uint32_t flags, const SndVec3& position, float distance);
    void (*sndSetVolume)(HSound sound, float volume);
    void (*sndStop)(HSound sound, uint32_t fadeMs);
    void (*sndCloseHandle)(HSound sound);
    float (*sndGetTypeVolume)(uint32_t type);
    void (*sndSetTypeVolume)(uint32_t type, float volume);
    void (*sndSetTypeScale)(uint32_t type, float scale, uint32_t ms);
    void (*sndSetValue)(uint32_t key, int32_t value);
    void (*sndAddScriptHandler)(SndScriptHandlerProc fn, uint32_t key, void* param);
    void (*sndRemoveScriptHandler)(uint32_t key);
    // Downloads.
    void (*downloadSetSuspended)(bool suspend);
};
const CinematicCliOps& CinematicCliOpsDefault();
// Null restores the defaults.
void CinematicCliSetOps(const CinematicCliOps* ops);

// ---- Scripts ----
CinematicScript* CinematicScriptCreate(const void* data, uint32_t bytes);
void CinematicScriptDestroy(CinematicScript* script);
void CinematicScriptBindCharacter(CinematicScript* script, uint32_t token, AgentId agent,
                                  const char16_t* name);
void CinematicScriptStart(CinematicScript* script);
void CinematicScriptPlayTrack(CinematicScript* script, uint32_t track);
void CinematicScriptAdvance(CinematicScript* script, float elapsedSeconds);
// False (and nothing written) while the camera has no distance to its look-at point.
bool CinematicScriptGetCamera(CinematicScript* script, float outPosition[3], float outLookAt[3],
                              float* outFov, uint32_t* outFlags);
void CinematicScriptStop(CinematicScript* script);
void CinematicScriptRestoreSound(CinematicScript* script);
void CinematicScriptOnSoundCue(void* param);

// Inspection, for the game view and tests.
uint32_t CinematicScriptGetFlags(const CinematicScript* script);
uint32_t CinematicScriptGetTrackCount(const CinematicScript* script);
// The statements of a track (count 0 past the last track).
const CinematicStatement* CinematicScriptGetTrack(const CinematicScript* script, uint32_t track,
                                                  uint32_t* count);
// A position token's point; false when not defined.
bool CinematicScriptGetPosition(const CinematicScript* script, uint32_t token, float point[3]);
const char16_t* CinematicScriptGetPoolText(const CinematicScript* script, uint32_t index);
uint32_t CinematicScriptGetPendingCount(const CinematicScript* script);
float CinematicScriptGetTime(const CinematicScript* script);
CinematicAngle CinematicScriptGetAngle(const CinematicScript* script);
float CinematicScriptGetFov(const CinematicScript* script);

// Reads the game view's camera as an angle around its look-at point; false (outputs unchanged)
// when no game view answers or the camera sits on its look-at point.
bool CinematicCliGetGameCamera(CinematicAngle* outAngle, float* outFov, float outLookAt[3]);

// ---- Client ----
void CinematicCliReset();
bool CinematicCliIsPlaying();
// The script of the current context, or null.
CinematicScript* CinematicCliGetScript();
AgentId CinematicCliGetAgent();
// Bytes of script data collected so far.
uint32_t CinematicCliGetDataBytes();
// The game view's per-frame call while a cinematic plays. outFlags bit 0: the cinematic ended;
// bit 1: the look-at point moves.
void CinematicCliUpdate(float elapsed, float outCameraPosition[3], float outLookAt[3], float* outFov,
                        uint32_t* outFlags);
void CinematicCliRequestSkip();
// The connection the skip vote goes on (null: the game link's).
void CinematicCliSetConn(CMsgConn* conn);

// ---- Protocol rows ----
const MsgSendDef* CinematicCliSendRows(uint32_t* count);
const MsgRecvDef* CinematicCliRecvRows(uint32_t* count);
void CinematicCliGetTables(const MsgSendDef** sendRows, uint32_t* sendCount, const MsgRecvDef** recvRows,
                           uint32_t* recvCount);
