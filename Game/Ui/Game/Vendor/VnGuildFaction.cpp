// The faction page: a faction's representative lets a guild member give 5000 of his points of that
// faction to his guild's alliance. The page tells the player where he stands and, once he
// qualifies, asks him to type his own name before the request goes out.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Game/Char/CharCli.h"
#include "Game/Chat/Chat.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnGuild.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

using namespace VnUi;

namespace {

// Runs the page that moves a player's faction points to his guild's alliance, and the confirmation
// control inside it that holds the name field. Messages enter through the two procs near the end.
// Typed text is compared with the player's name, the answer goes up to the page as a notice, and
// the page keeps it as a flag. VnFactionRefresh turns that flag, the guild data and the stats into
// shown and enabled children. A click sends one request and sets the issued flag, which locks the
// controls until a vendor reply clears it.
constexpr TextId VN_FACTION_TEXT_ADJUST = 1010;
constexpr TextId VN_FACTION_TEXT_HINT = 1009;
// Marks the page's own decode request, so VnFactionNameDecoded can tell its answer from one with
// another key.
constexpr uint32_t VN_FACTION_NAME_KEY = 1;
// This and the next value are bits of VnFactionObj::flags and must not overlap.
constexpr uint32_t VN_FACTION_MATCHES = 1;
constexpr uint32_t VN_FACTION_ISSUED = 2;
// The two stat numbers that lead the rows of VN_FACTION_DESCS. A change of either refreshes the
// page, whichever faction it serves; other stats are ignored.
constexpr uint32_t VN_FACTION_STAT_FIRST = 1;
constexpr uint32_t VN_FACTION_STAT_SECOND = 3;
// The comparison result that counts as siding with both factions in VnGuildFactionEvaluate.
constexpr uint32_t VN_FACTION_EQUAL = 4;
constexpr float VN_FACTION_BUTTON_W = 120;
constexpr float VN_FACTION_BUTTON_H = 24;

// Indexed by faction number, so the order of the rows matters. The bound in VnGuildFactionGetDesc
// has to follow the size of this table.
constexpr VnGuildFactionDesc VN_FACTION_DESCS[2] = {
    {1, 3, 1012, 1011, 1013, 1014, 1015, 1016, 1017, 1021, 1020},
    {3, 1, 1018, 31190, 31191, 31192, 31193, 31194, 31195, 1022, 1019},
};

// Does not return null: with no alliance leader, or a leader without a known name, the result is
// an empty string, because the callers pass it straight on as a literal text parameter.
const char16_t* VnFactionLeaderGuildName() {
    const uint32_t leader = GuildCliGetAllianceLeader();
    const char16_t* name = leader ? GuildCliGetGuildName(leader) : nullptr;
    return name ? name : u"";
}

// ---- Confirmation control ----

struct VnFactionConfirmObj {
    HFrame frame;
    // Kept from creation because the prompt is filled only later, when the name message arrives
    // and needs the faction's texts.
    uint32_t faction;
};

// The answer is not computed here but read from the user data of the edit field, where
// VnFactionConfirmCompare left it. Without a field nothing matches.
bool VnFactionConfirmMatch(HFrame self) {
    const HFrame field = FrameGetChild(self, VN_FACTION_CONFIRM_CHILD_FIELD);
    return field && FrameGetUserData(field) != 0;
}

// Compares the field's text with the name and tells the page when the answer changed.
void VnFactionConfirmCompare(HFrame self, const char16_t* name) {
    const HFrame field = FrameGetChild(self, VN_FACTION_CONFIRM_CHILD_FIELD);
    if (!field)
        return;
    // One character more than the longest name, zeroed, so the text is terminated even if nothing
    // is written.
    char16_t typed[VN_GUILD_PLAYER_NAME_CHARS + 1] = {};
    CtlEditGetText(field, typed, VN_GUILD_PLAYER_NAME_CHARS + 1);
    // Reduced to 0 or 1 so it can be compared with the stored user data. A null name, which means
    // nobody supplied one, counts as no match.
    const uint32_t match = name && VnGuildNameMatches(typed, name) ? 1 : 0;
    // Only a change is reported. For a four-letter name, the fourth correct letter sends 1, a
    // fifth letter sends 0, and a sixth sends nothing.
    if (match == FrameGetUserData(field))
        return;
    // Stored before the notice goes out, so a listener that asks the control back already gets the
    // new answer.
    FrameSetUserData(field, match);
    FrameNotify(self, VN_FACTION_CONFIRM_NOTIFY_MATCH, AsData(match), nullptr);
}

// Builds title, prompt and field. The prompt stays without text here, since its wording contains
// the player's name, which comes later with VN_FACTION_CONFIRM_MSG_NAME.
void VnFactionConfirmCreate(const FrameMsgHdr& hdr, void* data) {
    auto* confirm = GmCtlObjNew<VnFactionConfirmObj>(hdr, "!*hdr.param");
    *confirm = {hdr.frameId, Value(CreateParam(data))};
    const VnGuildFactionDesc* desc = VnGuildFactionGetDesc(confirm->faction);
    const HFrame self = hdr.frameId;
    const HFrame title =
        FrameCreate(self, 0x300, VN_FACTION_CONFIRM_CHILD_TITLE, CtlTextMlProc, nullptr, u"Title");
    FrameSetTextStyle(title, 8);
    FrameSetMouseFlags(title, 0, 0xFFFFFFFFu);
    TArray<char16_t> coded;
    if (desc)
        CtlTextMlSetCodedText(title, TextEncodeIdToBuffer(&coded, desc->confirmTitle));
    const HFrame prompt =
        FrameCreate(self, 0x300, VN_FACTION_CONFIRM_CHILD_PROMPT, CtlTextMlProc, nullptr, u"Prompt");
    FrameSetMouseFlags(prompt, 0, 0xFFFFFFFFu);
    const HFrame field =
        FrameCreate(self, 0x92E400, VN_FACTION_CONFIRM_CHILD_FIELD, GmCtlFocusEditProc, nullptr, u"Name");
    // The same count as the buffer in VnFactionConfirmCompare, terminator included; change the two
    // together.
    FrameSendMsg(field, 90, AsData(VN_GUILD_PLAYER_NAME_CHARS + 1), nullptr);
    FrameSendMsg(field, 92, const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, VN_FACTION_TEXT_HINT)),
                 nullptr);
    // No match to begin with, in step with the page's flags, which also start at zero.
    FrameSetUserData(field, 0);
}

