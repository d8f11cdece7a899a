// The quest log's grouped list: groups of entries, each group a collapsible header over a
// selectable list, the groups themselves items of one selectable list. Selecting an entry selects
// its group, which tells the dialog; the dialog never hears about a group without its entry.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/Controls/GmCtlSmall.h"
#include "Game/Ui/Game/Quest/Quest.h"
#include "Game/Ui/Game/Quest/QuestInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace questlist {

// The title texts 1123, 71288 and 1125 take a coded name as a parameter (the map's name or a
// quest's category), and 1121 wraps the name of a quest with flag 0x2. 1124 and 1122 stand alone.
constexpr TextId TEXT_MISSION_GROUP = 1123;
constexpr TextId TEXT_PRIMARY_GROUP = 1124;
constexpr TextId TEXT_OTHER_GROUP = 1125;
constexpr TextId TEXT_CATEGORY_GROUP = 71288;
constexpr TextId TEXT_MARKED_NAME = 1121;
constexpr TextId TEXT_OBJECTIVES = 1122;
constexpr GrColor NAME_COLOR = 0xfff0f0f0;
constexpr GrColor NAME_SELECTED_COLOR = 0xffffeab8;

// Messages to the selectable frame lists. The groups list of CList and the entry list inside each
// CGroup use the same control, so both take these numbers; the item in question is given by its
// child code.
enum : uint32_t {
    LIST_MSG_SORT_ITEM = 97,
    LIST_MSG_SET_SORT = 100,
    LIST_MSG_CLEAR_SELECTION = 102,
    LIST_MSG_GET_SELECTION = 103,
    LIST_MSG_SELECT = 104,
};
// What a group tells its list. CList::OnNotify receives these wrapped in
// CTL_FRAMELIST_NOTIFY_ITEM. The entries' own notice 9 is a different one: it goes one level
// lower, to CGroup::OnNotify, and means that a name was decoded.
enum : uint32_t {
    GROUP_NOTIFY_ENTRY_LOST = 9,
    GROUP_NOTIFY_ENTRY_SELECTED = 10,
    GROUP_NOTIFY_RESORT = 11,
};

// The answer comes from the entry's subclass proc. The tag starts as none, so a frame that writes
// nothing reads as no quest.
QuestTag EntryTag(HFrame entry) {
    QuestTag tag = QUEST_TAG_NONE;
    FrameSendMsg(entry, QUEST_ENTRY_MSG_TAG, nullptr, &tag);
    return tag;
}

// A word or a decoded text a group or an entry answers with.
uint32_t AskWord(HFrame frame, uint32_t msg) {
    // Starts at 0, so a frame that does not answer counts as no guide, or as sort code 0.
    uint32_t word = 0;
    FrameSendMsg(frame, msg, nullptr, &word);
    return word;
}

// The terminator is added here because the callers hand the buffer straight to StrCmp, and an
// answer that left the array empty would otherwise give it nothing to stop at.
void AskText(HFrame frame, uint32_t msg, TArray<char16_t>* text) {
    FrameSendMsg(frame, msg, nullptr, text);
    QuestTerminate(text);
}

// Order inside a group: guide quests first, then by decoded name. A guide named "Z" against a
// plain quest named "A" gives -1 before either name is asked for. The names compared are the ones
// shown, so the order depends on the language and has to be renewed when a name is decoded.
int32_t QuestEntryGroupCompareEntries(HFrame a, HFrame b) {
    const uint32_t guideA = AskWord(a, QUEST_ENTRY_MSG_IS_GUIDE),
                   guideB = AskWord(b, QUEST_ENTRY_MSG_IS_GUIDE);
    if (guideA != guideB)
        return guideA ? -1 : 1;
    TArray<char16_t> nameA, nameB;
    AskText(a, QUEST_ENTRY_MSG_NAME, &nameA);
    AskText(b, QUEST_ENTRY_MSG_NAME, &nameB);
    return StrCmp(nameA.Ptr(), nameB.Ptr(), 0xFFFFFFFF);
}

// Order of the groups: by sort code (objectives 0, primary 1, categories 2, others 3), then by
// decoded title. As with the entries, a title decoded later means the group must be sorted again,
// which GROUP_NOTIFY_RESORT asks for.
int32_t QuestListCompareGroups(HFrame a, HFrame b) {
    const uint32_t codeA = AskWord(a, QUEST_GROUP_MSG_SORT_CODE),
                   codeB = AskWord(b, QUEST_GROUP_MSG_SORT_CODE);
    if (codeA != codeB)
        return codeA < codeB ? -1 : 1;
    TArray<char16_t> titleA, titleB;
    AskText(a, QUEST_GROUP_MSG_TITLE, &titleA);
    AskText(b, QUEST_GROUP_MSG_TITLE, &titleB);
    return StrCmp(titleA.Ptr(), titleB.Ptr(), 0xFFFFFFFF);
}

// ---- Group ----

class CGroup : public CCtlInstance {
public:
    // The group's own copy of the coded title, freed in OnDestroy. It is the key of the remembered
    // expanded state, and ListAdd compares it to tell whether a group is the one a quest belongs
    // in.
    char16_t* m_title;
    uint32_t m_sortCode;

