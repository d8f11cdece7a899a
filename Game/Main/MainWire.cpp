// The world's wiring: composites, the agent view and the game-state clients, each module's tables
// set once, in the order the game starts them. What one client reads of another goes through
// these tables because the two sit side by side (or the reader below the other); nothing here
// runs at once but the model system's shared sequence fallbacks.
#include "Game/Main/MainWire.h"
#include "Base/Os/Assert.h"
#include "Base/Os/Input/OsMsg.h"
#include "Base/Os/OsProcess.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Map/Terrain/TrnUpdate.h"
#include "Engine/Model/ModelPreload.h"
#include "Engine/Sound/Sound.h"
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
#include "Game/Const/Const.h"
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

// ---- The map's neighbours ----

// The terrain draws only the chunks the map's visibility sweep marked.
const uint32_t* TerrainVisList(uint32_t pass, uint32_t level, void*) {
    return MapIsCreated() ? MapGetVisList(pass, level, nullptr) : nullptr;
}

// A sound's occlusion follows the map's line of sight; without a map nothing blocks it.
bool SoundLineOfSight(const SndVec3& from, const SndVec3& to, uint32_t flags, float height, float* fraction) {
    if (!MapIsCreated())
        return false;
    return MapTestLineOfSight(Vec3{from.x, from.y, from.z}, Vec3{to.x, to.y, to.z}, flags, fraction, height);
}

void WireMapNeighbours() {
    WIRE(TrnSetVisListProc, TerrainVisList, nullptr);
    WIRE(SndSetLineOfSight, SoundLineOfSight);
}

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

// A vendor's offer names items the item client may have dropped since: those have no quantity.
uint32_t CharItemQuantity(uint32_t itemId) {
    return ItemCliValidate(itemId) ? ItemCliGetQuantity(itemId) : 0;
}

// A hero borrowing the player's look takes the first word of the player composite's summary.
uint32_t CharPlayerSummaryWord() {
    CompositeSummary summary = {};
    return CompositeGetSummary(nullptr, &summary) ? summary.appearance : 0;
}

void WireCharacterClient() {
    CharCliLookupHooks lookup = {};
    lookup.addMinion = PartyCliAddMinion;
    lookup.removeMinion = PartyCliRemoveMinion;
    lookup.ownPartyHasPlayer = PartyCliOwnPartyHasPlayer;
    lookup.ownPartyHasAgent = PartyCliOwnPartyHasAgent;
    lookup.itemGetData = CharItemLookup;
    lookup.isIgnored = FriendIsIgnored;
    lookup.downloadFiles = DownloadFiles;
    lookup.prefLoadChar = PrefLoadCharacterBlob;
    lookup.prefSetValue = PrefSetValue;
    lookup.prefSetFlag = PrefSetFlag;
    lookup.commAddMessage = CommCliAddMessage;
    lookup.findPartyByKey = MissionCliFindPartyByKey;
    lookup.itemGetQuantity = CharItemQuantity;
    lookup.compositeSummaryWord = CharPlayerSummaryWord;
    lookup.partySetMemberValue = PartyCliSetMemberValue;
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

void ItemDroppedBy(uint32_t itemAgent, AgentId source) {
    AvItemDroppedBy(AgentId(itemAgent), source);
}

void WireItemClient() {
    // Items on the ground get their views; a changed item redresses every composite wearing it. An
    // item event names an item agent and the agent it drops from: a character or a gadget keeps it
    // until the drop.
    static const ItemCliViewHooks s_views = {AvItemCreate,         AvItemRemove,      AvItemRefreshModel,
                                             AvItemSetOwner,       AvItemChangeOwner, ItemDroppedBy,
                                             CompositeItemChanged, ItemManifestFiles};
    WIRE(ItemCliSetViewHooks, &s_views);
    // The account client names its PvP unlocks (and the templates' upgrades) with the item
    // client's composer and the account's codes.
    WIRE(AccountCliSetPvpUnlockNameProc, ItemCliGetPvpUnlockName);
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

// The gadget client's texture source of a prop, as the map's props call it back: the prop's entry
// keeps the team token as its context, and the flag says the texture is the one that takes a cape.
GadgetTextureProc s_propTextureSource;

void PropTextureFromTeam(HGrTexture texture, uint32_t teamToken, uint32_t useCape) {
    if (s_propTextureSource)
        s_propTextureSource(texture, useCape, teamToken);
}

void PropTextureSource(uint32_t key, uint32_t teamToken, GadgetTextureProc callback) {
    if (!MapIsCreated())
        return;
    if (!callback) {
        MapSetPropHandler(key, 0, nullptr);
        return;
    }
    s_propTextureSource = callback;
    const PropHandler handler = {teamToken, PropTextureFromTeam};
    MapSetPropHandler(key, 1, &handler);
}

void WireGadgetClient() {
    // The gadget views follow the client, and a prop the server gives a team wears that team's
    // cape or colour through the map; the value of message 274 means nothing to a view.
    static GadgetCliHooks s_gadget = *AvGadgetGetClientHooks();
    s_gadget.setPropTextureSource = PropTextureSource;
    WIRE(GadgetCliSetHooks, &s_gadget);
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
    WIRE(MissionCliSetGuildProcs, GuildCliGetLinkValue, GuildCliRefreshOnReconnect, GuildCliOnGameLinkUp);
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

void MainWirePlatform() {
    OsSetInstanceWindowProc(OsMsgRaiseInstanceWindow);
}

void MainWireWorld() {
    WireMapNeighbours();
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
    MissionCliSetGuildProcs(nullptr, nullptr, nullptr);
    MissionCliSetTournamentPartyProcs(nullptr, nullptr);
    MissionCliSetOwnPartyProc(nullptr);
    GadgetCliSetHooks(nullptr);
    GuildCliSetHooks(nullptr);
    FriendSetHooks(nullptr);
    PartyCliSetHooks(nullptr);
    AccountCliSetPvpUnlockNameProc(nullptr);
    ItemCliSetViewHooks(nullptr);
    CharCliSetViewHooks(nullptr);
    CharCliSetLookupHooks(nullptr);
    IAgentView::AvCharSetHooks(nullptr);
    AvSetHooks(nullptr);
    ModelPreloadSetDownloadProc(nullptr);
    SndSetLineOfSight(nullptr);
    TrnSetVisListProc(nullptr, nullptr);
    s_marks.Clear();
}
