/*
 * Holds the interface's single per-character context and drives the contexts that other windows
 * register. Creation makes this context first and then runs the windows' create calls; destruction
 * and reset run the windows' calls first, while this context still has its old values. Beside
 * that, it remembers the camera settings last asked for and answers small questions about texts,
 * item upgrades and which players or agents the player may act on.
 */
#include "Game/Ui/Game/GmContext.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Str.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Download/DlFeature.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Game/GmCam.h"
#include "Game/Ui/Game/GmCoreAction.h"

#include <cstring>

namespace {

GmContext* s_gmContext;
// Starts all null, and null members are skipped, so a window need not register every call.
GmWindowContextOps s_gmWindowOps[GM_WINDOW_CONTEXTS];
void (*s_gmSkillListReset)();
float s_gmFovDegrees;
float s_gmTurnRate = 1.0f;

constexpr uint32_t GM_NO_TEXT = 100298;

// Leaves one zero character rather than no characters, so the text can be read as a
// zero-terminated string.
void EmptyText(TArray<char16_t>* text) {
    text->SetCount(1);
    (*text)[0] = 0;
}

// The starting values, shared by creation and reset.
void Clear(GmContext* context) {
    context->deckBuilderSelection = 0;
    memset(context->deckBuilderHeroSelection, 0, sizeof(context->deckBuilderHeroSelection));
    memset(context->heroCommanderSlot, 0, sizeof(context->heroCommanderSlot));
    context->heroCommanders.SetCountFewer(0);
    context->mapZoom = 1.0f;
    context->battleGuideKind = 11;
    EmptyText(&context->battleGuideTextType15);
    EmptyText(&context->battleGuideTextType4);
    context->partySearchTab = 0;
}

// The window contexts go through their lifetime in one fixed order, so each finds the ones
// before it in the same state every time.
void EachWindowContext(void (*GmWindowContextOps::*member)()) {
    for (const GmWindowContextOps& ops : s_gmWindowOps) {
        if (ops.*member)
            (ops.*member)();
    }
}
}  // namespace

void GmContextCreate() {
    ASSERT(!s_gmContext);
    s_gmContext = NEW(GmContext);
    s_gmContext->heroCommanders.SetChunk(21);
    s_gmContext->heroCommanders.SetAlloc(7, 0);
    s_gmContext->battleGuideTextType15.SetChunk(128);
    s_gmContext->battleGuideTextType4.SetChunk(128);
    // Must come before the windows' create calls, which may already ask for this context.
    Clear(s_gmContext);
    EachWindowContext(&GmWindowContextOps::create);
}

// Harmless without a context, so a second call does nothing. The registered window calls stay for
// the next creation.
void GmContextDestroy() {
    if (!s_gmContext)
        return;
    EachWindowContext(&GmWindowContextOps::destroy);
    DEL(s_gmContext);
    s_gmContext = nullptr;
}

void GmContextReset() {
    EachWindowContext(&GmWindowContextOps::reset);
    if (s_gmSkillListReset)
        s_gmSkillListReset();
    ASSERT(s_gmContext);
    Clear(s_gmContext);
}

// The context must exist; a caller that can't be sure asks GmContextExists first.
GmContext* GmContextGet() {
    ASSERT(s_gmContext);
    return s_gmContext;
}

bool GmContextExists() {
    return s_gmContext != nullptr;
}

void GmContextSetWindowOps(GmWindowContextKind kind, const GmWindowContextOps* ops) {
    ASSERT(kind < GM_WINDOW_CONTEXTS);
    // The table is copied, so the caller's need not stay alive. Registering runs none of the
    // calls: a window that registers after GmContextCreate gets no create call for that context.
    s_gmWindowOps[kind] = ops ? *ops : GmWindowContextOps{};
}

void GmContextSetSkillListReset(void (*reset)()) {
    s_gmSkillListReset = reset;
}

void GmCamSetFov(float degrees) {
    // Kept so that the getter returns the value asked for; before the first call it returns 0.
    s_gmFovDegrees = degrees;
    GmCamSetViewAngle(degrees);
}

void GmCamSetRotationSpeed(float rate) {
    s_gmTurnRate = rate;
    GmCamSetTurnRate(rate);
}

float GmCamGetFov() {
    return s_gmFovDegrees;
}

