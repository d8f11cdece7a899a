// The skill tome dialog: the account's unlocked skills of the tome's profession and kind (elite or
// not), those the character has marked, and the one the tome is used on.
#include "Base/Os/Assert.h"
#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Account/AccountCli.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Controls/GmCtlSkList.h"
#include "Game/Ui/Game/GmSkDialogs.h"
#include "Game/Ui/Game/GmSkDialogsInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

// Lets the player pick the skill that a tome item is spent on. Creation checks the item and
// profession, builds the list, text and buttons, fills the list and then registers for the game
// messages that can change it. Unlock and known-skill messages refill the list, while losing the
// item or the profession closes the dialog. The list control holds the selection, which is asked
// for whenever it is needed, so SkTome keeps no copy. A request that cannot be shown builds no
// children, only sets the bad flag and leaves on a timer.
constexpr uint32_t SK_TOME_ELITE = 0x4;

struct SkTome {
    HFrame frameId = 0;
    uint32_t itemId = 0;
    uint32_t profession = 0;
    // Stored as 0 or 1, whatever nonzero value the creation record carried.
    uint32_t elite = 0;
    // Set when creation stopped early. The frame then has no children, so the size handler skips
    // its layout and the timer handler destroys it.
    bool bad = false;
};

void* SkTomePtr(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

HFrame SkTomeList(const SkTome* t) {
    return FrameGetChild(t->frameId, GM_SK_TOME_CHILD_SKILLS);
}

SkillListEntryRecord SkTomeSelection(const SkTome* t) {
    // Starts at zero so that a list which writes nothing reads as no selection; callers test
    // skillId for 0.
    SkillListEntryRecord selection = {0, 0};
    FrameSendMsg(SkTomeList(t), GM_CTL_SK_LIST_MSG_GET_SELECTION, nullptr, &selection);
    return selection;
}

// Learning needs a selected skill without flag 0x2. SkTomeFill gives skills the character already
// has the flags 3, so 3 & 2 disables the button, while flags 0 leave it enabled.
void SkTomeUpdateLearn(const SkTome* t) {
    const SkillListEntryRecord selection = SkTomeSelection(t);
    FrameEnable(FrameGetChild(t->frameId, GM_SK_TOME_CHILD_LEARN),
                selection.skillId && !(selection.flags & 0x2));
}

// The account's set stays empty until the server sends it; the list then waits for the refill.
void SkTomeFill(const SkTome* t) {
    const HFrame list = SkTomeList(t);
    // Read before the list is cleared, so that a refill caused by a game message does not cost the
    // player the selection.
    const uint32_t remembered = SkTomeSelection(t).skillId;
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_CLEAR, nullptr, nullptr);
    const TBitArray& unlocked = AccountCliSkillUnlockGetBits();
    // Starts at 1, since id 0 stands for no selection throughout this dialog.
    for (uint32_t skill = 1; skill < SKILL_COUNT; ++skill) {
        if (!unlocked.Test(skill))
            continue;
        const ConstSkill* row = ConstSkillGet(skill);
        // Both sides are reduced to bool before comparing: the masked flag is 4 for an elite skill
        // while t->elite is 1, so a direct comparison would reject every elite skill.
        if (row->profession != t->profession || ((row->flags & SK_TOME_ELITE) != 0) != (t->elite != 0))
            continue;
        SkillListEntryRecord entry = {skill, CharCliKnownSkillGetCopies(skill) ? 3u : 0u};
        FrameSendMsg(list, GM_CTL_SK_LIST_MSG_ADD, &entry, nullptr);
    }
    if (remembered)
        FrameSendMsg(list, GM_CTL_SK_LIST_MSG_SELECT, SkTomePtr(remembered), nullptr);
    // Runs after the reselection, because the selected skill may have become known since the last
    // fill and its flags may now forbid learning.
    SkTomeUpdateLearn(t);
}

void SkTomeCreate(const FrameMsgHdr& hdr, const GmSkTomeCreate* create) {
    if (!create)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    SkTome* t = GmSkDialogObj<SkTome>(hdr);
    const HFrame id = hdr.frameId;
    t->frameId = id;
    t->itemId = create->itemId;
    t->profession = create->profession;
    t->elite = create->elite != 0;
    if (!t->itemId || t->profession >= CHAR_PROFESSIONS) {
        // What the server sent names no tome this client can show: the dialog closes at once.
        LogMsg(LOG_ERROR, "Skill tome: item %u of profession %u is no tome to show; closed", t->itemId,
               t->profession);
        t->bad = true;
        // Whoever opened it still places it; it goes on the next timer round.
        FrameSetTimer(id, 1, 0);
        // Leaves before any child or message registration, so no game message is requested for a
        // dialog that is about to go.
        return;
    }
    GmSkDialogButton(id, 0x40100, GM_SK_TOME_CHILD_LEARN, nullptr, 58763);
    GmSkDialogButton(id, 0x40100, GM_SK_TOME_CHILD_CANCEL, nullptr, 24);
    const HFrame list = FrameCreate(id, 0, GM_SK_TOME_CHILD_SKILLS, GmCtlSkListProc, nullptr, nullptr);
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_REFRESH, SkTomePtr(uint32_t(-3)), nullptr);
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_AGENT, SkTomePtr(CharCliAgentGetControlled()), nullptr);
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_PREF_TYPE, SkTomePtr(2), nullptr);
    TArray<char16_t> heading, profession;
    // The profession name is encoded first because the heading takes it in as a coded parameter;
    // its buffer has to live until the heading is built.
    TextEncodeIdToBuffer(&profession, ConstCharGetProfessionName(t->profession));
    TextEncodeToBuffer(&heading, t->elite ? 58898 : 58899, TEXT_PARAM_CODED1, profession.Ptr(),
                       TEXT_PARAM_END);
    FrameSendMsg(list, GM_CTL_SK_LIST_MSG_CAPTION, heading.Ptr(), nullptr);
    const HFrame text = FrameCreate(id, 0x100, GM_SK_TOME_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
    TArray<char16_t> coded;
    CtlTextMlSetCodedText(text, TextEncodeIdToBuffer(&coded, 58764));
    SkTomeFill(t);
    // Each message registered here has a case in SkTomeOnGameMsg. Keep the two in step: one
    // without a case falls through to FrameDefProc and changes nothing.
    for (const uint32_t msg : {UI_MSG_PROFESSIONS_SET, UI_MSG_KNOWN_SKILL_ADDED, UI_MSG_KNOWN_SKILLS_REPLACED,
                               UI_MSG_KNOWN_SKILL_REMOVED, UI_MSG_SKILL_UNLOCKED,
                               UI_MSG_SKILLS_UNLOCKED_REPLACED, UI_MSG_ITEM_REMOVED})
        FrameRegisterMsg(id, msg);
}

