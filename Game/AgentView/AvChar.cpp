// The character view object: construction and teardown, the static resources all character views
// share (the health bar's material, the target pointer, the agentless character that carries the
// actions and effects of no agent), the owner pairs of dropped items, and the small virtual
// operations (selection ring, name and title, hit test, filter test).
#include "Game/AgentView/AvChar.h"
#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/AgentView/AvInt.h"
#include "Game/AgentView/AvItem.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/UiMsg.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace IAgentView {

namespace {

// Entries that stay null fall back in two ways: model, held items and tabard use the view's own
// method, while the operations called through CHAR_HOOK are left out.
AvCharHooks s_hooks = {};

// Shared by the bars of all characters. AvCharInit must make it and the pointer model before any
// CChar is built, since the constructor asserts both.
HGrMaterial s_material = nullptr;
HGrModel s_modelPointer = nullptr;
// Built with agent 0, so its constructor stops after the bar: it has no model and no data record.
CChar* s_agentless = nullptr;

struct OwnerPair {
    AgentId item;
    AgentId owner;
};
// One owner may appear in several pairs, one for each item. The order carries no meaning, which
// lets a release delete without keeping it.
TArray<OwnerPair> s_owners;

constexpr uint32_t PARTY_OWN = 0;
constexpr uint32_t MAP_FLAG_TEAM_COLORS = 0x40000;
constexpr uint32_t RECORD_FLAG_HENCHMAN = 0x10;
constexpr uint32_t RECORD_FLAG_HERO = 0x20;
constexpr uint32_t RECORD_FLAG_DEAD_SELECTABLE = 0x8;
constexpr uint32_t RECORD_FLAG_NEVER_SELECTED = 0x10000;

// Name texts.
constexpr TextId TEXT_NAME_WITH_TAG = 2067;
constexpr TextId TEXT_NAME_OWN_GUILD = 2068;
constexpr TextId TEXT_NAME_ALLIED_GUILD = 32577;
constexpr TextId TEXT_NAME_DEAD = 2027;

// The caller owns the texture and closes it once a material has been made from it.
HGrTexture TextureOfFile(uint32_t fileId, uint32_t flags) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

// The count the guild client keeps beside an allied guild: the entries of the alliance.
uint32_t GuildListValue(uint32_t) {
    // The guild argument is not read: the count is that of the whole alliance list, whichever
    // guild is asked about. Null starts the walk and null ends it.
    uint32_t count = 0;
    for (const GuildClient::AllianceEntry* e = GuildCliNextAllianceEntry(nullptr); e;
         e = GuildCliNextAllianceEntry(e))
        ++count;
    return count;
}

template <class H>
void Close(H handle) {
    HandleClose(reinterpret_cast<HandleRec*>(handle));
}

// Alpha is kept and each colour channel is scaled by itself, rounding down: 0xFFA0A0A0 at 3/4
// gives 0xFF787878, as 160 becomes 120. num must not exceed den, or a channel could spill into the
// next one.
uint32_t Scale(uint32_t colour, uint32_t num, uint32_t den) {
    uint32_t out = colour & 0xFF000000;
    for (uint32_t shift = 0; shift < 24; shift += 8)
        out |= (((colour >> shift) & 0xFF) * num / den) << shift;
    return out;
}

// Selection filter bits by allegiance 1..6: its candidate bit, and the bits that exclude it dead
// and alive.
struct AllegianceBits {
    uint32_t candidate;
    uint32_t deadExclusion;
    uint32_t liveExclusion;
};
// Row 0 has no bits and serves an allegiance outside 1..6. The candidate column skips 0x4 and 0x20
// because TestFlag uses those for the bang flag and for henchmen.
constexpr AllegianceBits kAllegianceBits[7] = {
    {0, 0, 0},
    {0x1, 0x800, 0x40000},
    {0x2, 0x1000, 0x80000},
    {0x8, 0x2000, 0x100000},
    {0x10, 0x4000, 0x200000},
    {0x40, 0x8000, 0x400000},
    {0x80, 0x10000, 0x800000},
};

}  // namespace

