// The auto-complete edit: an edit control that keeps its owner's candidate strings, shows those
// that begin with the typed text in a drop-down list, completes the text with the first of them
// and lets the user pick one with the arrow keys or the mouse.
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"

#include <algorithm>

namespace CtlEditAutoCompleteDetail {

// Child code under which the list's view is created; the same code finds the view again and
// identifies its notifications.
constexpr uint32_t CHILD_CANDIDATE_LIST = 0;
// This message and the next one go to the edit's own frame, while the LIST_ messages below go to
// the list page inside the view.
constexpr uint32_t MSG_SET_CANDIDATES = 98;
constexpr uint32_t MSG_LIST_SETTINGS = 99;
constexpr uint32_t LIST_STYLE = 0x20128;
constexpr uint32_t ITEM_STYLE = 0xe001;
// Messages of the selectable frame list.
enum : uint32_t {
    LIST_REMOVE = 88,
    LIST_RELATIVE_SHOWN = 90,
    LIST_ITEM_RECT = 92,
    LIST_SORT_ITEM = 97,
    LIST_CLEAR_SELECTION = 102,
    LIST_SELECT = 104,
};

// One string of the owner's set. The text is stored with its terminating null, so its Ptr() can be
// passed on as a plain string.
struct Candidate {
    TArray<char16_t> text{128};
    // Matches AutoComplete::generation between updates; a differing value during SetCandidates
    // means the new set has not named this candidate yet.
    bool generation = false;
    // Doubles as the item's code in the list, which is how removal and sorting address the item.
    uint32_t id = 0;
};

// State of one edit, which outlives the drop-down: the list is built from the candidates when
// needed and can be destroyed at any time without losing them. Whether it is open is not stored
// but asked of the frame tree through ListView.
struct AutoComplete {
    HFrame frameId = 0;
    // The text the list is filtered by, null included. It is kept apart from the edit's content
    // because completion and the arrow keys put a candidate's text there.
    TArray<char16_t> typed{128};
    uint32_t nextId = 0;
    TArray<Candidate*> candidates{8};
    bool generation = false;
    // Refilled by MakeList each time a list is built, then read by AddItem and Place.
    CtlEditAutoCompleteSettings settings = {};

