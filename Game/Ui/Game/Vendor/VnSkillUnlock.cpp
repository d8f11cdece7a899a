// The skill unlock page: ten profession buttons choose whose skills the vendor lists, the list
// shows those the account has unlocked and those still locked, and a locked one is unlocked for
// reward points. Both the profession and the unlock are answers to the vendor's dialogue. Also
// the registration of the skill pages.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/Controls/GmCtlSkList.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/Game/Vendor/VnSkillPages.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>
#include <iterator>

using namespace VnUi;

namespace {

// Drives a page whose choices leave as dialogue codes and whose contents come back as game
// messages. VnUnlockSkillPageProc sends child notifications to VnUnlockNotify and game messages to
// VnUnlockGameMsg; choosing a profession empties the list, and VnUnlockLists fills it again when
// the notice arrives. The list holds display ids, so a selected id goes through VnSkillRequestId
// before it is sent. The pending flag spans the time from an unlock request to its reply and keeps
// the Unlock button off. The profession button is a frame class of its own that carries its
// profession and is drawn from one shared set of pictures.
constexpr TextId VN_UNLOCK_TEXT_UNLOCK = 1078;
constexpr TextId VN_UNLOCK_TEXT_INTRO = 1079;
constexpr TextId VN_UNLOCK_TEXT_TITLE = 58902;
constexpr uint32_t VN_UNLOCK_PREF_TYPE = 4;
// Bit in the skill row's flags. It picks the elite kind for the cost display and the price of 3000
// instead of 1000.
constexpr uint32_t VN_UNLOCK_ROW_ELITE = 0x4;
// Tells which id of a related pair is shown and which is requested. Set: the skill is shown under
// its own id and requested under the related one; clear: the other way round.
constexpr uint32_t VN_UNLOCK_ROW_REQUEST_RELATED = 0x400000;
// These prices feed the cost display; the unlock request itself carries no price.
constexpr uint32_t VN_UNLOCK_COST = 1000;
constexpr uint32_t VN_UNLOCK_COST_ELITE = 3000;
constexpr uint32_t VN_UNLOCK_KIND_SKILL = 2;
constexpr uint32_t VN_UNLOCK_KIND_ELITE = 3;
// 11 is the last index of the picture table, so a button without a profession still has a picture:
// the pair 20 and 21, which profession 0 uses as well.
constexpr uint32_t VN_PROFESSION_NONE = 11;
constexpr float VN_PROFESSION_SIZE = 32;

// Child codes 8 to 17 in code order.
constexpr uint32_t VN_UNLOCK_PROFESSIONS[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};

// Valid ids run from 1 to SKILL_COUNT - 1, with 0 meaning no skill. The lookups of skill rows here
// are made after this check.
bool VnUnlockSkillValid(uint32_t skill) {
    return skill && skill < SKILL_COUNT;
}

// Gives 0 when the row names no usable related skill, so callers can test the result as a
// condition.
uint32_t VnUnlockRelated(const ConstSkill* row) {
    return VnUnlockSkillValid(row->relatedSkill) ? row->relatedSkill : 0;
}

// ---- Profession button ----

struct VnProfessionObj {
    HFrame frame;
    // Starts at VN_PROFESSION_NONE and changes in VnProfessionSet, which refuses values without a
    // picture; drawing relies on that.
    uint32_t profession;
};

// One set for all buttons of the class: opened when the class is registered and closed when it is
// unregistered, not per button.
VnButtonPictures s_vnProfessionPictures;

// Gives a button its profession, tooltip and picture. A profession without a picture is logged and
// changes nothing.
void VnProfessionSet(HFrame button, VnProfessionObj* obj, uint32_t profession) {
    if (VnProfessionButtonPicture(profession, false) == 0xFFFFFFFFu) {
        LogMsg(LOG_ERROR, "Profession button: profession %u has no picture; kept %u", profession,
               obj->profession);
        return;
    }
    obj->profession = profession;
    // A value can have a picture but no name, as VN_PROFESSION_NONE may. Such a button must lose
    // the tooltip of its earlier profession.
    if (profession < CHAR_PROFESSIONS) {
        TArray<char16_t> tip;
        TextEncodeIdToBuffer(&tip, ConstCharGetProfessionName(profession));
        // The tooltip data is sized in bytes, so the character count is multiplied by the size of
        // a char16_t.
        FrameSetTooltip(button, 0, UiTipTextProc, tip.Ptr(), uint32_t(tip.Count() * sizeof(char16_t)));
        FrameSetTooltipPlacement(button, 8, 1, {0, 0});
    } else {
        FrameClearTooltip(button);
    }
    // The picture is chosen from the profession at drawing time, so a new profession needs a
    // redraw to show.
    FrameInvalidateLayers(button, 0xFFFFFFFFu);
}

// ---- Page ----

struct VnUnlockObj {
    HFrame frame;
    // Set when an unlock is sent. VnTransactionReply gets its address, and VnUnlockUpdateButton
    // keeps Unlock disabled while it is true.
    bool pending;
};

HFrame VnUnlockList(const VnUnlockObj* page) {
    return FrameGetChild(page->frame, VN_UNLOCK_CHILD_LIST);
}

// The record starts as zeros, so a list that writes no answer reads as no selection.
SkillListEntryRecord VnUnlockSelection(const VnUnlockObj* page) {
    SkillListEntryRecord selection = {0, 0};
    FrameSendMsg(VnUnlockList(page), GM_CTL_SK_LIST_MSG_GET_SELECTION, nullptr, &selection);
    return selection;
}

// Unlock is enabled when four things hold together: no request is pending, a skill is selected,
// bit 0 of its flags is clear, and the cost child reports the price as affordable. Call it after a
// change to any of them.
void VnUnlockUpdateButton(const VnUnlockObj* page) {
    const SkillListEntryRecord selection = VnUnlockSelection(page);
    // Stays 0 when there is no cost child or it gives no answer, which leaves the button disabled.
    uint32_t affordable = 0;
    if (const HFrame cost = FrameGetChild(page->frame, VN_UNLOCK_CHILD_COST))
        FrameSendMsg(cost, VN_REWARD_MSG_CAN_AFFORD, nullptr, &affordable);
    EnableChild(page->frame, VN_UNLOCK_CHILD_UNLOCK,
                !page->pending && selection.skillId && !(selection.flags & 1) && affordable);
}

// Clears the kind as well as hiding the frame. Callers follow with VnUnlockUpdateButton, because
// that asks the cost child about affordability even while it is hidden.
void VnUnlockHideCost(const VnUnlockObj* page) {
    const HFrame cost = FrameGetChild(page->frame, VN_UNLOCK_CHILD_COST);
    FrameSendMsg(cost, VN_REWARD_MSG_SET_KIND, AsData(VN_REWARD_KIND_NONE), nullptr);
    FrameShow(cost, false);
}

// Writes the profession's name into the list's caption. A value with no name leaves the old
// caption standing.
void VnUnlockSetTitle(const VnUnlockObj* page, uint32_t profession) {
    if (profession >= CHAR_PROFESSIONS) {
        LogMsg(LOG_ERROR, "Skill unlock: profession %u has no name; no title", profession);
        return;
    }
    TArray<char16_t> name, title;
    // The name is encoded into a buffer of its own first, then embedded in the title as a coded
    // parameter.
    TextEncodeIdToBuffer(&name, ConstCharGetProfessionName(profession));
    TextEncodeToBuffer(&title, VN_UNLOCK_TEXT_TITLE, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_END);
    FrameSendMsg(VnUnlockList(page), GM_CTL_SK_LIST_MSG_CAPTION, title.Ptr(), nullptr);
}

// Adds one skill from the server's lists. The state is stored as the entry's flags and comes back
// in the selection record.
void VnUnlockAdd(const VnUnlockObj* page, uint32_t skill, uint32_t state) {
    if (!VnUnlockSkillValid(skill)) {
        LogMsg(LOG_ERROR, "Skill unlock: skill %u names no skill; not listed", skill);
        return;
    }
    // Ids are turned into display ids on the way in, so later searches and removals in the list
    // must use display ids too.
    SkillListEntryRecord entry = {VnSkillDisplayId(skill), state};
    FrameSendMsg(VnUnlockList(page), GM_CTL_SK_LIST_MSG_ADD, &entry, nullptr);
}

// Takes every entry of the skill out (the list takes one copy at a time).
void VnUnlockRemoveAll(const VnUnlockObj* page, uint32_t skill) {
    const HFrame list = VnUnlockList(page);
    uint32_t count = 0;
    // The count is read once before the loop. With three copies listed, three remove messages go
    // out.
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_COPY_COUNT, AsData(skill), &count);
    for (; count; --count)
        FrameSendMsg(list, GM_CTL_SK_LIST_MSG_REMOVE, AsData(skill), nullptr);
}