void AvCharSetHooks(const AvCharHooks* hooks) {
    s_hooks = hooks ? *hooks : AvCharHooks{};
}
const AvCharHooks& AvCharGetHooks() {
    return s_hooks;
}

// Passes this, so it works only inside CChar's members. The do-while makes it one statement, which
// the unbraced if and else branches below rely on.
#define CHAR_HOOK(name, ...)                   \
    do {                                       \
        if (s_hooks.name)                      \
            s_hooks.name(this, ##__VA_ARGS__); \
    } while (0)

// The model of a character until the composites of players and monsters build it: an empty model
// at the character's position, so that everything that reads the view's model has one.
void AvCharBuildFixtureModel(CChar* view) {
    // SetModel keeps a duplicate, so the handle made here is closed at once.
    HModel model = ModelCreate(u"", view->Position());
    view->SetModel(model);
    ModelClose(model);
}

// Runs in two parts. The bar and pointer are made for every character; the model, data record,
// held items, status and party flag follow only for a real agent. The model must exist before the
// status effects are put on it.
CChar::CChar(AgentId agent, uint32_t viewType, uint32_t classId, uint32_t allegiance, uint32_t playerId)
    : CAgent(agent, viewType), m_classId(classId), m_playerId(playerId), m_allegiance(uint8_t(allegiance)) {
    // The health bar.
    if (!s_material)
        AssertFailed("s_material", __FILE__, __LINE__);
    if (!s_modelPointer)
        AssertFailed("s_modelPointer", __FILE__, __LINE__);
    m_healthBar.dynaset = GrDynasetCreate(0x301, 0);
    BuildBarGeometry();
    uint16_t indices[24];
    for (uint16_t q = 0; q < 4; ++q) {
        // Each quad owns four vertices and is drawn as two triangles that share an edge. Quad 2
        // starts at vertex 8 and gives 8, 10, 9 and 9, 10, 11.
        const uint16_t b = uint16_t(4 * q);
        const uint16_t tri[6] = {
            b, uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 3)};
        for (uint32_t k = 0; k < 6; ++k)
            indices[q * 6 + k] = tri[k];
    }
    GrDynasetSetIndices(m_healthBar.dynaset, 24, indices);
    const HGrGeoset geometry = reinterpret_cast<HGrGeoset>(m_healthBar.dynaset);
    m_healthBar.bar = GrModelCreate(1, &geometry, &s_material, nullptr, nullptr);
    // A duplicate and not the shared model, because RecolorBar tints each character's pointer in
    // its own colour.
    m_healthBar.pointer = GrModelDuplicate(s_modelPointer);

    // The agentless character ends here with a null m_data, which is why GetName and GetNameColor
    // test it.
    if (!agent)
        return;
    // The first test keeps characters without a player id from matching a client whose own id is
    // still 0.
    if (m_playerId && m_playerId == MissionCliGetPlayerId())
        m_charFlags |= CHAR_FLAG_OWN;
    if (s_hooks.BuildModel)
        s_hooks.BuildModel(this);
    else
        BuildModel();
    const CharInfo* record = CharCliGetCharInfo(m_classId);
    if (record && CharCliAppearanceGet(6, record->appearance) == 1)
        m_charFlags |= CHAR_FLAG_ALT_SEQUENCES;
    m_data = AvCharDataGet(agent);
    // The class record only fills in a level that nobody has reported; a reported one is kept from
    // an earlier view.
    if (m_data->level == AV_CHAR_LEVEL_UNKNOWN && record)
        m_data->level = uint8_t(record->level);
    // The visible data is a separate copy, taken after the level was filled in. Drawing and
    // selection read the copy, so it can lag behind the record while queued effects wait.
    m_dataVisible = *m_data;
    if (s_hooks.SetHeldItems)
        s_hooks.SetHeldItems(this, 0, 0);
    else
        SetHeldItems(0, 0);
    CHAR_HOOK(ArmIdleVariation);
    m_skillId = 0;
    m_streakClass = 0;
    RecolorBar();
    if (m_dataVisible.TestStatus(CHAR_STATUS_EFFECT3) && m_model)
        ModelEffectAdd(m_model, 3);
    // A character that is already dead when its view appears starts without a shadow instead of
    // fading one out.
    if (m_dataVisible.TestStatus(CHAR_STATUS_DEAD)) {
        m_charFlags |= CHAR_FLAG_DEAD;
        m_shadowGone = true;
        SetAlignToGround(true);
    }
    // The pose wins over the idle. Without an idle chooser animation 0 is played.
    if (m_dataVisible.TestStatus(CHAR_STATUS_POSE))
        CHAR_HOOK(EnterPose);
    else if (s_hooks.PlayAnimation)
        s_hooks.PlayAnimation(this, s_hooks.ChooseIdle ? s_hooks.ChooseIdle(this) : 0);
    if (m_dataVisible.TestStatus(CHAR_STATUS_LINK6))
        CHAR_HOOK(LinkObjectAdd, 6, 0, AV_CHAR_FILE_LINK6, 1.0f, 3);
    RefreshPartyFlag();
}