    // Starts with just the null, so Ptr() is a valid empty string before anything is typed.
    AutoComplete() { typed.Add(0); }
    ~AutoComplete() {
        // The array holds plain pointers that this object owns.
        for (Candidate* c : candidates)
            DEL(c);
    }
};

// Callers use the result unchecked, so this may only be called between the create and destroy
// messages.
AutoComplete* Get(const FrameMsgHdr& hdr) {
    AutoComplete* ac = CtlIntDetail::Instance<AutoComplete>(hdr);
    if (!ac)
        AssertFailed("ptr", __FILE__, __LINE__);
    return ac;
}

HFrame ListView(const AutoComplete* ac) {
    return FrameGetChild(ac->frameId, CHILD_CANDIDATE_LIST);
}

// The selectable list is the page inside the scrolling view. The result is 0 while no list is
// open, which callers use as the test for that.
HFrame ListPage(const AutoComplete* ac) {
    const HFrame view = ListView(ac);
    return view ? CtlViewGetPage(view) : 0;
}

void ReadText(HFrame edit, TArray<char16_t>* text) {
    const uint32_t length = CtlEditGetTextLength(edit);
    // Room for the null is made before the read, so the array keeps the form that Length expects.
    text->SetCount(length + 1);
    CtlEditGetText(edit, text->Ptr(), length + 1);
}

// Characters without the null; an array with no elements counts as empty text too.
uint32_t Length(const TArray<char16_t>& text) {
    return text.Count() ? text.Count() - 1 : 0;
}

bool BeginsWith(const char16_t* text, const TArray<char16_t>& typed) {
    // A candidate shorter than the typed text can't match. Otherwise only the typed length is
    // compared: with "ab" typed, "Abacus" passes because two characters are compared without
    // regard to case.
    const uint32_t length = Length(typed);
    if (StrLen(text) < length)
        return false;
    return StrCmpI(text, typed.Ptr(), length) == 0;
}

void ItemText(HFrame item, TArray<char16_t>* text) {
    CtlTextSelectableGetText(item, text);
}

void AddItem(AutoComplete* ac, HFrame list, const Candidate* c) {
    // An owner's candidate is a coded text (the chat's names): the item decodes it and, once it
    // is decoded, is sorted into place and filtered (the item's notification 10). A string that
    // is no valid coded text is shown as it is, so that its coding never reaches the screen.
    const bool coded = TextValidateCoded(c->text.Ptr());
    const HFrame item = CtlFrameListAddItem(list, ITEM_STYLE, c->id, ac->settings.itemProc,
                                            coded ? const_cast<char16_t*>(c->text.Ptr()) : nullptr);
    if (!coded)
        FrameSendMsg(item, 95, const_cast<char16_t*>(c->text.Ptr()), nullptr);
    if (!FrameIsValid(item))
        return;
    // The item can only be sorted once it exists. If it has no text yet, it fails the test below
    // for non-empty typed text and stays hidden until OnListNotify handles its decoding.
    CtlMsgSend97(list, c->id);
    TArray<char16_t> text;
    ItemText(item, &text);
    FrameShow(item, BeginsWith(text.Ptr(), ac->typed));
}

void MakeList(AutoComplete* ac) {
    const HFrame id = ac->frameId;
    if (ListView(ac))
        AssertFailed("!FrameGetChild(m_frameId, CHILD_CANDIDATE_LIST)", __FILE__, __LINE__);
    // Defaults, written afresh each time; the message that follows lets whoever handles it replace
    // them before the list is created.
    ac->settings = {CtlTextSelectableProc, CtlViewProc, 0, 0, 0, 0, 100};
    FrameSendMsg(id, MSG_LIST_SETTINGS, nullptr, &ac->settings);
    // A handler may have destroyed the edit, and the AutoComplete goes with it, so ac must not be
    // touched after that.
    if (!FrameIsValid(id))
        return;
    CtlViewChild page = {0, CtlFrameListSelectProc, nullptr};
    const HFrame view =
        FrameCreate(id, LIST_STYLE, CHILD_CANDIDATE_LIST, ac->settings.listProc, &page, nullptr);
    FrameSetSiblingLayer(view, -1);
    const HFrame list = CtlViewGetPage(view);
    // The compare function has to be in place before the items are added, because AddItem sorts
    // each one as it comes.
    CtlMsgSend100(list, reinterpret_cast<uintptr_t>(CtlTextSelectableCompare));
    for (const Candidate* c : ac->candidates)
        AddItem(ac, list, c);
    // Place runs only from the size message, so a new view needs a layout pass to get its
    // position.
    FrameRelayout(id);
    FrameInvalidate(id);
}

void DestroyList(AutoComplete* ac) {
    if (const HFrame view = ListView(ac))
        FrameDestroy(view);
}

// Replaces the set by mark and sweep, so that candidates in both sets keep their id and their list
// item. The strings lie one after another, each with its null, and length counts the nulls: "ab"
// and "cd" make 6. The last string must be terminated within that length. A null pointer or zero
// length removes every candidate.
void SetCandidates(AutoComplete* ac, const CtlEditCandidates& set) {
    // The mark is the opposite of what all present candidates carry. If generation is false, kept
    // and new ones get true, and those still false afterwards are the ones to drop.
    const bool mark = !ac->generation;
    const HFrame list = ListPage(ac);
    const char16_t* p = set.strings;
    const char16_t* end = set.strings + set.length;
    while (p && p < end) {
        const uint32_t length = StrLen(p);
        if (length) {
            Candidate* found = nullptr;
            for (Candidate* c : ac->candidates) {
                // The whole strings are compared, ignoring case. A repeat within the set also
                // lands here, so the first spelling stays and no second item is made.
                if (StrCmpI(c->text.Ptr(), p, 0xFFFFFFFFu) == 0) {
                    found = c;
                    break;
                }
            }
            if (found) {
                found->generation = mark;
            } else {
                Candidate* c = NEW(Candidate);
                c->text.Append(p, length + 1);
                c->generation = mark;
                c->id = ac->nextId++;
                ac->candidates.Add(c);
                if (list)
                    AddItem(ac, list, c);
            }
        }
        // Steps over the null as well; an empty string has length 0 and so still advances by one.
        p += length + 1;
    }
    // Runs backwards because DeleteOrdered moves later elements down, which would make a forward
    // loop skip one.
    for (uint32_t i = ac->candidates.Count(); i-- > 0;) {
        Candidate* c = ac->candidates[i];
        if (c->generation == mark)
            continue;
        // The item is removed while the candidate, and the id that names the item, still exist.
        if (list)
            FrameSendMsg(list, LIST_REMOVE, reinterpret_cast<void*>(uintptr_t(c->id)), nullptr);
        DEL(c);
        ac->candidates.DeleteOrdered(i);
    }
    // Every survivor now carries this value, which the next call relies on when it flips the mark.
    ac->generation = mark;
}

// Runs after the edit's text has changed: opens or refilters the list, completes the text if it
// grew, and closes the list when the text is empty and not all candidates are to be shown. Without
// focus, a non-empty text is only recorded.
void Filter(AutoComplete* ac, uint32_t styles) {
    const HFrame id = ac->frameId;
    TArray<char16_t> text;
    ReadText(id, &text);
    const bool showAll = styles & CTL_EDIT_STYLE_SHOW_ALL_CANDIDATES;
    // Taken before MakeList's branch overwrites typed; otherwise the text would never seem to have
    // grown on the change that opens the list.
    const uint32_t previous = Length(ac->typed);
    if ((Length(text) || showAll) && FrameGetFocus() == id) {
        if (const HFrame list = ListPage(ac)) {
            for (HFrame item = FrameGetRelative(list, 1, 0); item; item = FrameGetRelative(list, 5, item)) {
                TArray<char16_t> itemText;
                ItemText(item, &itemText);
                // An item without text is left as it is; it is filtered when its decoding is
                // reported.
                if (Length(itemText))
                    FrameShow(item, BeginsWith(itemText.Ptr(), text));
            }
            FrameInvalidate(list);
        } else {
            // AddItem filters by ac->typed, so the new text must be stored before the list is
            // built.
            ac->typed = text;
            MakeList(ac);
            // Building the list can end with the edit destroyed, and ac with it.
            if (!FrameIsValid(id))
                return;
        }
        const HFrame list = ListPage(ac);
        // Completes only when the text got longer. After a deletion, completing would put back
        // what the user has just erased.
        if (Length(text) > previous) {
            uint32_t code = 0;
            const HFrame first = CtlFrameListGetRelativeShownItem(list, CTL_FRAMELIST_FIRST, 0, &code);
            if (first) {
                TArray<char16_t> completion;
                ItemText(first, &completion);
                if (Length(completion) >= Length(text)) {
                    CtlEditSetText(id, completion.Ptr());
                    // Selects the part that was added, so that further typing replaces it: with
                    // "ab" typed and "abcd" completed, the selection lies between 4 and 2.
                    CtlEditSetSelection(id, Length(completion), Length(text));
                }
            }
        } else if (list) {
            FrameSendMsg(list, LIST_CLEAR_SELECTION, nullptr, nullptr);
        }
    } else if (!Length(text) && !showAll) {
        DestroyList(ac);
    }
    // Stores what was read at the start, not the completion, so the next length comparison and
    // Arrow's restore use the user's own text.
    ac->typed = text;
}

void ScrollTo(AutoComplete* ac, uint32_t code) {
    const HFrame view = ListView(ac);
    const HFrame list = ListPage(ac);
    Rect rect = {0, 0, 0, 0};
    CtlFrameListGetItemRect(list, code, &rect);
    CtlViewScrollToRect(view, {rect.x0, rect.y0, rect.x1, rect.y1});
}

// Moves through the shown items and then back to the typed text. With A and B shown, pressing down
// gives A, B, the typed text, then A again; up runs the other way.
void Arrow(AutoComplete* ac, bool down) {
    const HFrame id = ac->frameId;
    const HFrame list = ListPage(ac);
    if (!list)
        return;
    uint32_t selected = 0;
    HFrame item = 0;
    uint32_t code = 0;
    if (CtlFrameListGetSelection(list, &selected)) {
        item = CtlFrameListGetRelativeShownItem(list, down ? CTL_FRAMELIST_AFTER : CTL_FRAMELIST_BEFORE,
                                                selected, &code);
        // Past either end nothing is selected, so the next key press starts again from the first
        // or last item.
        if (!item) {
            FrameSendMsg(list, LIST_CLEAR_SELECTION, nullptr, nullptr);
            CtlEditSetText(id, ac->typed.Ptr());
            return;
        }
    } else {
        item =
            CtlFrameListGetRelativeShownItem(list, down ? CTL_FRAMELIST_FIRST : CTL_FRAMELIST_LAST, 0, &code);
        if (!item)
            return;
    }
    CtlMsgSend104(list, code);
    TArray<char16_t> text;
    ItemText(item, &text);
    CtlEditSetText(id, text.Ptr());
    // Setting the text may have side effects on the edit or its list, so both are checked again
    // before scrolling.
    if (FrameIsValid(id) && ListView(ac))
        ScrollTo(ac, code);
}

// Handles two reports from an item: the user picked it, or its text has been decoded. Others are
// ignored.
void OnListNotify(AutoComplete* ac, const CtlFrameListNotify& record) {
    const HFrame id = ac->frameId;
    if (record.notifyId == CTL_TEXTSEL_NOTIFY_ACTIVATED) {
        TArray<char16_t> text;
        ItemText(record.childId, &text);
        CtlEditSetText(id, text.Ptr());
        CtlEditSetSelection(id, Length(text), 0);
        // Comes last because record.childId is an item of this list and its text had to be read
        // first.
        DestroyList(ac);
    } else if (record.notifyId == CTL_TEXTSEL_NOTIFY_DECODED && record.data == nullptr) {
        // The item was added before its text was known, so its place and visibility are settled
        // only now, by the same steps as in AddItem.
        const HFrame list = ListPage(ac);
        FrameSendMsg(list, LIST_SORT_ITEM, reinterpret_cast<void*>(uintptr_t(record.childCode)), nullptr);
        TArray<char16_t> text;
        ItemText(record.childId, &text);
        FrameShow(record.childId, BeginsWith(text.Ptr(), ac->typed));
    }
}

// Puts the list against the y0 edge of the edit, or against the y1 edge if it would leave the
// screen there.
void Place(AutoComplete* ac, const FrameSizeMsg& size) {
    const HFrame view = ListView(ac);
    if (!view)
        return;
    const CtlEditAutoCompleteSettings& s = ac->settings;
    const Rect& edit = size.rect;  // the edit's rectangle in its client coordinates
    // An edit from 0 to 200 with an xOffset of 10 and no extra width gives 190; large offsets are
    // clamped to 0.
    const float width = std::max(edit.x1 - edit.x0 - s.xOffset + s.extraWidth, 0.0f);
    const float height = FrameMeasure(view, {width, s.maxHeight}).y;
    const float x = edit.x0 + s.xOffset;
    float y = edit.y0 + s.belowOffset - height;
    // With offsets of 0, an edit from 0 to 20 and a height of 100, y is -100. If the client area
    // starts at 60 on the screen, that reaches -40, so y becomes 20.
    if (FrameGetClientScreenRect(ac->frameId).y0 + y < 0)
        y = edit.y1 + s.aboveOffset;
    FrameSetRect(view, {x, y}, {width, height});
}

}  // namespace CtlEditAutoCompleteDetail

uint32_t CtlEditAutoCompleteProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlEditAutoCompleteDetail;
    using namespace CtlIntDetail;
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Names the plain edit as base, which receives what this procedure passes on through
            // FrameDefProc.
            NameBase(data, CtlEditProc);
            return 0;
        case FRAME_MSG_CREATE:
            if (*hdr.param)
                AssertFailed("!*hdr.param", __FILE__, __LINE__);
            // The instance exists before the base handles creation, so messages sent from there
            // already find it.
            MakeInstance<AutoComplete>(hdr)->frameId = id;
            break;
        case FRAME_MSG_DESTROY:
            FreeInstance<AutoComplete>(hdr);
            break;
        // Kept out of the default branch, whose Get asserts that there is an instance.
        case FRAME_MSG_CLASS_REGISTER:
        case FRAME_MSG_CLASS_UNREGISTER:
            break;
        default: {
            AutoComplete* ac = Get(hdr);
            switch (hdr.msgId) {
                case FRAME_MSG_KEY_DOWN: {
                    const uint32_t key = static_cast<const FrameKeyMsg*>(data)->key;
                    if (key == CTL_KEY_DOWN || key == CTL_KEY_UP) {
                        // Both keys are consumed even when no list is open, so the base edit
                        // doesn't see them.
                        Arrow(ac, key == CTL_KEY_DOWN);
                        return 0;
                    }
                    break;
                }
                case FRAME_MSG_FOCUS:
                    // Null data is taken as loss of focus. On gaining it, the list opens at once
                    // only in the show-all style; otherwise it waits for typing.
                    if (!data)
                        DestroyList(ac);
                    else if ((hdr.styles & CTL_EDIT_STYLE_SHOW_ALL_CANDIDATES) && !ListView(ac))
                        MakeList(ac);
                    break;
                case FRAME_MSG_NOTIFY: {
                    const auto* notify = static_cast<const FrameNotifyData*>(data);
                    // Both code and id must match the present view, so a notification from another
                    // child goes on to the base.
                    if (notify->childCode == CHILD_CANDIDATE_LIST && notify->childId == ListView(ac) &&
                        notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && notify->data) {
                        OnListNotify(ac, *static_cast<const CtlFrameListNotify*>(notify->data));
                        return 0;
                    }
                    break;
                }
                case FRAME_MSG_NOTIFY_SELF: {
                    const auto* notify = static_cast<const FrameNotifyData*>(data);
                    // Not handled here: the parent still hears the change.
                    if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                        Filter(ac, hdr.styles);
                    break;
                }
                case FRAME_MSG_SIZE:
                    Place(ac, *static_cast<const FrameSizeMsg*>(data));
                    break;
                case MSG_SET_CANDIDATES:
                    if (data)
                        SetCandidates(ac, *static_cast<const CtlEditCandidates*>(data));
                    return 0;
                default:
                    break;
            }
            break;
        }
    }
    // Any of the handlers above may have led to the edit's destruction, and a dead frame must not
    // reach the base.
    if (!FrameIsValid(id))
        return 0;
    return FrameDefProc(hdr, data, out);
}

// The length is in char16_t units, not bytes, and includes the nulls. SetCandidates copies the
// strings it keeps, so the caller's buffer is needed only during the call.
void CtlEditAutoCompleteSetCandidates(HFrame frameId, const char16_t* strings, uint32_t length) {
    CtlEditCandidates set = {strings, 0, length};
    FrameSendMsg(frameId, CtlEditAutoCompleteDetail::MSG_SET_CANDIDATES, &set, nullptr);
}
