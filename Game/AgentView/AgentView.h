// The agent view: the game's picture of the agents that the engine's agent model moves. Every
// character, gadget and item lying on the ground has one view object (a subclass of
// IAgentView::CAgent, AvView.h) that owns its model, follows its engine agent, draws it and carries
// its selection state. The view manager owns the views: it finds them by agent id, keeps them in a
// spatial partition for visibility and rectangle queries, drives their per-frame update and render
// and holds the layer-wide state the views read (enabled or not, the followed agent or marker, the
// camera, the name filters, the cinematic flag). Everything runs on the thread of the interactive
// event context; nothing is locked.
//
// The rest of the view layer (selection and picking, the character, gadget and item views,
// triggers and ghosts, decals, shadows, footprints, sounds, music, streaks, projectiles,
// mannequins, composites) is reached through one table of hooks, AvHooks below, one entry per
// operation under the operation's own name. An entry left null does nothing and answers the
// neutral value written beside it, so the manager runs with any part of the layer present. A
// module that lands fills its own entries (AvSetHooks takes a whole table: read the current one
// with AvGetHooks, set the entries, hand it back) and the program sets the table once at start-up.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Map/Map.h"
#include "Game/Composite/Composite.h"

#include <cstdint>

namespace IAgentView {
class CAgent;
class CTrigger;
}  // namespace IAgentView

// View types: the view's kind and the default answer of its filter test.
constexpr uint32_t AV_VIEW_CHAR = 219;
constexpr uint32_t AV_VIEW_GADGET = 512;
constexpr uint32_t AV_VIEW_ITEM = 1024;

// View flags. 0x8000 and 0x10000 belong to the item view, 0x20000 to the gadget view.
constexpr uint32_t AV_FLAG_NO_GROUND = 0x1;
constexpr uint32_t AV_FLAG_MODEL_READY = 0x2;
constexpr uint32_t AV_FLAG_TRANSLUCENT = 0x4;
constexpr uint32_t AV_FLAG_UNDER_CURSOR = 0x8;
constexpr uint32_t AV_FLAG_HOVER = 0x10;
constexpr uint32_t AV_FLAG_NEAR = 0x20;
constexpr uint32_t AV_FLAG_ALIGN_TO_GROUND = 0x40;
constexpr uint32_t AV_FLAG_TARGET = 0x80;
constexpr uint32_t AV_FLAG_SECONDARY_TARGET = 0x100;
constexpr uint32_t AV_FLAG_SUSPENDED = 0x200;
constexpr uint32_t AV_FLAG_NAME_SHOWN = 0x400;
constexpr uint32_t AV_FLAG_NO_FADED_NAME = 0x800;
constexpr uint32_t AV_FLAG_NAME_NEAR = 0x1000;
constexpr uint32_t AV_FLAG_TURNING_LEFT = 0x2000;
constexpr uint32_t AV_FLAG_TURNING_RIGHT = 0x4000;

// Manager flags.
constexpr uint32_t AV_MANAGER_CINEMATIC = 0x1;
constexpr uint32_t AV_MANAGER_VIEWING_OTHER = 0x4;

// What a view's GetSelectInfo gives the selection ring: its colour and its art (0 dashed,
// 1 double, 2 plain).
struct AvSelectInfo {
    GrColor colour;
    uint32_t art;
};

// A name or title of GetNameInfo; a null text means "no name".
struct AvNameInfo {
    const char16_t* text;  // coded
    uint32_t word1;
    uint32_t colour;
    uint32_t colour2;
    uint32_t word4;
};