// Sounds stop first, then effects and actions are freed, then the hooks release what the
// neighbouring modules hold, and the bar goes last. The hooks get this object while its fields are
// still usable.
CChar::~CChar() {
    while (CharSound* node = m_soundList.Head()) {
        // Unlinked before it is deleted, so the list head moves on and the loop ends with an empty
        // list.
        m_soundList.Unlink(node);
        SndStop(node->sound, 250);
        SndCloseHandle(node->sound);
        DEL(node);
    }
    if (m_lipSyncSound)
        SndCloseHandle(m_lipSyncSound);
    if (m_auraSound)
        SndCloseHandle(m_auraSound);
    m_lipSyncSound = m_auraSound = nullptr;
    // The record of a party member survives its view, so its values are still there while it is
    // out of sight. Others start afresh, and the agentless character has no record.
    if (m_agent && !(m_charFlags & CHAR_FLAG_PARTY))
        AvCharDataReset(m_agent);
    while (EffectChar* effect = m_effectQueue.Head()) {
        // An effect that waits on an action is taken off that action before it is freed; otherwise
        // the action freed below would still link to it.
        if (effect->action)
            effect->effectLink.Unlink();
        EffectCharFree(effect);
    }
    while (ActionChar* action = m_actionQueue.Head())
        ActionCharFree(action);
    while (ActionChar* action = m_actionSidelineQueue.Head())
        ActionCharFree(action);
    CHAR_HOOK(PendingGhostsRemove);
    if (m_charFlags & CHAR_FLAG_ALERT) {
        m_charFlags &= ~CHAR_FLAG_ALERT;
        CHAR_HOOK(CancelTrigger, 1);
        // Only party members count in the manager's alert total, so only they give their share
        // back.
        if (m_charFlags & CHAR_FLAG_PARTY)
            AvManagerAlertRelease();
        if (m_animation == 3 || m_animation == 7)
            CHAR_HOOK(PlayAnimation, 2);
    }
    if (m_charFlags & CHAR_FLAG_DANCER)
        CHAR_HOOK(DancerRemove);
    if (m_charFlags & CHAR_FLAG_RELEASE_NOTICE) {
        const uint32_t notice[1] = {m_agent};
        FrameBroadcastMsg(UI_MSG_AGENT_CHAR_RELEASED, notice, nullptr);
    }
    // Whatever items are still paired with a dead character drop now, as no later moment of this
    // view could release them.
    if (m_charFlags & CHAR_FLAG_DEAD)
        AvCharOwnerRelease(m_agent);
    CHAR_HOOK(ReleaseAnimData);
    if (m_composite)
        CompositeClose(m_composite);
    if (m_compositeAlt)
        CompositeClose(m_compositeAlt);
    m_composite = m_compositeAlt = nullptr;
    CHAR_HOOK(ShadowClose);
    CHAR_HOOK(LinkObjectsClear);
    // Whatever is still linked is taken off here, so no node keeps pointing into a list that is
    // about to vanish.
    m_linkList.UnlinkAll();
    m_triggerList.UnlinkAll();
    // The models go before the dynaset that the bar was built on.
    Close(m_healthBar.bar);
    Close(m_healthBar.pointer);
    Close(m_healthBar.dynaset);
}

