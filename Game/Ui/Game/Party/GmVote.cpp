// The kick vote window: the player to remove, six reasons as choice buttons with the chosen one
// explained, and the vote sent with the reason the player sees checked. The chosen reason is kept
// in a preference for the next vote.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Game/Party/Party.h"
#include "Game/Ui/Game/Party/PtInt.h"

#include <algorithm>

namespace gmvote {

// Ties each vote reason to a button and an explanation through one table, indexed by reason
// number. Creation builds the children and ends in ShowStored, which turns the preference into a
// reason that can be shown and sets the check marks and the explanation to match. A click on a
// reason writes the preference and runs ShowStored again, so the display follows the stored value.
// The vote takes the resolved reason and the copied name from the window's state, which is freed
// with the frame.
struct Reason {
    uint32_t child;
    TextId button;
    TextId explanation;
};
// The index is the reason and the first number is its button's child code, and the two differ:
// reason 0 has child 3, reason 4 has child 2. The codes must stay distinct, because OnNotify finds
// the reason by searching for them.
constexpr Reason kGmVoteReasons[CHAR_VOTES] = {
    {3, 77608, 77609}, {1, 77610, 77611}, {0, 77613, 77614},
    {5, 77615, 77616}, {2, 77617, 77618}, {4, 83740, 83741},
};
// Has to be a reason that can be chosen while the leech button is disabled, since
// GmVoteShownReason returns it in that case.
constexpr uint32_t FALLBACK_REASON = 2;
constexpr TextId TEXT_QUESTION = 77607;
constexpr TextId TEXT_LEECH_GREYED = 77612;
constexpr TextId TEXT_CANCEL = 24;
constexpr TextId TEXT_VOTE = 77606;

struct Vote {
    HFrame frame = 0;
    TArray<char16_t> name;
    // Stays below CHAR_VOTES, because it indexes the table and is sent with the vote.
    uint32_t shown = FALLBACK_REASON;
};

void ShowStored(Vote* vote) {
    // The button's enabled state is the only record of leechAllowed after creation, so whoever
    // enables or disables it also changes which reason may be shown.
    const bool leech = FrameIsEnabled(FrameGetChild(vote->frame, kGmVoteReasons[GM_VOTE_REASON_LEECH].child));
    const uint32_t stored = PrefGetValue(GM_VOTE_PREF_REASON);
    vote->shown = GmVoteShownReason(stored, leech);
    // Only a number outside the table is logged; a stored leech reason that is not allowed now is
    // an ordinary case. The preference is left as it was, so that choice returns in a vote that
    // allows it.
    if (stored != vote->shown && stored >= CHAR_VOTES)
        LogMsg(LOG_ERROR, "Vote: stored reason %u has no button; reason %u is shown", stored, vote->shown);
    // Sets every button and not just the clicked one, which leaves exactly one checked whatever
    // the state before.
    for (uint32_t r = 0; r < CHAR_VOTES; ++r)
        CtlBtnSetChecked(FrameGetChild(vote->frame, kGmVoteReasons[r].child), r == vote->shown);
    PtSetText(FrameGetChild(vote->frame, GM_VOTE_CHILD_EXPLANATION), kGmVoteReasons[vote->shown].explanation,
              true);
}

void OnCreate(const FrameMsgHdr& hdr, const GmVoteCreate* create) {
    if (!create || !create->name)
        AssertFailed("create.name", __FILE__, __LINE__);
    Vote* vote = PtObj<Vote>(hdr);
    vote->frame = hdr.frameId;
    const HFrame id = hdr.frameId;
    // The extra character is the terminator, so a name of 3 letters is stored as 4 characters. The
    // text encoder and the vote call both get the bare pointer without a length.
    vote->name.Assign(create->name, StrLen(create->name) + 1);
    FrameCreate(id, 0, GM_VOTE_CHILD_ICON, CtlImgProc, nullptr, nullptr);
    const HFrame question = FrameCreate(id, 0, GM_VOTE_CHILD_QUESTION, CtlTextMlProc, nullptr, nullptr);
    TArray<char16_t> text;
    CtlTextMlSetCodedText(question, TextEncodeToBuffer(&text, TEXT_QUESTION, TEXT_PARAM_LITERAL1,
                                                       vote->name.Ptr(), TEXT_PARAM_END));
    for (const Reason& reason : kGmVoteReasons)
        PtTextButton(id, 0x80300, reason.child, reason.button);
    if (!create->leechAllowed) {
        const HFrame leech = FrameGetChild(id, kGmVoteReasons[GM_VOTE_REASON_LEECH].child);
        FrameEnable(leech, false);
        PtSetTooltip(leech, TEXT_LEECH_GREYED);
        FrameSetTooltipPlacement(leech, 10, 5, {0, 0});
    }
    FrameCreate(id, 0, GM_VOTE_CHILD_EXPLANATION, CtlTextMlProc, nullptr, nullptr);
    // Needs the reason buttons, the leech button's enabled state and the explanation child, so it
    // cannot move further up.
    ShowStored(vote);
    for (const uint32_t code : {uint32_t(GM_VOTE_CHILD_CANCEL), uint32_t(GM_VOTE_CHILD_VOTE)}) {
        const HFrame button = PtTextButton(id, code == GM_VOTE_CHILD_CANCEL ? 0x42300 : 0x40300, code,
                                           code == GM_VOTE_CHILD_CANCEL ? TEXT_CANCEL : TEXT_VOTE);
        FrameSubclass(button, UiCtlBtnProc, 2);
    }
}

void OnNotify(Vote* vote, const FrameNotifyData* n) {
    if (n->notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    if (n->childCode == GM_VOTE_CHILD_CANCEL) {
        FrameDestroy(vote->frame);
        return;
    }
    if (n->childCode == GM_VOTE_CHILD_VOTE) {
        // The vote carries the reason the player sees checked, whatever the preference holds.
        CharCliVoteKick(vote->name.Ptr(), vote->shown);
        // Must follow the vote call, which still reads the name and the reason from the state that
        // destruction frees.
        FrameDestroy(vote->frame);
        return;
    }
    // Turns a child code back into a reason: code 5 is found at index 3, and 3 is what gets
    // stored. A code outside the table changes nothing.
    for (uint32_t r = 0; r < CHAR_VOTES; ++r)
        if (kGmVoteReasons[r].child == n->childCode) {
            PrefSetValue(GM_VOTE_PREF_REASON, r);
            ShowStored(vote);
        }
}

float HalfFont(HFrame id) {
    return FrameGetFontHeight(id) / 2;
}

void OnSize(HFrame id, const FrameSizeMsg* size) {
    const float font = FrameGetFontHeight(id);
    const float h = font / 2;
    Rect m = {0, 0, size->width, size->height};
    FrameMarginsParams p = {};
    FramePlaceInMargins(FrameGetChild(id, GM_VOTE_CHILD_ICON), 0x86, &m, &p);
    FrameMarginsInset(font, FRAME_MARGIN_LEFT, &m);
    FramePlaceInMargins(FrameGetChild(id, GM_VOTE_CHILD_QUESTION), 0x130, &m, &p);
    // Buttons are stacked in table order, not by child code, so reordering the table would change
    // both the layout and the meaning of stored reasons.
    for (const Reason& reason : kGmVoteReasons) {
        FrameMarginsInset(h, FRAME_MARGIN_TOP, &m);
        FramePlaceInMargins(FrameGetChild(id, reason.child), 0x130, &m, &p);
    }
    FrameMarginsInset(h, FRAME_MARGIN_TOP, &m);
    FramePlaceInMargins(FrameGetChild(id, GM_VOTE_CHILD_EXPLANATION), 0x130, &m, &p);
    FrameMarginsInset(h, FRAME_MARGIN_TOP, &m);
    FramePlaceInMargins(FrameGetChild(id, GM_VOTE_CHILD_CANCEL), 0x89, &m, &p);
    FrameMarginsInset(h, FRAME_MARGIN_RIGHT, &m);
    FramePlaceInMargins(FrameGetChild(id, GM_VOTE_CHILD_VOTE), 0x89, &m, &p);
}

void OnMeasure(HFrame id, FrameMeasureMsg* m) {
    const float font = FrameGetFontHeight(id);
    const float h = HalfFont(id);
    float content = 450;
    float height = 0;
    for (const Reason& reason : kGmVoteReasons) {
        const Vec2 button = FrameMeasureUnbounded(FrameGetChild(id, reason.child));
        // The content is at least 450 wide and grows to fit the widest reason button plus two font
        // heights: a button of 430 with a font of 16 gives 462.
        content = std::max(content, button.x + 2 * font);
        height += h + button.y;
    }
    const Vec2 cancel = FrameMeasureUnbounded(FrameGetChild(id, GM_VOTE_CHILD_CANCEL));
    const Vec2 voteButton = FrameMeasureUnbounded(FrameGetChild(id, GM_VOTE_CHILD_VOTE));
    content = std::max(content, cancel.x + voteButton.x + h);
    // The two wrapping texts are measured last, because their height depends on the final content
    // width.
    const float question = FrameMeasure(FrameGetChild(id, GM_VOTE_CHILD_QUESTION), {content, 0}).y;
    // The floor of 80 keeps room for the explanation even when the current one is short.
    const float explanation =
        std::max(80.0f, FrameMeasure(FrameGetChild(id, GM_VOTE_CHILD_EXPLANATION), {content, 0}).y);
    *m->result = {content + 56 + h, question + h + height + h + explanation + 2 * h + voteButton.y};
}

}  // namespace gmvote

uint32_t GmVoteReasonChild(uint32_t reason) {
    // A number out of range is the caller's error here, unlike in GmVoteShownReason, which expects
    // bad stored values and replaces them.
    if (reason >= CHAR_VOTES)
        AssertFailed("reason < CHAR_VOTES", __FILE__, __LINE__);
    return gmvote::kGmVoteReasons[reason].child;
}

uint32_t GmVoteShownReason(uint32_t stored, bool leechAllowed) {
    // A stored 0xFFFFFFFF gives reason 2, and so does the leech reason when it is not allowed; any
    // other reason in range comes back unchanged.
    if (stored >= CHAR_VOTES || (stored == GM_VOTE_REASON_LEECH && !leechAllowed))
        return gmvote::FALLBACK_REASON;
    return stored;
}

uint32_t VoteProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace gmvote;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            // Runs after the default handling of the create message, whose result is kept and
            // returned.
            OnCreate(hdr, static_cast<const GmVoteCreate*>(PtCreateParam(data)));
            return result;
        }
        case FRAME_MSG_DESTROY:
            PtObjFree<Vote>(hdr);
            break;
        case FRAME_MSG_NOTIFY:
            if (Vote* vote = PtObj<Vote>(hdr))
                OnNotify(vote, static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_SIZE:
            OnSize(hdr.frameId, static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE:
            OnMeasure(hdr.frameId, static_cast<FrameMeasureMsg*>(data));
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