// The payload of UI_MSG_AGENT_LABEL_SHOW and UI_MSG_AGENT_LABEL_UPDATE (UI_MSG_AGENT_LABEL_HIDE
// carries the agent id in place of the pointer).
struct AvLabelRecord {
    AgentId agent;
    uint32_t opaque[2];
    const char16_t* name;  // coded
    uint32_t level;        // 2 hovered, 1 targeted, else 0
    uint32_t colour;
    uint32_t nameWord4;
    uint32_t hover;         // 0x100 when hovered
    const char16_t* title;  // coded; null unless hovered
    uint32_t titleColour;   // the title's colour
    uint32_t titleWord4;
};
// UI_MSG_AGENT_FLOAT_TEXT.
struct AvFloatTextRecord {
    AgentId agent;
    uint32_t a1;
    const char16_t* text;
    uint32_t a3;  // the word that the sender's a3 points to
    uint32_t a4;
    uint32_t a5;
};
// UI_MSG_AGENT_FLOAT_VALUE: a value, or a skill (its coded name, word 4 7, the skill and the
// skill text variant 1 or 2).
struct AvFloatValueRecord {
    AgentId agent;
    uint32_t value;
    const char16_t* skillName;
    uint32_t word3;
    uint32_t word4;
    uint32_t word5;
    uint32_t skill;
    uint32_t variant;
    uint32_t word8;
    uint32_t word9;
    uint32_t word10;
};
// UI_MSG_AGENT_FLOAT_NOTE: {kind, text id, number, colour, text style, 0...}; the overlay codes the
// text with the number, which a 32-bit word could not carry as a coded text.
struct AvFloatNoteRecord {
    AgentId agent;
    uint32_t words[9];
};