float GmCamGetRotationSpeed() {
    return s_gmTurnRate;
}

void GmCamSpawnView(const Vec2& ground, float heading, Vec3* eye, Vec3* lookAt) {
    GmCamGetPointView(ground, heading, eye, lookAt);
}

float GmTextGetReadSeconds(const char16_t* text) {
    ASSERT(text);
    // Counted in whole milliseconds, so that 40 characters read in exactly 4 s: whoever compares
    // a reading time with a round number of seconds gets the answer the player expects.
    return float(1000 + 75 * uint64_t(StrLen(text))) / 1000.0f;
}

// The 0x4000000 flag overrides the item type. Types 12, 22 and 24 look only at b, and the group
// from 0 to 19 only at a. For the table's types a wins over b: type 2 gives 8624 with a or both,
// 8636 with b alone and no text with neither.
uint32_t GmItemGetUpgradeSlotTextId(uint32_t itemType, uint32_t itemFlags) {
    if (itemFlags & 0x4000000)
        return 39906;
    const bool a = itemFlags & 0x10000;
    const bool b = itemFlags & 0x100000;
    switch (itemType) {
        case 12:
            return b ? 39659 : GM_NO_TEXT;
        case 22:
            return b ? 39660 : GM_NO_TEXT;
        case 24:
            return b ? 39661 : GM_NO_TEXT;
        case 0:
        case 4:
        case 7:
        case 13:
        case 16:
        case 19:
            return a ? 53717 : 8629;
        default:
            break;
    }
    struct Row {
        uint32_t type, withA, withB;
    };
    static constexpr Row ROWS[] = {
        {2, 8624, 8636},  {5, 8625, 8637},    {15, 8626, 8638},   {26, 8627, 8639},
        {27, 8628, 8640}, {32, 21694, 21697}, {35, 39535, 39539}, {36, 39536, 39540},
    };
    for (const Row& row : ROWS) {
        if (row.type == itemType)
            return a ? row.withA : b ? row.withB : GM_NO_TEXT;
    }
    return GM_NO_TEXT;
}

bool GmApiIsMobileHudOff() {
    return !FeatureIsEnabled(FEATURE_MOBILE_HUD);
}

// Player 0 never counts, and an observer gets true for any other. Otherwise it must be the own
// player, or a member of the own party while the own agent has status bit 0x10.
bool GmApiIsOwnPartyPlayer(uint32_t playerId) {
    if (!playerId)
        return false;
    if (MissionCliIsObserver())
        return true;
    const uint32_t own = MissionCliGetPlayerId();
    if (!own)
        return false;
    if (own == playerId)
        return true;
    const AgentId ownAgent = CharCliPlayerGetAgent(own);
    if (!ownAgent || !(AvGetStatusFlags(ownAgent) & 0x10))
        return false;
    uint32_t index;
    return PartyCliFindMember(PartyCliGetOwnPartyId(), playerId, &index);
}

bool GmApiCanCommandAgent(uint32_t agent) {
    if (!agent)
        return false;
    const bool observing = MissionCliIsObserver();
    uint32_t index;
    // A player's agent follows the same rule as GmApiIsOwnPartyPlayer.
    if (const uint32_t player = AvCharGetPlayerId(agent)) {
        if (observing)
            return true;
        const uint32_t own = MissionCliGetPlayerId();
        if (!own)
            return false;
        if (own == player)
            return true;
        const AgentId ownAgent = CharCliPlayerGetAgent(own);
        return ownAgent && (AvGetStatusFlags(ownAgent) & 0x10) &&
               PartyCliFindMember(PartyCliGetOwnPartyId(), player, &index);
    }
    if (observing)
        return true;
    // For other agents the controlled agent counts, not the player's own: it may be the target
    // itself, or its status bit 0x10 opens the search among the party's henchmen and heroes.
    const AgentId controlled = CharCliAgentGetControlled();
    if (!controlled)
        return false;
    if (controlled == agent)
        return true;
    if (!(AvGetStatusFlags(controlled) & 0x10))
        return false;
    uint32_t owner;
    return PartyCliFindHenchman(PartyCliGetOwnPartyId(), agent, &index) ||
           PartyCliFindHero(PartyCliGetOwnPartyId(), agent, &owner);
}