// Builds the page, checks the button of the player's primary profession and registers for game
// messages. It expects a vendor notice of the unlock service as its create parameter and asserts
// otherwise.
void VnUnlockCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* record = static_cast<const CharVendorNotice*>(CreateParam(data));
    if (!record)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (record->type != VN_SERVICE_UNLOCK_SKILL)
        AssertFailed("CHAR_TRANSACTION_UNLOCK_SKILL == createParam.service", __FILE__, __LINE__);
    auto* page = GmCtlObjNew<VnUnlockObj>(hdr, "!*hdr.param");
    *page = {hdr.frameId, false};
    const HFrame self = hdr.frameId;
    MakeButton(self, 0x40100, VN_UNLOCK_CHILD_UNLOCK, VN_UNLOCK_TEXT_UNLOCK);
    MakeButton(self, 0x40100, VN_UNLOCK_CHILD_EXIT, VN_TEXT_EXIT);
    const HFrame list = FrameCreate(self, 0x100, VN_UNLOCK_CHILD_LIST, GmCtlSkListProc, nullptr, nullptr);
    // The agent and preference type are set before the list receives entries, which come later
    // with UI_MSG_LISTS_BOTH.
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_AGENT, AsData(CharCliAgentGetControlled()), nullptr);
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_PREF_TYPE, AsData(VN_UNLOCK_PREF_TYPE), nullptr);
    FrameCreate(self, 0x2100, VN_UNLOCK_CHILD_BALANCE, VnRewardPointsProc, nullptr, nullptr);
    const HFrame cost = FrameCreate(self, 0x1100, VN_UNLOCK_CHILD_COST, VnRewardPointsProc, nullptr, nullptr);
    // Hidden until VnUnlockOnSelect meets a skill that can be unlocked.
    FrameShow(cost, false);
    const HFrame intro = FrameCreate(self, 0x100, VN_UNLOCK_CHILD_INTRO, CtlTextMlProc, nullptr, nullptr);
    CtlTextMlSetCodedText(intro, TextEncodeId(VN_UNLOCK_TEXT_INTRO));
    // Counts down: the decrement in the condition makes the last code the first one created. That
    // button alone gets the extra style bit 0x100000.
    for (uint32_t code = VN_UNLOCK_CHILD_PROFESSION_LAST + 1; code-- > VN_UNLOCK_CHILD_PROFESSION_FIRST;) {
        const uint32_t style = code == VN_UNLOCK_CHILD_PROFESSION_LAST ? 0x180100 : 0x80100;
        const HFrame button = FrameCreate(self, style, code, VnProfessionButtonProc, nullptr, nullptr);
        // The profession is stored in the button because VnUnlockChooseProfession asks the button
        // for it, not the code table.
        FrameSendMsg(button, VN_PROFESSION_MSG_SET, AsData(VnUnlockButtonProfession(code)), nullptr);
    }
    const uint32_t primary = CharCliPlayerGetSummary(MissionCliGetPlayerId())->primary;
    // At most one button is checked, since the table holds no profession twice. A primary
    // profession of 0 checks none.
    for (uint32_t code = VN_UNLOCK_CHILD_PROFESSION_FIRST; code <= VN_UNLOCK_CHILD_PROFESSION_LAST; ++code)
        if (VnUnlockButtonProfession(code) == primary)
            CtlBtnSetChecked(FrameGetChild(self, code), true);
    VnUnlockUpdateButton(page);
    VnUnlockSetTitle(page, primary);
    // These are the messages VnUnlockGameMsg handles; a new case there needs its message
    // registered here too.
    for (const uint32_t msg : {UI_MSG_STAT_CHANGED, UI_MSG_VENDOR_RESULT, UI_MSG_LISTS_BOTH,
                               UI_MSG_VENDOR_KIND, UI_MSG_SKILL_UNLOCKED})
        FrameRegisterMsg(self, msg);
}

