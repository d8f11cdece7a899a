// The celebration shown when a quest or mission completes: an animated banner or medal lit by one
// light, the completion notes near the top and the rewards near the bottom (both also go to the
// chat log). Everything fades on timers, and a one-second heartbeat removes the overlay once
// nothing is left. Medals, kinds and flags are the server's words: an unexpected one shows the
// nearest sensible thing rather than stopping the program.
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Game/Char/CharCli.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlInstance.h"
#include "Game/Ui/Game/GmChatText.h"
#include "Game/Ui/Game/Mission/MissionHud.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

// All four timers belong to the overlay's frame, not to the boxes, so their numbers must differ
// and OnTimer can tell them apart.
enum : uint32_t {
    QUEST_TIMER_MODEL = 0,
    QUEST_TIMER_NOTES = 1,
    QUEST_TIMER_REWARDS = 2,
    QUEST_TIMER_HEARTBEAT = 3,
};
// A box is found again by its code, which is how a new one replaces the old and how the heartbeat
// sees whether one is left.
constexpr uint32_t CHILD_NOTES = 0;
constexpr uint32_t CHILD_REWARDS = 1;
constexpr uint32_t COMM_COMPLETION = 10;
// In the first word of a reward record this value selects the plain reward text in ShowRewards
// instead of the medal list.
constexpr uint32_t MEDAL_SIMPLE = 4;
constexpr uint32_t SEQ_BANNER = 0x35E6AE29;
constexpr uint32_t SEQ_MEDAL_1 = 0xEED59343;
constexpr uint32_t SEQ_MEDAL_2 = 0x36375250;
constexpr uint32_t SEQ_MEDAL_3 = 0x3000A470;
constexpr uint32_t SEQ_MEDAL_1_ALONE = 0x31E4DA33;
constexpr uint32_t SEQ_SECONDARY = 0xEFFC3528;
constexpr uint32_t SEQ_BOTH_GAINED = 0xCB8A2E7F;
constexpr uint32_t SEQ_PRIMARY_KEPT = 0xB23844D1;
constexpr uint32_t SEQ_SIMPLE = 0xD08981E2;
// The flags are bits and may be combined: 3 means both primary and secondary.
constexpr uint32_t FLAG_PRIMARY = 1;
constexpr uint32_t FLAG_SECONDARY = 2;

// The records of the five messages, as far as the overlay reads them.
struct QuestMsg {
    // This is null for the notices that bring no notes; ShowNotes then just removes the old box.
    const char16_t* notes;
    uint32_t count;
    // The records are borrowed and may lie on the stack of GmQuestCompleteProc, so they must not
    // be kept after OnMessage returns.
    const CharReward* rewards;
    uint32_t word3;  // 0x10000157: the medal; 0x10000158: the completion flags
    uint32_t word4;  // 0x10000158: the flags gained
};

// The medal's text; 100298 for none or a medal the table does not know.
TextId MedalText(uint32_t medal) {
    return medal >= 1 && medal <= 3 ? ConstCharGetMissionMedalName(medal) : 100298;
}