// Serves both measuring and placing, so the two cannot disagree. The variable y counts down from
// the top while the rectangles count up from the bottom: with a height of 200, a line of 16 and
// texts 20 high, the title sits at 180 and the prompt, starting at y = 36, at 144.
float VnFactionConfirmLayout(HFrame frame, float width, float height, bool place) {
    const float line = std::max(16.0f, FrameGetDefaultFontHeight());
    const struct {
        uint32_t code;
        float after;
    } rows[] = {{VN_FACTION_CONFIRM_CHILD_TITLE, line},
                {VN_FACTION_CONFIRM_CHILD_PROMPT, line},
                {VN_FACTION_CONFIRM_CHILD_FIELD, line / 2}};
    float y = 0;
    for (const auto& row : rows) {
        const HFrame child = FrameGetChild(frame, row.code);
        if (!child)
            continue;
        // The edit field has a fixed height; the texts are measured at the given width because
        // they may wrap.
        const float h = row.code == VN_FACTION_CONFIRM_CHILD_FIELD ? 24 : FrameMeasure(child, {width, 0}).y;
        // Clamped at zero, so rows that no longer fit gather at the bottom edge instead of getting
        // negative positions.
        if (place)
            FrameSetRect(child, {0, std::max(0.0f, height - y - h)}, {width, h});
        y += h + row.after;
    }
    return y;
}

// ---- Page ----

