/*
 * Turns incoming chat messages into a scrolling, fading list of line frames, and styles the chat's
 * page strip and state button. A message is composed into one coded text by OnSource, then AddLine
 * puts it on a new or recycled list item, and the item's own procedure adds the prefix and passes
 * it to a text child. When that child reports its decoded text, OnRewrite edits it in place and
 * reports a line left with nothing, which the log hides. The log's active flag and the line's
 * faded and empty flags, together with the comm type kept as item user data, decide what is
 * visible. The view and its list page must exist before any line is added.
 */
#include "Game/Ui/Game/GmChatLog.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Account/AccountCli.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Chat/Chat.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/GmChatText.h"
#include "Game/Ui/UiMsg.h"

#include <cmath>
#include <new>

namespace {

constexpr uint32_t PREF_TIMESTAMPS = 86;
constexpr uint32_t TEXT_PREFIX_TIME = 100270;
constexpr uint32_t TEXT_PREFIX_SPACE = 8;
constexpr uint32_t TEXT_PREFIX_NONE = 1;
constexpr uint32_t TEXT_EMOTE_MARK = 57736;
constexpr uint32_t TEXT_SAYS = 1643;
constexpr uint32_t TEXT_NAME_AND_TAG = 2067;
constexpr uint32_t TEXT_SAYS_OBSERVED = 1644;
constexpr uint32_t TEXT_SAYS_ALLY = 36304;
constexpr uint32_t TEXT_UNKNOWN_PLAYER = 3;
constexpr uint32_t TEXT_DISCLAIMER_EQUIP = 75647;
constexpr uint32_t TEXT_DISCLAIMER_SKILL = 75648;
constexpr uint32_t STAMP_COLOR = 0xC8FFFFFF;
constexpr uint32_t VIEW_STYLE = 0x92080;
constexpr uint32_t TEXT_CHILD = 0;

// Lives in the log frame's param from FRAME_MSG_CREATE to FRAME_MSG_DESTROY; Free runs its
// destructor, which releases the disclaimer arrays.
struct GmChatLogObj {
    HFrame frame;
    // Doubles as the child code of the next new item. It stops growing at CHAT_LOG_SIZE, after
    // which items are moved and reused, so codes stay in 0 to CHAT_LOG_SIZE - 1.
    uint32_t itemCount;
    // Nonzero keeps lines opaque after their timers run out and lets the player scroll; zero lets
    // them fade and makes a new line scroll the view to the end.
    uint32_t active;
    // Indexed by template type and stored with the terminator. An entry has no elements until its
    // FRAME_MSG_TEXT_DECODED arrives.
    TArray<char16_t> disclaimers[ACCOUNT_TEMPLATE_TYPES];
};

struct GmChatLogLine {
    HFrame frame;
    uint32_t commType;
    // Set when the line's time has run out or it came from history. It is kept up to date while
    // the log is active too, so that deactivation knows which lines to hide.
    uint32_t faded;
    // Known only after the decoded text has been rewritten; OnLineSet clears it for each new text.
    uint32_t empty;
    // Handed to the link pass on each rewrite and searched by anchor id when the player clicks.
    TArray<ChatTemplateLink> links;
};

const uint32_t kLogMessages[] = {
    FRAME_MSG_LANGUAGE,       UI_MSG_COMM_MESSAGE,        UI_MSG_COMM_AGENT,       UI_MSG_COMM_NAMED,
    UI_MSG_COMM_ABOUT_PLAYER, UI_MSG_CHAT_FILTER_CHANGED, UI_MSG_PREF_FLAG_CHANGED};

HFrame View(HFrame log) {
    return FrameGetChild(log, 0);
}

HFrame List(HFrame log) {
    const HFrame view = View(log);
    return view ? CtlViewGetPage(view) : 0;
}

// Collects in list order, oldest line first, which stops matching child-code order once items are
// recycled: after the first reuse, code 0 is last. Without a list the result is empty.
void Items(HFrame log, TArray<HFrame>* items) {
    items->Clear();
    const HFrame list = List(log);
    if (!list)
        return;
    for (HFrame item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, nullptr); item;
         item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, FrameGetChildCode(item), nullptr))
        items->Add(item);
}

// A line is visible only if its rewritten text is not empty and its comm type, stored as user data
// by AddLine, is not filtered. An item that gives no answer counts as empty because notEmpty
// starts at 0.
bool ItemShows(HFrame item) {
    uint32_t notEmpty = 0;
    FrameSendMsg(item, GMCHATLINE_MSG_NOT_EMPTY, nullptr, &notEmpty);
    return notEmpty && !ChatIsCommTypeHidden(FrameGetUserData(item));
}

