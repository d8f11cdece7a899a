// The task tracker: the heads-up panel that shows the current map's first open objectives, or the
// active quest's name and first open steps, with a small picture of the place; the gamepad's
// input guide stands directly above it.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Controls/UiMapThumb.h"
#include "Game/Ui/Game/Controls/GmInputGuide.h"
#include "Game/Ui/Game/Quest/Quest.h"
#include "Game/Ui/Game/Quest/QuestInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace questtracker {

// Both texts take two parameters. The first line joins a heading to its first objective or step;
// the next-line text takes everything built so far as its first parameter, so the texts nest one
// level deeper with each line.
constexpr TextId TEXT_FIRST_LINE = 79592;
constexpr TextId TEXT_NEXT_LINE = 79593;
constexpr uint32_t NONE = 0xFFFFFFFF;
// Counts the objectives or steps that are shown. Completed ones, and objectives without a text,
// are skipped without using up a line.
constexpr uint32_t SHOWN_LINES = 3;
constexpr float PANEL_WIDTH = 275.0f;
constexpr float IMAGE_SIDE = 32.0f;
constexpr float LABEL_X = 42.0f;
// The width is what the panel leaves beside the picture: 275 - 32 = 243. Arrange and OnMeasure
// both measure the label in this area, so the height reported is the height laid out.
constexpr Vec2 LABEL_AREA = {243.0f, 64.0f};
// Both ends belong to the range, 17 messages in all. CPanel registers for them and
// QuestTaskTrackerPanelProc routes the same range to OnNotice, so the two uses have to agree.
constexpr uint32_t FIRST_MSG = 0x1000014C;
constexpr uint32_t LAST_MSG = 0x1000015C;

bool QuestTaskTrackerHasQuest(uint32_t quest) {
    return quest <= QUEST_TRACKER_MAX_QUEST && QuestLogIsStored(quest);
}

// The quest's name as a coded text, the empty text when the server gave none fit to show.
void QuestName(uint32_t quest, TArray<char16_t>* out) {
    out->Clear();
    // Starts zeroed, so text has a defined value even if the client fills nothing in.
    CharQuestInfo info{};
    CharCliQuestGetInfo(quest, &info);
    if (const char16_t* name = QuestLogValid(info.text))
        TextAppendCodedToBuffer(out, name);
    else
        TextEncodeIdToBuffer(out, QUEST_TEXT_EMPTY);
    QuestTerminate(out);
}

// Shows one pick. OnNotice renews the pick and Refresh draws it, but a quest's steps take a
// detour: Refresh starts the decoding of their text, and OnTextDecoded hands the result to
// ShowSteps, which replaces the label.
class CPanel : public CCtlInstance {
public:
    uint32_t m_position;
    uint32_t m_quest;
    uint32_t m_objective;
    uint32_t m_imageFile;
    // The quest whose details were last asked for. It keeps repeated notices from sending the
    // request again while the answer is on its way.
    uint32_t m_requested;
    bool m_imageLeft;
    // Kept from the last OnSize because Arrange also runs from OnMove, which brings no size.
    float m_width;

    HFrame Label() const { return FrameGetChild(m_frameId, QUEST_PANEL_CHILD_LABEL); }
    HFrame Image() const { return FrameGetChild(m_frameId, QUEST_PANEL_CHILD_IMAGE); }