// Each message replaces all that is on show: OnMessage picks a model, then ShowModel, ShowNotes
// and ShowRewards each stop their own timer and remove their old content before adding the new.
// Model, notes and rewards then end separately, and the heartbeat destroys the frame when it finds
// none of them left.
class CQuestComplete : public CCtlInstance {
public:
    void OnCreate(void*) override {
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFFu);
        // The messages form one unbroken range, and GmQuestCompleteProc tests for the same two
        // ends. A message added outside it would not arrive here.
        for (uint32_t msg = UI_MSG_QUEST_NOTICE_A; msg <= UI_MSG_LOCATION_TAG; ++msg)
            FrameRegisterMsg(m_frameId, msg);
        FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER_3D);
        // The heartbeat starts at creation, so an overlay that has received nothing to show by the
        // first beat destroys itself.
        FrameSetTimer(m_frameId, QUEST_TIMER_HEARTBEAT, 1.0f);
    }
    void OnDestroy() override {
        FrameKillTimer(m_frameId, QUEST_TIMER_MODEL);
        CloseModel();
    }
    void OnTimer(void* data) override;
    void OnRender3d(void* data) override;
    void OnSize(void* data) override;

    void OnMessage(uint32_t msgId, const QuestMsg& msg);
    // Both handles are cleared after release, so this may be called again with nothing open, as
    // ShowModel does at the start and again when the sequence is missing.
    void CloseModel() {
        if (m_model)
            ModelClose(m_model);
        m_model = nullptr;
        if (m_light)
            HandleClose(reinterpret_cast<HandleRec*>(m_light));
        m_light = nullptr;
    }
    void ShowModel(uint32_t fileId, uint32_t sequence);
    void ShowNotes(const char16_t* notes);
    void ShowRewards(const CharReward* rewards, uint32_t count, bool post);
    // The caller must first destroy the box that holds this code and stop its timer. The seven
    // seconds run from creation and include the one-second fade-in, so with the fade-out a box
    // lasts about eight seconds.
    HFrame MakeBox(uint32_t code, uint32_t style, const char16_t* text, uint32_t timer) {
        const HFrame box =
            FrameCreate(m_frameId, style, code, CtlTextMlProc, const_cast<char16_t*>(text), nullptr);
        FrameSubclass(box, UiCtlTipProc, 0);
        FrameSetMouseFlags(box, 0, 0xFFFFFFFFu);
        FrameFadeOpacity(box, 0.0f, 1.0f, 1.0f, 4);
        FrameSetTimer(m_frameId, timer, 7.0f);
        // The box has no place yet; OnSize measures and positions it.
        FrameRelayout(m_frameId);
        return box;
    }

    // The heartbeat takes a null model to mean that the animation is over, so the handle must be
    // cleared whenever the model is closed.
    HModel m_model;
    HGrLight m_light;
};

void CQuestComplete::ShowModel(uint32_t fileId, uint32_t sequence) {
    // A timer left from the previous model would close the new one too early.
    FrameKillTimer(m_frameId, QUEST_TIMER_MODEL);
    CloseModel();
    // File 0 is how GmQuestCompleteChooseModel says that there is nothing to animate; the old
    // model is gone by now and no error is logged.
    if (!fileId)
        return;
    m_model = ModelCreate(UiCtlArt::CPath(fileId), Vec3{0, 0, 0}, 0x12);
    // A failed load costs only the animation: OnMessage goes on to show the notes and rewards.
    if (!m_model) {
        LogMsg(LOG_ERROR, "Quest complete: model %u did not load", fileId);
        return;
    }
    ModelPlaySequence(m_model, sequence, 4);
    const GrLightColor white = {255, 255, 255};
    m_light = GrLightCreate(GR_LIGHT_DIRECTIONAL, white, 1.0f);
    GrLightSetDirection(m_light, Vec3{1, -1, 1}, false);
    GrLightSetDualColor(m_light, white, 0.5f);
    // The light stays off except while OnRender3d draws the model, so that it does not light other
    // scenes.
    GrLightDisable(m_light);
    uint32_t count = 0, start = 0;
    ModelGetSequenceRange(m_model, sequence, &count, &start);
    ModelSequenceData first = {};
    // The first entry of the sequence's range gives the time on show. If it lasts 6.5 seconds,
    // OnTimer closes the model after 6.5 seconds. A missing entry, a failed query or a length of
    // zero would leave the timer without a usable time, so the model is closed at once.
    if (count >= 1 && ModelQuerySequence(m_model, start, &first) >= 0 && first.duration > 0) {
        FrameSetTimer(m_frameId, QUEST_TIMER_MODEL, first.duration);
    } else {
        // A model without the sequence shows nothing to wait for.
        LogMsg(LOG_ERROR, "Quest complete: model %u has no sequence 0x%08X", fileId, sequence);
        CloseModel();
    }
}