    // The header is child 0 and the entry list child 1. OnNotify tells its two senders apart by
    // these codes.
    HFrame Header() const { return FrameGetChild(m_frameId, 0); }
    HFrame Entries() const { return FrameGetChild(m_frameId, 1); }

    void OnCreate(void* createParam) override {
        const auto* param = static_cast<const QuestGroupParam*>(createParam);
        if (!param)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        const char16_t* title = param->codedTitle ? param->codedTitle : u"";
        // The count includes the terminator, so the copy below ends properly; a null title becomes
        // an empty one and still takes one character.
        const uint32_t chars = StrLen(title) + 1;
        // The title is copied because the parameter points into ListAdd's local array, which is
        // gone once the add returns.
        m_title = static_cast<char16_t*>(MemAlloc(chars * sizeof(char16_t), 0, __FILE__, __LINE__));
        std::copy(title, title + chars, m_title);
        m_sortCode = param->sortCode;
        FrameCreate(m_frameId, 0x300, 0, UiCtlGroupHeaderProc, m_title, nullptr);
        const HFrame entries = FrameCreate(m_frameId, 0x300, 1, CtlFrameListSelectProc, nullptr, nullptr);
        // The compare function is set while the list is still empty, so it is in place for the
        // first entry added.
        FrameSendMsg(entries, LIST_MSG_SET_SORT, reinterpret_cast<void*>(QuestEntryGroupCompareEntries),
                     nullptr);
        // The state remembered under this title is applied to both the header and the entry list.
        // The two must agree: layout and measuring look at whether the entries are shown, while
        // the user sees the header.
        const bool expanded = QuestGroupIsExpanded(m_title);
        FrameSendMsg(Header(), UI_CTL_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>(uintptr_t(expanded)),
                     nullptr);
        FrameShow(entries, expanded);
    }
    void OnDestroy() override {
        MemFree(m_title);
        m_title = nullptr;
    }
    // Header notices change the group itself or ask for a new sort; entry list notices are turned
    // into tags and passed up to CList.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode == 0) {
            if (n->notifyId == 7) {
                // For the header's notice 7 the data is a flag: non-null means open. Showing or
                // hiding the entries changes the height OnMeasure reports, hence the relayout, and
                // the new state is remembered under the title.
                const bool expanded = n->data != nullptr;
                FrameShow(Entries(), expanded);
                FrameRelayout(m_frameId);
                QuestGroupSetExpanded(m_title, expanded);
            } else if (n->notifyId == 8 && !n->data) {
                // The groups are ordered by decoded title, so the header's notice 8 with null data
                // is passed up as a request to sort this group again.
                FrameNotify(m_frameId, GROUP_NOTIFY_RESORT, nullptr, nullptr);
            }
            return;
        }
        if (n->childCode != 1)
            return;
        if (n->notifyId == CTL_FRAMELIST_NOTIFY_CLEARED || n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // For both notices the data is the entry's child code, not a pointer.
            const uint32_t code = uint32_t(reinterpret_cast<uintptr_t>(n->data));
            // A cleared entry may already be gone from the list, for instance when its removal is
            // what cleared it. Its tag is then worked out from the code alone, so the dialog still
            // learns which quest lost the selection.
            const HFrame entry = CtlFrameListGetItemFrameId(Entries(), code);
            QuestTag tag = entry ? EntryTag(entry) : QuestLogTagOfCode(code);
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_CLEARED) {
                // The tag is a local passed by address, so a receiver that needs it after the
                // notice returns has to copy it.
                FrameNotify(m_frameId, GROUP_NOTIFY_ENTRY_LOST, &tag, nullptr);
            } else {
                // The group asks to be selected before the entry is announced, so that a handler
                // which asks the list for its selection finds this group and, through it, the
                // entry. The handlers may destroy the group, so the frame is tested again before
                // the second notice.
                FrameNotify(m_frameId, CTL_TEXTSEL_NOTIFY_WANTS_SELECTION, nullptr, nullptr);
                if (FrameIsValid(m_frameId))
                    FrameNotify(m_frameId, GROUP_NOTIFY_ENTRY_SELECTED, &tag, nullptr);
            }
        } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // Notice 9 from an entry means its name has been decoded. Just that entry is sorted
            // again, since its place was found with whatever name it had before.
            const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
            if (item && item->notifyId == 9)
                FrameSendMsg(Entries(), LIST_MSG_SORT_ITEM,
                             reinterpret_cast<void*>(uintptr_t(item->childCode)), nullptr);
        }
    }
    // The header and the entries are placed against one shared margins rectangle, header first.
    // Hidden entries are left where they are; opening the group relays it out, and they are placed
    // then.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins{0, 0, size->width, size->height};
        FrameMarginsParams params{};
        FramePlaceInMargins(Header(), 0x130, &margins, &params);
        if (FrameIsShown(Entries())) {
            FrameMarginsParams rest{};
            FramePlaceInMargins(Entries(), 0x60, &margins, &rest);
        }
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (!m || !m->result)
            return;
        // The height is the header's plus that of the entries when shown. With a header of 20 and
        // entries of 60, an open group measures 80 and a collapsed one 20.
        float height = FrameMeasure(Header(), {m->width, 0}).y;
        if (FrameIsShown(Entries()))
            height += FrameMeasure(Entries(), {m->width, 0}).y;
        *m->result = {m->width, height};
    }
    // Goes from the list's selected code to the entry frame and asks that for its tag. No
    // selection, or a code without a frame, gives the none tag.
    QuestTag Selected() const {
        CtlFrameListSelection selection{};
        FrameSendMsg(Entries(), LIST_MSG_GET_SELECTION, nullptr, &selection);
        if (!selection.has)
            return QUEST_TAG_NONE;
        const HFrame entry = CtlFrameListGetItemFrameId(Entries(), selection.code);
        return entry ? EntryTag(entry) : QUEST_TAG_NONE;
    }
    // The child code stands for the quest: 0 for the objectives, 0x80000005 for quest 5. An entry
    // with that code already present makes the add do nothing, so a quest is not doubled within a
    // group.
    void Add(const QuestTag& tag) {
        const uint32_t code = QuestLogCodeOfTag(tag);
        if (CtlFrameListGetItemFrameId(Entries(), code))
            return;
        // A local copy, because the add takes a non-const pointer. The entry's OnCreate reads it,
        // and ChallengeEntry keeps the id rather than the pointer.
        QuestTag param = tag;
        CtlFrameListAddItem(
            Entries(), 0, code,
            tag.type == QUEST_TYPE_CHALLENGE ? QuestChallengeEntryProc : QuestMissionEntryProc, &param);
        FrameRelayout(m_frameId);
    }
    void Remove(const QuestTag& tag) {
        const uint32_t code = QuestLogCodeOfTag(tag);
        if (!CtlFrameListGetItemFrameId(Entries(), code))
            return;
        // Removing the selected entry can send notices up through OnNotify to the dialog, whose
        // handlers may destroy this group; the frame is therefore tested before the relayout.
        FrameSendMsg(Entries(), 88, reinterpret_cast<void*>(uintptr_t(code)), nullptr);
        if (FrameIsValid(m_frameId))
            FrameRelayout(m_frameId);
    }
    // Selects an entry from code rather than by a click. A tag this group does not hold changes
    // nothing, not even the expanded state.
    void Select(const QuestTag& tag) {
        const uint32_t code = QuestLogCodeOfTag(tag);
        const HFrame entry = CtlFrameListGetItemFrameId(Entries(), code);
        if (!entry)
            return;
        // A collapsed group opens to show what is selected in it.
        if (!FrameIsShown(Entries())) {
            FrameSendMsg(Header(), UI_CTL_GROUP_HEADER_MSG_SET_OPEN, reinterpret_cast<void*>(uintptr_t(1)),
                         nullptr);
            FrameShow(Entries(), true);
            // Opening the group this way is remembered just as a click on its header is, so the
            // same title starts open next time.
            QuestGroupSetExpanded(m_title, true);
            FrameRelayout(m_frameId);
        }
        // The entry is selected first and the group second, so that when the groups list turns to
        // this group, its selection is already the wanted entry. The frame is tested in between
        // because the notices of the first step may have destroyed it.
        FrameSendMsg(Entries(), LIST_MSG_SELECT, reinterpret_cast<void*>(uintptr_t(code)), nullptr);
        if (FrameIsValid(m_frameId))
            FrameNotify(m_frameId, CTL_TEXTSEL_NOTIFY_WANTS_SELECTION, nullptr, nullptr);
    }
};