// ---- The hook table ----
// Operations of the view layer's other modules, by their names. Null entries do nothing; a null
// entry with a result answers 0 (null, none, false).
struct AvHooks {
    // Start-up of the layer, in AvInit's order.
    void (*AvDecalInit)();
    void (*AvFootprintInit)();
    void (*AvShadowInit)();
    void (*AvCharInit)();
    void (*AvSelectInit)();
    void (*AvSoundInit)();
    void (*AvMusicInit)();
    void (*AvTriggerReset)();
    // Shut-down, in AvShutdown's order.
    void (*AvGhostShutdown)();
    void (*AvStreakShutdown)();
    void (*AvProjShutdown)();
    void (*AvMusicShutdown)();
    void (*AvSoundShutdown)();
    void (*AvTriggerShutdown)();
    void (*AvSelectShutdown)();
    void (*AvFlagShutdown)();
    void (*AvItemShutdown)();
    void (*AvCharShutdown)();
    void (*MannequinShutdown)();
    void (*AvCharAnimShutdown)();
    void (*AvGadgetShutdown)();
    void (*AvShadowShutdown)();
    void (*AvFootprintShutdown)();
    void (*AvDecalShutdown)();
    void (*ActionEffectPoolsDestroy)();
    // The frame update: ghosts whose model files arrived start; decals, music and the trigger
    // clock advance; then, after the views, the selection and the shadows.
    void (*AvGhostStartPending)();
    void (*AvDecalUpdate)(float elapsed);
    void (*AvMusicUpdate)(float elapsed);
    void (*AvTriggerTick)(float elapsed);
    void (*AvSelectUpdate)(float elapsed);
    void (*AvShadowFinishTransitions)();
    // The character data (stat regeneration) advances; the action queue reports congestion and
    // flushes the actions of the agentless character.
    void (*AvCharDataUpdate)(float elapsed);
    bool (*AvActionQueueCongested)();
    void (*AvFlushAgentlessActions)();
    // The frame render, in AvRender's order; AvStreakUpdateAll answers whether it appended a
    // streak model.
    void (*CompositeUpdateAll)(float elapsed);
    void (*AvShadowRank)(AgentId viewAgent);
    void (*AvFootprintCollect)(TArray<HGrModel>* list);
    void (*AvGhostUpdateAll)(float elapsed, TArray<HGrModel>* list);
    void (*AvProjUpdateAll)(float elapsed, TArray<HGrModel>* list);
    uint32_t (*AvStreakUpdateAll)(float elapsed, TArray<HGrModel>* list);
    // The character views' shared animation clock; the mannequins near the focus.
    void (*AvCharAdvanceClock)(float elapsed);
    void (*MannequinRenderAll)(float elapsed, const Vec3& focus, TArray<HGrModel>* list);
    // Selection and target cycling.
    void (*AvCycleForget)(IAgentView::CAgent* view);
    void (*AvCycleReset)();
    void (*AvSelectAgentCreated)(AgentId agent);
    void (*AvSelectAgentRemoved)(AgentId agent, uint32_t viewType);
    void (*AvSelectSuspend)(uint32_t suspend);
    HMapOverlay (*AvSelectCreateArt)(float radius, uint32_t art);
    AgentId (*AvSelectGetTarget)();
    AgentId (*AvSelectGetAutoTarget)();
    AgentId (*AvSelectGetManualTarget)();
    AgentId (*AvSelectGetHover)();
    void (*AvSelectSetManualTarget)(AgentId agent);
    void (*AvSelectSetHover)(AgentId agent);
    AgentId (*AvCycleNearest)(uint32_t mask);
    AgentId (*AvCycleNext)(uint32_t mask);
    AgentId (*AvCyclePrevious)(uint32_t mask);
    AgentId (*AvCycleRight)(uint32_t mask);
    AgentId (*AvCycleLeft)(uint32_t mask);
    AgentId (*AvPickAgent)(uint32_t mask, const Vec2& screenPoint);
    // The view classes: a new view, not yet given to the manager (null: none is made).
    IAgentView::CAgent* (*AvCharViewCreate)(AgentId agent, uint32_t classId, uint32_t relation,
                                            uint32_t playerId);
    IAgentView::CAgent* (*AvGadgetViewCreate)(AgentId agent, uint32_t gadgetId);
    IAgentView::CAgent* (*AvItemViewCreate)(AgentId agent, uint32_t itemId);
    // A character view is told that the camera follows it (on) or no longer does.
    void (*AvCharSetFollowed)(IAgentView::CAgent* view, uint32_t on);
    // An item view is told that the followed agent changed.
    void (*AvItemViewAgentChanged)(IAgentView::CAgent* view);
    // At a cinematic's end a character view plays its movement or idle animation again where the
    // cinematic left it, and queues an equipment prop's item.
    void (*AvCharCinematicEnded)(IAgentView::CAgent* view);
    void (*AvCharQueueEquip)(IAgentView::CAgent* view, uint32_t prop, uint32_t item);
    // The shadow setting.
    uint32_t (*AvShadowGetSetting)();
    void (*AvShadowSetSetting)(uint32_t setting);
    // A trail of a streak class behind a flying model for a time (seconds); with fallback a model
    // without its two streak points trails around its link point 0.
    void (*AvStreakCreate)(uint32_t streakClass, HModel model, float duration, uint32_t fallback);
    // The walking input's click marker on the ground and its stick hint (world direction, (0, 0)
    // at rest).
    void (*AvSelectSetTargetCursor)(const AgentPosition& target);
    void (*AvSelectSetStick)(const Vec2& direction);
    // The pick-up list lets go of what an agent picked up; a dead character leaves the automatic
    // target candidates; an agent's selection state is read again; the fight music learns of a
    // blow between the party and another side.
    void (*AvPickUpRelease)(AgentId agent);
    void (*AvSelectAutoTargetRemove)(AgentId agent);
    void (*AvSelectRefresh)(AgentId agent);
    void (*AvMusicNoteCombat)(AgentId attacker, AgentId victim);
};
// Replaces the hook table (null: all entries null).
void AvSetHooks(const AvHooks* hooks);
const AvHooks& AvGetHooks();

// ---- Layer and frame ----
void AvInit();
void AvShutdown();
// Nothing for 0.
void AvUpdate(float elapsed);
// Appends the frame's models to list; first and count give the range the views appended. The
// handles stay the manager's: they close at the next AvRender. Non-zero when a streak model was
// appended.
uint32_t AvRender(float elapsed, TArray<HGrModel>* list, uint32_t* first, uint32_t* count);
int32_t AvEnable();
int32_t AvDisable();
// The agent views' preferences: 0 is the shadow setting, the only one.
void AvPrefsSet(uint32_t pref, uint32_t value);
uint32_t AvPrefsGet(uint32_t pref);
void AvCinematicBegin();
void AvCinematicEnd();
uint32_t AvIsCinematic();
void AvLogSaved();