    void OnCreate(void* createParam) override {
        const uint32_t param = uint32_t(reinterpret_cast<uintptr_t>(createParam));
        // The creation parameter counts from 1, so 1 becomes position 0 and 2 becomes position 1.
        // No parameter means position 0 as well.
        m_position = param ? param - 1 : 0;
        m_requested = NONE;
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        const QuestTrackerPick pick = QuestTaskTrackerPick(m_position);
        m_quest = pick.quest;
        m_objective = pick.objective;
        FrameRegisterMsg(m_frameId, FRAME_MSG_LANGUAGE);
        for (uint32_t msg = FIRST_MSG; msg <= LAST_MSG; ++msg)
            FrameRegisterMsg(m_frameId, msg);
        const HFrame label =
            FrameCreate(m_frameId, 0x300, QUEST_PANEL_CHILD_LABEL, CtlTextMlProc, nullptr, nullptr);
        CtlTextMlSetCodedText(label, TextEncodeId(QUEST_TEXT_EMPTY));
        CtlMsgSend96(label, 16);
        FrameSetTextStyle(label, 7);
        FrameSetMouseFlags(label, 0, ~0u);
        const HFrame image =
            FrameCreate(m_frameId, 0x300, QUEST_PANEL_CHILD_IMAGE, CtlImgProc, nullptr, nullptr);
        FrameSetSiblingLayer(image, 1);
        FrameSubclass(image, UiCtlFrameProc, 1);
        FrameSetMouseFlags(image, 0, ~0u);
        // Comes after both children exist, since drawing looks them up, and after m_requested is
        // set, since Refresh compares the quest with it.
        Refresh(m_quest, m_objective, true);
    }
    // The label's height decides the panel's, and the parent gives the panel its rectangle from
    // that, so both are laid out again.
    void SetLabel(const char16_t* coded) {
        CtlTextMlSetCodedText(Label(), coded);
        FrameRelayout(m_frameId);
        if (const HFrame parent = FrameGetParent(m_frameId))
            FrameRelayout(parent);
    }
    // File 0 means no picture and hides the image. The id is remembered either way, for
    // QuestTaskTrackerGetState.
    void SetImage(uint32_t fileId) {
        m_imageFile = fileId;
        const HFrame image = Image();
        if (!fileId) {
            FrameShow(image, false);
            return;
        }
        FrameShow(image, true);
        const HGrMaterial material = UiMapThumbCreateMaterial(fileId);
        CtlImgSet set = {material, 1.0f, 1.0f, 0, 0, 256.0f, 256.0f};
        FrameSendMsg(image, 88, &set, nullptr);
        // The handle created above is given up here, so changing pictures does not pile up
        // handles. A null material has nothing to close.
        if (material)
            HandleClose(reinterpret_cast<HandleRec*>(material));
    }
    // A quest goes before an objective, and with neither the panel is emptied. The objective only
    // says that there is one to show: ShowObjectives walks the whole list itself. The full flag
    // permits a request for missing details; the details' own notice passes false, so it cannot
    // set off another request.
    void Refresh(uint32_t quest, uint32_t objective, bool full) {
        if (quest == NONE && objective == NONE) {
            SetLabel(TextEncodeId(QUEST_TEXT_EMPTY));
            SetImage(0);
            return;
        }
        if (quest != NONE) {
            if (!QuestTaskTrackerHasQuest(quest))
                return;
            TArray<char16_t> name, empty, line;
            QuestName(quest, &name);
            TextEncodeIdToBuffer(&empty, QUEST_TEXT_EMPTY);
            // The name stands alone, with an empty second part, until the decoded steps arrive.
            TextEncodeToBuffer(&line, TEXT_FIRST_LINE, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_CODED2,
                               empty.Ptr(), TEXT_PARAM_END);
            SetLabel(line.Ptr());
            SetImage(QUEST_TRACKER_DEFAULT_IMAGE);
            CharQuestDesc desc{};
            if (CharCliQuestGetDesc(quest, &desc)) {
                // The quest goes along as the key and comes back in the decoded message, which
                // tells ShowSteps whose steps they are.
                if (const char16_t* steps = QuestLogValid(desc.desc2))
                    FrameTextDecode(m_frameId, steps, quest);
            } else if (full && m_requested != quest) {
                // Asked once per quest shown; the steps follow with the details' notice.
                m_requested = quest;
                CharCliQuestRequestDesc(quest);
            }
            return;
        }
        ShowObjectives();
    }
    // Builds one nested text line by line. With the map name Town and the open objectives One and
    // Thr, the first pass joins Town and One, and the second takes that whole text as its first
    // parameter and Thr as its second.
    void ShowObjectives() {
        const uint32_t mapId = MissionCliGetMapId();
        // A map id past the table leaves row null, which means no map name and no picture.
        const ConstMission* row = mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
        TArray<char16_t> mapName, text;
        if (row && row->name)
            TextEncodeIdToBuffer(&mapName, row->name);
        uint32_t lines = 0, index = 0;
        for (uint32_t id = CharCliObjectiveEnum(&index); id != CHAR_CHALLENGE_NONE && lines < SHOWN_LINES;
             id = CharCliObjectiveEnum(&index)) {
            CharObjectiveInfo info{};
            CharCliObjectiveGetInfo(id, &info);
            const char16_t* objective = QuestLogValid(info.text);
            if ((info.flags & CHAR_OBJECTIVE_FLAG_DONE) || !objective)
                continue;
            TArray<char16_t> next, empty;
            if (lines++ == 0) {
                // Without a map name the first objective moves up into the heading's place, and
                // the second part stays empty.
                const char16_t* first = mapName.Count() ? mapName.Ptr() : objective;
                const char16_t* second =
                    mapName.Count() ? objective : TextEncodeIdToBuffer(&empty, QUEST_TEXT_EMPTY);
                TextEncodeToBuffer(&next, TEXT_FIRST_LINE, TEXT_PARAM_CODED1, first, TEXT_PARAM_CODED2,
                                   second, TEXT_PARAM_END);
            } else {
                TextEncodeToBuffer(&next, TEXT_NEXT_LINE, TEXT_PARAM_CODED1, text.Ptr(), TEXT_PARAM_CODED2,
                                   objective, TEXT_PARAM_END);
            }
            // The line is built in a buffer of its own because text is itself a parameter of the
            // encoding, and is replaced only afterwards.
            text.Clear();
            text.Append(next.Ptr(), next.Count());
        }
        SetImage(row ? row->imageFileId : 0);
        SetLabel(text.Count() ? text.Ptr() : TextEncodeId(QUEST_TEXT_EMPTY));
        FrameInvalidate(m_frameId);
    }
    void ShowSteps(uint32_t quest, const char16_t* decoded) {
        // The quest can be gone by the time its text is decoded. The pick is then cleared instead
        // of drawn.
        if (!QuestTaskTrackerHasQuest(quest)) {
            m_quest = m_objective = NONE;
            return;
        }
        TArray<char16_t> title, text;
        QuestName(quest, &title);
        uint32_t image = QUEST_TRACKER_DEFAULT_IMAGE;
        CharQuestDesc desc{};
        const uint32_t mapId = CharCliQuestGetMapId(quest);
        // The map's picture needs both the quest's details and a map id inside the table;
        // otherwise the default picture stays.
        if (CharCliQuestGetDesc(quest, &desc) && mapId < MISSIONS)
            image = ConstMissionGetClientData(mapId)->imageFileId;
        TArray<QuestStep> steps;
        QuestStepSplit(decoded, decoded ? StrLen(decoded) : 0, &steps);
        uint32_t lines = 0;
        for (uint32_t i = 0; i < steps.Count() && lines < SHOWN_LINES; ++i) {
            if (steps[i].completed)
                continue;
            TArray<char16_t> chars;
            for (uint32_t k = 0; k < steps[i].length; ++k) {
                const char16_t c = decoded[steps[i].start + k];
                chars.Add(c < STRING_CHAR_FIRST ? u' ' : c);
            }
            chars.Add(0);
            TArray<char16_t> next;
            // The first open step goes under the quest's name, each later one under the text built
            // so far. With the name Aa, a completed Met and the open steps Go and Up, the label
            // holds Aa, Go and Up.
            TextEncodeToBuffer(&next, lines ? TEXT_NEXT_LINE : TEXT_FIRST_LINE, TEXT_PARAM_CODED1,
                               lines ? text.Ptr() : title.Ptr(), TEXT_PARAM_LITERAL2, chars.Ptr(),
                               TEXT_PARAM_END);
            // Done with the first open step only. A quest without open steps keeps the name and
            // default picture that Refresh gave it.
            if (lines++ == 0)
                SetImage(image);
            text.Clear();
            text.Append(next.Ptr(), next.Count());
            SetLabel(text.Ptr());
        }
    }
    void OnNotice(uint32_t msgId, const void* data) {
        if (msgId == UI_MSG_CHALLENGE_DESC) {
            const uint32_t quest = data ? *static_cast<const uint32_t*>(data) : NONE;
            if (quest != NONE && quest == m_quest)
                Refresh(quest, NONE, false);
            return;
        }
        const QuestTrackerPick pick = QuestTaskTrackerPick(m_position);
        // A picked objective is drawn again even if it is the same one, because the lines below it
        // may have changed. An unchanged quest without objectives is left alone.
        if (pick.quest != m_quest || pick.objective != NONE) {
            m_quest = pick.quest;
            m_objective = pick.objective;
            Refresh(m_quest, m_objective, true);
        }
    }
    void OnUiScale(void*) override { Refresh(m_quest, m_objective, true); }
    void OnTextDecoded(void* data) override {
        const auto* decoded = static_cast<const FrameTextDecoded*>(data);
        if (decoded)
            ShowSteps(decoded->key, decoded->text);
        FrameInvalidate(m_frameId);
    }
    void OnMove(void*) override {
        const Rect rect = FrameGetClientScreenRect(m_frameId);
        // Compares the panel's centre with the middle of the screen. A panel from 100 to 375 has
        // its centre at 237.5, which is in the left half of a screen 1000 wide.
        const bool left = (rect.x0 + rect.x1) * 0.5f < FrameGetScreenRect().x * 0.5f;
        if (left != m_imageLeft) {
            m_imageLeft = left;
            Arrange();
        }
    }
    void OnSize(void* data) override {
        m_width = static_cast<const FrameSizeMsg*>(data)->width;
        Arrange();
    }
    void Arrange() {
        const HFrame label = Label();
        if (!label)
            AssertFailed("labelFrameId", __FILE__, __LINE__);
        const Vec2 measured = FrameMeasure(label, LABEL_AREA);
        // Label and picture both end at c, the larger of their heights. A label 20 high starts at
        // 12 beside a picture at 0; one 48 high starts at 0 and the picture at 16. On the right
        // the picture's x is 275 - 32 = 243.
        const float c = std::max(measured.y, IMAGE_SIDE);
        FrameSetRect(label, {m_imageLeft ? LABEL_X : 0.0f, c - measured.y}, measured);
        FrameSetRect(Image(), {m_imageLeft ? 0.0f : m_width - IMAGE_SIDE, c - IMAGE_SIDE},
                     {IMAGE_SIDE, IMAGE_SIDE});
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (m && m->result)
            *m->result = {PANEL_WIDTH, std::max(IMAGE_SIDE, FrameMeasure(Label(), LABEL_AREA).y)};
    }
};

