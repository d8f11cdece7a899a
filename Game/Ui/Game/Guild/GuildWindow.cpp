// The guild window's frame, its navigation content with the name and status lines and the travel
// button, the incoming-invitations content, the status page, the remembered context and the
// makers and layouts the guild window's files share.
#include "Game/Ui/Game/Guild/GuildWindow.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmViewDialog.h"
#include "Game/Ui/Game/Guild/GuildInt.h"
#include "Game/Ui/Ui.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace GuildUi {

// A null coded text leaves the frame without text for the caller to fill later, as the navigation
// content does with its name and status lines.
HFrame MakeText(HFrame parent, uint32_t style, uint32_t code, FrameProc proc, const char16_t* coded,
                const char16_t* name) {
    const HFrame text = FrameCreate(parent, style, code, proc, nullptr, name);
    if (coded)
        SetText(text, coded);
    return text;
}

// Multi-line text frames have a setter of their own, so the frame's class decides which one is
// called. A null frame is ignored, which lets callers pass the result of a child lookup directly.
void SetText(HFrame text, const char16_t* coded) {
    if (!text)
        return;
    if (FrameHasClass(text, CtlTextMlProc))
        CtlTextMlSetCodedText(text, coded);
    else
        CtlTextSetCodedText(text, coded);
}

void SetColor(HFrame text, uint32_t color) {
    if (text)
        FrameSendMsg(text, 90, AsData(color), nullptr);
}

HFrame MakeButton(HFrame parent, uint32_t style, uint32_t code, uint32_t textId, const char16_t* name) {
    const HFrame button = FrameCreate(parent, style, code, UiCtlBtnProc, nullptr, name);
    SetButtonText(button, textId);
    return button;
}

// Returns the list page inside the view, not the view. The view is the child that carries the
// code, so ListOf with the same parent and code finds the list again.
HFrame MakeListView(HFrame parent, uint32_t code, FrameProc listProc, uint32_t listStyle, bool framed,
                    const char16_t* name) {
    const HFrame view = FrameCreate(parent, 0x20000, code, UiCtlViewProc, nullptr, name);
    // The border goes on the view, so it stays around the list rather than being part of the page.
    if (framed)
        FrameSubclass(view, UiCtlFrameProc, 0);
    CtlViewSetPage(view, listStyle, listProc, nullptr);
    return CtlViewGetPage(view);
}

// A child that a form has placed keeps its rectangle. The OnSize methods can therefore place their
// children unconditionally and act as the layout for those the form leaves out.
void Place(HFrame child, const Vec2& position, const Vec2& size) {
    if (child && !FrameIsPlacedByForm(child))
        FrameSetRect(child, position, size);
}

HFrame ListOf(HFrame parent, uint32_t code) {
    const HFrame view = FrameGetChild(parent, code);
    return view ? CtlViewGetPage(view) : 0;
}

void SetButtonText(HFrame button, uint32_t textId) {
    TArray<char16_t> coded;
    CtlBtnSetCodedText(button, TextEncodeIdToBuffer(&coded, textId));
}

