// The world's wiring: composites, the agent view and the game-state clients, each module's tables
// set once, in the order the game starts them. What one client reads of another goes through
// these tables because the two sit side by side (or the reader below the other); nothing here
// runs at once but the model system's shared sequence fallbacks.
#include "Game/Main/MainWire.h"
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/ModelPreload.h"
#include "Game/Account/AccountCli.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvChar.h"
#include "Game/AgentView/AvCharAnim.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/AgentView/AvDecal.h"
#include "Game/AgentView/AvFootprint.h"
#include "Game/AgentView/AvGadget.h"
#include "Game/AgentView/AvItem.h"
#include "Game/AgentView/AvMusic.h"
#include "Game/AgentView/AvPick.h"
#include "Game/AgentView/AvSelect.h"
#include "Game/AgentView/AvShadow.h"
#include "Game/AgentView/AvStreak.h"
#include "Game/AgentView/AvTrigger.h"
#include "Game/Char/CharCli.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Comm/CommCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Download/Download.h"
#include "Game/Friend/FriendCli.h"
#include "Game/Gadget/GadgetCli.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Trade/TradeCli.h"

#include <cstring>

// Sets one table through its setter, marking it first.
#define WIRE(setter, ...) (s_marks.Mark("hook table set twice: " #setter, 0), setter(__VA_ARGS__))

void CMainWireMarks::Mark(const char* setter, uint32_t entry) {
#ifndef NDEBUG
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_marks[i].entry == entry && !std::strcmp(m_marks[i].setter, setter))
            AssertFailed(setter, __FILE__, __LINE__);
    ASSERT(m_count < MARKS);
    m_marks[m_count++] = {setter, entry};
#else
    (void)setter;
    (void)entry;
#endif
}