struct VnFactionObj {
    HFrame frame;
    uint32_t faction;
    // VN_FACTION_MATCHES and VN_FACTION_ISSUED.
    uint32_t flags;
    bool known;  // a faction the page serves
    // The player's name without its suffix, empty until decoded. The confirmation control receives
    // a pointer to this array, so it has to stay in the page object.
    char16_t name[VN_GUILD_PLAYER_NAME_CHARS + 1];
};

// Evaluated afresh from the client's guild and stat data on each call, so no cached state can go
// stale. Without a descriptor the points count as 0.
VnGuildFactionState VnFactionState(const VnFactionObj* page) {
    uint32_t allianceFaction = 0, alliancePoints = 0;
    GuildCliGetAllianceFaction(&allianceFaction, &alliancePoints);
    const VnGuildFactionDesc* desc = VnGuildFactionGetDesc(page->faction);
    return VnGuildFactionEvaluate(page->faction, GuildCliGetOwnGuildId() != 0, CharCliFactionCompare(),
                                  allianceFaction, desc ? CharCliStatGet(desc->stat) : 0);
}

// The one place where page state becomes visible. Call it after any change to the flags, the name,
// the guild data or the points; repeated calls do no harm, as everything is set anew.
void VnFactionRefresh(VnFactionObj* page) {
    const HFrame self = page->frame;
    const VnGuildFactionDesc* desc = VnGuildFactionGetDesc(page->faction);
    if (!page->known || !desc)
        return;
    const VnGuildFactionState state = VnFactionState(page);
    const bool issued = page->flags & VN_FACTION_ISSUED;
    // Eligibility leaves the points out. A player with 3000 of the 5000 points sees the
    // requirement, but neither the name field nor the button.
    ShowChild(self, VN_FACTION_CHILD_REQUIREMENT, state.eligible);
    ShowChild(self, VN_FACTION_CHILD_CONFIRM, state.qualified);
    // Locked while a request is open, so the typed name, and with it the match flag, holds still
    // until the reply.
    EnableChild(self, VN_FACTION_CHILD_CONFIRM, state.qualified && !issued);
    ShowChild(self, VN_FACTION_CHILD_ADJUST, state.qualified);
    EnableChild(self, VN_FACTION_CHILD_ADJUST,
                state.qualified && (page->flags & VN_FACTION_MATCHES) && !issued);
    uint32_t allianceFaction = 0, alliancePoints = 0;
    GuildCliGetAllianceFaction(&allianceFaction, &alliancePoints);
    TArray<char16_t> coded;
    // Whichever main text the state chose, it gets the same set of parameters, so a new text can
    // use any of them without a change here.
    if (const HFrame main = FrameGetChild(self, VN_FACTION_CHILD_MAIN))
        CtlTextMlSetCodedText(
            main, TextEncodeToBuffer(&coded, state.mainText, TEXT_PARAM_NUM1, alliancePoints, TEXT_PARAM_NUM2,
                                     CharCliStatGet(desc->stat), TEXT_PARAM_NUM3, VN_GUILD_FACTION_POINTS,
                                     TEXT_PARAM_LITERAL1, page->name, TEXT_PARAM_LITERAL2,
                                     VnFactionLeaderGuildName(), TEXT_PARAM_END));
    // Rows have appeared or gone and the main text may have another height, so the positions must
    // be worked out again.
    FrameRelayout(self);
}

void VnFactionCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* record = static_cast<const CharVendorNotice*>(CreateParam(data));
    if (!record)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (record->type != VN_SERVICE_GUILD_ADJUST_FACTION)
        AssertFailed("service.service == CHAR_TRANSACTION_GUILD_ADJUST_FACTION", __FILE__, __LINE__);
    // The faction to serve is the first word of the notice; flags and name start empty.
    auto* page = GmCtlObjNew<VnFactionObj>(hdr, "!*hdr.param");
    *page = {hdr.frameId, record->words[0], 0, false, {}};
    const HFrame self = hdr.frameId;
    const VnGuildFactionDesc* desc = VnGuildFactionGetDesc(page->faction);
    if (!desc) {
        // The faction is the server's word: one the page does not know leaves only the way out.
        LogMsg(LOG_ERROR, "Vendor: faction %u has no faction page", page->faction);
        MakeButton(self, 0x40300, VN_FACTION_CHILD_EXIT, VN_TEXT_EXIT);
        return;
    }
    // Must be set before the refresh and the name decoding below, as both return at once without
    // it.
    page->known = true;
    const HFrame main = FrameCreate(self, 0x300, VN_FACTION_CHILD_MAIN, CtlTextMlProc, nullptr, u"TxtMain");
    FrameSetMouseFlags(main, 0, 0xFFFFFFFFu);
    TArray<char16_t> coded;
    const HFrame requirement =
        FrameCreate(self, 0x8300, VN_FACTION_CHILD_REQUIREMENT, CtlTextProc, nullptr, u"TxtRequirement");
    FrameSetTextStyle(requirement, 3);
    // Both number parameters carry the same amount.
    CtlTextSetCodedText(
        requirement, TextEncodeToBuffer(&coded, desc->requirement, TEXT_PARAM_NUM1, VN_GUILD_FACTION_POINTS,
                                        TEXT_PARAM_NUM2, VN_GUILD_FACTION_POINTS, TEXT_PARAM_END));
    const HFrame confirm = FrameCreate(self, 0x300, VN_FACTION_CHILD_CONFIRM, VnGuildFactionConfirmProc,
                                       AsData(page->faction), u"Confirm");
    // Hidden until VnFactionRefresh finds that the player qualifies.
    FrameShow(confirm, false);
    MakeButton(self, 0x40300, VN_FACTION_CHILD_ADJUST, VN_FACTION_TEXT_ADJUST);
    EnableChild(self, VN_FACTION_CHILD_ADJUST, false);
    MakeButton(self, 0x40300, VN_FACTION_CHILD_EXIT, VN_TEXT_EXIT);
    // Requested after the children exist: the answer arrives as FRAME_MSG_TEXT_DECODED, and its
    // handler passes the name on to the confirmation control.
    if (const CodedString name = CharCliPlayerGetName(MissionCliGetPlayerId()))
        FrameTextDecode(self, name, VN_FACTION_NAME_KEY);
    else
        LogMsg(LOG_ERROR, "Vendor: the player has no name yet; the faction page waits for none");
    VnFactionRefresh(page);
    // Each of these has a case in VnGuildAdjustFactionProc. A page for an unknown faction has
    // returned above and does not register for them.
    for (uint32_t msg : {UI_MSG_STAT_CHANGED, UI_MSG_VENDOR_RESULT, UI_MSG_VENDOR_KIND, UI_MSG_GUILD_JOINED,
                         UI_MSG_GUILD_LEFT, UI_MSG_GUILD_FACTION_CHANGED})
        FrameRegisterMsg(self, msg);
    FrameApplyForm(self, u"VnGuildAdjustFaction");
}

// Takes in the decoded player name and hands it on: first to the main text, then to the
// confirmation control, whose answer finally decides the button.
void VnFactionNameDecoded(VnFactionObj* page, const FrameTextDecoded* decoded) {
    if (!decoded || decoded->key != VN_FACTION_NAME_KEY || !decoded->text || !page->known)
        return;
    ChatStripNameSuffix(page->name, VN_GUILD_PLAYER_NAME_CHARS + 1, decoded->text);
    VnFactionRefresh(page);
    if (const HFrame confirm = FrameGetChild(page->frame, VN_FACTION_CHILD_CONFIRM)) {
        FrameSendMsg(confirm, VN_FACTION_CONFIRM_MSG_NAME, page->name, nullptr);
        // Asked for outright, because the control sends a notice only when its answer changes.
        uint32_t match = 0;
        FrameSendMsg(confirm, VN_FACTION_CONFIRM_MSG_CAN_EXECUTE, nullptr, &match);
        page->flags = match ? (page->flags | VN_FACTION_MATCHES) : (page->flags & ~VN_FACTION_MATCHES);
    }
    VnFactionRefresh(page);
}