// ---- Entries ----

class CEntry : public CCtlInstance {
public:
    // Child 1 is the name text; child 0 is the selection highlight.
    HFrame Name() const { return FrameGetChild(m_frameId, 1); }
    void OnCreate(void*) override {
        const HFrame selection = FrameCreate(m_frameId, 0, 0, GmCtlSelectionProc, nullptr, u"Selection");
        // Puts the highlight on a layer below its sibling, so that the name is drawn over it.
        FrameSetSiblingLayer(selection, -1);
        const HFrame name =
            FrameCreate(m_frameId, CTL_TEXTML_STYLE_SINGLE_LINE, 1, CtlTextMlProc, nullptr, u"TxtName");
        CtlMsgSend96(name, 64);
        CtlMsgSend94(name, NAME_COLOR);
        CtlMsgSend95(name, 1);
        // Both children give up their mouse flags, so clicks and hovering reach the entry itself,
        // where OnMouseButton and OnMouseOver handle them.
        FrameSetMouseFlags(name, 0, ~0u);
        FrameSetMouseFlags(selection, 0, ~0u);
        FrameSetGamepadFlags(m_frameId, 48, 0);
        FrameApplyForm(m_frameId, u"GmQuestLog-Entry");
        // Registers for language changes, which QuestEntryProc answers by fetching and setting the
        // name again.
        FrameRegisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
    }
    void Refresh() {
        TArray<char16_t> coded;
        // The entry asks its own frame, so the message passes through the subclass proc, which
        // knows whether this is a quest or the objectives.
        FrameSendMsg(m_frameId, QUEST_ENTRY_MSG_CODED_NAME, nullptr, &coded);
        // A subclass must answer with a text that is not empty, or this asserts. ChallengeEntry
        // therefore falls back to the text QUEST_TEXT_EMPTY when it has no usable name.
        if (!coded.Count() || !coded[0])
            AssertFailed("codedName", __FILE__, __LINE__);
        CtlTextMlSetCodedText(Name(), coded.Ptr());
        CtlMsgSend96(Name(), 0);
    }
    void OnMouseButton(void* data) override {
        const auto* mouse = static_cast<const FrameMouseMsg*>(data);
        // A press of button 0 just asks the parent list for the selection. The entry does not
        // highlight itself here; that happens in SetSelected, when the selected message comes.
        if (mouse && mouse->button == 0 && mouse->buttonState)
            FrameNotify(m_frameId, CTL_TEXTSEL_NOTIFY_WANTS_SELECTION, nullptr, nullptr);
    }
    void OnMouseOver(void* data) override { FrameSendMsg(FrameGetChild(m_frameId, 0), 86, data, nullptr); }
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        // The name has been decoded. Notice 9 makes the group sort this entry again, since entries
        // are ordered by their decoded names.
        if (n->childCode == 1 && n->notifyId == CTL_TEXTML_NOTIFY_DECODED && !n->data)
            FrameNotify(m_frameId, 9, nullptr, nullptr);
    }
    // Changes the highlight frame and the name's color together, so the two cannot disagree.
    void SetSelected(bool selected) {
        FrameSendMsg(FrameGetChild(m_frameId, 0), 87, reinterpret_cast<void*>(uintptr_t(selected)), nullptr);
        CtlMsgSend94(Name(), selected ? NAME_SELECTED_COLOR : NAME_COLOR);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        FrameSetRect(FrameGetChild(m_frameId, 0), {0, 0}, {size->width, size->height});
        // The name is inset by 4 on each side: an entry 200 wide gives it 192, starting at 4. The
        // clamp keeps an entry narrower than 8 from producing a negative width.
        FrameSetRect(Name(), {4, 0}, {std::max(0.0f, size->width - 8), size->height});
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        // Measures the name at the same reduced width OnSize gives it, so the height found fits
        // the later layout, and adds 4 of height. A name 16 high makes an entry 20 high.
        if (m && m->result)
            *m->result = {m->width, FrameMeasure(Name(), {std::max(0.0f, m->width - 8), 0}).y + 4};
    }
};