// Empties the page and answers the dialogue with the chosen profession. The new skills are not
// read here; they arrive later in VnUnlockLists.
void VnUnlockChooseProfession(VnUnlockObj* page, HFrame button) {
    uint32_t profession = VN_PROFESSION_NONE;
    FrameSendMsg(button, VN_PROFESSION_MSG_GET, nullptr, &profession);
    // Cleared before the answer is sent, so skills of the previous profession cannot be picked
    // while the new list is on its way.
    FrameSendMsg(VnUnlockList(page), GM_CTL_SK_LIST_MSG_CLEAR, nullptr, nullptr);
    VnUnlockHideCost(page);
    VnUnlockUpdateButton(page);
    // The low byte is the profession, 0x1000 is added as a mark, and the whole moves to the upper
    // 16 bits: profession 3 gives 0x1003, then 0x10030000.
    CharCliDialogSend(((profession & 0xFF) | 0x1000) << 16);
    VnUnlockSetTitle(page, profession);
}

// Shows the price for a skill that can be unlocked and hides it for an empty selection or one with
// bit 0 of the flags set.
void VnUnlockOnSelect(VnUnlockObj* page, const SkillListEntryRecord& selection) {
    const uint32_t skill = selection.skillId & 0xFFFF;
    if (!VnUnlockSkillValid(skill) || (selection.flags & 1)) {
        VnUnlockHideCost(page);
    } else {
        const bool elite = (ConstSkillGet(skill)->flags & VN_UNLOCK_ROW_ELITE) != 0;
        const HFrame cost = FrameGetChild(page->frame, VN_UNLOCK_CHILD_COST);
        FrameSendMsg(cost, VN_REWARD_MSG_SET_KIND,
                     AsData(elite ? VN_UNLOCK_KIND_ELITE : VN_UNLOCK_KIND_SKILL), nullptr);
        // Kind and price must both be in place before VnUnlockUpdateButton runs below, as the cost
        // child answers whether they are affordable.
        FrameSendMsg(cost, VN_REWARD_MSG_SET_PRICE, AsData(VnUnlockSkillCost(skill)), nullptr);
        FrameShow(cost, true);
    }
    VnUnlockUpdateButton(page);
}