// Checks everything again instead of relying on the button, since guild or points may have changed
// since it was last enabled.
void VnFactionAdjust(VnFactionObj* page) {
    if (page->flags & VN_FACTION_ISSUED)
        return;
    if (!VnFactionState(page).qualified || !(page->flags & VN_FACTION_MATCHES))
        return;
    // Set before the request goes out: the refresh then locks the controls, and VnFactionReply
    // drops any reply that comes while this flag is clear.
    page->flags |= VN_FACTION_ISSUED;
    VnFactionRefresh(page);
    CharCliSend53(0, page->faction, VN_GUILD_FACTION_POINTS);
}

// The first word names the service and the second, for a result message, the error code. Replies
// for other services, or with no request open, are ignored.
void VnFactionReply(VnFactionObj* page, uint32_t msgId, const void* data) {
    const auto* words = static_cast<const uint32_t*>(data);
    if (!words || words[0] != VN_SERVICE_GUILD_ADJUST_FACTION || !(page->flags & VN_FACTION_ISSUED))
        return;
    // Either reply ends the request. The typed name and the match flag stay, so a player who still
    // qualifies can give again at once.
    page->flags &= ~VN_FACTION_ISSUED;
    VnFactionRefresh(page);
    // This message stands for success, so there is nothing more to show; any other one leads to
    // the error dialog.
    if (msgId == UI_MSG_VENDOR_KIND)
        return;
    // Both dialogs use the same child code, so an earlier one has to go before the new one is
    // created.
    if (const HFrame old = FrameGetChild(page->frame, VN_FACTION_CHILD_ERROR))
        FrameDestroy(old);
    UiErrorDialogCreate(page->frame, VN_FACTION_CHILD_ERROR,
                        TextEncodeId(VnTransactionErrorText(VN_SERVICE_GUILD_ADJUST_FACTION, words[1])),
                        false, false);
}

void VnFactionNotify(VnFactionObj* page, const FrameNotifyData& notify) {
    const HFrame self = page->frame;
    switch (notify.childCode) {
        case VN_FACTION_CHILD_ADJUST:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                VnFactionAdjust(page);
            break;
        case VN_FACTION_CHILD_EXIT:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(self, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        // The control sends three notices: the match changed, Enter was pressed, and a request for
        // the name, answered through notify.out with a pointer into the page object.
        case VN_FACTION_CHILD_CONFIRM:
            if (notify.notifyId == VN_FACTION_CONFIRM_NOTIFY_MATCH) {
                page->flags = Value(notify.data) ? (page->flags | VN_FACTION_MATCHES)
                                                 : (page->flags & ~VN_FACTION_MATCHES);
                VnFactionRefresh(page);
            } else if (notify.notifyId == VN_FACTION_CONFIRM_NOTIFY_SUBMIT) {
                // Enter goes through the button's own click, so it passes the same checks, and it
                // does nothing while the button is disabled.
                const HFrame adjust = FrameGetChild(self, VN_FACTION_CHILD_ADJUST);
                if (adjust && FrameIsEnabled(adjust))
                    CtlBtnClick(adjust);
            } else if (notify.notifyId == VN_FACTION_CONFIRM_NOTIFY_NAME && notify.out) {
                *static_cast<const char16_t**>(notify.out) = page->name;
            }
            break;
        default:
            break;
    }
}

float VnFactionLayout(HFrame frame, float width, float height, bool place) {
    const float line = std::max(16.0f, FrameGetDefaultFontHeight());
    float y = 0;
    // Places one child and moves y past it. A height of 0 means that the child is measured.
    // Missing and hidden children take no room, not even their gap.
    const auto row = [&](uint32_t code, float h, float after) {
        const HFrame child = FrameGetChild(frame, code);
        if (!child || !FrameIsShown(child))
            return;
        const float ch = h ? h : FrameMeasure(child, {width, 0}).y;
        if (place)
            FrameSetRect(child, {0, std::max(0.0f, height - y - ch)}, {width, ch});
        y += ch + after;
    };
    row(VN_FACTION_CHILD_MAIN, 0, line);
    row(VN_FACTION_CHILD_REQUIREMENT, 0, line);
    // Both buttons share this row, so its top is fixed before y moves on.
    const float buttonsTop = y;
    // Adjust stands at x = 0 and Exit at 120 + 4 = 124. Exit keeps that place even while Adjust is
    // hidden.
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t code = i ? VN_FACTION_CHILD_EXIT : VN_FACTION_CHILD_ADJUST;
        const HFrame button = FrameGetChild(frame, code);
        if (button && place)
            FrameSetRect(
                button,
                {i * (VN_FACTION_BUTTON_W + 4), std::max(0.0f, height - buttonsTop - VN_FACTION_BUTTON_H)},
                {VN_FACTION_BUTTON_W, VN_FACTION_BUTTON_H});
    }
    y += VN_FACTION_BUTTON_H + line;
    row(VN_FACTION_CHILD_CONFIRM, 0, 0);
    return y;
}