uint32_t CChar::RecordFlags() const {
    const CharInfo* record = CharCliGetCharInfo(m_classId);
    return record ? record->flags : 0;
}

// ---- Party bit ----

void CChar::RefreshPartyFlag() {
    // On map kind 1 membership is worked out afresh from the party client or, for other
    // characters, from being a minion. On other kinds players and henchmen always count, and the
    // flag is set but not cleared.
    const uint32_t before = m_charFlags & CHAR_FLAG_PARTY;
    const uint32_t flags = RecordFlags();
    if (AvMapGetKind() == 1) {
        m_charFlags &= ~CHAR_FLAG_PARTY;
        uint32_t index = 0;
        bool member;
        if (IsPlayer())
            member = PartyCliFindMember(PARTY_OWN, m_playerId, &index);
        else if (flags & RECORD_FLAG_HENCHMAN)
            member = PartyCliFindHenchman(PARTY_OWN, m_agent, &index);
        else if (flags & RECORD_FLAG_HERO)
            member = PartyCliFindHero(PARTY_OWN, m_agent, &index);
        else
            member = CharCliAgentIsMinion(m_agent) != 0;
        if (member)
            m_charFlags |= CHAR_FLAG_PARTY;
    } else if (IsPlayer() || (flags & RECORD_FLAG_HENCHMAN)) {
        m_charFlags |= CHAR_FLAG_PARTY;
    }
    const uint32_t after = m_charFlags & CHAR_FLAG_PARTY;
    // The manager counts alert party members. When membership changes during an alert the count
    // must follow, or the destructor would release a share that was never added.
    if ((m_charFlags & CHAR_FLAG_ALERT) && before != after) {
        if (after)
            AvManagerAlertAdd();
        else
            AvManagerAlertRelease();
    }
}

void CChar::SetFollowed(bool on) {
    if (on)
        m_charFlags |= CHAR_FLAG_FOLLOWED;
    else
        m_charFlags &= ~CHAR_FLAG_FOLLOWED;
}

void CChar::SetColorsShown(bool shown) {
    const uint32_t before = m_charFlags;
    if (shown)
        m_charFlags &= ~CHAR_FLAG_COLORS_HIDDEN;
    else
        m_charFlags |= CHAR_FLAG_COLORS_HIDDEN;
    // A call that changes nothing skips the refresh of the tabard and colours.
    if (before != m_charFlags) {
        if (s_hooks.RefreshTabard)
            s_hooks.RefreshTabard(this);
        else
            RefreshColors();
    }
}

// ---- Names and colours ----

CodedString CChar::GetName() {
    CodedString name = CharCliAgentGetName(m_agent);
    const uint32_t guild = m_data ? m_data->guild : 0;
    // Null for non-players and for players without a guild, so these take the plain path further
    // down.
    const char16_t* tag = (IsPlayer() && guild) ? GuildCliGetGuildTag(guild) : nullptr;
    // One's own character keeps the bare name while a local name is set.
    if (tag && tag[0] && !((m_charFlags & CHAR_FLAG_OWN) && CharCliGetLocalName())) {
        TextId text = TEXT_NAME_WITH_TAG;
        // Only map kind 0 tells own and allied guilds apart; elsewhere a tag always gets the
        // general text. An ally also needs more than one entry in the alliance list.
        if (AvMapGetKind() == 0) {
            if (guild == GuildCliGetOwnGuildId())
                text = TEXT_NAME_OWN_GUILD;
            else if (GuildCliIsGuildAllied(guild) && GuildListValue(guild) > 1)
                text = TEXT_NAME_ALLIED_GUILD;
        }
        return TextEncode(text, TEXT_PARAM_CODED1, name, TEXT_PARAM_LITERAL2, tag, TEXT_PARAM_END);
    }
    // Only non-players get the text for the dead; a dead player keeps the name.
    if (IsDead() && !IsPlayer())
        return TextEncode(TEXT_NAME_DEAD, TEXT_PARAM_CODED1, name, TEXT_PARAM_END);
    return name;
}