// The time travels as two 32-bit halves that OnLineSet joins again. The record is on this stack
// frame, so the receiver has to finish with it before the send returns.
void SendLine(HFrame item, const char16_t* codedText, uint32_t commType, uint64_t time) {
    GmChatLineRec rec = {codedText, commType, uint32_t(time), uint32_t(time >> 32)};
    FrameSendMsg(item, GMCHATLINE_MSG_SET, &rec, nullptr);
}

// ---- The log ----

void AddLine(GmChatLogObj* obj, uint32_t commType, const char16_t* codedText, uint64_t time, bool history) {
    // Adds items until there are CHAT_LOG_SIZE of them, then reuses the oldest by moving it to the
    // end. Every property of the previous line has to be reset below: user data, visibility, text,
    // faded flag, opacity and timer.
    ASSERT(obj->itemCount <= CHAT_LOG_SIZE && "m_itemCount <= CHAT_LOG_SIZE");
    const HFrame view = View(obj->frame);
    const HFrame list = List(obj->frame);
    HFrame item = 0;
    if (obj->itemCount < CHAT_LOG_SIZE) {
        item = CtlFrameListAddItem(list, 0, obj->itemCount, GmChatLogLineProc, nullptr);
        FrameSetMouseFlags(item, 0, ~0u);
        ++obj->itemCount;
    } else {
        item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, nullptr);
        ASSERT(item && "itemFrameId");
        CtlViewScrollData vert = {};
        CtlViewGetVertScrollData(view, &vert);
        // The last scroll position is rangeMax - pageSize + 1: with a range of 500 and a page of
        // 200 it is 301, so position 250 means scrolled back. If the oldest line is 18 high,
        // moving it away lifts the rest by 18, and the position becomes 232. A hidden item takes
        // no room and needs no correction. The height must be read before the item gets its new
        // text.
        if (obj->active && FrameIsShown(item) && vert.position < vert.rangeMax - int32_t(vert.pageSize) + 1) {
            // The player has scrolled back: the lines on screen stay where they are.
            Vec2 size = {};
            FrameGetGeometry(item, nullptr, &size, nullptr, nullptr);
            CtlViewSetVertScrollPos(view, vert.position - int32_t(std::lround(size.y)));
        }
        CtlFrameListMoveItem(list, FrameGetChildCode(item), CTL_FRAMELIST_LAST, 0);
    }
    FrameSetUserData(item, commType);
    // Shown before the text is sent, because a rewrite that leaves nothing hides the item through
    // GMCHATLINE_NOTIFY_EMPTY, and a later show would undo that.
    FrameShow(item, !ChatIsCommTypeHidden(commType));
    SendLine(item, codedText, commType, time);
    FrameSendMsg(item, GMCHATLINE_MSG_SET_FADED, reinterpret_cast<void*>(uintptr_t(history)), nullptr);
    // History starts transparent and marked faded, so it stays out of sight until the log is
    // activated. A live line starts opaque, even on a recycled item that had already faded.
    const float opacity = history ? 0.0f : 1.0f;
    FrameFadeOpacity(item, opacity, opacity, 0.0f, FRAME_FADE_FROM_SOURCE);
    if (!obj->active) {
        CtlViewScrollData vert = {};
        CtlViewGetVertScrollData(view, &vert);
        CtlViewSetVertScrollPos(view, vert.rangeMax);
    }
    // The timer id is the item's child code, which is how OnLogTimer finds the line again. A
    // recycled item may still have its old line's timer running; without the kill, that would fade
    // the new line too early.
    const uint32_t code = FrameGetChildCode(item);
    FrameKillTimer(obj->frame, code);
    FrameSetTimer(obj->frame, code, GMCHAT_LINE_SECONDS);
}

void RequestDisclaimers(HFrame log) {
    // The template type is passed as the decode key and comes back as decoded.key, so the two
    // results can arrive in either order.
    FrameTextDecode(log, TextEncodeId(TEXT_DISCLAIMER_EQUIP), ACCOUNT_TEMPLATE_TYPE_EQUIP);
    FrameTextDecode(log, TextEncodeId(TEXT_DISCLAIMER_SKILL), ACCOUNT_TEMPLATE_TYPE_SKILL);
}

// Makes the lines already in the log go through OnRewrite again, which is how a newly decoded
// disclaimer or a changed chat filter level reaches them.
void RedecodeAll(HFrame log) {
    TArray<HFrame> items;
    Items(log, &items);
    for (HFrame item : items)
        FrameSendMsg(item, GMCHATLINE_MSG_REDECODE, nullptr, nullptr);
}