// Accepts a notice only from another frame and only while the frame has its object, because the
// handlers use that object without a check. Notices carrying the frame's own id go on to
// FrameDefProc.
bool VnFactionChildNotify(const FrameMsgHdr& hdr, const void* data) {
    return data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId && hdr.param &&
           *hdr.param;
}

// Handles size and measure messages for both procs; false means that the message is some other
// one. Measuring passes a height of 0, which the layouts use only when placing.
bool VnFactionSizeOrMeasure(const FrameMsgHdr& hdr, void* data, float (*layout)(HFrame, float, float, bool)) {
    if (hdr.msgId == FRAME_MSG_SIZE) {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        layout(hdr.frameId, size->width, size->height, true);
        return true;
    }
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        auto* msg = static_cast<FrameMeasureMsg*>(data);
        *msg->result = {msg->width, layout(hdr.frameId, msg->width, 0, false)};
        return true;
    }
    return false;
}

}  // namespace

// Factions 0 and 1 have a row; any other number gives null, which callers have to test.
const VnGuildFactionDesc* VnGuildFactionGetDesc(uint32_t faction) {
    return faction < 2 ? &VN_FACTION_DESCS[faction] : nullptr;
}

// Works only on its arguments and the descriptor table. The text names the first requirement that
// fails, so a player of the other allegiance who also has no guild is told about the allegiance.
// Exactly VN_GUILD_FACTION_POINTS is enough to qualify.
VnGuildFactionState VnGuildFactionEvaluate(uint32_t faction, bool hasGuild, uint32_t allegiance,
                                           uint32_t allianceFaction, uint32_t points) {
    const VnGuildFactionDesc* desc = VnGuildFactionGetDesc(faction);
    if (!desc)
        return {false, false, 100298};
    const bool sameSide = allegiance == VN_FACTION_EQUAL || allegiance == faction;
    const bool eligible = hasGuild && sameSide && allianceFaction == faction;
    const bool qualified = eligible && points >= VN_GUILD_FACTION_POINTS;
    TextId text = desc->qualifies;
    if (!sameSide)
        text = desc->otherAllegiance;
    else if (!hasGuild)
        text = desc->noGuild;
    else if (allianceFaction != faction)
        text = desc->allianceOther;
    else if (points < VN_GUILD_FACTION_HALF)
        text = desc->fewerThanHalf;
    else if (points < VN_GUILD_FACTION_POINTS)
        text = desc->belowPoints;
    return {eligible, qualified, text};
}

// The comparison takes in at most VN_GUILD_PLAYER_NAME_CHARS characters; a null on either side is
// no match.
bool VnGuildNameMatches(const char16_t* typed, const char16_t* name) {
    return typed && name && StrCmp(typed, name, VN_GUILD_PLAYER_NAME_CHARS) == 0;
}