// ---- Views of agents ----
// Views are made only while the layer runs (between AvInit and AvShutdown); the notices go out
// in any case.
void AvCharCreate(AgentId agent, uint32_t classId);
void AvCharCreatePlayer(AgentId agent, uint32_t classId, uint32_t playerId);
void AvCharDestroy(AgentId agent);
void AvGadgetCreate(AgentId agent, uint32_t gadgetId);
void AvGadgetDestroy(AgentId agent);
void AvItemCreate(AgentId agent, uint32_t itemId);
// A fresh look of one view (its name marks against the filters), or of every view; nothing while
// the layer is down.
void AgentViewRefreshAgent(AgentId agent);
void AgentViewRefreshAll();

// ---- Accessors ----
IAgentView::CAgent* ManagerFindAgent(AgentId agent);
uint32_t AvValidate(AgentId agent);
uint32_t AvGetType(AgentId agent);
uint32_t AvTestFlag(AgentId agent, uint32_t mask);
// These assert "ptr" for an agent without a view.
Vec3* AvGetPosition(Vec3* out, AgentId agent);
Vec2* AvGetFacing(Vec2* out, AgentId agent);
float AvGetHeight(AgentId agent);
Vec3* AvGetVelocity(Vec3* out, AgentId agent);
void AvSetOpacityLimit(AgentId agent, uint32_t limit);
// The status flag word the character view keeps for its agent (0x2000: the status that lowers the
// camera's look point). Its stat records are read through AvGetStats (AvCharApi.h).
uint32_t AvGetStatusFlags(AgentId agent);
void AvEnumAgents(uint32_t mask, TArray<AgentId>* out);
void AvEnumAgentsInRect(const Rect& rect, uint32_t mask, TArray<AgentId>* out);
AgentId AvPickAgent(uint32_t mask, const Vec2& screenPoint);
// The agent the last pick found under the pointer (0: none, or cleared since).
AgentId AvGetPointerAgent();
void AvClearUnderCursor();

// ---- Camera and followed agent ----
void AvSetCamera(const Vec3& eye, const Vec3& target);
const Vec3& AvGetEyePosition();
float AvGetEyeDistance(const Vec3& point);
const Vec2& AvGetViewDirection2D();
Vec3* AvGetFocus(Vec3* out);
void AvSetViewAgent(AgentId agent);
AgentId AvGetViewAgent();
// A marker the character client does not hold, or any marker while the layer is down, is refused
// (logged): nothing changes.
void AvSetViewMarker(uint32_t markerId);
uint32_t AvGetViewMarker();
void AvSetNameFilter(uint32_t mask);
void AvSetNearNameFilter(uint32_t mask);
void AvSetSkillTextVariant(uint32_t value);

// ---- Targeting ----
AgentId AvGetTarget();
AgentId AvGetAutoTarget();
AgentId AvGetManualTarget();
AgentId AvGetHover();
void AvSetTarget(AgentId agent);
void AvSetHover(AgentId agent);
void AvSelectSetTargetCursor(const AgentPosition& target);
void AvSelectSetStick(const Vec2& direction);
// The agent found (or 0) becomes the manual target.
AgentId AvTargetNearest(uint32_t mask);
AgentId AvTargetNext(uint32_t mask);
AgentId AvTargetPrevious(uint32_t mask);
AgentId AvTargetRight(uint32_t mask);
AgentId AvTargetLeft(uint32_t mask);
void AvTargetClear();