void CQuestComplete::ShowNotes(const char16_t* notes) {
    // The old box goes even when the new message has no notes, so notes never stand beside the
    // rewards of a later message.
    FrameKillTimer(m_frameId, QUEST_TIMER_NOTES);
    if (const HFrame old = FrameGetChild(m_frameId, CHILD_NOTES))
        FrameDestroy(old);
    if (!notes || !notes[0])
        return;
    // The notes come from the server: malformed coded text is refused, not shown or chatted.
    if (!TextValidateCoded(notes)) {
        LogMsg(LOG_ERROR, "Quest complete: the server's notes are not a valid coded text");
        return;
    }
    MakeBox(CHILD_NOTES, 0x80100, notes, QUEST_TIMER_NOTES);
    CommCliAddMessage(COMM_COMPLETION, notes);
}

void CQuestComplete::ShowRewards(const CharReward* rewards, uint32_t count, bool post) {
    FrameKillTimer(m_frameId, QUEST_TIMER_REWARDS);
    if (const HFrame old = FrameGetChild(m_frameId, CHILD_REWARDS))
        FrameDestroy(old);
    if (!count || !rewards)
        return;
    TArray<char16_t> blurb;
    // The first record alone decides the form of the whole text.
    const bool simple = rewards[0].words[0] == MEDAL_SIMPLE;
    if (simple) {
        // A simple reward names one record; further ones are ignored.
        const uint32_t a = rewards[0].words[1], b = rewards[0].words[2], c = rewards[0].words[3];
        // The text depends on which numbers are present, since a zero is left out rather than
        // shown. With a = 500, b = 0 and c = 2 the first two tests on b fail and text 64899 is
        // filled with 500 and 2; with a = 0 the others are not looked at.
        if (!a)
            TextEncodeIdToBuffer(&blurb, 3);
        else if (b && c)
            TextEncodeToBuffer(&blurb, 61803, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, b, TEXT_PARAM_NUM1 + 2,
                               c, TEXT_PARAM_END);
        else if (b)
            TextEncodeToBuffer(&blurb, 61802, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, b, TEXT_PARAM_END);
        else if (c)
            TextEncodeToBuffer(&blurb, 64899, TEXT_PARAM_NUM1, a, TEXT_PARAM_NUM1 + 1, c, TEXT_PARAM_END);
        else
            TextEncodeToBuffer(&blurb, 1237, TEXT_PARAM_NUM1, a, TEXT_PARAM_END);
    } else {
        // The box holds one text for all records: a heading, then for each record text 2 followed
        // by its three numbers and the name of its medal.
        TextEncodeIdToBuffer(&blurb, 33631);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t* w = rewards[i].words;
            TextAppendIdToBuffer(&blurb, 2);
            TextAppendToBuffer(&blurb, 33630, TEXT_PARAM_NUM1, w[1], TEXT_PARAM_NUM1 + 1, w[2],
                               TEXT_PARAM_NUM1 + 2, w[3], TEXT_PARAM_CODED1, TextEncodeId(MedalText(w[0])),
                               TEXT_PARAM_END);
        }
    }
    MakeBox(CHILD_REWARDS, 0x100, blurb.Ptr(), QUEST_TIMER_REWARDS);
    // The box is already made at this point; the flag holds back only the chat lines.
    if (!post)
        return;
    // The plain text can go to the chat as it stands. The medal list cannot, so below each record
    // gets a line of its own that also names the mission.
    if (simple) {
        CommCliAddMessage(COMM_COMPLETION, blurb.Ptr());
        return;
    }
    const uint32_t mapId = MissionCliGetMapId();
    // The map number is checked against the table's size before the lookup, and without a row the
    // name falls back to text 0.
    const ConstMission* row = mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t* w = rewards[i].words;
        TArray<char16_t> medal, name, line;
        TextEncodeIdToBuffer(&medal, MedalText(w[0]));
        TextEncodeIdToBuffer(&name, row ? row->name : 0);
        TextEncodeToBuffer(&line, 33632, TEXT_PARAM_NUM1, w[1], TEXT_PARAM_NUM1 + 1, w[2],
                           TEXT_PARAM_NUM1 + 2, w[3], TEXT_PARAM_CODED1, medal.Ptr(), TEXT_PARAM_CODED1 + 1,
                           name.Ptr(), TEXT_PARAM_END);
        CommCliAddMessage(COMM_COMPLETION, line.Ptr());
    }
}