// The quest an entry names, or none when the client no longer holds it.
struct ChallengeEntry : public CCtlInstance {
    // Just the id is kept. Name and flags are read from the character client each time they are
    // asked for, so they follow its changes and survive the quest being dropped.
    uint32_t m_quest;
    void OnCreate(void* createParam) override {
        const auto* tag = static_cast<const QuestTag*>(createParam);
        if (!tag)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        if (tag->type != QUEST_TYPE_CHALLENGE)
            AssertFailed("QUEST_TYPE_CHALLENGE == questTag.questType", __FILE__, __LINE__);
        m_quest = tag->id;
        // Registers for marker changes, which QuestChallengeEntryProc turns into a refresh of the
        // name.
        FrameRegisterMsg(m_frameId, UI_MSG_CHALLENGE_MARKER);
    }
    uint32_t Flags() const {
        // The client is asked only after the stored test, because its quest calls assert on a
        // quest it does not hold. Such a quest has no flags and so does not count as a guide.
        if (!QuestLogIsStored(m_quest))
            return 0;
        CharQuestInfo info{};
        CharCliQuestGetInfo(m_quest, &info);
        return info.flags;
    }
    // Builds the coded name for CEntry::Refresh. A quest no longer stored, or one whose text is
    // empty or invalid, still gets a name, so the assert in Refresh holds.
    void CodedName(TArray<char16_t>* out) const {
        out->Clear();
        const char16_t* name = nullptr;
        uint32_t flags = 0;
        if (QuestLogIsStored(m_quest)) {
            CharQuestInfo info{};
            CharCliQuestGetInfo(m_quest, &info);
            // The entry's name comes from the info's text field; its name field is what GroupOf
            // uses as the category.
            name = QuestLogValid(info.text);
            flags = info.flags;
        }
        // Declared outside the branch because the fallback name points into this buffer and is
        // read below.
        TArray<char16_t> plain;
        if (!name)
            name = TextEncodeIdToBuffer(&plain, QUEST_TEXT_EMPTY);
        if (flags & QUEST_FLAG_NAME_MARKED)
            TextEncodeToBuffer(out, TEXT_MARKED_NAME, TEXT_PARAM_CODED1, name, TEXT_PARAM_END);
        else
            TextAppendCodedToBuffer(out, name);
        QuestTerminate(out);
    }
};

}  // namespace questlist

using namespace questlist;