namespace {

CMainWireMarks s_marks;

// ---- Composites ----

// The view layer rebuilds what changed on every composite (the players', heroes', the dolls') once
// per render, before the views draw.
void CompositeRebuild(float) {
    CompositeUpdateAll();
}

// ---- The agent view ----

// The character view's water effects follow the map's water: its mode is the surface kind.
uint32_t MapSurfaceKind() {
    return MapIsCreated() ? MapGetWaterMode() : 0;
}

void WireAgentView() {
    // The model system's shared sequence fallbacks and the model files that a view waits for.
    AvSeqSetSharedFallbacks();
    WIRE(ModelPreloadSetDownloadProc, DownloadModelFile);
    AvHooks hooks = {};
    hooks.CompositeUpdateAll = CompositeRebuild;
    AvTriggerSetHooks(&hooks);
    AvCharSetViewHooks(&hooks);
    AvItemSetViewHooks(&hooks);
    AvGadgetSetViewHooks(&hooks);
    AvCharPlaySetViewHooks(&hooks);
    AvSelectSetViewHooks(&hooks);
    AvPickSetViewHooks(&hooks);
    AvMusicSetViewHooks(&hooks);
    AvDecalSetViewHooks(&hooks);
    AvStreakSetViewHooks(&hooks);
    AvFootprintSetViewHooks(&hooks);
    AvShadowSetViewHooks(&hooks);
    WIRE(AvSetHooks, &hooks);
    IAgentView::AvCharHooks charHooks = {};
    AvCharPlaySetHooks(&charHooks);
    AvFootprintSetCharHooks(&charHooks);
    AvShadowSetCharHooks(&charHooks);
    charHooks.MapGetSurfaceKind = MapSurfaceKind;
    WIRE(IAgentView::AvCharSetHooks, &charHooks);
}

// ---- The character client ----

// The character client reads items through its own copy of the item client's data block; the
// answer is used at once, so one copy serves every call.
const CharItemData* CharItemLookup(uint32_t itemId) {
    static CharItemData s_data;
    if (!ItemCliValidate(itemId))
        return nullptr;
    const ItemData* data = ItemCliGetData(itemId);
    s_data = {data->fileId, data->type, data->modelByte, data->dye, data->value, data->flags};
    return &s_data;
}

void WireCharacterClient() {
    CharCliLookupHooks lookup = {};
    lookup.addMinion = PartyCliAddMinion;
    lookup.removeMinion = PartyCliRemoveMinion;
    lookup.findPartyByKey = MissionCliFindPartyByKey;
    lookup.ownPartyHasPlayer = PartyCliOwnPartyHasPlayer;
    lookup.ownPartyHasAgent = PartyCliOwnPartyHasAgent;
    lookup.itemGetData = CharItemLookup;
    lookup.isIgnored = FriendIsIgnored;
    lookup.downloadFiles = DownloadFiles;
    lookup.prefLoadChar = PrefLoadCharacterBlob;
    lookup.prefSetValue = PrefSetValue;
    lookup.prefSetFlag = PrefSetFlag;
    lookup.commAddMessage = CommCliAddMessage;
    WIRE(CharCliSetLookupHooks, &lookup);
    // The agent view makes and drops the views of the character client's agents and follows the
    // agent it names.
    CharCliViewHooks view = {};
    AvApiFillCharHooks(&view);
    WIRE(CharCliSetViewHooks, &view);
}

// ---- The item client ----

// The server's manifest lists composites by id; ids the catalogue lacks are skipped there.
void ItemManifestFiles(uint32_t count, const uint32_t* composites, TArray<uint32_t>* files) {
    CompositeEnumManifestFiles(count, composites, files);
}

void WireItemClient() {
    // Items on the ground get their views; a changed item redresses every composite wearing it.
    // The item events name no view behaviour: they stay unset.
    static const ItemCliViewHooks s_views = {AvItemCreate,         AvItemRemove,      AvItemRefreshModel,
                                             AvItemSetOwner,       AvItemChangeOwner, nullptr,
                                             CompositeItemChanged, ItemManifestFiles};
    WIRE(ItemCliSetViewHooks, &s_views);
}

// ---- The party, friend and guild clients ----

void WireSocialClients() {
    // A party change gives the agent views a fresh look at the names and marks it touches; the
    // party's lines go to the chat through the communication client.
    static const PartyCliHooks s_party = {AgentViewRefreshAgent, AgentViewRefreshAll, CommCliAddMessage};
    WIRE(PartyCliSetHooks, &s_party);
    static const FriendHooks s_friend = {CommCliAddMessage, CommCliGetErrorTextId};
    WIRE(FriendSetHooks, &s_friend);
    static const GuildCliHooks s_guild = {CommCliAddMessage};
    WIRE(GuildCliSetHooks, &s_guild);
}

// ---- The gadget client ----

void WireGadgetClient() {
    // The gadget views follow the client; the value of message 274 means nothing to a view, and
    // the map keeps no texture sources of props, so both stay unset.
    WIRE(GadgetCliSetHooks, AvGadgetGetClientHooks());
}

// ---- The mission client ----

// The tournament notice's kind for a held party: locked with the player as leader.
bool PartyLockLeader() {
    return PartyCliHasLockReason() && PartyCliIsLeaderFlag();
}

void CompositeManifestFiles(const uint32_t* composites, uint32_t count, TArray<uint32_t>* files) {
    CompositeEnumManifestFiles(count, composites, files);
}

void WireLeaveStep(MissionLeaveStep step, void (*proc)()) {
    s_marks.Mark("hook table set twice: MissionCliSetLeaveGameProc", uint32_t(step));
    MissionCliSetLeaveGameProc(step, proc);
}

void WireMissionClient() {
    WIRE(MissionCliSetOwnPartyProc, PartyCliGetOwnPartyId);
    WIRE(MissionCliSetTournamentPartyProcs, PartyCliTestHold, PartyLockLeader);
    WIRE(MissionCliSetGuildProcs, GuildCliGetLinkValue, GuildCliRefreshOnReconnect);
    // The mission client sits below the content download and the composites: the manifests'
    // files and composites reach them through these.
    static const MissionDownloadOps s_download = {
        DownloadFiles,          DownloadCallWhenDone,          DownloadCallWhenDoneCancel,
        DownloadCancelAll,      DownloadIsLoadingScreenActive, CompositeEnumAllFiles,
        CompositeManifestFiles,
    };
    WIRE(MissionCliSetDownloadOps, &s_download);
    // The map's fades and fireworks, and the music theme the server orders, played by the view.
    static MissionEffectOps s_effects = MissionCliEffectOpsDefault();
    s_effects.musicTheme = AvMusicPlayCue;
    WIRE(MissionCliSetEffectOps, &s_effects);
    // Leaving the game forgets every client's state, in the order the mission client runs them
    // (the manifests' reset is the mission client's own).
    WireLeaveStep(MISSION_LEAVE_ACCOUNT, AccountCliResetGame);
    WireLeaveStep(MISSION_LEAVE_CINEMATIC, CinematicCliReset);
    WireLeaveStep(MISSION_LEAVE_COMMUNICATION, CommCliResetHistory);
    WireLeaveStep(MISSION_LEAVE_PARTY, PartyCliReset);
    WireLeaveStep(MISSION_LEAVE_CHARACTER, CharCliContextReset);
    WireLeaveStep(MISSION_LEAVE_ITEM, ItemCliReset);
    WireLeaveStep(MISSION_LEAVE_GUILD, GuildCliReset);
    WireLeaveStep(MISSION_LEAVE_TRADE, TradeCliReset);
}

}  // namespace

void MainWireWorld() {
    WireAgentView();
    WireCharacterClient();
    WireItemClient();
    WireSocialClients();
    WireGadgetClient();
    WireMissionClient();
}

void MainUnwireWorld() {
    for (uint32_t step = MISSION_LEAVE_ACCOUNT; step < MISSION_LEAVE_STEPS; ++step)
        MissionCliSetLeaveGameProc(MissionLeaveStep(step), nullptr);
    MissionCliSetEffectOps(nullptr);
    MissionCliSetDownloadOps(nullptr);
    MissionCliSetGuildProcs(nullptr, nullptr);
    MissionCliSetTournamentPartyProcs(nullptr, nullptr);
    MissionCliSetOwnPartyProc(nullptr);
    GadgetCliSetHooks(nullptr);
    GuildCliSetHooks(nullptr);
    FriendSetHooks(nullptr);
    PartyCliSetHooks(nullptr);
    ItemCliSetViewHooks(nullptr);
    CharCliSetViewHooks(nullptr);
    CharCliSetLookupHooks(nullptr);
    IAgentView::AvCharSetHooks(nullptr);
    AvSetHooks(nullptr);
    ModelPreloadSetDownloadProc(nullptr);
    s_marks.Clear();
}
