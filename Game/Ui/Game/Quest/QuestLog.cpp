// The quest log dialog, its abandon confirmation and the two detail pages. The dialog turns the
// list's selection into the active quest on the server and follows the character client's notices;
// every command names a quest the client holds at that moment.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Dialog/Dlg.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/Game/Quest/Quest.h"
#include "Game/Ui/Game/Quest/QuestInt.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>
#include <cmath>

namespace questlog {

constexpr TextId TEXT_ABANDON = 1117;
constexpr TextId TEXT_CONFIRM = 1118;
constexpr TextId TEXT_NOT_HERE = 1119;
constexpr TextId TEXT_TITLE = 1120;
constexpr TextId TEXT_DETAILS = 1128;
constexpr TextId TEXT_LOCATION_ONE = 1126;
constexpr TextId TEXT_LOCATION_BOTH = 1127;
constexpr TextId TEXT_NO_ABANDON = 73947;
constexpr TextId TEXT_YES = 23;
constexpr TextId TEXT_NO = 24;
constexpr GrColor TITLE_COLOR = 0xffffeab8;

// Makes the error about an out-of-range quest id a one-time message: QuestLogIsListable sets it at
// the first such id, and QuestLogStateReset clears it so a later bad id is logged again.
bool s_questLogBadIdLogged;

// The id counts for challenges alone. Challenge 5 and challenge 6 differ, while two mission tags
// match whatever their ids hold, because the mission has a single entry in the log.
bool SameTag(const QuestTag& a, const QuestTag& b) {
    return a.type == b.type && (a.type != QUEST_TYPE_CHALLENGE || a.id == b.id);
}

// ---- Pages ----

class CChallengePage : public CCtlInstance {
public:
    // Fixed in OnCreate from the tag. QuestChallengePageProc compares description notices with it
    // and reports it as the page's tag, which is how CQuestLog::Shown learns what is on display.
    uint32_t m_quest;
    bool m_requested;

    HFrame Steps() const { return FrameGetChild(m_frameId, QUEST_PAGE_CHILD_STEPS); }
    HFrame Description() const { return FrameGetChild(m_frameId, QUEST_PAGE_CHILD_DESCRIPTION); }
    HFrame Location() const { return FrameGetChild(m_frameId, QUEST_PAGE_CHILD_LOCATION); }