// The flags are tested in order of rank, so the first match wins: 0x60 has both the primary and
// the category flag and gives QUEST_SORT_PRIMARY, while 0x4 matches none and gives
// QUEST_SORT_OTHER.
uint32_t QuestSortCode(uint32_t flags) {
    if (flags & QUEST_FLAG_MISSION)
        return QUEST_SORT_MISSION;
    if (flags & QUEST_FLAG_PRIMARY)
        return QUEST_SORT_PRIMARY;
    if (flags & QUEST_FLAG_CATEGORY)
        return QUEST_SORT_CATEGORY;
    return QUEST_SORT_OTHER;
}

HFrame QuestListGetGroups(HFrame list) {
    return FrameGetChild(list, 0);
}

HFrame QuestGroupGetEntries(HFrame group) {
    return FrameGetChild(group, 1);
}

namespace questlist {

// The group an entry belongs in: its key, sort code and coded title.
void GroupOf(const QuestTag& tag, uint32_t* key, uint32_t* sortCode, TArray<char16_t>* title) {
    // The starting value covers the objectives tag and also a quest the client does not hold: both
    // end up in the map's group.
    uint32_t flags = QUEST_FLAG_MISSION;
    const char16_t* category = nullptr;
    if (tag.type == QUEST_TYPE_CHALLENGE && QuestLogIsStored(tag.id)) {
        CharQuestInfo info{};
        CharCliQuestGetInfo(tag.id, &info);
        flags = info.flags;
        category = QuestLogValid(info.name);
    }
    *sortCode = QuestSortCode(flags);
    // Holds the fallback category and has to live as long as the pointer to it, which the switch
    // below still reads.
    TArray<char16_t> empty;
    if (!category)
        category = TextEncodeIdToBuffer(&empty, QUEST_TEXT_EMPTY);
    title->Clear();
    switch (*sortCode) {
        case QUEST_SORT_MISSION: {
            *key = 0;
            // The map id is checked against the table's size before it is used as an index. A map
            // outside the table, or one without a name, gives a title built on the empty text.
            const uint32_t mapId = MissionCliGetMapId();
            const TextId name = mapId < MISSIONS ? ConstMissionGetClientData(mapId)->name : 0;
            TArray<char16_t> mapName;
            TextEncodeIdToBuffer(&mapName, name ? name : QUEST_TEXT_EMPTY);
            TextEncodeToBuffer(title, TEXT_MISSION_GROUP, TEXT_PARAM_CODED1, mapName.Ptr(), TEXT_PARAM_END);
            break;
        }
        case QUEST_SORT_PRIMARY:
            *key = 1;
            TextEncodeIdToBuffer(title, TEXT_PRIMARY_GROUP);
            break;
        // Category groups are keyed by a hash of the coded category, so quests of one category
        // meet under one key. The sort code is not part of the hash: the same category under codes
        // 2 and 3 starts from the same key, and ListAdd keeps the two apart. A hash of 0 or 1 is
        // moved up to 2 or 3 below.
        default:
            *key = StrHash(category, 0xFFFFFFFF);
            TextEncodeToBuffer(title,
                               *sortCode == QUEST_SORT_CATEGORY ? TEXT_CATEGORY_GROUP : TEXT_OTHER_GROUP,
                               TEXT_PARAM_CODED1, category, TEXT_PARAM_END);
            break;
    }
    // Keys 0 and 1 belong to the first two groups whatever a category hashes to.
    if (*sortCode >= QUEST_SORT_CATEGORY && *key < 2)
        *key += 2;
    // ListAdd compares the title with StrCmp and hands it to a new group, so it has to be
    // terminated.
    QuestTerminate(title);
}

// Gives access to a group's fields, null for a zero frame. ListAdd relies on it to compare the
// sort code and coded title without sending messages.
CGroup* GroupObj(HFrame group) {
    return group ? static_cast<CGroup*>(
                       static_cast<CCtlInstance*>(FrameGetClassInstance(group, QuestEntryGroupProc)))
                 : nullptr;
}

// The group that holds the entry, 0 when none does.
HFrame GroupHolding(HFrame groups, const QuestTag& tag) {
    // Searches by the entry's code and not by the group's key, since the quest's flags or category
    // may have changed since it was listed, and GroupOf would then name a different group.
    const uint32_t code = QuestLogCodeOfTag(tag);
    for (HFrame group = FrameGetRelative(groups, 1, 0); group; group = FrameGetRelative(groups, 5, group)) {
        if (CtlFrameListGetItemFrameId(QuestGroupGetEntries(group), code))
            return group;
    }
    return 0;
}

// Removes the entry and then the group, if that was its last one, so no empty header stays behind.
void RemoveFromGroup(HFrame groups, HFrame group, const QuestTag& tag) {
    FrameSendMsg(group, QUEST_GROUP_MSG_REMOVE, const_cast<QuestTag*>(&tag), nullptr);
    // Stays 0 when the group did not survive the removal, so the second removal is skipped.
    // Notices sent during the first may run code that destroys frames, hence the repeated validity
    // tests.
    uint32_t empty = 0;
    if (FrameIsValid(group))
        FrameSendMsg(group, QUEST_GROUP_MSG_IS_EMPTY, nullptr, &empty);
    if (empty && FrameIsValid(group))
        FrameSendMsg(groups, 88, reinterpret_cast<void*>(uintptr_t(FrameGetChildCode(group))), nullptr);
}

// Adding works as an update too: an entry whose group changed is moved, and one already in the
// right group stays, because CGroup::Add ignores a code it holds.
void ListAdd(HFrame list, const QuestTag& tag) {
    const HFrame groups = QuestListGetGroups(list);
    uint32_t key = 0, sortCode = 0;
    TArray<char16_t> title;
    GroupOf(tag, &key, &sortCode, &title);
    // Two groups whose keys meet (a category in two sort codes, or two hashes alike) stay apart:
    // the later one takes the next free key.
    HFrame group = 0;
    // Looks for a key that is either free or held by the very group wanted, judged by sort code
    // and coded title. If key 500 belongs to the same category under another sort code, 501 is
    // tried next, for at most 64 keys.
    for (uint32_t tries = 0; tries < 64; ++tries) {
        group = CtlFrameListGetItemFrameId(groups, key);
        const CGroup* obj = GroupObj(group);
        if (!group ||
            (obj && obj->m_sortCode == sortCode && StrCmp(obj->m_title, title.Ptr(), 0xFFFFFFFF) == 0))
            break;
        // Cleared on a mismatch, so that a loop that runs out leaves no group instead of the last
        // wrong one.
        group = 0;
        // Steps over the reserved keys: 0 goes on to 2, and so does 0xFFFFFFFF, which wraps round
        // to 0.
        key = key + 1 < 2 ? 2 : key + 1;
    }
    // An entry whose quest changed its group moves.
    if (const HFrame old = GroupHolding(groups, tag); old && old != group)
        RemoveFromGroup(groups, old, tag);
    if (!group) {
        // Without a group, the key is normally free. After 64 mismatches it is one the loop has
        // not tested, so it is checked here before a group is created on it.
        if (CtlFrameListGetItemFrameId(groups, key)) {
            LogMsg(LOG_ERROR, "QuestLog: no free group for a quest's category\n");
            return;
        }
        // The title is borrowed just for the call; the new group makes its own copy in OnCreate.
        QuestGroupParam param{title.Ptr(), sortCode};
        group = CtlFrameListAddItem(groups, 0, key, QuestEntryGroupProc, &param);
    }
    FrameSendMsg(group, QUEST_GROUP_MSG_ADD, const_cast<QuestTag*>(&tag), nullptr);
    FrameRelayout(list);
}

// The selection has two levels: the groups list knows the selected group, and that group knows its
// entry. A missing answer at either level leaves the none tag.
QuestTag ListSelected(HFrame list) {
    const HFrame groups = QuestListGetGroups(list);
    CtlFrameListSelection selection{};
    FrameSendMsg(groups, LIST_MSG_GET_SELECTION, nullptr, &selection);
    QuestTag tag = QUEST_TAG_NONE;
    if (selection.has) {
        if (const HFrame group = CtlFrameListGetItemFrameId(groups, selection.code))
            FrameSendMsg(group, QUEST_GROUP_MSG_SELECTED, nullptr, &tag);
    }
    return tag;
}

void ListSelect(HFrame list, const QuestTag& tag) {
    const HFrame groups = QuestListGetGroups(list);
    // Clearing goes through each group before the groups list, because every group has a selection
    // of its own that would otherwise remain highlighted.
    if (tag.type == QUEST_TYPE_NONE) {
        for (HFrame group = FrameGetRelative(groups, 1, 0); group; group = FrameGetRelative(groups, 5, group))
            FrameSendMsg(group, QUEST_GROUP_MSG_CLEAR_SELECTION, nullptr, nullptr);
        FrameSendMsg(groups, LIST_MSG_CLEAR_SELECTION, nullptr, nullptr);
        return;
    }
    // The group does the rest: it opens if needed, selects the entry and then asks to be selected
    // itself. A tag that is not listed changes nothing.
    if (const HFrame group = GroupHolding(groups, tag))
        FrameSendMsg(group, QUEST_GROUP_MSG_SELECT, const_cast<QuestTag*>(&tag), nullptr);
}

class CList : public CCtlInstance {
public:
    void OnCreate(void*) override {
        const HFrame groups = FrameCreate(m_frameId, 0x380, 0, CtlFrameListSelectProc, nullptr, nullptr);
        FrameSendMsg(groups, LIST_MSG_SET_SORT, reinterpret_cast<void*>(QuestListCompareGroups), nullptr);
    }
    // Translates what the groups report into the notices of this frame: a group's 9 (entry lost)
    // goes out as 7 and its 10 (entry selected) as 8, each with the tag as data. A sort request is
    // handled here and goes no further.
    void OnNotify(void* data) override {
        const auto* n = static_cast<const FrameNotifyData*>(data);
        if (n->childCode != 0 || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            return;
        // The list's own 8 and 9 tell of groups; what the dialog hears comes from the groups.
        const auto* item = static_cast<const CtlFrameListNotify*>(n->data);
        if (!item)
            return;
        if (item->notifyId == GROUP_NOTIFY_ENTRY_LOST)
            FrameNotify(m_frameId, 7, item->data, nullptr);
        else if (item->notifyId == GROUP_NOTIFY_ENTRY_SELECTED)
            FrameNotify(m_frameId, 8, item->data, nullptr);
        else if (item->notifyId == GROUP_NOTIFY_RESORT)
            FrameSendMsg(QuestListGetGroups(m_frameId), LIST_MSG_SORT_ITEM,
                         reinterpret_cast<void*>(uintptr_t(item->childCode)), nullptr);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        FrameSetRect(QuestListGetGroups(m_frameId), {0, 0}, {size->width, size->height});
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (m && m->result)
            *m->result = FrameMeasure(QuestListGetGroups(m_frameId), {m->width, m->height});
    }
};

}  // namespace questlist

// Handles the list's own messages and leaves the rest to CList. A null tag is ignored for add,
// remove and select, whereas asking for the selection without a place to put it asserts.
uint32_t QuestListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const auto* tag = static_cast<const QuestTag*>(data);
    switch (hdr.msgId) {
        case QUEST_LIST_MSG_ADD:
            if (tag)
                ListAdd(hdr.frameId, *tag);
            return 0;
        case QUEST_LIST_MSG_GET_SELECTED:
            if (!out)
                AssertFailed("questTag", __FILE__, __LINE__);
            *static_cast<QuestTag*>(out) = ListSelected(hdr.frameId);
            return 0;
        case QUEST_LIST_MSG_REMOVE:
            if (tag) {
                const HFrame groups = QuestListGetGroups(hdr.frameId);
                // Searches again after each removal, since that may have destroyed the group just
                // visited, and ends when no group holds the tag.
                while (const HFrame group = GroupHolding(groups, *tag))
                    RemoveFromGroup(groups, group, *tag);
                if (FrameIsValid(hdr.frameId))
                    FrameRelayout(hdr.frameId);
            }
            return 0;
        case QUEST_LIST_MSG_SELECT:
            if (tag)
                ListSelect(hdr.frameId, *tag);
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CList>(hdr, data, out);
}

uint32_t QuestEntryGroupProc(const FrameMsgHdr& hdr, void* data, void* out) {
    const auto* tag = static_cast<const QuestTag*>(data);
    switch (hdr.msgId) {
        case QUEST_GROUP_MSG_CLEAR_SELECTION:
            FrameSendMsg(UiCtlInstanceGet<CGroup>(hdr)->Entries(), LIST_MSG_CLEAR_SELECTION, nullptr,
                         nullptr);
            return 0;
        case QUEST_GROUP_MSG_SELECT_FIRST: {
            CGroup* group = UiCtlInstanceGet<CGroup>(hdr);
            // A group that already has a selected entry keeps it; the first one is chosen only
            // when there is none.
            if (group->Selected().type != QUEST_TYPE_NONE)
                return 0;
            if (const HFrame first = FrameGetRelative(group->Entries(), 1, 0)) {
                const QuestTag firstTag = EntryTag(first);
                FrameSendMsg(group->Entries(), LIST_MSG_SELECT,
                             reinterpret_cast<void*>(uintptr_t(FrameGetChildCode(first))), nullptr);
                (void)firstTag;
            }
            return 0;
        }
        case QUEST_GROUP_MSG_ADD:
            if (tag)
                UiCtlInstanceGet<CGroup>(hdr)->Add(*tag);
            return 0;
        case QUEST_GROUP_MSG_IS_EMPTY: {
            if (!out)
                AssertFailed("isEmpty", __FILE__, __LINE__);
            // Starts at 1, so an entry list that gives no answer counts as empty.
            uint32_t empty = 1;
            FrameSendMsg(UiCtlInstanceGet<CGroup>(hdr)->Entries(), 93, nullptr, &empty);
            *static_cast<uint32_t*>(out) = empty;
            return 0;
        }
        case QUEST_GROUP_MSG_TITLE:
            if (!out)
                AssertFailed("decodedNameText", __FILE__, __LINE__);
            // The header writes its decoded title straight into the caller's array; AskText adds
            // the terminator if it is missing.
            FrameSendMsg(UiCtlInstanceGet<CGroup>(hdr)->Header(), UI_CTL_GROUP_HEADER_MSG_GET_NAME, nullptr,
                         out);
            return 0;
        case QUEST_GROUP_MSG_SELECTED:
            if (!out)
                AssertFailed("questTag", __FILE__, __LINE__);
            *static_cast<QuestTag*>(out) = UiCtlInstanceGet<CGroup>(hdr)->Selected();
            return 0;
        case QUEST_GROUP_MSG_SORT_CODE:
            if (!out)
                AssertFailed("sortCode", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = UiCtlInstanceGet<CGroup>(hdr)->m_sortCode;
            return 0;
        case QUEST_GROUP_MSG_REMOVE:
            if (tag)
                UiCtlInstanceGet<CGroup>(hdr)->Remove(*tag);
            return 0;
        case QUEST_GROUP_MSG_SELECT:
            if (tag)
                UiCtlInstanceGet<CGroup>(hdr)->Select(*tag);
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CGroup>(hdr, data, out);
}

// The shared base of the two entry kinds. It does the drawing, selection and naming, and asks the
// subclass proc for whatever depends on the kind of entry.
uint32_t QuestEntryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATED:
        case FRAME_MSG_LANGUAGE:
        case QUEST_ENTRY_MSG_REFRESH:
            // The name is first set on the created message, not in CEntry::OnCreate, because it
            // needs the subclass's answer and ChallengeEntry sets m_quest in its own OnCreate. The
            // test skips the refresh while the frame has no instance.
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<CEntry>(hdr)->Refresh();
            // The refresh message ends here; created and language go on to the instance's usual
            // handling.
            if (hdr.msgId == QUEST_ENTRY_MSG_REFRESH)
                return 0;
            break;
        case QUEST_ENTRY_MSG_UNSELECTED:
        case QUEST_ENTRY_MSG_SELECTED:
            UiCtlInstanceGet<CEntry>(hdr)->SetSelected(hdr.msgId == QUEST_ENTRY_MSG_SELECTED);
            return 0;
        case QUEST_ENTRY_MSG_IS_GUIDE: {
            if (!out)
                AssertFailed("isGuide", __FILE__, __LINE__);
            // Sent to the frame again under another number, so that it enters at the subclass
            // proc, which writes the answer into the same output.
            FrameSendMsg(hdr.frameId, QUEST_ENTRY_MSG_GUIDE, nullptr, out);
            return 0;
        }
        case QUEST_ENTRY_MSG_NAME:
            if (!out)
                AssertFailed("decodedName", __FILE__, __LINE__);
            CtlTextMlGetDecodedText(UiCtlInstanceGet<CEntry>(hdr)->Name(),
                                    static_cast<TArray<char16_t>*>(out));
            return 0;
        case QUEST_ENTRY_MSG_TAG:
        case QUEST_ENTRY_MSG_CODED_NAME:
        case QUEST_ENTRY_MSG_GUIDE:
            // Reached when a subclass proc passes one of these on instead of answering it. A new
            // kind of entry must handle all three.
            AssertFailed("Must be handled by a subclass.", __FILE__, __LINE__);
        default:
            break;
    }
    return UiCtlInstance<CEntry>(hdr, data, out);
}

uint32_t QuestChallengeEntryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            // Makes QuestEntryProc the base class, so this proc needs to handle just the questions
            // about a quest and the marker notice.
            static_cast<FrameClassCreateData*>(data)->baseProc = QuestEntryProc;
            return 0;
        case QUEST_ENTRY_MSG_TAG:
            if (out)
                *static_cast<QuestTag*>(out) = {QUEST_TYPE_CHALLENGE,
                                                UiCtlInstanceGet<ChallengeEntry>(hdr)->m_quest};
            return 0;
        case QUEST_ENTRY_MSG_CODED_NAME:
            if (out)
                UiCtlInstanceGet<ChallengeEntry>(hdr)->CodedName(static_cast<TArray<char16_t>*>(out));
            return 0;
        case QUEST_ENTRY_MSG_GUIDE:
            if (out)
                *static_cast<uint32_t*>(out) =
                    (UiCtlInstanceGet<ChallengeEntry>(hdr)->Flags() & QUEST_FLAG_GUIDE) != 0;
            return 0;
        case UI_MSG_CHALLENGE_MARKER:
            // The first word of the notice is a quest id. Each quest entry receives the notice,
            // and the one whose id matches fetches its name again, which may have gained or lost
            // the marked form.
            if (data &&
                static_cast<const uint32_t*>(data)[0] == UiCtlInstanceGet<ChallengeEntry>(hdr)->m_quest)
                FrameSendMsg(hdr.frameId, QUEST_ENTRY_MSG_REFRESH, nullptr, nullptr);
            return 0;
        default:
            break;
    }
    return UiCtlInstance<ChallengeEntry>(hdr, data, out);
}