// Builds a message box with the given body and the button texts 25 and 26. It only creates the
// box; the answer reaches the parent under the given code, so the parent has to handle it.
HFrame MakeConfirm(HFrame parent, uint32_t style, uint32_t code, const char16_t* coded) {
    const HFrame box = FrameCreate(parent, style, code, UiCtlDlgMsgProc, nullptr, nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    FrameSendMsg(box, 88, const_cast<char16_t*>(coded), nullptr);
    TArray<char16_t> yes, no;
    FrameSendMsg(box, 94, const_cast<char16_t*>(TextEncodeIdToBuffer(&yes, 25)), nullptr);
    FrameSendMsg(box, 92, const_cast<char16_t*>(TextEncodeIdToBuffer(&no, 26)), nullptr);
    return box;
}

// Null and empty names both use the encoding without a parameter. The buffer belongs to the caller
// and has to live as long as the returned text is used.
const char16_t* TextWithName(TArray<char16_t>* buffer, uint32_t textId, const char16_t* name) {
    if (name && *name)
        return TextEncodeToBuffer(buffer, textId, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_END);
    return TextEncodeIdToBuffer(buffer, textId);
}

// Guild id 0 stands for the own guild. If it is 0 and the player has no guild, neither lookup is
// made and both parts of text 510 are empty.
const char16_t* GuildTitle(TArray<char16_t>* buffer, uint32_t guildId) {
    const char16_t* name = guildId || GuildCliGetOwnGuildId() ? GuildCliGetGuildName(guildId) : nullptr;
    const char16_t* tag = guildId || GuildCliGetOwnGuildId() ? GuildCliGetGuildTag(guildId) : nullptr;
    return TextEncodeToBuffer(buffer, 510, TEXT_PARAM_LITERAL1, name ? name : u"", TEXT_PARAM_LITERAL2,
                              tag ? tag : u"", TEXT_PARAM_END);
}

// Stacks the shown children from the top down in the order of the codes; y grows upwards, so top
// falls from the full height towards 0. With height 300 and children measuring 40 and 60 before a
// list, they start at 260 and 200 and the list fills 0 to 200.
void StackChildren(HFrame parent, const uint32_t* codes, uint32_t count, float width, float height) {
    float top = height;
    for (uint32_t i = 0; i < count; ++i) {
        const HFrame child = FrameGetChild(parent, codes[i]);
        if (!child || !FrameIsShown(child))
            continue;
        // Decided by the position in the codes, not by which child is shown last. If the last
        // code's child is hidden or missing, the space that remains stays empty.
        const bool last = i + 1 == count;
        // A child that wants more than what remains is cut to it, so top does not run below 0 for
        // the next one.
        const float h = last ? std::max(0.0f, top) : std::min(top, FrameMeasure(child, {width, 0}).y);
        top -= h;
        Place(child, {0, top}, {width, h});
    }
}

void RelayoutChildren(HFrame frame) {
    if (!frame)
        return;
    FrameInvalidate(frame);
    FrameRelayout(frame);
}

void ShowEnable(HFrame parent, uint32_t code, bool shown, bool enabled) {
    if (const HFrame child = FrameGetChild(parent, code)) {
        FrameShow(child, shown);
        FrameEnable(child, enabled);
    }
}

// Puts the header at full width on top and the shown body parts below it, indented by 16 with a
// gap of 8 before each. With height 200, a header of 24 and a note of 30, the header starts at 176
// and the note at 138. The indent and gap must match CategoryMeasure, or the category is given a
// height its content does not fit.
void CategorySize(HFrame category, const FrameSizeMsg& size) {
    float top = size.height;
    const HFrame header = FrameGetChild(category, GUILD_CATEGORY_HEADER);
    const float hh = FrameMeasure(header, {size.width, 0}).y;
    top -= hh;
    Place(header, {0, top}, {size.width, hh});
    const float w = std::max(0.0f, size.width - 16);
    for (uint32_t code : {GUILD_CATEGORY_NOTE, GUILD_CATEGORY_EDITOR, GUILD_CATEGORY_LIST}) {
        const HFrame child = FrameGetChild(category, code);
        if (!child || !FrameIsShown(child))
            continue;
        top -= 8;
        // The gap can push top below 0 in a category that is too short; the outer clamp then gives
        // the child height 0 instead of a negative one.
        const float h = std::max(0.0f, std::min(top, FrameMeasure(child, {w, 0}).y));
        top -= h;
        Place(child, {16, top}, {w, h});
    }
}

// The height CategorySize needs for the same children: a header of 24, a note of 30 and a list of
// 100 give 24 + 38 + 108 = 170. Hidden parts add neither height nor gap, so a closed category
// shrinks to its header.
void CategoryMeasure(HFrame category, FrameMeasureMsg* msg) {
    float h = FrameMeasure(FrameGetChild(category, GUILD_CATEGORY_HEADER), {msg->width, 0}).y;
    const float w = std::max(0.0f, msg->width - 16);
    for (uint32_t code : {GUILD_CATEGORY_NOTE, GUILD_CATEGORY_EDITOR, GUILD_CATEGORY_LIST}) {
        const HFrame child = FrameGetChild(category, code);
        if (child && FrameIsShown(child))
            h += 8 + FrameMeasure(child, {w, 0}).y;
    }
    *msg->result = {msg->width, h};
}

void CategoryShowBody(HFrame category, bool open) {
    for (uint32_t code : {GUILD_CATEGORY_NOTE, GUILD_CATEGORY_EDITOR, GUILD_CATEGORY_LIST})
        if (const HFrame child = FrameGetChild(category, code))
            FrameShow(child, open);
}

// A set bit means closed, so a mask of 0 has every category open. For bit 4, closing turns mask 1
// into 5 and opening turns 5 back into 1. A null mask toggles the category without remembering it.
void CategoryToggle(HFrame category, uint32_t* mask, uint32_t bit, bool open) {
    if (mask)
        *mask = open ? (*mask & ~bit) : (*mask | bit);
    CategoryShowBody(category, open);
    RelayoutChildren(category);
    // The category's own height has changed, so the parent has to lay out again to move its
    // neighbours.
    FrameRelayout(FrameGetParent(category));
}

}  // namespace GuildUi