    // The three children must exist before Fill runs, since Fill writes straight into them. The
    // page also registers for the description notice before it can send a request, so the answer
    // has a listener.
    void OnCreate(void* createParam) override {
        const auto* tag = static_cast<const QuestTag*>(createParam);
        if (!tag)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        if (tag->type != QUEST_TYPE_CHALLENGE)
            AssertFailed("QUEST_TYPE_CHALLENGE == questTag.questType", __FILE__, __LINE__);
        m_quest = tag->id;
        FrameRegisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
        FrameRegisterMsg(m_frameId, UI_MSG_CHALLENGE_DESC);
        FrameCreate(m_frameId, 0x300, QUEST_PAGE_CHILD_STEPS, CtlFrameListProc, nullptr, nullptr);
        const HFrame location =
            FrameCreate(m_frameId, 0x300, QUEST_PAGE_CHILD_LOCATION, CtlTextProc, nullptr, nullptr);
        FrameSendMsg(location, 90, reinterpret_cast<void*>(uintptr_t(TITLE_COLOR)), nullptr);
        FrameCreate(m_frameId, 0x300, QUEST_PAGE_CHILD_DESCRIPTION, CtlTextMlProc, nullptr, nullptr);
        // Fill fails when the client holds no description yet. The request goes out just for a
        // quest that is still stored, and the later UI_MSG_CHALLENGE_DESC with this id makes the
        // page proc run Fill again.
        if (!Fill() && QuestLogIsStored(m_quest)) {
            m_requested = true;
            CharCliQuestRequestDesc(m_quest);
        }
    }
    // Returns false with the children untouched when the quest is gone or has no description.
    // Otherwise it sets location and description at once, while the steps take a detour: their
    // coded text is decoded first and the lines are built in OnTextDecoded. It can run repeatedly,
    // as notices and language changes call it again.
    bool Fill() {
        CharQuestDesc desc{};
        if (!QuestLogIsStored(m_quest) || !CharCliQuestGetDesc(m_quest, &desc))
            return false;
        const uint32_t mapId = CharCliQuestGetMapId(m_quest);
        // A map id at or beyond MISSIONS gets name 0 instead of indexing past the mission table,
        // and the location line is then built without a map name.
        const TextId mapNameId = mapId < MISSIONS ? ConstMissionGetClientData(mapId)->name : 0;
        TArray<char16_t> mapName;
        if (mapNameId)
            TextEncodeIdToBuffer(&mapName, mapNameId);
        const char16_t* location = QuestLogValid(desc.third);
        TArray<char16_t> line;
        // With both a location text and a map name, the two go into TEXT_LOCATION_BOTH. With one
        // of them, that one fills TEXT_LOCATION_ONE. With neither, line stays empty and the
        // location child is hidden below.
        if (location && mapNameId)
            TextEncodeToBuffer(&line, TEXT_LOCATION_BOTH, TEXT_PARAM_CODED1, location, TEXT_PARAM_CODED2,
                               mapName.Ptr(), TEXT_PARAM_END);
        else if (location || mapNameId)
            TextEncodeToBuffer(&line, TEXT_LOCATION_ONE, TEXT_PARAM_CODED1,
                               location ? location : mapName.Ptr(), TEXT_PARAM_END);
        if (line.Count())
            CtlTextSetCodedText(Location(), line.Ptr());
        // OnSize and OnMeasure both test this visibility, so a hidden location costs neither its
        // height nor its gap.
        FrameShow(Location(), line.Count() != 0);
        if (const char16_t* steps = QuestLogValid(desc.desc2))
            FrameTextDecode(m_frameId, steps, m_quest);
        else
            FrameSendMsg(Steps(), 86, nullptr, nullptr);
        // A missing or invalid description still replaces the old text, here with the placeholder,
        // so that no earlier text stays on the page.
        if (const char16_t* description = QuestLogValid(desc.desc1)) {
            CtlTextMlSetCodedText(Description(), description);
        } else {
            CtlTextMlSetCodedText(Description(), TextEncodeId(QUEST_TEXT_EMPTY));
            LogMsg(LOG_ERROR, "No description text found for challenge %u\n", m_quest);
        }
        // The new texts can have other heights, and the children are stacked by measured height,
        // so the layout has to be redone.
        FrameRelayout(m_frameId);
        return true;
    }
    // Receives the steps text that Fill handed to FrameTextDecode. The decoded string is split
    // into steps, and each step is encoded again for a list line of its own. A null result adds no
    // lines.
    void OnTextDecoded(void* data) override {
        const auto* decoded = static_cast<const FrameTextDecoded*>(data);
        FrameSendMsg(Steps(), 86, nullptr, nullptr);
        if (!decoded || !decoded->text)
            return;
        TArray<QuestStep> steps;
        QuestStepSplit(decoded->text, StrLen(decoded->text), &steps);
        // The step's index serves as its item code, so three steps get codes 0, 1 and 2. The param
        // points into coded, which therefore has to live until the add call returns.
        for (uint32_t i = 0; i < steps.Count(); ++i) {
            TArray<char16_t> coded;
            QuestStepEncode(decoded->text, steps[i], &coded);
            QuestTaskParam param{coded.Ptr(), steps[i].completed};
            CtlFrameListAddItem(Steps(), 0, i, QuestTaskProc, &param);
        }
        // The added lines change the height of this page, so the frame that holds it is laid out
        // again as well.
        FrameRelayout(m_frameId);
        if (const HFrame parent = FrameGetParent(m_frameId))
            FrameRelayout(parent);
    }
    // Steps along the upper edge, a font height's gap, the location line with one more gap, then
    // the description.
    float Gap() const { return FrameGetFontHeight(m_frameId); }
    // Positions run upward from the lower edge, so y starts at the height and is reduced. With
    // height 300, gap 12, steps 60, location 14 and description 50, the steps sit at y 240, the
    // location at 214 and the description at 152.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        const float w = size->width, g = Gap();
        float y = size->height;
        const float h0 = FrameMeasure(Steps(), {w, 0}).y;
        y -= h0;
        FrameSetRect(Steps(), {0, y}, {w, h0});
        y -= g;
        if (FrameIsShown(Location())) {
            const float h2 = FrameMeasure(Location(), {w, 0}).y;
            y -= h2;
            FrameSetRect(Location(), {0, y}, {w, h2});
            // A shown location that measures zero high gets no second gap, so the description
            // moves up directly under the gap after the steps.
            if (h2 > 0)
                y -= g;
        }
        const float h1 = FrameMeasure(Description(), {w, 0}).y;
        FrameSetRect(Description(), {0, y - h1}, {w, h1});
    }
    // Must add up the same parts as OnSize. Steps 60, gap 12 and description 50 give 122; a shown
    // location of 14 with its gap makes it 148, which is the space OnSize uses for those sizes.
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (!m || !m->result)
            return;
        const float w = m->width, g = Gap();
        float height = FrameMeasure(Steps(), {w, 0}).y + g + FrameMeasure(Description(), {w, 0}).y;
        if (FrameIsShown(Location()))
            height += g + FrameMeasure(Location(), {w, 0}).y;
        *m->result = {w, height};
    }
};