class CTracker : public CCtlInstance {
public:
    void OnCreate(void*) override {
        FrameRegisterMsg(m_frameId, UI_MSG_PREF_WINDOW_CHANGED);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        // The gamepad's input guide stands above the tracker, with the outpost's buttons there.
        const uintptr_t context = MissionCliGetMap() == MISSION_MAP_OUTPOST ? INPUT_GUIDE_CONTEXT_OUTPOST
                                                                           : INPUT_GUIDE_CONTEXT_GAME;
        FrameCreate(m_frameId, 0x300, QUEST_TRACKER_CHILD_HINT, GmInputGuideProc,
                    reinterpret_cast<void*>(context), nullptr);
        FrameCreate(m_frameId, 0x300, QUEST_TRACKER_CHILD_PANEL, QuestTaskTrackerPanelProc,
                    reinterpret_cast<void*>(uintptr_t(1)), nullptr);
        ShowParts();
    }
    // Runs at creation and on a change of either preference. It sets both parts afresh, then asks
    // for a new layout, because OnSize skips a hidden panel.
    void ShowParts() {
        FrameShowIfValid(FrameGetChild(m_frameId, QUEST_TRACKER_CHILD_PANEL),
                         PrefIsWindowVisible(QUEST_TRACKER_PREF_PANEL));
        FrameShowIfValid(FrameGetChild(m_frameId, QUEST_TRACKER_CHILD_HINT),
                         PrefIsWindowVisible(QUEST_TRACKER_PREF_HINT));
        FrameRelayout(m_frameId);
    }
    void OnSize(void* data) override {
        const auto* size = static_cast<const FrameSizeMsg*>(data);
        if (const HFrame hint = FrameGetChild(m_frameId, QUEST_TRACKER_CHILD_HINT)) {
            const Vec2 measured = FrameMeasure(hint, {size->width, size->height});
            // The hint lies outside the tracker's own rectangle, from minus its height to 0, so
            // OnMeasure does not count it.
            FrameSetRect(hint, {0, -measured.y}, measured);
        }
        const HFrame panel = FrameGetChild(m_frameId, QUEST_TRACKER_CHILD_PANEL);
        if (panel && FrameIsShown(panel)) {
            const Vec2 measured = FrameMeasure(panel, {PANEL_WIDTH, IMAGE_SIDE});
            FrameSetRect(panel, {0, 0}, {measured.x, std::max(measured.y, IMAGE_SIDE)});
        }
    }
    void OnMeasure(void* data) override {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        if (m && m->result)
            *m->result = {PANEL_WIDTH, IMAGE_SIDE};
    }
};

}  // namespace questtracker