using namespace GuildUi;

// ---- Context ----

namespace {

// State that outlives a single opening of the window, such as the page last chosen. It is made and
// freed through the context operations below, not by the window.
GuildContext* s_context = nullptr;

void GuildWindowContextCreate() {
    GuildContextCreate();
}
void GuildWindowContextDestroy() {
    GuildContextDestroy();
}
// Tolerates a missing context, whereas GuildContextReset asserts that there is one.
void GuildWindowContextReset() {
    if (s_context)
        GuildContextReset();
}
const GmWindowContextOps s_guildContextOps = {GuildWindowContextCreate, GuildWindowContextDestroy,
                                              GuildWindowContextReset};

}  // namespace

void GuildContextCreate() {
    if (s_context)
        AssertFailed("!s_context", __FILE__, __LINE__);
    // No constructor runs here and no destructor runs on release, so GuildContext must be valid as
    // all zero bytes and must not own anything that needs freeing.
    s_context = static_cast<GuildContext*>(MemAlloc(sizeof(GuildContext), MEM_FLAG_ZERO, __FILE__, __LINE__));
}

void GuildContextDestroy() {
    MemFree(s_context);
    s_context = nullptr;
}

void GuildContextReset() {
    if (!s_context)
        AssertFailed("s_context", __FILE__, __LINE__);
    *s_context = {};
}

GuildContext* GuildContextGet() {
    if (!s_context)
        AssertFailed("s_context", __FILE__, __LINE__);
    return s_context;
}

// Lets callers test first, since GuildContextGet asserts on a missing context.
bool GuildContextExists() {
    return s_context != nullptr;
}

void GuildUiRegister() {
    GmViewSetDialogProc(GM_DLG_GUILD, GuildWindowProc);
    GmContextSetWindowOps(GM_WINDOW_CONTEXT_GUILD, &s_guildContextOps);
}

// Clears both entries that GuildUiRegister set, so that neither the dialog nor the context table
// keeps pointing here.
void GuildUiUnregister() {
    GmViewSetDialogProc(GM_DLG_GUILD, nullptr);
    GmContextSetWindowOps(GM_WINDOW_CONTEXT_GUILD, nullptr);
}

// ---- Hall and travel ----

// Without a map (between maps) there is no hall to stand in and nowhere to travel from.
bool GuildIsInOwnHall() {
    // The map id is checked first, so the map type is read only while there is a map. Guild 0
    // means the own guild, as in GuildTitle.
    return MissionCliGetMapId() < MISSIONS && MissionCliGetMapType() == 4 && GuildCliGetOwnGuildId() &&
           !GuildCliIsGuildFlag4(0);
}