class CMissionPage : public CCtlInstance {
public:
    // The objective lines live in a frame list that is the page of the scrolling view, not a
    // direct child. The result is 0 while there is no view, and callers test for that.
    HFrame List() const {
        const HFrame view = FrameGetChild(m_frameId, 0);
        return view ? CtlViewGetPage(view) : 0;
    }
    void OnCreate(void* createParam) override {
        const auto* tag = static_cast<const QuestTag*>(createParam);
        if (!tag)
            AssertFailed("msg.createParam", __FILE__, __LINE__);
        if (tag->type != QUEST_TYPE_MISSION)
            AssertFailed("QUEST_TYPE_MISSION == questTag.questType", __FILE__, __LINE__);
        const HFrame view = FrameCreate(m_frameId, 0x300, 0, CtlViewProc, nullptr, nullptr);
        // The list has to be in place before the loop below, because Add looks it up through List
        // and does nothing without it.
        CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
        // The enumeration keeps its place in index, so it has to start from 0 for a full pass.
        // CHAR_CHALLENGE_NONE marks the end.
        uint32_t index = 0;
        for (uint32_t id = CharCliObjectiveEnum(&index); id != CHAR_CHALLENGE_NONE;
             id = CharCliObjectiveEnum(&index))
            Add(id);
        FrameRegisterMsg(m_frameId, UI_MSG_OBJECTIVE_ADDED);
        FrameRegisterMsg(m_frameId, UI_MSG_OBJECTIVE_DONE);
        FrameRegisterMsg(m_frameId, UI_MSG_OBJECTIVE_TEXT);
    }
    // Walks the client's current objectives to see whether the id is still among them. Add and
    // Retext ask this before they read the objective's info.
    static bool Known(uint32_t id) {
        uint32_t index = 0;
        for (uint32_t it = CharCliObjectiveEnum(&index); it != CHAR_CHALLENGE_NONE;
             it = CharCliObjectiveEnum(&index)) {
            if (it == id)
                return true;
        }
        return false;
    }
    // An objective without a text keeps its line, showing the empty text.
    static void Coded(const CharObjectiveInfo& info, TArray<char16_t>* coded) {
        coded->Clear();
        if (const char16_t* text = QuestLogValid(info.text))
            TextAppendCodedToBuffer(coded, text);
        else
            TextEncodeIdToBuffer(coded, QUEST_TEXT_EMPTY);
        QuestTerminate(coded);
    }
    // The objective id doubles as the item code, which lets Done and Retext find the line later.
    // The same lookup here makes a repeated notice for an objective that already has a line
    // harmless.
    void Add(uint32_t id) {
        const HFrame list = List();
        if (!list || !Known(id) || CtlFrameListGetItemFrameId(list, id))
            return;
        CharObjectiveInfo info{};
        CharCliObjectiveGetInfo(id, &info);
        TArray<char16_t> coded;
        Coded(info, &coded);
        // The done flag is read at creation, so an objective finished before the page was opened
        // starts out as completed without waiting for a notice.
        QuestTaskParam param{coded.Ptr(), (info.flags & CHAR_OBJECTIVE_FLAG_DONE) != 0};
        CtlFrameListAddItem(list, (info.flags & 1) ? 0 : QUEST_TASK_STYLE_NO_BULLET, id, QuestTaskProc,
                            &param);
    }
    // Needs just the existing line and reads nothing from the client, so there is no Known test
    // here. An id without a line is ignored.
    void Done(uint32_t id) {
        if (const HFrame line = List() ? CtlFrameListGetItemFrameId(List(), id) : 0)
            FrameSendMsg(line, QUEST_TASK_MSG_COMPLETED, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
    }
    // The notice brings an id and no text, so the current text is fetched from the client. That is
    // why the objective must still be known, besides having a line.
    void Retext(uint32_t id) {
        const HFrame line = List() ? CtlFrameListGetItemFrameId(List(), id) : 0;
        if (!line || !Known(id))
            return;
        CharObjectiveInfo info{};
        CharCliObjectiveGetInfo(id, &info);
        TArray<char16_t> coded;
        Coded(info, &coded);
        FrameSendMsg(line, QUEST_TASK_MSG_TEXT, coded.Ptr(), nullptr);
    }
    // Width and height are both passed as exact inputs, so the view takes the full size of the
    // page.
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        Rect margins{0, 0, size->width, size->height};
        FrameMarginsParams params{};
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;
        params.width = size->width;
        params.height = size->height;
        FramePlaceInMargins(FrameGetChild(m_frameId, 0), 0x114, &margins, &params);
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (m && m->result)
            *m->result = FrameMeasure(FrameGetChild(m_frameId, 0), {m->width, m->height});
    }
};

// ---- Confirmation ----

struct CConfirm : public CCtlInstance {
    // The quest the question is about, stored in the box when it opens. The answer acts on this
    // tag, so a selection that changes while the box is open cannot redirect it to another quest.
    QuestTag m_tag;
    // The create parameter carries the question text, not the tag. The tag stays QUEST_TAG_NONE
    // until CQuestLog::Abandon sends QUEST_CONFIRM_MSG_SET_TAG.
    void OnCreate(void* createParam) override {
        m_tag = QUEST_TAG_NONE;
        if (const auto* text = static_cast<const char16_t*>(createParam))
            FrameSendMsg(m_frameId, 88, const_cast<char16_t*>(text), nullptr);
    }
};