void CQuestComplete::OnMessage(uint32_t msgId, const QuestMsg& msg) {
    // Only the two messages tested below choose a model by mission group; for the others, and for
    // a map outside the table, the kind stays 0.
    uint32_t kind = 0;
    if (msgId == UI_MSG_QUEST_COMPLETE || msgId == UI_MSG_QUEST_NOTICE_FLAGS) {
        const uint32_t mapId = MissionCliGetMapId();
        kind = mapId < MISSIONS ? ConstMissionGetClientData(mapId)->group : 0;
    }
    // The third word is passed both as the medal and as the flags. That works because the chooser
    // reads the medal only for UI_MSG_QUEST_COMPLETE and the flags only for
    // UI_MSG_QUEST_NOTICE_FLAGS.
    const GmQuestCompleteModel model =
        GmQuestCompleteChooseModel(msgId, kind, PartyCliIsReady(), msg.word3, msg.word3, msg.word4);
    ShowModel(model.fileId, model.sequence);
    ShowNotes(msg.notes);
    if (msgId == UI_MSG_QUEST_NOTICE_FLAGS) {
        // Only what was gained now is announced, not the flags in word3 from the completion. A
        // value of 3 adds both lines, the primary one first.
        if (msg.word4 & FLAG_PRIMARY)
            CommCliAddMessage(COMM_COMPLETION, TextEncodeId(1235));
        if (msg.word4 & FLAG_SECONDARY)
            CommCliAddMessage(COMM_COMPLETION, TextEncodeId(1236));
    }
    // UI_MSG_QUEST_NOTICE_A shows its rewards in the box without repeating them in the chat.
    ShowRewards(msg.rewards, msg.count, msgId != UI_MSG_QUEST_NOTICE_A);
}

void CQuestComplete::OnTimer(void* data) {
    const auto* timer = static_cast<const FrameTimerMsg*>(data);
    if (!timer)
        return;
    switch (timer->timerId) {
        case QUEST_TIMER_MODEL:
            CloseModel();
            break;
        case QUEST_TIMER_NOTES:
        case QUEST_TIMER_REWARDS: {
            const HFrame box =
                FrameGetChild(m_frameId, timer->timerId == QUEST_TIMER_NOTES ? CHILD_NOTES : CHILD_REWARDS);
            // The timer is stopped so that the fade is started once. The box is still found by its
            // code while it fades, which keeps the heartbeat from ending the overlay under it.
            FrameKillTimer(m_frameId, timer->timerId);
            if (box)
                FrameFadeOpacity(box, 1.0f, 0.0f, 1.0f, 1);
            break;
        }
        case QUEST_TIMER_HEARTBEAT:
            // The beat sets itself again only while something is left. Destroying the frame comes
            // last, and nothing of this object is used afterwards. With a single box, the overlay
            // goes at the first beat after the box has faded and been destroyed.
            if (!m_model && !FrameGetChild(m_frameId, CHILD_NOTES) &&
                !FrameGetChild(m_frameId, CHILD_REWARDS))
                FrameDestroy(m_frameId);
            else
                FrameSetTimer(m_frameId, QUEST_TIMER_HEARTBEAT, 1.0f);
            break;
        default:
            break;
    }
}