// ---- The manager (the view classes and the selection use these) ----
IAgentView::CAgent* AvManagerFindChar(AgentId agent);
// A copy of a character's look at the origin for the interface's dolls: a new composite and its
// model, both the caller's to close; null (and no model) when the agent has no character view.
HComposite AvGetComposite(AgentId agent, HModel* model);
IAgentView::CAgent* AvManagerFindGadget(AgentId agent);
IAgentView::CAgent* AvManagerFindItem(AgentId agent);
// Takes a new view. An earlier view of the same agent is removed first (logged).
void AvManagerAdd(IAgentView::CAgent* view);
void AvManagerRemove(IAgentView::CAgent* view);
int32_t AvManagerEnable();
int32_t AvManagerDisable();
uint32_t AvManagerIsEnabled();
void AvManagerSetViewAgent(AgentId agent);
void AvManagerSetViewMarker(uint32_t markerId);
AgentId AvManagerGetViewAgent();
uint32_t AvManagerGetViewMarker();
const Vec3* AvManagerGetFocus();
void AvManagerSetFocus(const Vec3& point);
void AvManagerSetNameFilter(uint32_t mask);
void AvManagerSetNearNameFilter(uint32_t mask);
void AvManagerRefreshNameMarks(IAgentView::CAgent* view);
void AvManagerSetFlags(uint32_t bits);
void AvManagerClearFlags(uint32_t bits);
uint32_t AvManagerTestFlags(uint32_t bits);
uint32_t AvManagerIsObserving();
void AvManagerAlertAdd();
void AvManagerAlertRelease();
uint32_t AvManagerAlertActive();
void AvManagerSetSkillTextVariant(uint32_t value);
uint32_t AvManagerGetSkillTextVariant();
// The handle (of any kind) closes at the start of the next update.
void AvManagerDeferClose(void* handle);
void AvManagerEnumAgents(uint32_t mask, TArray<AgentId>* out);
// Every agent that has a view, whether or not it can be selected.
void AvManagerEnumViews(TArray<AgentId>* out);
void AvManagerEnumAgentsInRect(const Rect& rect, uint32_t mask, TArray<AgentId>* out);
// Views that carry AV_FLAG_UNDER_CURSOR (kept by picking).
TArray<IAgentView::CAgent*>* AvManagerUnderCursor();
// The view lay in a visible cell at the last render; a model of the last render's list.
bool AvManagerWasVisible(const IAgentView::CAgent* view);
HGrModel AvManagerGetFrameModel(uint32_t index);
// The views array's count: one past the highest agent id with a view, 0 when none.
uint32_t AvManagerGetViewCount();
bool AvManagerIsRunning();

// ---- Utilities ----
// The first link point of the model with the key, or (0, 0, 0) and 0.
uint32_t AvGetLinkPoint(HModel model, uint32_t key, Vec3* out);
// The first count link points when the model has that many; else 0 and nothing written.
uint32_t AvGetLinkPoints(HModel model, uint32_t key, uint32_t count, Vec3* out);
void AvFreeActionPoints();
// The ray origin + t dir against the vertical cylinder around centre between top and bottom z
// (z grows downward); on a hit *distance becomes the entry parameter.
uint32_t AvRayHitCylinder(const Vec2& centre, float radius, float top, float bottom, const Vec3& origin,
                          const Vec3& dir, float* distance);
// One step into [-pi, pi].
void AvWrapAngle(float* angle);
// Sequence fallbacks: attempt 0 is the id itself, 1 and 2 its fallbacks (-1 none).
constexpr uint32_t SEQ_FALLBACKS = 2;
uint32_t AvSeqGetFallback(uint32_t id, uint32_t attempt);
// Hands the variants' shared fallbacks to the model system; once, at start-up.
void AvSeqSetSharedFallbacks();
// The pairs AvSeqSetSharedFallbacks hands over.
void AvSeqBuildSharedFallbacks(TArray<uint32_t>* pairs);
uint32_t AvSeqChooseIndex(HModel model, uint32_t id, uint32_t variant);
float AvSeqGetDuration(HModel model, uint32_t index);
float AvSeqGetEventTime(HModel model, uint32_t index, uint32_t key);
void AvLogF(int severity, const char16_t* format, ...);
void AvLogCodedF(int severity, const char16_t* codedString, const char16_t* format, ...);
void AvMapInit();
void AvMapShutdown();
uint32_t AvMapGetKind();
uint32_t AvMapGetFlags();
uint32_t AvMapGetType();
Vec3* AvGroundPoint(Vec3* out, const Vec2& point, uint32_t plane);