// Sends the unlock for the selected skill. Both assertions lean on VnUnlockUpdateButton, which
// disables the button while a request is pending or nothing is selected.
void VnUnlockNow(VnUnlockObj* page) {
    if (page->pending)
        AssertFailed("!m_transactionPending", __FILE__, __LINE__);
    const SkillListEntryRecord selection = VnUnlockSelection(page);
    if (!selection.skillId)
        AssertFailed("selection.skillId", __FILE__, __LINE__);
    // The selection holds the display id, so it is turned back into the id the server expects.
    // That id fills the low 16 bits on top of the dialogue base.
    CharCliDialogSend(VN_UNLOCK_DIALOG + (VnSkillRequestId(selection.skillId & 0xFFFF) & 0xFFFF));
    // From here a second click would trip the assertion above, which is why the button is disabled
    // at once.
    page->pending = true;
    EnableChild(page->frame, VN_UNLOCK_CHILD_UNLOCK, false);
}

// Replaces the whole list with the notice's two arrays: the first holds unlocked skills, the
// second locked ones. Notices for other services are ignored.
void VnUnlockLists(const VnUnlockObj* page, const CharListsNotice* notice) {
    if (!notice || notice->kind != VN_SERVICE_UNLOCK_SKILL)
        return;
    FrameSendMsg(VnUnlockList(page), GM_CTL_SK_LIST_MSG_CLEAR, nullptr, nullptr);
    // A null array counts as empty, whatever its count says.
    for (uint32_t i = 0; notice->values0 && i < notice->count0; ++i)
        VnUnlockAdd(page, notice->values0[i], VN_UNLOCK_STATE_UNLOCKED);
    for (uint32_t i = 0; notice->values1 && i < notice->count1; ++i)
        VnUnlockAdd(page, notice->values1[i], VN_UNLOCK_STATE_LOCKED);
}