bool GuildCanTravelToHall() {
    if (MissionCliGetMapId() >= MISSIONS)
        return false;
    // An observer is judged by the player's own map, not the one being watched. A map without a
    // mission record counts as one that can be travelled from.
    if (MissionCliIsObserver()) {
        const ConstMission* mission = ConstMissionGetClientData(MissionCliGetOwnMapId());
        return !mission || mission->group != 1;
    }
    return MissionCliGetMapRegion() != 1;
}

// ---- Window ----

namespace {

// The outer frame. It owns the transaction manager and holds at most one content child, under code
// 0, which Build replaces when the player joins or leaves a guild.
class CGuildWindow : public CCtlInstance {
public:
    void OnCreate(void*) override {
        // Comes before the messages are registered and the content is built, so a request or a
        // result finds the manager in place.
        GuildTransactionMgrCreate();
        for (uint32_t msg :
             {UI_MSG_GUILD_JOINED, UI_MSG_GUILD_LEFT, UI_MSG_GUILD_ERROR_QUERY, UI_MSG_GUILD_RESULT})
            FrameRegisterMsg(m_frameId, msg);
        Build();
    }
    // Requests still pending are dropped with the manager, and their answers are then ignored.
    void OnDestroy() override { GuildTransactionMgrDestroy(); }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        if (const HFrame content = FrameGetChild(m_frameId, 0))
            Place(content, {0, 0}, {size->width, size->height});
    }
    // Empty until the guild client has its first whole state; then guilded or not.
    void Build() {
        // The old content has to go first, because the new one takes the same child code.
        if (const HFrame content = FrameGetChild(m_frameId, 0))
            FrameDestroy(content);
        // The frame stays empty here until UI_MSG_GUILD_ERROR_QUERY makes GuildWindowProc call
        // Build again.
        if (!GuildCliGetErrorQueried())
            return;
        FrameCreate(m_frameId, 0x80, 0, GuildCliGetOwnGuildId() ? GuildNavProc : GuildInviteIncomingProc,
                    nullptr, nullptr);
        FrameRelayout(m_frameId);
    }
};

// ---- Navigation content ----

struct GuildNavPage {
    uint32_t titleText;
    FrameProc proc;
};
// The position in this table is the page's code and also the value remembered in the context, so
// moving a row changes which page a remembered number opens. Page 2, for example, is the incoming
// invitations, whose procedure is also the whole content for a player without a guild.
constexpr GuildNavPage s_guildNavPages[GUILD_PAGES] = {
    {535, GuildRosterProc},
    {536, GuildStatusProc},
    {534, GuildInviteIncomingProc},
    {533, GuildAllianceProc},
};
// Used twice, to register the messages in OnCreate and to route them in GuildNavProc, so that the
// two cannot drift apart.
constexpr uint32_t s_guildNavMsgs[] = {
    UI_MSG_GUILD_INFO_FULL,        UI_MSG_GUILD_INFO,           UI_MSG_GUILD_ALLIANCE_ADDED,
    UI_MSG_GUILD_ALLIANCE_REMOVED, UI_MSG_GUILD_VALUE3_CHANGED, UI_MSG_GUILD_FACTION_CHANGED,
    UI_MSG_GUILD_STATUS_CHANGED,   UI_MSG_GUILD_VALUE1_CHANGED, UI_MSG_GUILD_VALUE2_CHANGED,
    UI_MSG_GUILD_CAPE_CHANGED,
};