void CChar::RecolorBar() {
    const GrColor colour = GetNameColor(0);
    GrModelSetSubmodelColor(m_healthBar.bar, 0, colour);
    GrModelSetSubmodelColor(m_healthBar.pointer, 0, colour);
}

uint32_t CChar::GetNameColor(uint32_t dim) {
    uint32_t colour;
    // Being dead outranks allegiance for this first choice, but the map rules below can still
    // replace the colour.
    if (IsDead())
        colour = 0xFFA0A0A0;
    else if (m_allegiance == 3)
        colour = 0xFFFF0000;
    else if (m_allegiance == 6)
        colour = 0xFFA0FF00;
    else
        colour = 0xFF00FF00;
    const uint32_t kind = AvMapGetKind();
    // Returns before any team colour, so on map kind 0 a player's colour depends neither on life
    // nor on allegiance.
    if (IsPlayer() && kind == 0) {
        if (m_charFlags & CHAR_FLAG_OWN)
            return 0xFF40FF40;
        // The value the party's leader reports for the group the player is linked to.
        return CharCliPlayerGetLinkValue(m_playerId) > 1 ? 0xFF6060FF : 0xFF9BBEFF;
    }
    if (kind == 1 && (AvMapGetFlags() & MAP_FLAG_TEAM_COLORS)) {
        const uint32_t team = m_data ? m_data->teamColor : 0;
        if (team) {
            // dim picks the team's second colour, which GetNameInfo uses for texts; the bar and
            // the selection ring use the first.
            if (dim)
                ConstColorGetSecondary(&colour, team);
            else
                ConstColorGetPrimary(&colour, team);
            // Dead team members keep their hue at three quarters: a channel of 255 becomes 191.
            if (IsDead())
                colour = Scale(colour, 192, 256);
        } else if (m_allegiance == 3 && MissionCliGetParties() > 1) {
            // With several parties on the map, a character of allegiance 3 without a team shows
            // grey instead of red.
            colour = 0xFFA0A0A0;
        }
    }
    return colour;
}

void CChar::GetSelectInfo(int highlight, AvSelectInfo* out) {
    // The name colour's own alpha is replaced. Green 0xFF00FF00 becomes 0xC000FF00 when
    // highlighted and 0x6000FF00 otherwise.
    out->colour = (GetNameColor(0) & 0x00FFFFFF) | (highlight ? 0xC0000000 : 0x60000000);
    out->art = ((AvMapGetFlags() & MAP_FLAG_TEAM_COLORS) && m_allegiance == 3) ? 0 : 1;
}

void CChar::GetNameInfo(AvNameInfo* name, AvNameInfo* title) {
    const uint32_t colour = GetNameColor(1);
    if (name)
        *name = AvNameInfo{GetName(), 0, colour, (colour & 0x00FFFFFF) | 0xC0000000, 0};
    if (!title)
        return;
    // Only players have titles, and they show on the outpost map alone.
    const uint32_t titleId = IsPlayer() ? CharCliPlayerGetTitle(m_playerId) : 0;
    if (titleId && MissionCliGetMap() == MISSION_MAP_OUTPOST) {
        const CharInfo* summary = CharCliPlayerGetSummary(m_playerId);
        const uint32_t field = summary ? CharCliAppearanceGet(6, summary->appearance) : 0;
        title->text = CharCliTitleTierGetName(titleId, field, 1);
        title->colour = Scale(colour, 3, 4);
        title->word4 = 0;
    } else {
        // Only the text is cleared; colour and word4 keep what they held, so the caller must test
        // the text first.
        title->text = nullptr;
    }
}