void CQuestComplete::OnRender3d(void* data) {
    const auto* render = static_cast<const FrameRender3dMsg*>(data);
    if (!m_model || !m_light || !render)
        return;
    // Both transforms are saved here and put back at the end in reverse order, so that drawing the
    // overlay does not move what is drawn after it.
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    FrameSet3dView(m_frameId, 1.3089970350265503f, 1000.0f, 0);
    const Vec3 eye{0, 250, -35}, target{0, 0, 0}, up{0, 0, -1};
    // The look-at multiplies onto the view in force: the overlay's own view starts from identity.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    GrDeviceClear(nullptr, 2, GrColor(0));
    GrLightEnable(m_light);
    Vec3 ray;
    // This is the unit vector from the eye to the target: (0, -250, 35) has a length of about
    // 252.4 and becomes roughly (0, -0.990, 0.139).
    MathNormalizeTo3(&ray, Vec3{target.x - eye.x, target.y - eye.y, target.z - eye.z});
    // The model code keeps a view of its own beside the device's transforms. It is given the same
    // eye and direction for the animation step and restored right after.
    ModelViewPush();
    ModelSetView(eye.x, eye.y, eye.z, ray.x, ray.y, ray.z);
    TArray<HGrModel> list;
    // This moves the animation on by the frame's time and collects the parts to draw; the list can
    // be empty, hence the tests before each use.
    ModelAnimate(m_model, render->seconds, &list, 0);
    ModelViewPop();
    if (list.Count())
        GrModelSetFrustum(list.Count(), list.Ptr());
    // Fog and haze are switched off for this draw so that the scene's settings do not tint the
    // model, and the saved fog returns afterwards.
    GrDevicePushFog(nullptr);
    GrDeviceSetFog(nullptr, GrColor(0), 0, 0);
    GrDeviceSetHazeRange(nullptr, 0, 0);
    if (list.Count())
        GrDeviceRender(nullptr, list.Count(), list.Ptr(), 0);
    GrDevicePopFog(nullptr);
    GrLightDisable(m_light);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

void CQuestComplete::OnSize(void* data) {
    const auto* size = static_cast<const FrameSizeMsg*>(data);
    const Vec2 screen = FrameGetScreenRect();
    // The total covers both cinematic bars, so half of it is the height of one. It is worked out
    // from the screen, while the boxes are placed by the frame's own size.
    const float bar = GmCinematicBarTotal(screen.x, screen.y) / 2;
    if (const HFrame notes = FrameGetChild(m_frameId, CHILD_NOTES)) {
        const Vec2 s = FrameMeasure(notes, {size->width, size->height});
        // Heights count from the bottom, so subtracting puts the notes below the upper bar. In a
        // frame of 1920 by 1080 without bars, a box of 400 by 100 lands at (760, 910).
        FrameSetRect(notes, {(size->width - s.x) / 2, size->height - bar - 70 - s.y}, s);
    }
    if (const HFrame rewards = FrameGetChild(m_frameId, CHILD_REWARDS)) {
        const Vec2 s = FrameMeasure(rewards, {size->width, size->height});
        // The rewards box stands on a fixed lower edge, 60 above the lower bar, and grows upwards
        // as records are added.
        FrameSetRect(rewards, {(size->width - s.x) / 2, bar + 60}, s);
    }
}

}  // namespace