// The content for a player in a guild: name and status lines at the top left, the travel button at
// the top right and the tabbed pages below. The guild client holds the values; the lines are
// encoded afresh when a message arrives.
class CGuildNav : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame frame = m_frameId;
        MakeText(frame, 0x84000, GUILD_NAV_NAME, UiCtlTextProc, nullptr, u"TxtGuild");
        const HFrame travel =
            MakeButton(frame, 0x40000, GUILD_NAV_TRAVEL, GuildIsInOwnHall() ? 512 : 511, u"BtnTravel");
        FrameSetSiblingLayer(travel, 1);
        FrameSetClassFlags(travel, UiCtlBtnProc, 1, 0);
        const HFrame status = MakeText(frame, 0, GUILD_NAV_STATUS, CtlTextMlProc, nullptr, u"TxtStatus");
        FrameSetMouseFlags(status, 0, ~0u);
        const HFrame pages = FrameCreate(frame, 0, GUILD_NAV_PAGES, UiCtlPageProc, nullptr, u"Pages");
        for (uint32_t i = 0; i < GUILD_PAGES; ++i) {
            TArray<char16_t> title;
            CtlPageAdd add = {TextEncodeIdToBuffer(&title, s_guildNavPages[i].titleText), 0, i,
                              s_guildNavPages[i].proc, nullptr};
            FrameSendMsg(pages, 86, &add, nullptr);
        }
        // The remembered number is checked against the table, so one out of range opens page 0, as
        // does a missing context.
        const uint32_t page = GuildContextExists() ? GuildContextGet()->page : 0;
        FrameSendMsg(pages, 93, AsData(page < GUILD_PAGES ? page : 0), nullptr);
        for (uint32_t msg : s_guildNavMsgs)
            FrameRegisterMsg(frame, msg);
        FrameApplyForm(frame, u"GuildNav");
        // The name and status frames were made without text, and the travel button's visibility is
        // not decided yet; these three calls bring them up to date for the first time.
        UpdateTravel();
        NameLine();
        StatusLine();
    }
    void OnNotify(void* data) override {
        const auto* notify = static_cast<const FrameNotifyData*>(data);
        if (notify->childCode == GUILD_NAV_TRAVEL && notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // The same button does both jobs, matching its text: 511 travels to the own guild's
            // hall, 512 leaves it.
            if (!GuildIsInOwnHall())
                FrameBroadcastMsg(UI_MSG_TRAVEL_TO_KEY, GuildCliGetOwnGuildData(), nullptr);
            else
                FrameBroadcastMsg(UI_MSG_TRAVEL_NO_MAP, nullptr, nullptr);
            // Stays disabled until the content is built again: travel ends the window's map.
            if (const HFrame button = FrameGetChild(m_frameId, GUILD_NAV_TRAVEL))
                FrameEnable(button, false);
        } else if (notify->childCode == GUILD_NAV_PAGES && notify->notifyId == CTL_PAGE_NOTIFY_CHOSEN) {
            // Remembered so that the next opening of the window, or a rebuild of its content,
            // starts on this page.
            if (GuildContextExists())
                GuildContextGet()->page = Value(notify->data);
        }
    }
    // With width 600, height 400, a name of 20 and a status of 30, the button is 150 wide, the
    // name starts at y 380, the status at 350 and the button at 350 with height 50. The pages get
    // the lower 346, which leaves a gap of 4.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float w = size->width, h = size->height;
        const HFrame name = FrameGetChild(m_frameId, GUILD_NAV_NAME);
        const HFrame travel = FrameGetChild(m_frameId, GUILD_NAV_TRAVEL);
        const HFrame status = FrameGetChild(m_frameId, GUILD_NAV_STATUS);
        // A hidden button takes no width, so the two lines use the full row; in a narrow window it
        // takes at most a third.
        const float bw = FrameIsShown(travel) ? std::min(150.0f, w / 3) : 0;
        const float nh = std::min(h, FrameMeasure(name, {w - bw, 0}).y);
        Place(name, {0, h - nh}, {w - bw, nh});
        const float sh = std::min(h - nh, FrameMeasure(status, {w - bw, 0}).y);
        Place(status, {0, h - nh - sh}, {w - bw, sh});
        // The button spans both lines but is at least 24 high, even when the texts are shorter.
        const float th = std::max(nh + sh, 24.0f);
        Place(travel, {w - bw, h - th}, {bw, th});
        const float top = std::max(0.0f, h - std::max(th, nh + sh) - 4);
        Place(FrameGetChild(m_frameId, GUILD_NAV_PAGES), {0, 0}, {w, top});
    }
    // A status change touches only the travel button. A cape change refreshes the button and the
    // name and then falls through to the status line, which is the sole thing the other messages
    // update.
    void OnMessage(uint32_t msgId, const void*) {
        if (msgId == UI_MSG_GUILD_STATUS_CHANGED) {
            UpdateTravel();
            return;
        }
        if (msgId == UI_MSG_GUILD_CAPE_CHANGED) {
            UpdateTravel();
            NameLine();
        }
        StatusLine();
    }