// Procedure of the confirmation control. The page sends it the name and asks whether it matches;
// it answers through out and reports back with notices.
uint32_t VnGuildFactionConfirmProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnFactionConfirmCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnFactionConfirmObj>(hdr);
            break;
        case VN_FACTION_CONFIRM_MSG_CAN_EXECUTE:
            if (!out)
                AssertFailed("canExecute", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = VnFactionConfirmMatch(hdr.frameId);
            return 0;
        case VN_FACTION_CONFIRM_MSG_NAME: {
            const auto* name = static_cast<const char16_t*>(data);
            if (!name)
                AssertFailed("playerName", __FILE__, __LINE__);
            const VnGuildFactionDesc* desc =
                VnGuildFactionGetDesc(GmCtlObjOf<VnFactionConfirmObj>(hdr)->faction);
            if (const HFrame prompt =
                    desc ? FrameGetChild(hdr.frameId, VN_FACTION_CONFIRM_CHILD_PROMPT) : 0) {
                TArray<char16_t> coded;
                CtlTextMlSetCodedText(
                    prompt,
                    TextEncodeToBuffer(&coded, desc->confirmPrompt, TEXT_PARAM_LITERAL1, name,
                                       TEXT_PARAM_LITERAL2, VnFactionLeaderGuildName(), TEXT_PARAM_END));
            }
            // Compared at once, so text typed before the name arrived is judged against it too.
            VnFactionConfirmCompare(hdr.frameId, name);
            return 0;
        }
        case FRAME_MSG_NOTIFY:
            if (VnFactionChildNotify(hdr, data)) {
                const auto* notify = static_cast<const FrameNotifyData*>(data);
                if (notify->childCode != VN_FACTION_CONFIRM_CHILD_FIELD)
                    return 0;
                if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
                    // The control keeps no copy of the name but asks the page at each edit. If
                    // nobody answers, the pointer stays null and the comparison fails.
                    const char16_t* name = nullptr;
                    FrameNotify(hdr.frameId, VN_FACTION_CONFIRM_NOTIFY_NAME, nullptr, &name);
                    VnFactionConfirmCompare(hdr.frameId, name);
                } else if (notify->notifyId == CTL_EDIT_NOTIFY_ENTER && VnFactionConfirmMatch(hdr.frameId)) {
                    // Sent only on a match; the page still checks its button before acting on it.
                    FrameNotify(hdr.frameId, VN_FACTION_CONFIRM_NOTIFY_SUBMIT, nullptr, nullptr);
                }
                return 0;
            }
            break;
        default:
            if (VnFactionSizeOrMeasure(hdr, data, VnFactionConfirmLayout))
                return 0;
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t VnGuildAdjustFactionProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnFactionCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnFactionObj>(hdr);
            break;
        case FRAME_MSG_TEXT_DECODED:
            VnFactionNameDecoded(GmCtlObjOf<VnFactionObj>(hdr), static_cast<const FrameTextDecoded*>(data));
            return 0;
        case UI_MSG_STAT_CHANGED: {
            // For this message the data pointer itself carries the stat number.
            const uint32_t stat = Value(data);
            if (stat == VN_FACTION_STAT_FIRST || stat == VN_FACTION_STAT_SECOND)
                VnFactionRefresh(GmCtlObjOf<VnFactionObj>(hdr));
            return 0;
        }
        case UI_MSG_GUILD_JOINED:
        case UI_MSG_GUILD_LEFT:
        case UI_MSG_GUILD_FACTION_CHANGED:
            VnFactionRefresh(GmCtlObjOf<VnFactionObj>(hdr));
            return 0;
        case UI_MSG_VENDOR_RESULT:
        case UI_MSG_VENDOR_KIND:
            VnFactionReply(GmCtlObjOf<VnFactionObj>(hdr), hdr.msgId, data);
            return 0;
        case FRAME_MSG_NOTIFY:
            if (VnFactionChildNotify(hdr, data)) {
                VnFactionNotify(GmCtlObjOf<VnFactionObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        default:
            if (VnFactionSizeOrMeasure(hdr, data, VnFactionLayout))
                return 0;
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Lets outside code read the match and issued bits; 0 when there is no page object.
uint32_t VnGuildAdjustFactionFlags(HFrame page) {
    const auto* obj =
        page ? static_cast<const VnFactionObj*>(FrameGetClassInstance(page, VnGuildAdjustFactionProc))
             : nullptr;
    return obj ? obj->flags : 0;
}