// ---- Dialog ----

class CQuestLog : public CCtlInstance {
public:
    HFrame Child(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    HFrame List() const { return QuestLogGetList(m_frameId); }

    void OnCreate(void*) override;
    void OnNotify(void* data) override;
    void OnSize(void* data) override;

    // Asks the list rather than keeping a copy in the dialog. The result stays QUEST_TAG_NONE if
    // there is no list or it writes no answer.
    QuestTag Selected() const {
        QuestTag tag = QUEST_TAG_NONE;
        if (const HFrame list = List())
            FrameSendMsg(list, QUEST_LIST_MSG_GET_SELECTED, nullptr, &tag);
        return tag;
    }
    // The page's own proc answers this, so the result describes the details on display, which can
    // differ for a moment from the list's selection.
    QuestTag Shown() const {
        QuestTag tag = QUEST_TAG_NONE;
        if (const HFrame page = QuestLogGetPage(m_frameId))
            FrameSendMsg(page, QUEST_PAGE_MSG_TAG, nullptr, &tag);
        return tag;
    }
    // One step of the enumeration is enough: if the first call already returns the end mark, there
    // are no objectives and hence no mission entry.
    bool HasMission() const {
        uint32_t index = 0;
        return CharCliObjectiveEnum(&index) != CHAR_CHALLENGE_NONE;
    }
    void Add(const QuestTag& tag) {
        FrameSendMsg(List(), QUEST_LIST_MSG_ADD, const_cast<QuestTag*>(&tag), nullptr);
    }
    void Select(const QuestTag& tag, bool inList);
    void UpdateAbandon();
    void OnPicked(const QuestTag& tag);
    void Abandon();
    void OnQuestAdded(uint32_t quest);
    void OnQuestRemoved(uint32_t quest);
};

// Builds the controls, fills the list, picks the first selection and registers for notices last.
// The list and the details view must exist before Add and Select are used, since both look up
// children of the dialog.
void CQuestLog::OnCreate(void*) {
    const HFrame id = m_frameId;
    const bool touch = GmViewGetFeatureFlag() != 0;
    const HFrame abandon = FrameCreate(id, 0x40100, QUEST_LOG_CHILD_ABANDON, UiCtlBtnProc, nullptr, nullptr);
    TArray<char16_t> coded;
    CtlBtnSetCodedText(abandon, TextEncodeIdToBuffer(&coded, TEXT_ABANDON));
    const HFrame view = FrameCreate(id, 0x20100, QUEST_LOG_CHILD_LIST, CtlViewProc, nullptr, nullptr);
    FrameSubclass(view, UiCtlFrameProc, 0);
    CtlViewSetPage(view, 0, QuestListProc, nullptr);
    const HFrame title =
        FrameCreate(id, touch ? 0xc0100 : 0x90100, QUEST_LOG_CHILD_TITLE, CtlTextProc, nullptr, nullptr);
    const HFrame details =
        FrameCreate(id, 0x90100, QUEST_LOG_CHILD_DETAILS_TITLE, CtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(title, TextEncodeIdToBuffer(&coded, TEXT_TITLE));
    CtlTextSetCodedText(details, TextEncodeIdToBuffer(&coded, TEXT_DETAILS));
    for (const HFrame text : {title, details}) {
        FrameSetTextStyle(text, 8);
        FrameSendMsg(text, 90, reinterpret_cast<void*>(uintptr_t(TITLE_COLOR)), nullptr);
    }
    const HFrame page = FrameCreate(id, 0x20100, QUEST_LOG_CHILD_DETAILS, CtlViewProc, nullptr, nullptr);
    if (touch)
        FrameSubclass(page, UiCtlFrameProc, 0);
    uint32_t index = 0;
    for (uint32_t quest = CharCliQuestEnum(&index); quest != CHAR_CHALLENGE_NONE;
         quest = CharCliQuestEnum(&index)) {
        if (QuestLogIsListable(quest))
            Add({QUEST_TYPE_CHALLENGE, quest});
    }
    const bool mission = HasMission();
    if (mission)
        Add(QUEST_TAG_MISSION);
    // The active quest is preferred when its position is finite. If quest 40 is active with an
    // infinite coordinate, the mission is selected when there is one, and quest 40 when there is
    // none.
    uint32_t active = 0;
    AgentPosition position{};
    const bool hasActive = CharCliQuestGetActive(&active, &position, nullptr) && QuestLogIsListable(active);
    const bool marker = std::isfinite(position.x) && std::isfinite(position.y);
    if (hasActive && (marker || !mission))
        Select({QUEST_TYPE_CHALLENGE, active}, true);
    else if (mission)
        Select(QUEST_TAG_MISSION, true);
    // Select may not have run at all, for instance with an empty log, so the button's state is
    // settled here in any case.
    UpdateAbandon();
    for (uint32_t msg : {UI_MSG_CHALLENGE_CHANGED, UI_MSG_CHALLENGE_REMOVED, UI_MSG_CHALLENGE_TRACKED,
                         UI_MSG_OBJECTIVE_ADDED})
        FrameRegisterMsg(id, msg);
}

// Brings the list and the details page to one tag. Callers reacting to the list itself pass inList
// as false, so the selection is not sent back to where it came from.
void CQuestLog::Select(const QuestTag& tag, bool inList) {
    if (inList && List())
        FrameSendMsg(List(), QUEST_LIST_MSG_SELECT, const_cast<QuestTag*>(&tag), nullptr);
    // If the dialog's frame is no longer valid once the list message returns, nothing below may
    // touch its children.
    if (!FrameIsValid(m_frameId))
        return;
    // A page that already shows the tag is kept instead of being built anew. Without a page Shown
    // returns QUEST_TAG_NONE, so clearing an empty details view also ends here, while a real tag
    // goes on to create its page.
    const HFrame page = QuestLogGetPage(m_frameId);
    if ((page || tag.type == QUEST_TYPE_NONE) && SameTag(Shown(), tag))
        return;
    QuestTag param = tag;
    // The proc must match the tag's type, because each page's OnCreate asserts on the type it
    // receives. QUEST_TAG_NONE yields a null proc, so no page class is given to the view.
    const FrameProc proc = tag.type == QUEST_TYPE_CHALLENGE ? QuestChallengePageProc
                           : tag.type == QUEST_TYPE_MISSION ? QuestMissionPageProc
                                                            : nullptr;
    CtlViewSetPage(Child(QUEST_LOG_CHILD_DETAILS), 0, proc, &param);
    UpdateAbandon();
}

// Derives the button from the list's selection: hidden, shown but disabled with a tooltip giving
// the reason, or enabled. It has to be called after changes to the selection or to the stored
// quests.
void CQuestLog::UpdateAbandon() {
    const HFrame button = Child(QUEST_LOG_CHILD_ABANDON);
    if (!button)
        return;
    const QuestTag tag = Selected();
    // Starting from the mission flag makes hidden the default. No selection, the mission entry and
    // a quest the client has dropped all skip the lookup below and leave the button hidden.
    uint32_t flags = QUEST_FLAG_MISSION;
    if (tag.type == QUEST_TYPE_CHALLENGE && QuestLogIsStored(tag.id)) {
        CharQuestInfo info{};
        CharCliQuestGetInfo(tag.id, &info);
        flags = info.flags;
    }
    const bool shown = !(flags & QUEST_FLAG_MISSION);
    TextId tip = 0;
    // The quest's own ban comes before the place. A quest with QUEST_FLAG_NO_ABANDON shows
    // TEXT_NO_ABANDON even outside an outpost, where another quest would show TEXT_NOT_HERE.
    if (shown && (flags & QUEST_FLAG_NO_ABANDON))
        tip = TEXT_NO_ABANDON;
    else if (shown && MissionCliGetMap() != MISSION_MAP_OUTPOST)
        tip = TEXT_NOT_HERE;
    const bool wasShown = FrameIsShown(button);
    FrameShow(button, shown);
    FrameEnable(button, shown && !tip);
    if (tip) {
        TArray<char16_t> coded;
        TextEncodeIdToBuffer(&coded, tip);
        FrameSetTooltip(button, 0, UiTipTextProc, coded.Ptr(), coded.Count() * sizeof(char16_t));
        FrameSetTooltipPlacement(button, 4, 2, Vec2{0, 0});
    } else {
        FrameClearTooltip(button);
    }
    // OnSize gives the button room in the row just when it is shown, so a change of visibility
    // needs a new layout; a change of enabled state does not.
    if (wasShown != shown)
        FrameRelayout(m_frameId);
}

// The player picked an entry in the list: its page, and the server's active quest.
void CQuestLog::OnPicked(const QuestTag& tag) {
    Select(tag, false);
    uint32_t active = 0;
    const bool hasActive = CharCliQuestGetActive(&active, nullptr, nullptr) != 0;
    // Commands are sent only where the active quest would change. With quest 12 active, picking 12
    // sends nothing, picking 15 sets 15, and picking the mission clears the active quest.
    if (tag.type == QUEST_TYPE_MISSION) {
        if (hasActive)
            CharCliQuestClearActive();
    } else if (tag.type == QUEST_TYPE_CHALLENGE && QuestLogIsStored(tag.id) &&
               !(hasActive && active == tag.id)) {
        CharCliQuestSetActive(tag.id);
    }
}

// Opens the question; the quest is given up later, in OnNotify. The map is tested again because
// the button's state is only as recent as the last UpdateAbandon.
void CQuestLog::Abandon() {
    if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
        return;
    // The box is found by its child code, so an earlier one has to go before a new one takes the
    // same code.
    if (const HFrame old = Child(QUEST_LOG_CHILD_CONFIRM))
        FrameDestroy(old);
    TArray<char16_t> text, yes, no;
    TextEncodeIdToBuffer(&text, TEXT_CONFIRM);
    const HFrame box =
        FrameCreate(m_frameId, 0x89000, QUEST_LOG_CHILD_CONFIRM, QuestLogConfirmProc, text.Ptr(), nullptr);
    FrameSubclass(box, UiCtlDlgProc, 0);
    FrameSendMsg(box, 93, const_cast<char16_t*>(TextEncodeIdToBuffer(&yes, TEXT_YES)), nullptr);
    FrameSendMsg(box, 89, const_cast<char16_t*>(TextEncodeIdToBuffer(&no, TEXT_NO)), nullptr);
    // Sent after creation, since CConfirm::OnCreate resets the tag to QUEST_TAG_NONE.
    QuestTag tag = Selected();
    FrameSendMsg(box, QUEST_CONFIRM_MSG_SET_TAG, &tag, nullptr);
}

void CQuestLog::OnNotify(void* data) {
    const auto* n = static_cast<const FrameNotifyData*>(data);
    switch (n->childCode) {
        case QUEST_LOG_CHILD_ABANDON:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Abandon();
            break;
        case QUEST_LOG_CHILD_CONFIRM:
            // The quest may have left the log while the question was open, so the tag kept in the
            // box is checked against the stored quests before the command goes out.
            if (n->notifyId == DLG_MSG_NOTIFY_BTN_5) {
                QuestTag tag = QUEST_TAG_NONE;
                FrameSendMsg(n->childId, QUEST_CONFIRM_MSG_GET_TAG, nullptr, &tag);
                if (tag.type == QUEST_TYPE_CHALLENGE && QuestLogIsStored(tag.id))
                    CharCliQuestAbandon(tag.id);
            }
            break;
        case QUEST_LOG_CHILD_LIST:
            // Notice 7 empties the details and leaves the active quest alone. Notice 8 brings a
            // tag and goes through OnPicked, which may also change the active quest.
            if (n->notifyId == 7)
                Select(QUEST_TAG_NONE, false);
            else if (n->notifyId == 8 && n->data)
                OnPicked(*static_cast<const QuestTag*>(n->data));
            break;
        default:
            break;
    }
}

// A listable quest is both added and selected, so the details switch to it. Ids that cannot be
// listed stop before they reach the list.
void CQuestLog::OnQuestAdded(uint32_t quest) {
    if (!QuestLogIsListable(quest))
        return;
    const QuestTag tag{QUEST_TYPE_CHALLENGE, quest};
    Add(tag);
    Select(tag, true);
}

// Tests the range alone and not QuestLogIsListable, which also demands that the quest is stored; a
// removed quest may already fail that. Ids from QUEST_MAX_CHALLENGE_ID upward were never added to
// the list.
void CQuestLog::OnQuestRemoved(uint32_t quest) {
    if (quest >= QUEST_MAX_CHALLENGE_ID)
        return;
    const QuestTag tag{QUEST_TYPE_CHALLENGE, quest};
    FrameSendMsg(List(), QUEST_LIST_MSG_REMOVE, const_cast<QuestTag*>(&tag), nullptr);
    // An open question about the removed quest has lost its subject and is closed. One about
    // another quest stays.
    if (const HFrame box = Child(QUEST_LOG_CHILD_CONFIRM)) {
        QuestTag about = QUEST_TAG_NONE;
        FrameSendMsg(box, QUEST_CONFIRM_MSG_GET_TAG, nullptr, &about);
        if (SameTag(about, tag))
            FrameDestroy(box);
    }
    UpdateAbandon();
}

// Two arrangements share this code. Normally title, list, button row and page are stacked; with
// touch, title and list take the left half and the row and page the right. Each step works from
// the rectangles left by the one before, so their order matters.
void CQuestLog::OnSize(void* data) {
    const auto* size = static_cast<const FrameSizeMsg*>(data);
    const float W = size->width, H = size->height;
    const bool touch = GmViewGetFeatureFlag() != 0;
    const HFrame button = Child(QUEST_LOG_CHILD_ABANDON);
    const bool buttonShown = button && FrameIsShown(button);
    const Vec2 buttonSize = button ? FrameMeasure(button, {W, H}) : Vec2{0, 0};
    // 1-2: the title along the upper edge.
    Rect margins{0, 0, touch ? W * 0.5f : W, H};
    FrameMarginsParams titleParams{};
    if (touch) {
        // With a button 24 high the title gets at least 29, matching the button height plus the 5
        // that is also left between the button row and the page.
        titleParams.inputMask = FrameMarginsParams::INPUT_HEIGHT_MIN;
        titleParams.height = buttonSize.y + 5.0f;
    }
    FramePlaceInMargins(Child(QUEST_LOG_CHILD_TITLE), 0x130, &margins, &titleParams);
    FrameMarginsInset(4.0f, 0x10, &margins);
    // Kept before the inset of 2, which is meant for the list alone; the details area is worked
    // out from this copy.
    const Rect m1 = margins;
    FrameMarginsInset(2.0f, 0x4 | 0x8, &margins);
    // 3: the list.
    if (!touch)
        margins.y0 = margins.y1 - 0.4f * (margins.y1 - margins.y0);
    // In the stacked form the margins now cover the upper 40 percent of what the title left: a
    // range from 0 to 500 becomes 300 to 500.
    FrameMarginsParams listParams{};
    listParams.inputMask = FrameMarginsParams::INPUT_HEIGHT_MIN;
    listParams.height = 80.0f;
    FramePlaceInMargins(Child(QUEST_LOG_CHILD_LIST), touch ? 0x60 : 0x130, &margins, &listParams);
    // 4: what lies under (or beside) the list.
    Rect m2 = m1;
    // The placement call has written the list's real position into listParams. In the stacked form
    // its lower edge becomes the upper edge of the details area.
    if (!touch) {
        m2.y1 = listParams.y;
    } else {
        // Starts at the list's right edge and mirrors the left half: if m1 spans 0 to 400, the
        // right edge lands at 800. The upper edge returns to H, so this side begins level with the
        // title.
        m2 = {listParams.x + listParams.placedWidth, 0, m1.x1 + (m1.x1 - m1.x0), H};
        FrameMarginsInset(8.0f, 0x4, &m2);
    }
    FrameMarginsInset(4.0f, 0x10, &m2);
    // 5: the button row.
    Rect row = m2;
    float rowHeight = 0;
    if (buttonShown) {
        FrameMarginsParams params{};
        params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
        params.width = 100.0f;
        FramePlaceInMargins(button, 0x98, &row, &params);
        rowHeight = params.placedHeight;
    }
    FrameMarginsParams detailsParams{};
    FramePlaceInMargins(Child(QUEST_LOG_CHILD_DETAILS_TITLE), 0x94, &row, &detailsParams);
    // The row is as high as its taller part. A button of 24 beside a heading of 18 gives 24, and
    // the page then starts 29 below the row's upper edge. A hidden button counts as 0.
    rowHeight = std::max(rowHeight, detailsParams.placedHeight);
    // 6: the page under the button row.
    m2.y1 -= rowHeight + 5.0f;
    if (touch)
        m2.y0 = 0;
    // In a very low dialog the row can use up more than the space left. The clamp gives the page
    // an empty rectangle then, not one turned upside down.
    m2.y1 = std::max(m2.y1, m2.y0);
    FrameMarginsParams pageParams{};
    FramePlaceInMargins(Child(QUEST_LOG_CHILD_DETAILS), 0x60, &m2, &pageParams);
}

}  // namespace questlog

using namespace questlog;

// Scans the client's quests on every call and caches nothing, so the answer holds for the moment
// of asking. Calls that name a quest are placed behind this test.
bool QuestLogIsStored(uint32_t quest) {
    uint32_t index = 0;
    for (uint32_t id = CharCliQuestEnum(&index); id != CHAR_CHALLENGE_NONE; id = CharCliQuestEnum(&index)) {
        if (id == quest)
            return true;
    }
    return false;
}

// Drops the state kept outside any dialog: the quest group states and the mark that a bad id has
// been logged.
void QuestLogStateReset() {
    QuestGroupStatesForget();
    s_questLogBadIdLogged = false;
}

// An id must be below QUEST_MAX_CHALLENGE_ID and also be stored by the client. A missing quest is
// refused silently; an id out of range is logged once.
bool QuestLogIsListable(uint32_t quest) {
    if (quest >= QUEST_MAX_CHALLENGE_ID) {
        if (!s_questLogBadIdLogged) {
            s_questLogBadIdLogged = true;
            LogMsg(LOG_ERROR, "QuestLog: quest id %u has no entry; not listed\n", quest);
        }
        return false;
    }
    return QuestLogIsStored(quest);
}

// Folds null, empty and malformed coded text into nullptr, so callers need one test before they
// use the text or choose a fallback.
const char16_t* QuestLogValid(const char16_t* coded) {
    return coded && coded[0] && TextValidateCoded(coded) ? coded : nullptr;
}

// Challenges are shifted up by QUEST_ITEM_CODE_CHALLENGE_FIRST, which leaves 0 for the mission.
// Any other tag type also yields 0, so QUEST_TAG_NONE would come back from QuestLogTagOfCode as
// the mission.
uint32_t QuestLogCodeOfTag(const QuestTag& tag) {
    return tag.type == QUEST_TYPE_CHALLENGE ? tag.id + QUEST_ITEM_CODE_CHALLENGE_FIRST : 0;
}

// Undoes the shift: the code for challenge 5 is the first challenge code plus 5 and gives id 5
// again. Every code below the first challenge code means the mission.
QuestTag QuestLogTagOfCode(uint32_t code) {
    return code >= QUEST_ITEM_CODE_CHALLENGE_FIRST
               ? QuestTag{QUEST_TYPE_CHALLENGE, code - QUEST_ITEM_CODE_CHALLENGE_FIRST}
               : QUEST_TAG_MISSION;
}

HFrame QuestLogGetList(HFrame dialog) {
    const HFrame view = FrameGetChild(dialog, QUEST_LOG_CHILD_LIST);
    return view ? CtlViewGetPage(view) : 0;
}

HFrame QuestLogGetPage(HFrame dialog) {
    const HFrame view = FrameGetChild(dialog, QUEST_LOG_CHILD_DETAILS);
    return view ? CtlViewGetPage(view) : 0;
}

namespace {
// The first word of a game message's record; other messages carry other data (a create
// parameter, a word in place of the pointer), which is never read as one.
uint32_t RecordWord(const void* data) {
    return data ? *static_cast<const uint32_t*>(data) : 0;
}
}  // namespace

// Handles the client's notices itself and passes the rest, such as creation, size and control
// notices, to the CQuestLog instance. The selection made for a tracked quest goes to the list too,
// so it follows the server's choice.
uint32_t QuestLogProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case UI_MSG_CHALLENGE_CHANGED:
            if (data)
                UiCtlInstanceGet<CQuestLog>(hdr)->OnQuestAdded(RecordWord(data));
            return 0;
        case UI_MSG_CHALLENGE_REMOVED:
            if (data)
                UiCtlInstanceGet<CQuestLog>(hdr)->OnQuestRemoved(RecordWord(data));
            return 0;
        case UI_MSG_CHALLENGE_TRACKED:
            if (data && QuestLogIsListable(RecordWord(data)))
                UiCtlInstanceGet<CQuestLog>(hdr)->Select({QUEST_TYPE_CHALLENGE, RecordWord(data)}, true);
            return 0;
        case UI_MSG_OBJECTIVE_ADDED: {
            // Several objectives share the one mission entry, so the same tag is sent for each
            // notice. It is selected just when nothing else is, which keeps a new objective from
            // replacing the quest being read.
            CQuestLog* log = UiCtlInstanceGet<CQuestLog>(hdr);
            log->Add(QUEST_TAG_MISSION);
            if (log->Selected().type == QUEST_TYPE_NONE)
                log->Select(QUEST_TAG_MISSION, true);
            return 0;
        }
        default:
            break;
    }
    return UiCtlInstance<CQuestLog>(hdr, data, out);
}