private:
    void UpdateTravel() {
        const HFrame travel = FrameGetChild(m_frameId, GUILD_NAV_TRAVEL);
        const bool shown = GuildCliGetGuildStatus(0) >= GUILD_STATUS_HALL && GuildCanTravelToHall();
        // Lays out again only on a real change, because the widths of the name and status lines
        // depend on whether the button is shown.
        if (shown != FrameIsShown(travel)) {
            FrameShow(travel, shown);
            FrameRelayout(m_frameId);
        }
        // Set even when the visibility is unchanged, since the player may have entered or left the
        // hall.
        SetButtonText(travel, GuildIsInOwnHall() ? 512 : 511);
    }
    void NameLine() {
        TArray<char16_t> coded;
        SetText(FrameGetChild(m_frameId, GUILD_NAV_NAME), GuildTitle(&coded, 0));
    }
    void StatusLine() {
        // Starting from no faction and 0 points means the line reads as none if the call does not
        // fill them in.
        uint32_t faction = GUILD_FACTION_NONE, factionPoints = 0;
        GuildCliGetAllianceFaction(&faction, &factionPoints);
        TArray<char16_t> team, standing, factionName, line;
        TextEncodeIdToBuffer(&team, UiGetTextIdForType(int32_t(GuildCliGetGuildTerritory(0))));
        // A value of 0 is shown as text 537, the one also used for no faction, instead of as a
        // number.
        if (const uint32_t value = GuildCliGetGuildInfoValue1(0))
            TextEncodeToBuffer(&standing, 4, TEXT_PARAM_NUM1, value, TEXT_PARAM_END);
        else
            TextEncodeIdToBuffer(&standing, 537);
        // A faction the tables do not know reads as none.
        TextEncodeIdToBuffer(&factionName,
                             faction >= GUILD_FACTION_NONE ? 537 : ConstCharGetFaction(faction));
        // The three inner texts are already encoded and so go in as coded parameters. Their
        // buffers must stay alive until this call has built the line.
        TextEncodeToBuffer(&line, 31242, TEXT_PARAM_NUM1, GuildCliGetGuildInfoValue2(0), TEXT_PARAM_NUM2,
                           factionPoints, TEXT_PARAM_NUM3, GuildCliGetGuildInfoValue3(0), TEXT_PARAM_CODED1,
                           team.Ptr(), TEXT_PARAM_CODED2, standing.Ptr(), TEXT_PARAM_CODED3,
                           factionName.Ptr(), TEXT_PARAM_END);
        SetText(FrameGetChild(m_frameId, GUILD_NAV_STATUS), line.Ptr());
        // The new text may need a different number of lines, and the pages below are placed by the
        // measured height.
        FrameRelayout(m_frameId);
    }
};

// ---- Incoming invitations and the status page ----