// Turns a locked entry into an unlocked one without asking the server for the lists again.
void VnUnlockSkillUnlocked(const VnUnlockObj* page, const uint32_t* words) {
    if (!words || !VnUnlockSkillValid(words[0]))
        return;
    const uint32_t shown = VnSkillDisplayId(words[0]);
    uint32_t count = 0;
    // Without a copy in the list the skill is not among those on show, and adding it would put a
    // foreign skill on the page.
    FrameSendMsg(VnUnlockList(page), GM_CTL_SK_LIST_MSG_COPY_COUNT, AsData(shown), &count);
    if (!count)
        return;
    VnUnlockRemoveAll(page, shown);
    // Added directly and not through VnUnlockAdd, because the id is already a display id and
    // mapping it a second time could lead to another skill.
    SkillListEntryRecord entry = {shown, VN_UNLOCK_STATE_UNLOCKED};
    FrameSendMsg(VnUnlockList(page), GM_CTL_SK_LIST_MSG_ADD, &entry, nullptr);
}

// Returns 1 for a handled message; on 0 the page proc passes the message to the default handling.
uint32_t VnUnlockGameMsg(VnUnlockObj* page, uint32_t msgId, void* data) {
    switch (msgId) {
        case UI_MSG_STAT_CHANGED:
            if (Value(data) == VN_REWARD_STAT)
                VnUnlockUpdateButton(page);
            return 1;
        case UI_MSG_VENDOR_RESULT:
        case UI_MSG_VENDOR_KIND:
            // One call serves both the result and the kind message. The button is refreshed
            // afterwards because the reply may have changed the pending flag.
            VnTransactionReply(page->frame, msgId, data,
                               {VN_SERVICE_UNLOCK_SKILL, VN_UNLOCK_CHILD_ERROR, VN_SOUND_BUY},
                               &page->pending);
            VnUnlockUpdateButton(page);
            return 1;
        case UI_MSG_LISTS_BOTH:
            VnUnlockLists(page, static_cast<const CharListsNotice*>(data));
            return 1;
        case UI_MSG_SKILL_UNLOCKED:
            VnUnlockSkillUnlocked(page, static_cast<const uint32_t*>(data));
            return 1;
        default:
            return 0;
    }
}

// Profession buttons are matched as a range of codes before the switch. They act on the checked
// notification, so a button losing its check sends nothing.
void VnUnlockNotify(VnUnlockObj* page, const FrameNotifyData& notify) {
    if (notify.childCode >= VN_UNLOCK_CHILD_PROFESSION_FIRST &&
        notify.childCode <= VN_UNLOCK_CHILD_PROFESSION_LAST) {
        if (notify.notifyId == CTL_BTN_NOTIFY_CHECKED)
            VnUnlockChooseProfession(page, notify.childId);
        return;
    }
    switch (notify.childCode) {
        case VN_UNLOCK_CHILD_UNLOCK:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                VnUnlockNow(page);
            break;
        case VN_UNLOCK_CHILD_EXIT:
            // The page does not close itself; it raises a notification for its owner to act on.
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(page->frame, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case VN_UNLOCK_CHILD_LIST:
            if (notify.notifyId == GM_CTL_SK_LIST_NOTIFY_SELECTION) {
                // A notification without data is treated as an empty selection, which hides the
                // cost.
                const auto* selection = static_cast<const SkillListEntryRecord*>(notify.data);
                VnUnlockOnSelect(page, selection ? *selection : SkillListEntryRecord{0, 0});
            }
            break;
        default:
            break;
    }
}

// The introduction on top with the balance at its right, the profession buttons in a row under
// them, exit and unlock at the bottom right with the cost above them, the list in between.
void VnUnlockLayout(HFrame frame, float width, float height) {
    const float line = 20, gap = 4, button = 24, buttonW = 100, balanceW = 160;
    // Rects are laid out from the page's top down; a frame's place is given from its parent's
    // bottom.
    const auto place = [&](uint32_t code, float x, float top, float w, float h) {
        // Turns a distance from the top into one from the bottom: at height 460, a row 32 high
        // placed 30 down gets y = 460 - 30 - 32 = 398.
        if (const HFrame child = FrameGetChild(frame, code))
            FrameSetRect(child, {x, std::max(0.0f, height - top - h)},
                         {std::max(0.0f, w), std::max(0.0f, h)});
    };
    // The intro wraps in a narrow window; the buttons below start under its last line.
    const float introW = std::max(0.0f, width - balanceW - gap);
    float introH = line;
    if (const HFrame intro = FrameGetChild(frame, VN_UNLOCK_CHILD_INTRO))
        introH = std::max(line, FrameMeasure(intro, {introW, 0}).y);
    place(VN_UNLOCK_CHILD_INTRO, 0, 0, introW, introH);
    place(VN_UNLOCK_CHILD_BALANCE, std::max(0.0f, width - balanceW), 0, balanceW, line);
    // With a one-line introduction this is 20 + 10 = 30, and the list then starts at 30 + 32 + 12
    // = 74.
    float top = introH + line / 2;
    // Buttons sit 36 apart, so the tenth starts at 324 and ends at 356, inside the minimum width
    // of 400 the page asks for.
    for (uint32_t code = VN_UNLOCK_CHILD_PROFESSION_FIRST; code <= VN_UNLOCK_CHILD_PROFESSION_LAST; ++code)
        place(code, float(code - VN_UNLOCK_CHILD_PROFESSION_FIRST) * (VN_PROFESSION_SIZE + gap), top,
              VN_PROFESSION_SIZE, VN_PROFESSION_SIZE);
    top += VN_PROFESSION_SIZE + 12;
    // In a window too short for everything, the buttons stop under the profession row instead of
    // climbing over it. At height 460 they start at 436.
    const float buttons = std::max(top, height - button);
    place(VN_UNLOCK_CHILD_EXIT, width - buttonW, buttons, buttonW, button);
    place(VN_UNLOCK_CHILD_UNLOCK, width - 2 * buttonW - gap, buttons, buttonW, button);
    const float cost = buttons - line;
    place(VN_UNLOCK_CHILD_COST, std::max(0.0f, width - balanceW), cost, balanceW, line);
    place(VN_UNLOCK_CHILD_LIST, 0, top, width, cost - 5 - top);
}

}  // namespace