namespace questlist {
// Has no fields: the objectives have one fixed tag and a fixed name, so creation just checks that
// the tag is of the right type.
struct MissionEntry : public CCtlInstance {
    void OnCreate(void* createParam) override {
        const auto* tag = static_cast<const QuestTag*>(createParam);
        if (!tag)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        if (tag->type != QUEST_TYPE_MISSION)
            AssertFailed("QUEST_TYPE_MISSION == questTag.questType", __FILE__, __LINE__);
    }
};
}  // namespace questlist

uint32_t QuestMissionEntryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = QuestEntryProc;
            return 0;
        case QUEST_ENTRY_MSG_TAG:
            if (out)
                *static_cast<QuestTag*>(out) = QUEST_TAG_MISSION;
            return 0;
        case QUEST_ENTRY_MSG_CODED_NAME:
            if (out) {
                auto* coded = static_cast<TArray<char16_t>*>(out);
                coded->Clear();
                TextEncodeIdToBuffer(coded, TEXT_OBJECTIVES);
            }
            return 0;
        case QUEST_ENTRY_MSG_GUIDE:
            // The objectives are not a guide, so guide quests in the map's group come before them,
            // and the other quests there are ordered against them by name.
            if (out)
                *static_cast<uint32_t*>(out) = 0;
            return 0;
        default:
            break;
    }
    return UiCtlInstance<MissionEntry>(hdr, data, out);
}