void OnLogCreate(const FrameMsgHdr& hdr) {
    ASSERT(!*hdr.param && "!obj");
    auto* obj = new (ALLOCZERO(sizeof(GmChatLogObj))) GmChatLogObj{};
    *hdr.param = obj;
    obj->frame = hdr.frameId;
    for (TArray<char16_t>& d : obj->disclaimers)
        d.SetChunk(128);
    FrameSetMouseFlags(hdr.frameId, 0, ~0u);
    // The view and its list page come first because AddLine, called for the history below, looks
    // both up through the log frame.
    const HFrame view = FrameCreate(hdr.frameId, VIEW_STYLE, 0, CtlViewProc, nullptr, nullptr);
    CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
    FrameSubclass(CtlViewGetPage(view), GmChatLogPageProc, 0);
    uint32_t position = 0, commType = 0;
    uint64_t time = 0;
    while (const char16_t* text = ChatLogGetNext(&position, &commType, &time))
        AddLine(obj, commType, text, time, true);
    RequestDisclaimers(hdr.frameId);
    for (uint32_t msg : kLogMessages)
        FrameRegisterMsg(hdr.frameId, msg);
}

// An active log only records that the time is up and leaves the line opaque; OnActivate hides it
// when the log is deactivated. An inactive log starts the fade at once.
void OnLogTimer(GmChatLogObj* obj, uint32_t timerId) {
    const HFrame item = CtlFrameListGetItemFrameId(List(obj->frame), timerId);
    if (!item)
        return;
    FrameSendMsg(item, GMCHATLINE_MSG_SET_FADED, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    if (!obj->active)
        FrameFadeOpacity(item, 1.0f, 0.0f, GMCHAT_FADE_SECONDS, 0);
}

// Activation brings back timed-out lines at full opacity, still subject to ItemShows. Deactivation
// hides at once those marked faded and leaves the younger ones to their running timers. For
// example, with one line expired and one fresh, closing the log leaves just the fresh one, which
// fades when its timer fires.
void OnActivate(GmChatLogObj* obj, uint32_t active) {
    obj->active = active;
    const HFrame view = View(obj->frame);
    const HFrame list = List(obj->frame);
    if (active) {
        FrameSetMouseFlags(view, 0x11, 0x28);
        FrameSetMouseFlags(list, 0x11, 0x28);
    } else {
        FrameSetMouseFlags(list, 0, ~0u);
        FrameSetMouseFlags(view, 0, ~0u);
    }
    CtlViewShowScrollBars(view, active != 0);
    TArray<HFrame> items;
    Items(obj->frame, &items);
    for (HFrame item : items) {
        bool visible = true;
        if (active) {
            FrameFadeOpacity(item, 1.0f, 1.0f, 0.0f, FRAME_FADE_FROM_SOURCE);
        } else {
            uint32_t faded = 0;
            FrameSendMsg(item, GMCHATLINE_MSG_GET_FADED, nullptr, &faded);
            visible = !faded;
        }
        FrameShow(item, visible && ItemShows(item));
    }
}

// Visibility is worked out again from the line's text and the filters alone, so a timed-out line
// whose type passes also returns to full opacity.
void OnFiltersChanged(GmChatLogObj* obj) {
    TArray<HFrame> items;
    Items(obj->frame, &items);
    for (HFrame item : items) {
        FrameFadeOpacity(item, 1.0f, 1.0f, 0.0f, FRAME_FADE_FROM_SOURCE);
        FrameShow(item, ItemShows(item));
    }
}

// Ring lines and items are paired in list order, newest with the last item: once items are
// recycled, an item's child code no longer tells which ring line it shows.
void OnStampsChanged(GmChatLogObj* obj) {
    struct RingLine {
        const char16_t* text;
        uint32_t commType;
        uint64_t time;
    };
    TArray<RingLine> lines;
    uint32_t position = 0;
    RingLine line = {};
    while ((line.text = ChatLogGetNext(&position, &line.commType, &line.time)) != nullptr) {
        // OnSource makes no item for this type, so counting such ring lines here would shift the
        // pairing with the items.
        if (line.commType != COMM_TYPE_UNLOGGED)
            lines.Add(line);
    }
    TArray<HFrame> items;
    Items(obj->frame, &items);
    // The two lists are aligned at their ends. With 100 ring lines and 98 items, count is 98: k =
    // 0 pairs lines[2] with items[0], and k = 97 pairs lines[99] with items[97]. Only the text is
    // sent again; the fade state, timers and user data stay as they are.
    const uint32_t count = std::min(lines.Count(), items.Count());
    for (uint32_t k = 0; k < count; ++k) {
        const RingLine& l = lines[lines.Count() - count + k];
        SendLine(items[items.Count() - count + k], l.text, l.commType, l.time);
    }
}

// Each kind of message is reduced to a comm type and one terminated coded text, then added as a
// live line. Messages without text or of type COMM_TYPE_UNLOGGED return early and get no item.
void OnSource(GmChatLogObj* obj, uint32_t msg, const void* data) {
    TArray<char16_t> line;
    uint32_t commType = 0;
    switch (msg) {
        case UI_MSG_COMM_MESSAGE: {
            const auto& m = *static_cast<const CommUiMessage*>(data);
            commType = m.commType;
            if (commType == COMM_TYPE_UNLOGGED || !m.codedText)
                return;
            // The extra element copies the terminator, which AddLine relies on because it receives
            // a bare pointer.
            line.Assign(m.codedText, StrLen(m.codedText) + 1);
            break;
        }
        case UI_MSG_COMM_AGENT: {
            const auto& m = *static_cast<const CharServerText*>(data);
            commType = m.value;
            if (commType == COMM_TYPE_UNLOGGED || !m.text)
                return;
            // The line and the sender's name come from the server: a line that is no coded text
            // is dropped, and a name that is none is the plain name it reads as.
            if (!TextValidateCoded(m.text)) {
                LogMsg(LOG_ERROR, "Chat log: agent %u's line is not a coded text; dropped", m.agentOrPlayer);
                return;
            }
            // A plain name goes in as a literal parameter and a coded one as a coded parameter, so
            // ordinary characters are not read as text codes. A null or empty name falls through
            // to the unknown-player text.
            if (m.name && *m.name && !TextValidateCoded(m.name)) {
                TextEncodeToBuffer(&line, TEXT_SAYS, TEXT_PARAM_LITERAL1, m.name, TEXT_PARAM_CODED2, m.text,
                                   0);
                break;
            }
            TArray<char16_t> sender;
            if (m.name && *m.name)
                sender.Assign(m.name, StrLen(m.name) + 1);
            else
                TextEncodeIdToBuffer(&sender, TEXT_UNKNOWN_PLAYER);
            TextEncodeToBuffer(&line, TEXT_SAYS, TEXT_PARAM_CODED1, sender.Ptr(), TEXT_PARAM_CODED2, m.text,
                               0);
            break;
        }
        case UI_MSG_COMM_NAMED: {
            const auto& m = *static_cast<const CharServerText*>(data);
            commType = m.value;
            if (commType == COMM_TYPE_UNLOGGED || !m.text)
                return;
            const char16_t* name = m.name ? m.name : u"";
            TArray<char16_t> sender;
            // Name and tag are first composed into a coded text of their own, which then fills the
            // single sender slot of TEXT_SAYS. An empty tag counts as no tag, and a null name has
            // already become an empty string.
            if (m.tag && *m.tag) {
                TextEncodeToBuffer(&sender, TEXT_NAME_AND_TAG, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_LITERAL2,
                                   m.tag, 0);
                TextEncodeToBuffer(&line, TEXT_SAYS, TEXT_PARAM_CODED1, sender.Ptr(), TEXT_PARAM_CODED2,
                                   m.text, 0);
            } else {
                TextEncodeToBuffer(&line, TEXT_SAYS, TEXT_PARAM_LITERAL1, name, TEXT_PARAM_CODED2, m.text, 0);
            }
            break;
        }
        case UI_MSG_COMM_ABOUT_PLAYER: {
            const auto& m = *static_cast<const CharServerText*>(data);
            commType = m.value;
            if (commType == COMM_TYPE_UNLOGGED || !m.text)
                return;
            // Tested in order: type 11 takes the observed wording only while observing a match,
            // type 1 the ally wording, and the rest the plain one. Type 11 outside observation
            // therefore ends at TEXT_SAYS.
            const uint32_t textId = commType == 11 && MissionCliIsObserver() ? TEXT_SAYS_OBSERVED
                                    : commType == 1                          ? TEXT_SAYS_ALLY
                                                                             : TEXT_SAYS;
            // A player past the table has no name: the line says so rather than losing its sender.
            TArray<char16_t> name;
            const char16_t* known = CharCliPlayerGetName(m.agentOrPlayer);
            if (known)
                name.Assign(known, StrLen(known) + 1);
            else
                TextEncodeIdToBuffer(&name, TEXT_UNKNOWN_PLAYER);
            TextEncodeToBuffer(&line, textId, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_CODED2, m.text, 0);
            break;
        }
        default:
            return;
    }
    // The time shown is the moment the log handles the message, not a time carried by the message.
    AddLine(obj, commType, line.Ptr(), TimeGetFileTime(), false);
}

void OnLogNotify(GmChatLogObj* obj, const FrameNotifyData& notify) {
    if (notify.childCode != 0)
        return;
    if (notify.notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE) {
        const auto& change = *static_cast<const CtlViewPageSizeChange*>(notify.data);
        const CtlViewScrollData& before = change.previousVert;
        // A view that stood at its end stays there when its size changes; one scrolled back is
        // left alone. Before: range 500, page 200, position 301, which is the end. After: page
        // 100, so the position moves to 401. A previous page size of 0 means there was no layout
        // yet and also goes to the end.
        if (!before.pageSize || before.position >= before.rangeMax - int32_t(before.pageSize) + 1)
            CtlViewSetVertScrollPos(View(obj->frame),
                                    change.vert.rangeMax - int32_t(change.vert.pageSize) + 1);
        return;
    }
    if (notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
        return;
    // A line's own notification arrives wrapped: the list reports it through the view, and the
    // inner id, data and out are those the line passed.
    const auto& line = *static_cast<const CtlFrameListNotify*>(notify.data);
    switch (line.notifyId) {
        case GMCHATLINE_NOTIFY_DISCLAIMER: {
            // The type itself is carried in the pointer value; there is nothing to dereference.
            const uint32_t type = uint32_t(reinterpret_cast<uintptr_t>(line.data));
            ASSERT(type < ACCOUNT_TEMPLATE_TYPES);
            auto* out = static_cast<TArray<char16_t>*>(line.out);
            ASSERT(out && "decodedDisclaimerText");
            // Until the disclaimer is decoded the line gets an empty terminated string. Its
            // arrival triggers RedecodeAll, which makes the lines ask again.
            if (obj->disclaimers[type].Count())
                *out = obj->disclaimers[type];
            else
                out->Assign(u"", 1);
            break;
        }
        case GMCHATLINE_NOTIFY_NAME:
            // Passes the clicked name on to the log's parent. It points into OnAnchor's local
            // buffer, so a receiver that keeps it must copy it.
            FrameNotify(obj->frame, FRAME_NOTIFY_EX, line.data, nullptr);
            break;
        case GMCHATLINE_NOTIFY_EMPTY:
            if (const HFrame item =
                    CtlFrameListGetItemFrameId(List(obj->frame), *static_cast<uint32_t*>(line.data)))
                FrameShow(item, false);
            break;
        default:
            break;
    }
}

// ---- A line ----

void OnLineSet(GmChatLogLine* obj, const GmChatLineRec& rec) {
    // Cleared before the text child gets the new text, since the rewrite that follows sets it
    // again if nothing is left.
    obj->empty = 0;
    TArray<char16_t> text;
    if (PrefGetFlag(PREF_TIMESTAMPS)) {
        char16_t color[17];
        // The colour is passed as decimal text: 0xC8FFFFFF becomes "3372220415". A 32-bit value
        // has at most ten digits, so 17 characters are enough.
        StrPrintf(color, 17, u"%u", STAMP_COLOR);
        const uint64_t time = uint64_t(rec.timeHigh) << 32 | rec.timeLow;
        TArray<char16_t> date;
        const char16_t* formatted = ConstTimeFormatDate(time, 0);
        date.Assign(formatted, StrLen(formatted) + 1);
        TextEncodeToBuffer(&text, TEXT_PREFIX_TIME, TEXT_PARAM_LITERAL1, color, TEXT_PARAM_CODED2, date.Ptr(),
                           0);
        TextAppendToBuffer(&text, TEXT_PREFIX_SPACE, TEXT_PARAM_LITERAL1, u" ", 0);
    } else {
        TextEncodeIdToBuffer(&text, TEXT_PREFIX_NONE);
    }
    if (rec.commType == 13)
        TextAppendIdToBuffer(&text, TEXT_EMOTE_MARK);
    // A text that is null or not valid coded text is left out, and the line then holds just its
    // prefix. This also covers lines from the history, which do not pass through OnSource.
    if (rec.codedText && TextValidateCoded(rec.codedText))
        TextAppendCodedToBuffer(&text, rec.codedText);
    obj->commType = rec.commType;
    const HFrame child = FrameGetChild(obj->frame, TEXT_CHILD);
    // Both colour lookups write to this one variable; each value is read and sent before the next
    // lookup overwrites it.
    uint32_t color = 0;
    FrameSendMsg(child, 94, reinterpret_cast<void*>(uintptr_t(*GmChatGetCommTypeColor(&color, rec.commType))),
                 nullptr);
    FrameSendMsg(child, 91,
                 reinterpret_cast<void*>(uintptr_t(*GmChatGetCommTypeAccentColor(&color, rec.commType))),
                 nullptr);
    CtlTextMlSetCodedText(child, text.Ptr());
}

uint32_t TemplateType(const char16_t* code, void*) {
    return AccountCliTemplateCodeGetType(code);
}

// The line does not hold the disclaimers, so it asks the log by notification and the log fills out
// during the call. A terminator is added if the result is empty or does not end in zero: two
// characters become three elements, while a terminated text is unchanged.
void Disclaimer(uint32_t type, TArray<char16_t>* out, void* user) {
    FrameNotify(static_cast<GmChatLogLine*>(user)->frame, GMCHATLINE_NOTIFY_DISCLAIMER,
                reinterpret_cast<void*>(uintptr_t(type)), out);
    if (!out->Count() || out->Top())
        out->Add(0);
}

void Filter(char16_t* text, uint32_t level, void*) {
    ChatFilterText(text, level);
}

// Works in place on the decoded text the child hands over, so the coded text stays untouched and
// can be decoded again. The filter level is read on each run, which lets a redecode pick up a
// changed preference.
void OnRewrite(GmChatLogLine* obj, TArray<char16_t>* text) {
    GmChatLogQuotePass(obj->commType, text);
    const GmChatLinkHooks hooks = {TemplateType, Disclaimer, Filter, obj, PrefGetChatFilterLevel()};
    GmChatLogLinkPass(obj->commType, text, &obj->links, hooks);
    obj->empty = !text->Count() || !(*text)[0];
    if (obj->empty) {
        uint32_t code = FrameGetChildCode(obj->frame);
        FrameNotify(obj->frame, GMCHATLINE_NOTIFY_EMPTY, &code, nullptr);
    }
}

// Anchor 1 is the sender's name and is handled before the links are searched, so a link with id 1
// could not be reached. Other ids are looked up in the links recorded by the last rewrite.
void OnAnchor(GmChatLogLine* obj, uint32_t anchorId) {
    if (anchorId == 1) {
        char16_t name[256] = {};
        // The 256 must match the size of name, which the text child fills.
        const CtlTextMlAnchorArg arg = {1, 256};
        FrameSendMsg(FrameGetChild(obj->frame, TEXT_CHILD), 87, const_cast<CtlTextMlAnchorArg*>(&arg), name);
        // With a modifier key held, a click targets the sender instead of reporting the name. The
        // target changes only if the player's agent passes AvValidate; otherwise the click does
        // nothing.
        if (FrameGetModifiers()) {
            char16_t stripped[GMCHAT_NAME_MAX + 1];
            ChatStripNameSuffix(stripped, GMCHAT_NAME_MAX + 1, name);
            const AgentId agent = CharCliPlayerGetAgent(CharCliPlayerFindByName(stripped));
            if (AvValidate(agent)) {
                FrameSetFocus(0);
                AvSetTarget(agent);
            }
        } else {
            FrameNotify(obj->frame, GMCHATLINE_NOTIFY_NAME, name, nullptr);
        }
        return;
    }
    for (const ChatTemplateLink& link : obj->links) {
        if (link.linkId != anchorId)
            continue;
        ASSERT(link.templateType < ACCOUNT_TEMPLATE_TYPES && "ptr->templateType < ACCOUNT_TEMPLATE_TYPES");
        // The broadcast gets a copy, so a receiver that changes the code does not alter the link
        // stored for the next click.
        TArray<char16_t> code = link.code;
        const GmChatTemplateShow show = {0, link.templateType, &code, link.name.Ptr()};
        FrameBroadcastMsg(UI_MSG_TEMPLATE_SHOW_CODE, &show, nullptr);
    }
}

void OnLineCreate(const FrameMsgHdr& hdr) {
    auto* obj = new (ALLOCZERO(sizeof(GmChatLogLine))) GmChatLogLine{};
    *hdr.param = obj;
    obj->frame = hdr.frameId;
    // A placeholder type until the first GMCHATLINE_MSG_SET supplies the real one.
    obj->commType = 3;
    obj->links.SetChunk(6);
    const HFrame text = FrameCreate(hdr.frameId, 0x8200, TEXT_CHILD, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(text, 0, ~0u);
    FrameSendMsg(text, 95, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    FrameSendMsg(text, 96, reinterpret_cast<void*>(uintptr_t(0x18)), nullptr);
    FrameSendMsg(text, 92, reinterpret_cast<void*>(uintptr_t(24)), nullptr);
    FrameSendMsg(text, 93, reinterpret_cast<void*>(uintptr_t(0xFFFF0000)), nullptr);
    FrameRegisterMsg(hdr.frameId, FRAME_MSG_LANGUAGE);
}

// The objects are built by placement new in ALLOCZERO memory, so the destructor has to be called
// by hand before MemFree or their arrays would leak. A null object is accepted, and the param is
// cleared so later messages find no object.
template <typename T>
void Free(void** param) {
    if (auto* obj = static_cast<T*>(*param)) {
        obj->~T();
        MemFree(obj);
    }
    *param = nullptr;
}

}  // namespace

uint32_t GmChatLogProc(const FrameMsgHdr& hdr, void* data, void* out) {
    auto* obj = hdr.param ? static_cast<GmChatLogObj*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnLogCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            Free<GmChatLogObj>(hdr.param);
            break;
        case FRAME_MSG_NOTIFY:
            if (obj)
                OnLogNotify(obj, *static_cast<const FrameNotifyData*>(data));
            return 0;
        case FRAME_MSG_TEXT_DECODED: {
            const auto& decoded = *static_cast<const FrameTextDecoded*>(data);
            ASSERT(decoded.key < ACCOUNT_TEMPLATE_TYPES &&
                   "templateType < arrsize(m_decodedTemplateDisclaimers)");
            const char16_t* text = decoded.text ? decoded.text : u"";
            // Stored before RedecodeAll, because the redecoded lines ask for this very text.
            obj->disclaimers[decoded.key].Assign(text, StrLen(text) + 1);
            RedecodeAll(hdr.frameId);
            return 0;
        }
        case FRAME_MSG_TIMER:
            if (obj)
                OnLogTimer(obj, static_cast<const FrameTimerMsg*>(data)->timerId);
            return 0;
        case FRAME_MSG_LANGUAGE:
            RequestDisclaimers(hdr.frameId);
            break;
        case GMCHATLOG_MSG_ACTIVE:
            OnActivate(obj, uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 0;
        case GMCHATLOG_MSG_TOUCH:
            FrameSetTouchFlags(View(hdr.frameId), data ? uint32_t(FRAME_TOUCH_ACCEPT) : 0u,
                               data ? 0u : uint32_t(FRAME_TOUCH_ACCEPT));
            return 0;
        case UI_MSG_COMM_MESSAGE:
        case UI_MSG_COMM_AGENT:
        case UI_MSG_COMM_NAMED:
        case UI_MSG_COMM_ABOUT_PLAYER:
            if (obj && data)
                OnSource(obj, hdr.msgId, data);
            return 0;
        case UI_MSG_CHAT_FILTER_CHANGED:
            RedecodeAll(hdr.frameId);
            return 0;
        case UI_MSG_PREF_FLAG_CHANGED: {
            const uint32_t pref = static_cast<const uint32_t*>(data)[0];
            // Flags 4 to 10 affect which lines are shown, while PREF_TIMESTAMPS changes the line
            // texts themselves; other flags are ignored.
            if (pref >= 4 && pref <= 10)
                OnFiltersChanged(obj);
            else if (pref == PREF_TIMESTAMPS)
                OnStampsChanged(obj);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmChatLogLineProc(const FrameMsgHdr& hdr, void* data, void* out) {
    auto* obj = hdr.param ? static_cast<GmChatLogLine*>(*hdr.param) : nullptr;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnLineCreate(hdr);
            break;
        case FRAME_MSG_DESTROY:
            Free<GmChatLogLine>(hdr.param);
            break;
        case FRAME_MSG_GET_CLIENT_RECT: {
            auto* insets = static_cast<FrameInsets*>(data);
            insets->top = GmChatGetLanguageMargin(TextGetLanguage());
            return 0;
        }
        case FRAME_MSG_NOTIFY: {
            const auto& notify = *static_cast<const FrameNotifyData*>(data);
            if (!obj || notify.childCode != TEXT_CHILD)
                return 0;
            if (notify.notifyId == CTL_TEXTML_NOTIFY_EDIT_DECODED && notify.out)
                OnRewrite(obj, static_cast<TArray<char16_t>*>(notify.out));
            else if (notify.notifyId == CTL_TEXTML_NOTIFY_ANCHOR)
                OnAnchor(obj, uint32_t(reinterpret_cast<uintptr_t>(notify.data)));
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto& size = *static_cast<const FrameSizeMsg*>(data);
            FrameSetRect(FrameGetChild(hdr.frameId, TEXT_CHILD), {0, 0}, {size.width, size.height});
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // The default runs first and its result is then replaced by the text child's size for
            // the offered width and height, so the item grows with its text.
            FrameDefProc(hdr, data, out);
            auto* measure = static_cast<FrameMeasureMsg*>(data);
            *measure->result =
                FrameMeasure(FrameGetChild(hdr.frameId, TEXT_CHILD), {measure->width, measure->height});
            return 0;
        }
        case FRAME_MSG_LANGUAGE:
            FrameInvalidate(hdr.frameId);
            break;
        case GMCHATLINE_MSG_REDECODE:
            FrameSendMsg(FrameGetChild(hdr.frameId, TEXT_CHILD), 86, nullptr, nullptr);
            return 0;
        case GMCHATLINE_MSG_GET_FADED:
            *static_cast<uint32_t*>(out) = obj->faded;
            return 0;
        case GMCHATLINE_MSG_SET_FADED:
            obj->faded = data ? 1 : 0;
            return 0;
        case GMCHATLINE_MSG_SET:
            OnLineSet(obj, *static_cast<const GmChatLineRec*>(data));
            return 0;
        case GMCHATLINE_MSG_NOT_EMPTY:
            *static_cast<uint32_t*>(out) = obj->empty ? 0 : 1;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmChatLogPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_GET_CLIENT_RECT) {
        // The default fills the insets first; just the left one is then replaced.
        FrameDefProc(hdr, data, out);
        static_cast<FrameInsets*>(data)->left = 12.0f;
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

namespace {

// Shared by the page strip and the state button. The images are used by the button alone, and they
// need an explicit close because this object is freed without a destructor.
struct StateObj {
    HFrame frame;
    uint32_t state;
    HFrameImageList images;
};

// Repaints only on a real change. Both users start at 3, outside the window's states 0 to 2, so
// the first state they receive counts as a change.
void SetState(const FrameMsgHdr& hdr, uint32_t state) {
    auto* obj = static_cast<StateObj*>(*hdr.param);
    if (!obj || obj->state == state)
        return;
    obj->state = state;
    FrameInvalidateContent(hdr.frameId);
}

}  // namespace

uint32_t GmChatPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // The engine's page control: the window adds, disables and selects its pages by code.
            static_cast<FrameClassCreateData*>(data)->baseProc = CtlPageProc;
            break;
        case FRAME_MSG_CREATE: {
            ASSERT(!*hdr.param && "!obj");
            auto* obj = static_cast<StateObj*>(ALLOCZERO(sizeof(StateObj)));
            *obj = {hdr.frameId, 3, {}};
            *hdr.param = obj;
            FrameSetMouseFlags(hdr.frameId, 0, ~0u);
            break;
        }
        case FRAME_MSG_DESTROY:
            MemFree(*hdr.param);
            *hdr.param = nullptr;
            break;
        case GMCHATPAGE_MSG_STATE:
            SetState(hdr, uint32_t(reinterpret_cast<uintptr_t>(data)));
            break;
        case GMCHATPAGE_MSG_METRICS: {
            // The page control's own metrics, with the chat's look for every tab button it makes.
            const uint32_t result = FrameDefProc(hdr, data, out);
            // Set after the default has run, so that its own metrics do not overwrite the tab
            // procedure. A caller may pass no out.
            if (out)
                static_cast<CtlPageMetrics*>(out)->tabProc = GmChatPageTabProc;
            return result;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmChatPageTabProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT: {
            const uint32_t result = FrameDefProc(hdr, data, out);
            const auto* params = static_cast<const FrameContentParams*>(data);
            // The tab art is drawn after the default content, and only when layer bit 0 is being
            // built.
            if (params->layers & 0x1)
                UiCtlArt::Grid(hdr.frameId, params->frameRect, GMCHAT_TAB_ART, 32, 32, 0);
            return result;
        }
        case FRAME_MSG_GET_CLIENT_RECT:
            *static_cast<FrameInsets*>(data) = {};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmChatBtnProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlBtnProc;
            break;
        case FRAME_MSG_CREATE: {
            ASSERT(!*hdr.param && "!obj");
            auto* obj = static_cast<StateObj*>(ALLOCZERO(sizeof(StateObj)));
            *obj = {hdr.frameId, 3, {}};
            *hdr.param = obj;
            // Two images of 40 x 32 in a 64 x 64 art: closed, then open.
            obj->images =
                FrameImageListCreateFromArt(2, 7, 18, {40, 32}, {64, 64}, UiCtlArt::CPath(143014), 2);
            break;
        }
        case GMCHATBTN_MSG_STATE: {
            auto* obj = static_cast<StateObj*>(*hdr.param);
            const uint32_t state = uint32_t(reinterpret_cast<uintptr_t>(data));
            // Must come before SetState, which stores the new state and would make this comparison
            // find no change. State 0 selects image 0, and states 1 and 2 both select image 1.
            if (obj && obj->state != state && state < 3 && obj->images)
                CtlBtnSetImage(hdr.frameId, obj->images, state ? 1 : 0);
            SetState(hdr, state);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            if (auto* obj = static_cast<StateObj*>(*hdr.param)) {
                if (obj->images)
                    FrameImageListClose(obj->images);
                MemFree(obj);
            }
            *hdr.param = nullptr;
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

HFrame GmChatLogGetList(HFrame log) {
    return List(log);
}

// Gives the items oldest first, as the list orders them, and replaces whatever the array held.
void GmChatLogGetItems(HFrame log, TArray<HFrame>* items) {
    Items(log, items);
}

HFrame GmChatLogLineText(HFrame item) {
    return FrameGetChild(item, TEXT_CHILD);
}