uint32_t QuestLogConfirmProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        // The base proc has to be named while the class is being created, so this message is
        // answered here and does not reach the instance.
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlDlgMsgProc;
            return 0;
        case QUEST_CONFIRM_MSG_GET_TAG:
            if (out)
                *static_cast<QuestTag*>(out) = UiCtlInstanceGet<CConfirm>(hdr)->m_tag;
            return 0;
        case QUEST_CONFIRM_MSG_SET_TAG:
            if (data)
                UiCtlInstanceGet<CConfirm>(hdr)->m_tag = *static_cast<const QuestTag*>(data);
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CConfirm>(hdr, data, out);
}

uint32_t QuestChallengePageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case QUEST_PAGE_MSG_TAG:
            if (out)
                *static_cast<QuestTag*>(out) = {QUEST_TYPE_CHALLENGE,
                                                UiCtlInstanceGet<CChallengePage>(hdr)->m_quest};
            return 0;
        case UI_MSG_CHALLENGE_DESC:
            // Notices about other quests arrive here too, so the id is compared before the page is
            // filled.
            if (data && *static_cast<const uint32_t*>(data) == UiCtlInstanceGet<CChallengePage>(hdr)->m_quest)
                UiCtlInstanceGet<CChallengePage>(hdr)->Fill();
            return 0;
        case FRAME_MSG_LANGUAGE:
            // Fill encodes and decodes the texts again for the new language. The case ends in
            // break, so the message still goes on to the instance.
            if (hdr.param && *hdr.param)
                UiCtlInstanceGet<CChallengePage>(hdr)->Fill();
            break;
        default:
            break;
    }
    return UiCtlInstance<CChallengePage>(hdr, data, out);
}

uint32_t QuestMissionPageProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case QUEST_PAGE_MSG_TAG:
            if (out)
                *static_cast<QuestTag*>(out) = QUEST_TAG_MISSION;
            return 0;
        // This notice carries a CharObjectiveNotice record, whose id field is used; the two cases
        // below take the id from the first word.
        case UI_MSG_OBJECTIVE_ADDED:
            if (data)
                UiCtlInstanceGet<CMissionPage>(hdr)->Add(static_cast<const CharObjectiveNotice*>(data)->id);
            return 0;
        case UI_MSG_OBJECTIVE_DONE:
            if (data)
                UiCtlInstanceGet<CMissionPage>(hdr)->Done(RecordWord(data));
            return 0;
        case UI_MSG_OBJECTIVE_TEXT:
            if (data)
                UiCtlInstanceGet<CMissionPage>(hdr)->Retext(RecordWord(data));
            return 0;
        default:
            break;
    }
    return UiCtlInstance<CMissionPage>(hdr, data, out);
}