// The choice depends on the arguments alone and touches no state. A file of 0 means no animation.
// When ready is set, the mission kind is not looked at.
GmQuestCompleteModel GmQuestCompleteChooseModel(uint32_t msgId, uint32_t kind, bool ready, uint32_t medal,
                                                uint32_t flags, uint32_t gained) {
    switch (msgId) {
        case UI_MSG_QUEST_NOTICE_A:
            return {301094, SEQ_BANNER};
        case UI_MSG_QUEST_NOTICE_B:
            return {301107, SEQ_BANNER};
        case UI_MSG_LOCATION_TAG:
            return {293044, SEQ_SIMPLE};
        case UI_MSG_QUEST_COMPLETE: {
            // Medals outside 1-3 take medal 3's sequence.
            const uint32_t seq2 = SEQ_MEDAL_2, seq3 = SEQ_MEDAL_3;
            if (ready)
                return {293044, medal == 1 ? SEQ_MEDAL_1 : medal == 2 ? seq2 : seq3};
            // Only three kinds have a completion model here. Kind 4 with medal 2 gives file 229493
            // and SEQ_MEDAL_2, while kind 3 gives nothing.
            if (kind != 2 && kind != 4 && kind != 5)
                return {0, 0};
            return {kind == 2 ? 175190u : 229493u, medal == 1 ? SEQ_MEDAL_1_ALONE : medal == 2 ? seq2 : seq3};
        }
        case UI_MSG_QUEST_NOTICE_FLAGS: {
            // The ready branch looks at everything completed, old or new. With flags = 2 and
            // gained = 1 the union is 3, which plays SEQ_MEDAL_2.
            const uint32_t all = flags | gained;
            if (ready) {
                if (all & FLAG_PRIMARY)
                    return {293044, (all & FLAG_SECONDARY) ? SEQ_MEDAL_2 : SEQ_MEDAL_1};
                if (all & FLAG_SECONDARY)
                    return {293044, SEQ_SECONDARY};
                return {293044, 0};
            }
            if (kind != 0 && kind != 1)
                return {0, 0};
            // The order matters from here on: a primary gained now goes before one already held.
            // Flags 2 with gained 1 plays SEQ_BOTH_GAINED, flags 1 with gained 2 plays
            // SEQ_PRIMARY_KEPT, and whatever is left takes the secondary sequence.
            if (gained & FLAG_PRIMARY)
                return {9179, (flags & FLAG_SECONDARY) ? SEQ_BOTH_GAINED : SEQ_MEDAL_1};
            if (flags & FLAG_PRIMARY)
                return {9179, SEQ_PRIMARY_KEPT};
            return {9179, SEQ_SECONDARY};
        }
        default:
            return {0, 0};
    }
}

uint32_t GmQuestCompleteProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // This message concerns the frame class and is answered before the instance is looked at.
    if (hdr.msgId == FRAME_MSG_CLASS_CREATE) {
        *static_cast<FrameClassCreateData*>(data)->styles |= FRAME_STYLE_CLIENT_CLIP;
        return 0;
    }
    if (hdr.msgId >= UI_MSG_QUEST_NOTICE_A && hdr.msgId <= UI_MSG_LOCATION_TAG) {
        // Without an instance or data the message is dropped, yet still counts as handled.
        if (hdr.param && *hdr.param && data) {
            QuestMsg msg = {};
            // The record is declared out here because msg.rewards may point to it until OnMessage
            // returns.
            CharReward entry = {};
            const auto* notice = static_cast<const CharQuestNotice*>(data);
            // This message brings a different structure from the others, so the data is read as a
            // notice only in the other branches.
            if (hdr.msgId == UI_MSG_QUEST_COMPLETE) {
                const auto* reward = static_cast<const CharRewardNotice*>(data);
                msg = {reward->text, reward->count, reward->entries, reward->a, 0};
            } else if (notice->count && notice->entry) {
                // The character client's notices carry no notes and one reward record.
                msg.count = 1;
                msg.rewards = &entry;
                // The first word takes the place of the medal, and the three values follow as
                // words 1 to 3, the layout ShowRewards expects.
                entry.words[0] = notice->entry->four;
                for (uint32_t i = 0; i < 3; ++i)
                    entry.words[1 + i] = notice->entry->values[i];
            }
            // Only this notice has its extra words read; for the other notices both words stay 0.
            if (hdr.msgId == UI_MSG_QUEST_NOTICE_FLAGS) {
                msg.word3 = notice->extra[0];
                msg.word4 = notice->extra[1];
            }
            UiCtlInstanceGet<CQuestComplete>(hdr)->OnMessage(hdr.msgId, msg);
        }
        return 0;
    }
    return UiCtlInstance<CQuestComplete>(hdr, data, out);
}