// ---- Picking and filters ----

int CChar::HitTest(const Vec3& origin, const Vec3& dir, float* distance) {
    // A fully transparent character cannot be picked.
    if (!m_opacity)
        return 0;
    const float h = PickHeight();
    // Heights are subtracted because z falls towards the head. With z 0 and a pick height of 100
    // the living span runs from -80 to -20, while for the dead both ends are -20.
    const float top = m_position.z - (IsDead() ? 0.2f : 0.8f) * h;
    const float bottom = m_position.z - 0.2f * h;
    return int(
        AvRayHitCylinder(Vec2{m_position.x, m_position.y}, PickRadius(), top, bottom, origin, dir, distance));
}

uint32_t CChar::TestFlag(uint32_t filter, float* weight) {
    *weight = 0;
    const uint32_t flags = RecordFlags();
    if (flags & RECORD_FLAG_NEVER_SELECTED)
        return 0;
    // The bound keeps an allegiance of 7 or more from reading past the table.
    const AllegianceBits& bits = kAllegianceBits[m_allegiance < 7 ? m_allegiance : 0];
    // One match is enough: player, henchman, bang flag or allegiance. The later tests can only
    // reject. Allegiance 3 with filter 0x100008 is a candidate through 0x8, yet refused alive
    // through 0x100000; dead and selectable, it passes.
    const bool candidate = ((filter & 0x100) && IsPlayer()) ||
                           ((filter & 0x20) && (flags & RECORD_FLAG_HENCHMAN)) ||
                           ((filter & 0x4) && (m_charFlags & CHAR_FLAG_BANG)) || (filter & bits.candidate);
    if (!candidate)
        return 0;
    if (IsDead()) {
        // The dead need the record's permission as well as a filter that does not exclude them.
        if (!(flags & RECORD_FLAG_DEAD_SELECTABLE) || (filter & bits.deadExclusion))
            return 0;
        if (m_dataVisible.TestStatus(CHAR_STATUS_EFFECT3) && (filter & 0x20000))
            return 0;
        if (filter & 0x4000000)
            *weight = 1.0f;
    } else if (filter & bits.liveExclusion) {
        return 0;
    }
    if ((filter & 0x2000000) && (m_charFlags & CHAR_FLAG_FOLLOWED))
        return 0;
    // The weight only marks a preference and does not change the answer; callers get 0 for
    // everyone else who passes.
    if ((filter & 0x8000000) && m_allegiance == 6)
        *weight = 1.0f;
    return 1;
}

// ---- Static resources ----

}  // namespace IAgentView

using IAgentView::CChar;

void AvCharInit() {
    // A second start without a shut-down between is refused, as it would overwrite handles that
    // are still held.
    if (IAgentView::s_material)
        AssertFailed("!s_material", __FILE__, __LINE__);
    HGrTexture bar = IAgentView::TextureOfFile(IAgentView::AV_CHAR_FILE_BAR, 0x20);
    const uint32_t ops[2] = {7, 7};
    const uint32_t args[2] = {18, 18};
    // Both texture stages use the same file, each with its own coordinate pair, as in the bar's
    // vertices.
    const HGrTexture textures[2] = {bar, bar};
    const int32_t sets[2] = {0, 1};
    IAgentView::s_material = GrMaterialCreate(2, textures, ops, args, sets, nullptr, 0, 0);
    GrTextureClose(bar);

    // The pointer: an 8 x 8 quad in the y-z plane.
    struct PointerVertex {
        float x, y, z, u0, v0, u1, v1;
    };
    PointerVertex quad[4] = {{0, -4, 4, 0.5f, 0, 0, 0},
                             {0, 4, 4, 1.0f, 0, 0.5f, 0},
                             {0, -4, -4, 0.5f, 1, 0, 1},
                             {0, 4, -4, 1.0f, 1, 0.5f, 1}};
    // Two triangles that share the diagonal between corners 1 and 2.
    uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, 0x301, quad, 6, order, 0);
    HGrTexture pointer = IAgentView::TextureOfFile(IAgentView::AV_CHAR_FILE_POINTER, 0x20);
    const uint32_t op = 7, arg = 18;
    HGrMaterial material = GrMaterialCreate(1, &pointer, &op, &arg, nullptr, nullptr, 0, 0);
    GrTextureClose(pointer);
    IAgentView::s_modelPointer = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    IAgentView::Close(geoset);
    IAgentView::Close(material);

    // Must come after the material and the pointer model, since this constructor asserts both.
    IAgentView::s_agentless = new CChar(0, AV_VIEW_CHAR, 0, 1, 0);
    AvCharSetPointerPhase(0);
}