void SkTomeOnNotify(SkTome* t, const FrameNotifyData* n) {
    if (n->childCode == GM_SK_TOME_CHILD_SKILLS && n->notifyId == GM_CTL_SK_LIST_NOTIFY_SELECTION) {
        SkTomeUpdateLearn(t);
        return;
    }
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    if (n->childCode == GM_SK_TOME_CHILD_LEARN) {
        const SkillListEntryRecord selection = SkTomeSelection(t);
        // The learn button is enabled only with a skill selected, so a click without one means
        // that the button and the list have come apart.
        if (!selection.skillId)
            AssertFailed("selection.skillId", __FILE__, __LINE__);
        // Sent before the frame is destroyed, since the destroy handler frees t.
        ItemCliUseTome(t->itemId, selection.skillId);
        FrameDestroy(t->frameId);
    } else if (n->childCode == GM_SK_TOME_CHILD_CANCEL) {
        FrameDestroy(t->frameId);
    }
}

// Returns 1 for a message it handled. The proc then returns at once, which matters after
// FrameDestroy, when t must not be used again.
uint32_t SkTomeOnGameMsg(SkTome* t, uint32_t msgId, const uint32_t* words) {
    switch (msgId) {
        case UI_MSG_PROFESSIONS_SET:
            // Word 0 is the agent, words 1 and 2 its two professions. The dialog goes when neither
            // is the tome's: with a tome of profession 3, the pair 1 and 5 closes it, while 5 and
            // 3 keeps it open.
            if (words && words[0] && words[0] == CharCliAgentGetControlled() && words[1] != t->profession &&
                words[2] != t->profession)
                FrameDestroy(t->frameId);
            return 1;
        case UI_MSG_ITEM_REMOVED:
            if (words && words[1] == t->itemId)
                FrameDestroy(t->frameId);
            return 1;
        case UI_MSG_KNOWN_SKILL_ADDED:
        case UI_MSG_KNOWN_SKILLS_REPLACED:
        case UI_MSG_KNOWN_SKILL_REMOVED:
        case UI_MSG_SKILL_UNLOCKED:
        case UI_MSG_SKILLS_UNLOCKED_REPLACED:
            SkTomeFill(t);
            return 1;
        default:
            return 0;
    }
}

// The calls share one margins rectangle, so their order sets the layout: first the button row,
// then the text, then an 8 unit inset, and last the list.
void SkTomeOnSize(HFrame id, const FrameSizeMsg* size) {
    const float h = 8;
    Rect margins;
    GmSkDialogButtonRow(id, GM_SK_TOME_CHILD_CANCEL, GM_SK_TOME_CHILD_LEARN, 100, size, &margins);
    FrameMarginsParams p = {};
    FramePlaceInMargins(FrameGetChild(id, GM_SK_TOME_CHILD_TEXT), 0x130, &margins, &p);
    FrameMarginsInset(h, 0x11, &margins);
    FramePlaceInMargins(FrameGetChild(id, GM_SK_TOME_CHILD_SKILLS), 0x60, &margins, &p);
}

}  // namespace

uint32_t SkillTomeProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            SkTomeCreate(
                hdr, static_cast<const GmSkTomeCreate*>(data ? *static_cast<void* const*>(data) : nullptr));
            break;
        case FRAME_MSG_TIMER:
            // Other timers on a good dialog go on to FrameDefProc.
            if (GmSkDialogObj<SkTome>(hdr)->bad) {
                FrameDestroy(hdr.frameId);
                return 0;
            }
            break;
        case FRAME_MSG_DESTROY:
            GmSkDialogObjFree<SkTome>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            SkTomeOnNotify(GmSkDialogObj<SkTome>(hdr), static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_SIZE:
            if (!GmSkDialogObj<SkTome>(hdr)->bad)
                SkTomeOnSize(hdr.frameId, static_cast<const FrameSizeMsg*>(data));
            return 0;
        default:
            // Only messages from UI_MSG_FIRST upwards are game messages; the test comes first so
            // that ordinary frame messages do not look up the dialog's record.
            if (hdr.msgId >= UI_MSG_FIRST &&
                SkTomeOnGameMsg(GmSkDialogObj<SkTome>(hdr), hdr.msgId, static_cast<const uint32_t*>(data)))
                return 0;
            break;
    }
    return FrameDefProc(hdr, data, out);
}