using namespace questtracker;

// Objectives shut out the active quest as soon as the list has one, even if all are done; both
// members are then NONE. Only position 0 gets a pick. With objective 4 done and 5 open, position 0
// gets {NONE, 5}.
QuestTrackerPick QuestTaskTrackerPick(uint32_t position) {
    uint32_t index = 0;
    uint32_t id = CharCliObjectiveEnum(&index);
    if (id != CHAR_CHALLENGE_NONE) {
        QuestTrackerPick pick{NONE, NONE};
        if (position == 0) {
            for (; id != CHAR_CHALLENGE_NONE; id = CharCliObjectiveEnum(&index)) {
                CharObjectiveInfo info{};
                CharCliObjectiveGetInfo(id, &info);
                if (!(info.flags & CHAR_OBJECTIVE_FLAG_DONE)) {
                    pick.objective = id;
                    break;
                }
            }
        }
        return pick;
    }
    uint32_t active = 0;
    if (position == 0 && CharCliQuestGetActive(&active, nullptr, nullptr))
        return {active, NONE};
    return {NONE, NONE};
}

bool QuestTaskTrackerGetState(HFrame panel, QuestTrackerState* out) {
    auto* obj =
        panel ? static_cast<CCtlInstance*>(FrameGetClassInstance(panel, QuestTaskTrackerPanelProc)) : nullptr;
    if (!obj)
        return false;
    // The cast relies on the lookup above being keyed by QuestTaskTrackerPanelProc, the procedure
    // that runs CPanel.
    const auto* p = static_cast<const CPanel*>(obj);
    *out = {p->m_quest, p->m_objective, p->m_imageFile, p->m_imageLeft};
    return true;
}

uint32_t QuestTaskTrackerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == UI_MSG_PREF_WINDOW_CHANGED) {
        const uint32_t pref = data ? *static_cast<const uint32_t*>(data) : 0;
        if (pref == QUEST_TRACKER_PREF_PANEL || pref == QUEST_TRACKER_PREF_HINT)
            UiCtlInstanceGet<CTracker>(hdr)->ShowParts();
        return 0;
    }
    return UiCtlInstance<CTracker>(hdr, data, out);
}

uint32_t QuestTaskTrackerPanelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId >= FIRST_MSG && hdr.msgId <= LAST_MSG) {
        // Notices are dropped while the frame's param slot is empty, and are not passed on to the
        // general handling either way.
        if (hdr.param && *hdr.param)
            UiCtlInstanceGet<CPanel>(hdr)->OnNotice(hdr.msgId, data);
        return 0;
    }
    return UiCtlInstance<CPanel>(hdr, data, out);
}