void AvCharShutdown() {
    if (!IAgentView::s_material)
        AssertFailed("s_material", __FILE__, __LINE__);
    if (!IAgentView::s_modelPointer)
        AssertFailed("s_modelPointer", __FILE__, __LINE__);
    // The queue is emptied before the delete, so the destructor finds no actions left to free one
    // by one.
    IAgentView::s_agentless->DiscardActions();
    delete IAgentView::s_agentless;
    IAgentView::s_agentless = nullptr;
    AvCharActionReset();
    IAgentView::Close(IAgentView::s_material);
    IAgentView::Close(IAgentView::s_modelPointer);
    // Cleared so that a later AvCharInit passes its test and the layer can start again.
    IAgentView::s_material = nullptr;
    IAgentView::s_modelPointer = nullptr;
    AvCharDataShutdown();
    IAgentView::s_owners.Destroy();
}

CChar* AvCharGetAgentless() {
    return IAgentView::s_agentless;
}

void AvCharOwnerAdd(AgentId itemAgent, AgentId ownerAgent) {
    IAgentView::s_owners.Add(IAgentView::OwnerPair{itemAgent, ownerAgent});
}

void AvCharOwnerRelease(AgentId ownerAgent) {
    TArray<IAgentView::OwnerPair>& owners = IAgentView::s_owners;
    // Walks backwards because an unordered delete can move the last pair into the gap, and that
    // pair has already been looked at.
    for (uint32_t i = owners.Count(); i-- > 0;) {
        if (owners[i].owner != ownerAgent)
            continue;
        // The id is copied before its slot is reused, and the pair is gone before the drop begins,
        // so the drop cannot meet it again.
        const AgentId item = owners[i].item;
        owners.DeleteUnordered(i);
        // What the character carried falls out of it.
        AvItemDrop(item, true);
    }
}

uint32_t AvCharOwnerCount() {
    return IAgentView::s_owners.Count();
}

// Writes only the character view's entries and leaves the rest of the table as the caller filled
// it.
void AvCharSetViewHooks(AvHooks* hooks) {
    hooks->AvCharInit = AvCharInit;
    hooks->AvCharShutdown = AvCharShutdown;
    hooks->AvCharDataUpdate = AvCharDataTick;
    hooks->AvCharAdvanceClock = AvCharTickPointer;
    hooks->AvCharViewCreate = [](AgentId agent, uint32_t classId, uint32_t relation,
                                 uint32_t playerId) -> IAgentView::CAgent* {
        // The relation becomes the allegiance. The new view belongs to the caller, which hands it
        // to the manager.
        return new CChar(agent, AV_VIEW_CHAR, classId, relation, playerId);
    };
    hooks->AvCharSetFollowed = [](IAgentView::CAgent* view, uint32_t on) {
        // The cast is unchecked, so this and the entries below must be given character views, as
        // AvCinematicEnd does through AvManagerFindChar.
        static_cast<CChar*>(view)->SetFollowed(on != 0);
    };
    hooks->AvCharCinematicEnded = [](IAgentView::CAgent* view) { static_cast<CChar*>(view)->EndCinematic(); };
    hooks->AvCharQueueEquip = [](IAgentView::CAgent* view, uint32_t prop, uint32_t item) {
        static_cast<CChar*>(view)->QueueEquip(prop, item);
    };
}

#undef CHAR_HOOK
