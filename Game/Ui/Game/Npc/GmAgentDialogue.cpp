// The dialogue bubble over the tooltip frame's look: waits for its reading time, asks its queue
// whether to show, and follows its timer to the fade-out.
#include "Game/Ui/Game/Npc/GmAgentDialogue.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Sound/Sound.h"
#include "Game/AgentView/AgentView.h"
#include "Game/AgentView/AvCharApi.h"
#include "Game/Char/CharCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Controls/UiFrameQueue.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/Npc/GmNpc.h"
#include "Game/Ui/Game/Npc/GmNpcInt.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>

namespace {

// The bubble's single timer. DialogueShow and DialogueHurry kill it before setting it again, so
// only one deadline is pending at a time.
constexpr uint32_t DIALOGUE_TIMER = 0;
constexpr uint32_t DIALOGUE_NAME_STYLE = 8;
constexpr uint32_t DIALOGUE_LINE_STYLE = 7;
constexpr uint32_t DIALOGUE_CHAT_CHANNEL = 11;
// The portrait frame's creation style. The player value is the other speakers' value with the bit
// 0x20000 added.
constexpr uint32_t DIALOGUE_DOLL_PLAYER = 0x28000;
constexpr uint32_t DIALOGUE_DOLL_OTHER = 0x8000;
constexpr uint32_t DIALOGUE_LOOK_SLOTS = 5;
constexpr uint32_t DIALOGUE_DOLL_PRESET = 14;
constexpr float DIALOGUE_GAP = 4.0f;

// State of one bubble, created in DialogueCreate and found again through the frame's parameter
// word. The bubble starts at opacity 0. DialogueShow fades it in, either when its line is decoded
// or on GM_DIALOGUE_MSG_SHOW, and DialogueClose fades it out when the timer fires or a hurry finds
// it has been up long enough.
struct AgentDialogue {
    HFrame frameId = 0;
    // The TimeGetMs value at the end of DialogueShow. It means nothing until shown is true, which
    // is why DialogueOnMsg checks shown before it calls DialogueHurry.
    uint32_t start = 0;
    AgentId agent = 0;
    // In seconds. Zero means the reading time is still unknown and the bubble cannot show. Then it
    // holds the reading time, from DialogueShow on the length given to the timer, and after a
    // hurry the seconds that were left at that moment.
    float duration = 0;
    bool shown = false;
    // Set before the attempt, so a speaker without a composite is not looked up again.
    bool portraitTried = false;
};

// Asks the parent side a question. The answer is filled with the preset first, so the preset
// stands when no receiver writes one.
void DialogueNotify(HFrame id, uint32_t code, uint32_t preset, uint32_t* answer) {
    *answer = preset;
    FrameNotify(id, code, nullptr, answer);
}

// The preset of 1 makes a bubble that gets no answer free to show itself.
bool DialogueMayShow(HFrame id) {
    uint32_t answer = 0;
    DialogueNotify(id, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, 1, &answer);
    return answer != 0;
}

void DialogueDollSend(HFrame doll, uint32_t msg, const void* data) {
    FrameSendMsg(doll, msg, const_cast<void*>(data), nullptr);
}

// The speaker's portrait; none for a speaker without a character model.
void DialoguePortrait(AgentDialogue* d) {
    if (d->portraitTried)
        return;
    d->portraitTried = true;
    const HFrame id = d->frameId;
    HModel model = nullptr;
    HComposite composite = d->agent ? AvGetComposite(d->agent, &model) : nullptr;
    // AvGetComposite hands out a model handle as well. Only the composite is needed here, so the
    // model is closed at once, before the early return below.
    if (model)
        ModelClose(model);
    if (!composite) {
        FrameUnregisterMsg(id, FRAME_MSG_UPDATE);
        return;
    }
    // The composite handle stays open from here to the CompositeClose below, since the last branch
    // still sends it to the doll.
    const uint32_t style = AvCharIsPlayer(d->agent) ? DIALOGUE_DOLL_PLAYER : DIALOGUE_DOLL_OTHER;
    const HFrame doll = FrameCreate(id, style, GM_DIALOGUE_CHILD_PORTRAIT, GmNpcDollProc(), nullptr, nullptr);
    FrameSubclass(doll, UiCtlSelectionLookProc, 1);
    const GmDollView view{0, 0, DIALOGUE_DOLL_PRESET};
    DialogueDollSend(doll, DOLL_MSG_VIEW, &view);
    // Only a player's word is an appearance: another speaker's (a colour and scale) shows its own
    // composite.
    if (const uint32_t appearance = CharCliAgentGetPlayerAppearance(d->agent)) {
        // A null composite is sent first, so the doll is then built from the appearance and the
        // items that follow instead of from a ready composite.
        const HComposite none = nullptr;
        DialogueDollSend(doll, DOLL_MSG_SHOW_COMPOSITE, &none);
        DialogueDollSend(doll, DOLL_MSG_APPEARANCE, &appearance);
        for (uint32_t slot = 0; slot < DIALOGUE_LOOK_SLOTS; ++slot) {
            // The word packs two 16-bit halves and a zero low half means the slot is empty. For
            // example 0x00020015 is sent as 0x15 and 2.
            const uint32_t item = CharCliAgentGetLookItem(d->agent, slot);
            if (!(item & 0xFFFF))
                continue;
            const GmDollCompositeItem entry{item & 0xFFFF, item >> 16,
                                            CharCliAgentGetLookValue(d->agent, slot)};
            DialogueDollSend(doll, DOLL_MSG_COMPOSITE_ITEM, &entry);
        }
    } else {
        DialogueDollSend(doll, DOLL_MSG_SHOW_COMPOSITE, &composite);
    }
    CompositeClose(composite);
    const GmDollPreset preset{3, 1};
    DialogueDollSend(doll, DOLL_MSG_PRESET, &preset);
    // The doll is given its opacity by message. It gets the bubble's present value now, and the
    // FRAME_MSG_UPDATE case passes on later values, so the portrait follows the fades.
    const float opacity = FrameGetOpacity(id);
    DialogueDollSend(doll, DOLL_MSG_OPACITY, &opacity);
    FrameRegisterMsg(id, FRAME_MSG_UPDATE);
    // With a portrait present DialogueLayout narrows the texts and raises the minimum height, so
    // the earlier layout no longer holds.
    FrameRelayout(id);
}

// Sends the line to the chat as an agent's message. The coded texts are read back from the two
// text children, because AgentDialogue keeps no copy of them. An empty text goes out as a null
// pointer. The pointers refer to the local arrays, which live until the broadcast returns.
void DialogueChatCopy(AgentDialogue* d) {
    TArray<char16_t> line, name;
    CtlTextMlGetCodedText(FrameGetChild(d->frameId, GM_DIALOGUE_CHILD_LINE), &line);
    CtlTextMlGetCodedText(FrameGetChild(d->frameId, GM_DIALOGUE_CHILD_NAME), &name);
    const CharServerText chat{DIALOGUE_CHAT_CHANNEL,
                              line.Count() ? line.Ptr() : nullptr,
                              name.Count() ? name.Ptr() : nullptr,
                              nullptr,
                              d->agent,
                              1};
    FrameBroadcastMsg(UI_MSG_COMM_AGENT, const_cast<CharServerText*>(&chat), nullptr);
}

void DialoguePlaySound() {
    char16_t path[3];
    MakeArchiveFilePath(GM_DIALOGUE_SOUND, path);
    SndPlay(path, 0x41);
}

// Brings the bubble up once. Callers must make sure that duration is known, since the timer is
// computed from it.
void DialogueShow(AgentDialogue* d) {
    const HFrame id = d->frameId;
    DialoguePortrait(d);
    FrameFadeOpacity(id, 0, 1, GM_DIALOGUE_FADE_SECONDS, 0);
    uint32_t waiting = 0;
    DialogueNotify(id, UI_FRAME_QUEUE_NOTIFY_SIBLING_QUEUED, 0, &waiting);
    // With another line waiting, a long bubble is cut to the hurried time; otherwise one second is
    // added. A reading time of 10 becomes 4 with a line waiting and 11 without, while 3 becomes 4
    // in both cases.
    d->duration = waiting && d->duration > GM_DIALOGUE_HURRIED_SECONDS ? GM_DIALOGUE_HURRIED_SECONDS
                                                                       : d->duration + 1.0f;
    FrameKillTimer(id, DIALOGUE_TIMER);
    FrameSetTimer(id, DIALOGUE_TIMER, d->duration);
    d->shown = true;
    DialoguePlaySound();
    DialogueChatCopy(d);
    // Elapsed time in DialogueHurry counts from here.
    d->start = TimeGetMs();
}

// Ends a bubble that has had its time. The timer is killed first so that it cannot fire during the
// fade, the frame is destroyed by the fade's end flag, and the queue is told that the visible
// bubble is done.
void DialogueClose(AgentDialogue* d) {
    const HFrame id = d->frameId;
    FrameKillTimer(id, DIALOGUE_TIMER);
    FrameFadeOpacity(id, 1, 0, GM_DIALOGUE_FADE_SECONDS, FRAME_FADE_DESTROY);
    uint32_t ignored = 0;
    FrameNotify(id, UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE, nullptr, &ignored);
}

// Shortens a bubble so that its whole time on screen comes to the hurried time. It does nothing
// unless the queue answers that this bubble is the active one.
void DialogueHurry(AgentDialogue* d) {
    if (!DialogueMayShow(d->frameId))
        return;
    const float elapsed = float(TimeGetMs() - d->start) / 1000.0f;
    if (elapsed >= GM_DIALOGUE_HURRIED_SECONDS) {
        DialogueClose(d);
    } else if (d->duration > GM_DIALOGUE_HURRIED_SECONDS) {
        d->duration = GM_DIALOGUE_HURRIED_SECONDS - elapsed;
        FrameKillTimer(d->frameId, DIALOGUE_TIMER);
        FrameSetTimer(d->frameId, DIALOGUE_TIMER, d->duration);
    }
}

// Runs when the line's text has been decoded, as the reading time is measured on the decoded text.
// A duration that is already set is kept, and such a bubble waits for GM_DIALOGUE_MSG_SHOW. If the
// queue says no here, the stored duration lets that later message show it.
void DialogueOnDecoded(AgentDialogue* d) {
    if (d->duration != 0)
        return;
    TArray<char16_t> text;
    CtlTextMlGetDecodedText(FrameGetChild(d->frameId, GM_DIALOGUE_CHILD_LINE), &text);
    d->duration = GmTextGetReadSeconds(text.Count() ? text.Ptr() : u"");
    if (DialogueMayShow(d->frameId))
        DialogueShow(d);
}

HFrame DialogueText(HFrame id, uint32_t code, uint32_t style, const char16_t* coded) {
    const HFrame text = FrameCreate(id, 0, code, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(text, 0, 0xFFFFFFFFu);
    FrameSetTextStyle(text, style);
    if (coded && coded[0])
        CtlTextMlSetCodedText(text, coded);
    return text;
}

// Builds the bubble from a notice, which must be present. The state is filled before the text
// children are made, because their notifications are handled through it.
void DialogueCreate(const FrameMsgHdr& hdr, const CharAgentNotice* line) {
    if (!line)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    AgentDialogue* d = GmCtlObjNew<AgentDialogue>(hdr, "!obj");
    d->frameId = hdr.frameId;
    d->agent = line->agent;
    // Milliseconds to seconds. Zero leaves the time to be worked out in DialogueOnDecoded.
    d->duration = float(line->zero) / 1000.0f;
    DialogueText(hdr.frameId, GM_DIALOGUE_CHILD_NAME, DIALOGUE_NAME_STYLE, line->name);
    DialogueText(hdr.frameId, GM_DIALOGUE_CHILD_LINE, DIALOGUE_LINE_STYLE, line->text);
    // The bubble exists and can be measured from now on, but stays invisible until DialogueShow
    // fades it in.
    FrameSetOpacity(hdr.frameId, 0);
    DialoguePortrait(d);
}

// The portrait at one side, then the name along the top and the line under it.
float DialogueLayout(HFrame id, float width, float height, bool place) {
    Rect margins{0, 0, width, height};
    const bool right = FrameTestStyles(id, GM_DIALOGUE_STYLE_RIGHT);
    float textWidth = width;
    if (const HFrame portrait = FrameGetChild(id, GM_DIALOGUE_CHILD_PORTRAIT)) {
        if (place) {
            FrameMarginsParams p{
                FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT,
                GM_DIALOGUE_PORTRAIT,
                GM_DIALOGUE_PORTRAIT,
                0,
                0,
                0,
                0};
            FramePlaceInMargins(portrait, right ? 0x98 : 0x94, &margins, &p);
            FrameMarginsInset(DIALOGUE_GAP, right ? FRAME_MARGIN_RIGHT : FRAME_MARGIN_LEFT, &margins);
        }
        // At a width of 300 the texts get 300 - 70 - 4 = 226. The clamp keeps a very narrow bubble
        // from measuring with a negative width.
        textWidth = std::max(0.0f, width - GM_DIALOGUE_PORTRAIT - DIALOGUE_GAP);
    }
    const HFrame name = FrameGetChild(id, GM_DIALOGUE_CHILD_NAME);
    const HFrame line = FrameGetChild(id, GM_DIALOGUE_CHILD_LINE);
    const float font = FrameGetFontHeight(id);
    if (place) {
        FrameMarginsParams p{};
        FramePlaceInMargins(name, 0x130, &margins, &p);
        FrameMarginsInset(font, FRAME_MARGIN_TOP, &margins);
        FramePlaceInMargins(line, 0x30, &margins, &p);
    }
    // One font height separates name and line. A name of 14, a font of 12 and a line of 28 need
    // 54, which the portrait raises to 70.
    const float texts = FrameMeasure(name, {textWidth, 0}).y + font + FrameMeasure(line, {textWidth, 0}).y;
    return FrameGetChild(id, GM_DIALOGUE_CHILD_PORTRAIT) ? std::max(GM_DIALOGUE_PORTRAIT, texts) : texts;
}

uint32_t DialogueOnMsg(const FrameMsgHdr& hdr, void* data, void* out) {
    AgentDialogue* d = GmCtlObjOf<AgentDialogue>(hdr);
    const HFrame id = hdr.frameId;
    switch (hdr.msgId) {
        case GM_DIALOGUE_MSG_SHOW:
            // A show request that comes before the line is decoded is dropped here.
            // DialogueOnDecoded asks the queue itself once the time is known, so the bubble still
            // appears. The shown test keeps a repeated request from playing the sound and copying
            // the line again.
            if (d->duration != 0 && !d->shown)
                DialogueShow(d);
            return 0;
        case GM_DIALOGUE_MSG_DISMISS:
            FrameKillTimer(id, DIALOGUE_TIMER);
            // Fades from the present opacity, since a dismissal can reach a bubble that is still
            // invisible or halfway through a fade.
            FrameFadeOpacity(id, FrameGetOpacity(id), 0, GM_DIALOGUE_FADE_SECONDS, FRAME_FADE_DESTROY);
            if (out)
                *static_cast<uint32_t*>(out) = 0;
            return 0;
        case GM_DIALOGUE_MSG_HURRY:
            if (d->shown)
                DialogueHurry(d);
            return 0;
        case FRAME_MSG_NOTIFY: {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            // Only the line's decoding matters, as the name does not count towards the reading
            // time.
            if (n->childCode == GM_DIALOGUE_CHILD_LINE && n->notifyId == CTL_TEXTML_NOTIFY_DECODED)
                DialogueOnDecoded(d);
            return 0;
        }
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameTimerMsg*>(data)->timerId == DIALOGUE_TIMER) {
                DialogueClose(d);
                return 0;
            }
            break;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            if (mouse->button == 0 && (mouse->flags & 1)) {
                // A click destroys the bubble at once, without a fade. The state goes with the
                // frame, so nothing may touch d afterwards.
                FrameDestroy(id);
                return 0;
            }
            break;
        }
        case FRAME_MSG_UPDATE:
            if (const HFrame portrait = FrameGetChild(id, GM_DIALOGUE_CHILD_PORTRAIT)) {
                const float opacity = FrameGetOpacity(id);
                DialogueDollSend(portrait, DOLL_MSG_OPACITY, &opacity);
            }
            break;
        case FRAME_MSG_SIZE:
        case FRAME_MSG_MEASURE:
            NpcSizeOrMeasure(hdr, data, DialogueLayout);
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace

// The frame procedure of the bubble. It takes its look from UiCtlTipProc, creates and frees the
// AgentDialogue, and passes other messages to DialogueOnMsg.
uint32_t GmAgentDialogueBuilder(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            static_cast<FrameClassCreateData*>(data)->baseProc = UiCtlTipProc;
            break;
        case FRAME_MSG_CREATE:
            DialogueCreate(hdr,
                           static_cast<const CharAgentNotice*>(data ? *static_cast<void**>(data) : nullptr));
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<AgentDialogue>(hdr);
            break;
        default:
            // Messages can come while no state is attached to the frame. Those go to the default
            // procedure, because DialogueOnMsg uses the state without a check.
            if (hdr.param && *hdr.param)
                return DialogueOnMsg(hdr, data, out);
            break;
    }
    return FrameDefProc(hdr, data, out);
}

bool GmAgentDialogueGetState(HFrame bubble, GmAgentDialogueState* state) {
    // A frame without an instance of this class gives null. The function then returns false and
    // leaves state untouched.
    const auto* d = static_cast<const AgentDialogue*>(FrameGetClassInstance(bubble, GmAgentDialogueBuilder));
    if (!d)
        return false;
    *state = {d->duration, d->shown};
    return true;
}