// Gives 0 for a code outside the button range. Inside it the last two are swapped: code 16 is
// profession 10 and code 17 is profession 9.
uint32_t VnUnlockButtonProfession(uint32_t childCode) {
    if (childCode < VN_UNLOCK_CHILD_PROFESSION_FIRST || childCode > VN_UNLOCK_CHILD_PROFESSION_LAST)
        return 0;
    return VN_UNLOCK_PROFESSIONS[childCode - VN_UNLOCK_CHILD_PROFESSION_FIRST];
}

// For a skill A related to B: when A's request bit is clear, B is shown in its place. Invalid ids
// come back unchanged.
uint32_t VnSkillDisplayId(uint32_t skillId) {
    if (!VnUnlockSkillValid(skillId))
        return skillId;
    const ConstSkill* row = ConstSkillGet(skillId);
    const uint32_t related = VnUnlockRelated(row);
    return related && !(row->flags & VN_UNLOCK_ROW_REQUEST_RELATED) ? related : skillId;
}

// The counterpart of VnSkillDisplayId, testing the same bit the other way: when A's request bit is
// set, A is shown but B is requested.
uint32_t VnSkillRequestId(uint32_t skillId) {
    if (!VnUnlockSkillValid(skillId))
        return skillId;
    const ConstSkill* row = ConstSkillGet(skillId);
    const uint32_t related = VnUnlockRelated(row);
    return related && (row->flags & VN_UNLOCK_ROW_REQUEST_RELATED) ? related : skillId;
}

// An invalid id gets the ordinary price, as its row is not looked up.
uint32_t VnUnlockSkillCost(uint32_t skillId) {
    return VnUnlockSkillValid(skillId) && (ConstSkillGet(skillId)->flags & VN_UNLOCK_ROW_ELITE)
               ? VN_UNLOCK_COST_ELITE
               : VN_UNLOCK_COST;
}