class CGuildInviteIncoming : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame frame = m_frameId;
        FrameCreate(frame, 0, 3, GuildInvitationListProc, AsData(GUILD_INVITE_GUEST), u"InviteGuest");
        // Read once and kept, because it decides which children exist and which form applies.
        // Joining or leaving makes the window build new content, so it does not go stale.
        m_guilded = GuildCliGetOwnGuildId() != 0;
        if (!m_guilded) {
            TArray<char16_t> title, body;
            const HFrame t = MakeText(frame, 0x80000, 0, CtlTextProc, TextEncodeIdToBuffer(&title, 526),
                                      u"TxtCreateTitle");
            FrameSendMsg(t, 91, AsData(8), nullptr);
            SetColor(t, GUILD_COLOR_ONLINE);
            MakeText(frame, 0, 1, CtlTextProc, TextEncodeIdToBuffer(&body, 527), u"TxtCreate");
            FrameCreate(frame, 0, 2, GuildInvitationListProc, AsData(GUILD_INVITE_MEMBER), u"InviteMember");
        }
        FrameApplyForm(frame, m_guilded ? u"GuildInviteIncoming-Guilded" : u"GuildInviteIncoming-Unguilded");
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        // In a guild only the guest list, child 3, was created, so it gets the whole area.
        if (m_guilded) {
            Place(FrameGetChild(m_frameId, 3), {0, 0}, {size->width, size->height});
            return;
        }
        const float w = size->width, h = size->height;
        const float t0 = std::min(h, FrameMeasure(FrameGetChild(m_frameId, 0), {w, 0}).y);
        const float t1 = std::min(h - t0, FrameMeasure(FrameGetChild(m_frameId, 1), {w, 0}).y);
        Place(FrameGetChild(m_frameId, 0), {0, h - t0}, {w, t0});
        Place(FrameGetChild(m_frameId, 1), {0, h - t0 - t1}, {w, t1});
        // The space under the two texts, less a gap of 8, is split evenly between the lists. With
        // height 400, a title of 30 and a body of 62, rest is 300: member invitations take 150 to
        // 300 and guest invitations 0 to 150.
        const float rest = std::max(0.0f, h - t0 - t1 - 8);
        Place(FrameGetChild(m_frameId, 2), {0, rest / 2}, {w, rest / 2});
        Place(FrameGetChild(m_frameId, 3), {0, 0}, {w, rest / 2});
    }

    bool m_guilded = false;
};

// Two framed panels of equal height, the message of the day above the history.
class CGuildStatus : public CCtlInstance {
public:
    void OnCreate(void*) override {
        FrameSubclass(FrameCreate(m_frameId, 0, 0, GuildMotdProc, nullptr, u"MOTD"), UiCtlFrameProc, 0);
        FrameSubclass(FrameCreate(m_frameId, 0, 1, GuildHistoryProc, nullptr, u"History"), UiCtlFrameProc, 0);
        FrameApplyForm(m_frameId, u"GuildStatus");
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float half = size->height / 2;
        Place(FrameGetChild(m_frameId, 0), {0, half}, {size->width, size->height - half});
        Place(FrameGetChild(m_frameId, 1), {0, 0}, {size->width, half});
    }
};

}  // namespace

// Handles the guild messages itself and leaves the others to the instance. A result goes straight
// to the transaction code, which finds its request by id, and one without data is ignored.
uint32_t GuildWindowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case UI_MSG_GUILD_JOINED:
        case UI_MSG_GUILD_LEFT:
        case UI_MSG_GUILD_ERROR_QUERY:
            UiCtlInstanceGet<CGuildWindow>(hdr)->Build();
            return 0;
        case UI_MSG_GUILD_RESULT:
            if (data)
                GuildTransactionOnDone(*static_cast<const GuildTransactionReply*>(data));
            return 0;
    }
    return UiCtlInstance<CGuildWindow>(hdr, data, out);
}

uint32_t GuildNavProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return RouteMessages<CGuildNav>(s_guildNavMsgs, hdr, data, out);
}

uint32_t GuildInviteIncomingProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CGuildInviteIncoming>(hdr, data, out);
}

uint32_t GuildStatusProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return UiCtlInstance<CGuildStatus>(hdr, data, out);
}