uint32_t VnUnlockSkillPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnUnlockCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnUnlockObj>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            // Notifications whose child is the page itself, such as its own close request, go on
            // to the default handling.
            if (data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId) {
                VnUnlockNotify(GmCtlObjOf<VnUnlockObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnUnlockLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {std::max(msg->width, 400.0f), 460};
            return 0;
        }
        default:
            // The page object is fetched just for game messages; lower frame messages skip it.
            if (hdr.msgId >= UI_MSG_FIRST && VnUnlockGameMsg(GmCtlObjOf<VnUnlockObj>(hdr), hdr.msgId, data))
                return 0;
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// The pushed picture follows the plain one: profession 9 gives 18 plain and 19 pushed. Values
// above 11 give 0xFFFFFFFF, which VnProfessionSet takes as a refusal.
uint32_t VnProfessionButtonPicture(uint32_t profession, bool pushed) {
    // Indexed by profession 0..11: the sheet keeps each profession's pair (plain, pushed) together.
    static constexpr uint32_t PICTURES[] = {20, 0, 2, 10, 8, 4, 6, 12, 14, 18, 16, 20};
    if (profession >= std::size(PICTURES))
        return 0xFFFFFFFFu;
    return PICTURES[profession] + (pushed ? 1 : 0);
}

uint32_t VnProfessionButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* obj = GmCtlObjNew<VnProfessionObj>(hdr, "!*hdr.param");
            *obj = {hdr.frameId, VN_PROFESSION_NONE};
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnProfessionObj>(hdr);
            break;
        case VN_PROFESSION_MSG_GET:
            if (!out)
                AssertFailed("profession", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = GmCtlObjOf<VnProfessionObj>(hdr)->profession;
            return 0;
        case VN_PROFESSION_MSG_SET:
            VnProfessionSet(hdr.frameId, GmCtlObjOf<VnProfessionObj>(hdr), Value(data));
            return 0;
        case FRAME_MSG_GET_CLIENT_RECT:
            if (out)
                *static_cast<FrameInsets*>(out) = {0, 0, 0, 0};
            return 0;
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {VN_PROFESSION_SIZE, VN_PROFESSION_SIZE};
            return 0;
        }
        case FRAME_MSG_CLASS_CREATE:
            // Builds on the ordinary button class, which supplies the checked and pushed states
            // this proc reads and reports.
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlBtnProc;
            return 0;
        case FRAME_MSG_CLASS_REGISTER:
            // 22 is one more than 21, the highest picture index VnProfessionButtonPicture can
            // return.
            VnButtonPicturesOpen(&s_vnProfessionPictures, VN_PROFESSION_BUTTON_ART, 22,
                                 VN_PROFESSION_CHECK_ART, VN_PROFESSION_HIGHLIGHT_ART);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            VnButtonPicturesClose(&s_vnProfessionPictures);
            return 0;
        case FRAME_MSG_ADD: {
            const auto* add = static_cast<const FrameAddMsg*>(data);
            // One kind of add message is drawn here, with the picture chosen afresh from the
            // profession and the pushed state; other kinds go to the button class.
            if (add && add->kind == 1) {
                VnButtonPicturesDraw(hdr.frameId, *add, s_vnProfessionPictures,
                                     VnProfessionButtonPicture(GmCtlObjOf<VnProfessionObj>(hdr)->profession,
                                                               CtlBtnIsPushed(hdr.frameId)));
                return 0;
            }
            break;
        }
        case 96:
            if (!out)
                AssertFailed("metrics", __FILE__, __LINE__);
            static_cast<CtlBtnMetrics*>(out)->boxWidth = VN_BUTTON_PICTURE_SIDE;
            static_cast<CtlBtnMetrics*>(out)->boxHeight = VN_BUTTON_PICTURE_SIDE;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Ties three services to their page procs. VnSkillPagesUnregister must name the same services.
void VnSkillPagesRegister() {
    VnPageRegister(VN_SERVICE_CUSTOMIZE, VnCustomizePageProc);
    VnPageRegister(VN_SERVICE_LEARN_SKILL, VnLearnSkillPageProc);
    VnPageRegister(VN_SERVICE_UNLOCK_SKILL, VnUnlockSkillPageProc);
}

// Registering a null proc withdraws a page.
void VnSkillPagesUnregister() {
    VnPageRegister(VN_SERVICE_CUSTOMIZE, nullptr);
    VnPageRegister(VN_SERVICE_LEARN_SKILL, nullptr);
    VnPageRegister(VN_SERVICE_UNLOCK_SKILL, nullptr);
}
