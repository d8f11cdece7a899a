// The agent commander bar and its AI-mode and target buttons.
#include "Game/Ui/Game/Controls/GmCommander.h"

#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Item/ItemCli.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/Controls/GmAgentStatus.h"
#include "Game/Ui/Game/Controls/GmCommanderInt.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Game/Controls/GmSkBar.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/GmHeroCommander.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>
#include <bit>

namespace {

// Runs the commander bar of one agent as a frame with child frames: AI-mode buttons, a doll, two
// status bars, a skill bar, a target button and two effect strips. The bar's procedure creates the
// children, lays them out when it gets a size and, on a new agent, rebuilds the title and hands
// the agent down. The buttons store little beyond the agent id and work out their look afresh from
// the hero record, the carried bundle and the current target. A click goes to the character
// client, and the buttons redraw when the matching UI message comes back. Image lists and the
// effect monitor procedure are shared by all bars.
constexpr uint32_t TEXT_TITLE_HERO = 50497;
constexpr uint32_t TEXT_TITLE_AGENT = 44155;
constexpr uint32_t TEXT_AI_TIPS[CHAR_AI_MODES] = {44156, 44157, 44158};
constexpr uint32_t TEXT_TARGET_BUNDLE = 57912;
constexpr uint32_t TEXT_TARGET_OUTPOST = 56288;
constexpr uint32_t TEXT_TARGET_LOCKED = 56286;
constexpr uint32_t TEXT_TARGET_ATTACK = 56285;
constexpr uint32_t TEXT_TARGET_NONE = 56287;
// These four values index s_commanderTargetImages, so their numbers must match the order of the
// pictures in that art.
constexpr uint32_t TARGET_IMAGE_DISABLED = 2;
constexpr uint32_t TARGET_IMAGE_BUNDLE = 3;
constexpr uint32_t TARGET_IMAGE_LOCKED = 1;
constexpr uint32_t TARGET_IMAGE_FREE = 0;

// One cut serves both button classes, though each class keeps its own image list made from it.
const GmCtlArtCut COMMANDER_HIGHLIGHT_CUT = {21, 14, 0x100000, {32, 32}, {32, 32}, GM_COMMANDER_ART_HIGHLIGHT,
                                             1};
// The lists belong to the button classes rather than to single buttons. CommanderDrawImage skips a
// list that is null.
HFrameImageList s_commanderAiImages;
HFrameImageList s_commanderAiHighlight;
HFrameImageList s_commanderTargetImages;
HFrameImageList s_commanderTargetHighlight;
// Null until GmCommanderSetEffectMonitorProc supplies a procedure; GmCommanderEffectMonitorProc
// then stops handing out the placeholder.
FrameProc s_commanderEffectProc;

// Stands in for the effect strips while no monitor procedure is set. It measures as the full
// offered width and zero height, so CommanderBarLayout gives the strip a rectangle without height.
uint32_t CommanderEffectPlaceholderProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_MEASURE) {
        auto* m = static_cast<FrameMeasureMsg*>(data);
        *m->result = {m->width, 0};
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// The mask tells the placement code which of the two sizes to honour, so a size whose bit is
// missing may be passed as 0, as the skill bar's width is.
FrameMarginsParams CommanderFixed(uint32_t mask, float w, float h) {
    FrameMarginsParams p = {};
    p.inputMask = mask;
    p.width = w;
    p.height = h;
    return p;
}
constexpr uint32_t COMMANDER_FIXED =
    FrameMarginsParams::INPUT_WIDTH_EXACT | FrameMarginsParams::INPUT_HEIGHT_EXACT;

// Packs a number into the message's data pointer. The receiver has to cast it back and must not
// dereference it.
void* CommanderValue(uint32_t value) {
    return reinterpret_cast<void*>(uintptr_t(value));
}

// ---- The bar ----

struct CommanderBar {
    HFrame frame;
    // 0 means that no agent has been assigned yet.
    AgentId agent;
    // Copy of the encoded title last given to the frame, kept to answer
    // GM_COMMANDER_MSG_GET_TITLE.
    TArray<char16_t> title;
};

// Encodes the title from the profession text and the name, with the roster number in front for a
// hero that has one. It runs on assignment and again whenever a level, profession, name or number
// message concerns this agent.
void CommanderBarTitle(CommanderBar* bar) {
    if (!bar->agent)
        return;
    TArray<char16_t> professions, name, title;
    GmCommanderProfessionText(bar->agent, &professions);
    GmCommanderAgentName(bar->agent, &name);
    const CharActiveHero* hero = CharCliHeroGet(bar->agent);
    const GmHeroCommander* entry = hero ? GmHeroCommanderGet(hero->hero) : nullptr;
    // A hero without a commander entry is logged but still gets a title, the unnumbered one used
    // for other agents.
    if (hero && !entry)
        LogMsg(LOG_ERROR, "Agent commander: hero %u has no commander entry", hero->hero);
    // The roster index counts from 0 and the title from 1, so index 0 reads as 1. An unknown index
    // has to be caught here, before the addition turns it into a number on screen.
    if (entry && entry->rosterIndex != GM_HERO_ROSTER_UNKNOWN)
        TextEncodeToBuffer(&title, TEXT_TITLE_HERO, TEXT_PARAM_NUM1, entry->rosterIndex + 1,
                           TEXT_PARAM_CODED1, professions.Ptr(), TEXT_PARAM_CODED2, name.Ptr(),
                           TEXT_PARAM_END);
    else
        TextEncodeToBuffer(&title, TEXT_TITLE_AGENT, TEXT_PARAM_CODED1, professions.Ptr(), TEXT_PARAM_CODED2,
                           name.Ptr(), TEXT_PARAM_END);
    FrameSetTitle(bar->frame, title.Ptr());
    bar->title = title;
}

// Builds the children while the bar has no agent; CommanderBarAssign later finds them by the child
// codes given here.
void CommanderBarCreate(const FrameMsgHdr& hdr) {
    auto* bar = GmCtlObjNew<CommanderBar>(hdr, "!*hdr.param");
    bar->frame = hdr.frameId;
    bar->agent = 0;
    const HFrame frame = hdr.frameId;
    const FrameProc effects = GmCommanderEffectMonitorProc();
    // The mode is both the offset of the child code and the value sent to the button, so layout
    // can find a mode's button by code alone.
    for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode) {
        const HFrame button = FrameCreate(frame, 0x100, GM_COMMANDER_CHILD_AI_FIRST + mode,
                                          AgentCommanderAiButtonProc, nullptr, nullptr);
        FrameSendMsg(button, GM_COMMANDER_BTN_MSG_MODE, CommanderValue(mode), nullptr);
    }
    const HFrame doll =
        FrameCreate(frame, 0x2000, GM_COMMANDER_CHILD_DOLL, GmAgentDollProc, nullptr, nullptr);
    GmDollView view{0, 0, 14};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_VIEW, &view, nullptr);
    FrameCreate(frame, 0x4100, GM_COMMANDER_CHILD_EFFECTS, effects, nullptr, nullptr);
    // The map type is read once, at creation, so the skill bar keeps this style for as long as the
    // bar lives. The outpost style differs by the added bit 0x2000.
    const uint32_t barStyle = MissionCliGetMap() == MISSION_MAP_OUTPOST ? 0x16100 : 0x14100;
    FrameCreate(frame, barStyle, GM_COMMANDER_CHILD_SKILL_BAR, GmSkBarProc, nullptr, nullptr);
    FrameCreate(frame, 0x90100, GM_COMMANDER_CHILD_STATUS_TOP, GmAgentStatusProc, nullptr, nullptr);
    FrameCreate(frame, 0xA0100, GM_COMMANDER_CHILD_STATUS_BOTTOM, GmAgentStatusProc, nullptr, nullptr);
    FrameCreate(frame, 0x100, GM_COMMANDER_CHILD_TARGET, AgentCommanderTargetButtonProc, nullptr, nullptr);
    FrameCreate(frame, 0x6100, GM_COMMANDER_CHILD_EFFECTS_ABOVE, effects, nullptr, nullptr);
    for (uint32_t msg : {UI_MSG_AGENT_LEVEL, UI_MSG_AGENT_PROFESSIONS, UI_MSG_AGENT_NAME_CHANGED,
                         UI_MSG_AGENT_COMMANDER_QUERY_OPEN, UI_MSG_HERO_COMMANDER_NUMBER_CHANGED})
        FrameRegisterMsg(frame, msg);
    // Sent last, so that whoever is notified finds the children in place and the messages
    // registered. Code 7 is its counterpart on close.
    FrameNotify(frame, 8, nullptr, nullptr);
}

// Moves the whole bar to another agent. Repeating the current agent does nothing, so the doll's
// preset is not sent again and no second opened message goes out.
void CommanderBarAssign(CommanderBar* bar, AgentId agent) {
    if (agent == bar->agent)
        return;
    // Has to be stored before the title is built, because CommanderBarTitle reads the agent from
    // the bar.
    bar->agent = agent;
    CommanderBarTitle(bar);
    const HFrame frame = bar->frame;
    // These children take the agent through one common message number. The skill bar and the doll
    // have messages of their own and are served below.
    for (uint32_t code : {uint32_t(GM_COMMANDER_CHILD_EFFECTS), uint32_t(GM_COMMANDER_CHILD_EFFECTS_ABOVE),
                          uint32_t(GM_COMMANDER_CHILD_STATUS_TOP), uint32_t(GM_COMMANDER_CHILD_STATUS_BOTTOM),
                          uint32_t(GM_COMMANDER_CHILD_TARGET), 0u, 1u, 2u})
        FrameSendMsg(FrameGetChild(frame, code), 86, CommanderValue(agent), nullptr);
    FrameSendMsg(FrameGetChild(frame, GM_COMMANDER_CHILD_SKILL_BAR), GM_SK_BAR_MSG_AGENT,
                 CommanderValue(agent), nullptr);
    const HFrame doll = FrameGetChild(frame, GM_COMMANDER_CHILD_DOLL);
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_AGENT, CommanderValue(agent), nullptr);
    GmDollPreset preset{3, 1};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_PRESET, &preset, nullptr);
    // Broadcast after the children have been told, so a listener that asks the bar or its buttons
    // gets answers for the new agent.
    FrameBroadcastMsg(UI_MSG_AGENT_COMMANDER_OPENED, CommanderValue(agent), nullptr);
}

// Splits the bar into a top row and a lower row, then hangs the effect strips outside it. Here y
// grows upwards: the lower row starts at 0 and the upper status bar has the larger y. The sizes
// are clamped at 0 throughout, so a tiny bar yields empty children.
void CommanderBarLayout(HFrame frame, float w, float h) {
    auto child = [frame](uint32_t code) { return FrameGetChild(frame, code); };
    // A bar sized narrower than its own left margin (as it is before its window gives it a size)
    // lays its children out empty rather than in margins turned inside out.
    w = std::max(0.0f, w);
    h = std::max(0.0f, h);
    Rect margins = {0, 0, w, h};
    FrameMarginsParams target = CommanderFixed(COMMANDER_FIXED, 32, 32);
    // The target button and the skill bar make the bar's top row (top edge, as 0x10 says here),
    // so that the rest below it (doll, AI buttons, status bars) never lies under them.
    FramePlaceInMargins(child(GM_COMMANDER_CHILD_TARGET), 0x94, &margins, &target);
    const HFrame skillBar = child(GM_COMMANDER_CHILD_SKILL_BAR);
    // The 2 taken off the width is the gap inset on the left just below, so the height is measured
    // for the width the skill bar will really get.
    const Vec2 barSize = FrameMeasure(skillBar, {std::max(0.0f, margins.x1 - margins.x0 - 2), 0});
    // placedHeight is filled in by placing the target button, so that call must come first. The
    // taller of button and skill bar sets the row.
    const float rowHeight = std::max(std::max(0.0f, target.placedHeight), barSize.y);
    FrameMarginsInset(2, FRAME_MARGIN_LEFT, &margins);
    FrameMarginsParams bar = CommanderFixed(FrameMarginsParams::INPUT_HEIGHT_EXACT, 0, barSize.y);
    FramePlaceInMargins(skillBar, 0x30, &margins, &bar);

    // Starts over with fresh margins for the lower row. With h = 70 and a row of 40, 70 - 40 - 3
    // leaves 27, and the doll becomes a 27 by 27 square. The min keeps the left edge from passing
    // the right one when w is below 3.
    margins = {std::min(3.0f, w), 0, w, std::max(0.0f, h - rowHeight - 3)};
    const float side = std::max(0.0f, margins.y1 - margins.y0);
    FrameMarginsParams doll = CommanderFixed(COMMANDER_FIXED, side, side);
    FramePlaceInMargins(child(GM_COMMANDER_CHILD_DOLL), 0x94, &margins, &doll);
    FrameMarginsInset(2, FRAME_MARGIN_TOP | FRAME_MARGIN_BOTTOM, &margins);
    const float button = std::max(0.0f, margins.y1 - margins.y0 - 4);
    // Places the highest mode first and mode 0 last; since the placements share one set of
    // margins, reversing the loop would reverse the buttons on screen. The test decrements after
    // comparing, which lets the unsigned counter reach 0 and stop.
    for (uint32_t mode = CHAR_AI_MODES; mode-- > 0;) {
        FrameMarginsParams p = CommanderFixed(COMMANDER_FIXED, button, button);
        FramePlaceInMargins(child(GM_COMMANDER_CHILD_AI_FIRST + mode), 0x8A, &margins, &p);
    }
    FrameMarginsInset(4, FRAME_MARGIN_LEFT, &margins);
    FrameMarginsInset(2, FRAME_MARGIN_RIGHT, &margins);
    // The status bars split the remaining height evenly. With margins from y 2 to 25, half is
    // 11.5, so the lower bar starts at 2 and the upper one at 13.5.
    const float half = std::max(0.0f, margins.y1 - margins.y0) / 2;
    const float width = std::max(0.0f, margins.x1 - margins.x0);
    FrameSetRect(child(GM_COMMANDER_CHILD_STATUS_TOP), {margins.x0, margins.y1 - half}, {width, half});
    FrameSetRect(child(GM_COMMANDER_CHILD_STATUS_BOTTOM), {margins.x0, margins.y0}, {width, half});

    const HFrame above = child(GM_COMMANDER_CHILD_EFFECTS_ABOVE);
    // The icon size travels as the bits of a float, so the receiver must bit-cast it back, not
    // convert it. It is sent before measuring so that the measured size can depend on it. A row of
    // 40 gives this strip 26 and the other strip the full 40.
    FrameSendMsg(above, GM_COMMANDER_EFFECTS_MSG_ICON,
                 CommanderValue(std::bit_cast<uint32_t>(std::min(rowHeight, 26.0f))), nullptr);
    const Vec2 aboveSize = FrameMeasure(above, {w, 0});
    FrameSetRect(above, {0, -9}, aboveSize);
    const HFrame effects = child(GM_COMMANDER_CHILD_EFFECTS);
    FrameSendMsg(effects, GM_COMMANDER_EFFECTS_MSG_ICON, CommanderValue(std::bit_cast<uint32_t>(rowHeight)),
                 nullptr);
    const Vec2 effectsSize = FrameMeasure(effects, {w, 0});
    // Subtracting the height puts the strip's upper edge at -12 whatever its size: a height of 40
    // gives y = -52 and ends 12 below the bar's bottom edge.
    FrameSetRect(effects, {0, -12 - effectsSize.y}, effectsSize);
}

// ---- The buttons ----

struct CommanderAiButton {
    HFrame frame;
    AgentId agent;
    // Holds CHAR_AI_MODES until a mode is set. That value is one past the last valid mode, and
    // drawing and clicking both test for it.
    uint32_t mode;
};

struct CommanderTargetButton {
    HFrame frame;
    AgentId agent;
};

// An empty text removes the tooltip, so a button whose state has nothing to say does not keep its
// previous tip.
void CommanderSetTip(HFrame frame, const TArray<char16_t>& coded) {
    if (coded.Count())
        FrameSetTooltip(frame, 0, UiTipTextProc, coded.Ptr(), coded.Count() * sizeof(char16_t));
    else
        FrameClearTooltip(frame);
}

// Fills just the layers the caller asks for: bit 1 is the picture, bit 0x20 the highlight. The
// highlight depends on mouse focus, which is why both button procedures invalidate their content
// when the focus changes.
void CommanderDrawImage(HFrame frame, const FrameContentParams& params, HFrameImageList images,
                        uint32_t image, HFrameImageList highlight) {
    // Centres a 32 by 32 square; a width of 40 gives x from 4 to 36. In a frame smaller than 32
    // the offset goes negative and the square overhangs evenly.
    const float x = (params.width - 32) / 2, y = (params.height - 32) / 2;
    const GrRect square = {x, y, x + 32, y + 32};
    if ((params.layers & 1) && images)
        FrameSetLayerImage(frame, square, images, image, 0, nullptr);
    if ((params.layers & 0x20) && highlight && FrameHasMouseFocus(frame))
        FrameSetLayerImage(frame, square, highlight, 0, 5, nullptr);
}

// The pictures come in pairs per mode, idle then active: mode 1 gives image 2, or 3 when the hero
// is in that mode. The mode must be below CHAR_AI_MODES because it indexes the tip texts. The
// state reads as enabled even without a hero; the click handler checks for one itself.
GmCommanderButtonState AiButtonState(const CommanderAiButton& b) {
    const CharActiveHero* hero = b.agent ? CharCliHeroGet(b.agent) : nullptr;
    return {2 * b.mode + (hero && hero->aiMode == b.mode ? 1 : 0), 1, TEXT_AI_TIPS[b.mode]};
}

void AiButtonSetMode(CommanderAiButton* b, uint32_t mode) {
    if (mode >= CHAR_AI_MODES) {
        LogMsg(LOG_ERROR, "Agent commander: AI mode %u ignored", mode);
        return;
    }
    // The tip depends on the mode alone, so it is encoded again just when the mode changes or the
    // frame has no tip yet. A new button starts with an out-of-range mode, so its first valid mode
    // counts as a change.
    const bool changed = mode != b->mode || !FrameHasTooltip(b->frame);
    b->mode = mode;
    if (changed) {
        TArray<char16_t> tip;
        TextEncodeIdToBuffer(&tip, TEXT_AI_TIPS[mode]);
        CommanderSetTip(b->frame, tip);
    }
    FrameInvalidateContent(b->frame);
}

// Single source for the picture, the enabled flag and the tip, so that drawing, clicking and
// tooltip follow the same rules. A carried bundle goes before a locked target, and that before the
// current target. The tip is optional; callers that need just the state pass null.
GmCommanderButtonState TargetButtonState(const CommanderTargetButton& b, TArray<char16_t>* tip) {
    const CharActiveHero* hero = b.agent ? CharCliHeroGet(b.agent) : nullptr;
    if (tip)
        tip->Clear();
    // Without a hero the tip stays empty, which makes TargetButtonRefresh remove the tooltip.
    if (!hero)
        return {TARGET_IMAGE_DISABLED, 0, 0};
    const uint32_t bundle = CharCliAgentGetBundle(b.agent);
    // commandValue is the agent the hero is locked on to, with 0 for no lock.
    const AgentId locked = hero->commandValue;
    const AgentId target = AvGetTarget();
    const bool explorable = MissionCliGetMap() == MISSION_MAP_GAME;
    // Off an explorable map the button is disabled whatever the hero carries. A bundle still
    // decides the tip text there, because the chain below tests it first.
    const bool enabled = explorable && (bundle || locked || GmCommanderIsHostile(target));
    GmCommanderButtonState state = {TARGET_IMAGE_DISABLED, enabled, 0};
    // A disabled button keeps the disabled picture, so a bundle or lock shows just while the
    // button can be used.
    if (enabled)
        state.image = bundle ? TARGET_IMAGE_BUNDLE : locked ? TARGET_IMAGE_LOCKED : TARGET_IMAGE_FREE;
    TArray<char16_t> name, other;
    GmCommanderAgentName(b.agent, &name);
    if (bundle) {
        state.tipTextId = TEXT_TARGET_BUNDLE;
        // A hero may pick up a bundle whose details the player has never been sent: it goes
        // unnamed rather than asking the item client for codes it does not hold.
        const CodedString item = ItemCliIsDetailLoaded(bundle) ? ItemCliGetName(bundle, 0, 1) : nullptr;
        if (item && *item)
            TextAppendCodedToBuffer(&other, item);
        else
            TextEncodeIdToBuffer(&other, GM_COMMANDER_TARGET_NAME_NONE);
    } else if (!explorable) {
        state.tipTextId = TEXT_TARGET_OUTPOST;
    } else if (locked) {
        state.tipTextId = TEXT_TARGET_LOCKED;
        GmCommanderTargetName(locked, &other);
    } else if (GmCommanderIsHostile(target)) {
        state.tipTextId = TEXT_TARGET_ATTACK;
        GmCommanderTargetName(target, &other);
    } else {
        state.tipTextId = TEXT_TARGET_NONE;
    }
    // In the outpost and no-target cases other is still empty, and the tip is then encoded with
    // the hero's name alone.
    if (tip)
        GmCommanderEncodeTip(tip, state.tipTextId, name, other);
    return state;
}

// Applies the current state to the frame. The picture is not stored; invalidating makes the
// content build ask for the state again.
void TargetButtonRefresh(CommanderTargetButton* b) {
    TArray<char16_t> tip;
    const GmCommanderButtonState state = TargetButtonState(*b, &tip);
    FrameEnable(b->frame, state.enabled != 0);
    CommanderSetTip(b->frame, tip);
    FrameInvalidateContent(b->frame);
}

// Drops the bundle if the hero carries one, otherwise toggles the target lock. The enabled check
// uses the same state function as the drawing, so a click on a button shown as disabled has no
// effect.
void TargetButtonClick(CommanderTargetButton* b) {
    const CharActiveHero* hero = b->agent ? CharCliHeroGet(b->agent) : nullptr;
    if (!hero || !TargetButtonState(*b, nullptr).enabled)
        return;
    // The bundle is handled first and returns, so the click that drops it leaves the target lock
    // as it was.
    if (CharCliAgentGetBundle(b->agent)) {
        if (b->agent == CharCliAgentGetControlled())
            CharCliDropBundle();
        else
            CharCliWorldAction2(b->agent, 0);
        return;
    }
    // An existing lock is released by sending 0; otherwise the current target becomes the lock.
    // With no bundle and no lock, the enabled check above has already required that target to be
    // hostile.
    CharCliHeroSetTarget(b->agent, hero->commandValue ? 0 : AvGetTarget());
}

bool CommanderIsLeftDown(const void* data) {
    const auto* mouse = static_cast<const FrameMouseMsg*>(data);
    return mouse && mouse->button == 0;
}

// For messages whose data points to a record that begins with an agent id. Null yields 0, which
// matches nothing because the callers first make sure their own id is not 0.
uint32_t CommanderFirstWord(const void* data) {
    return data ? *static_cast<const uint32_t*>(data) : 0;
}

const CharActiveHero* HeroRecord(const void* data) {
    return static_cast<const CharActiveHero*>(data);
}

}  // namespace

// ---- Shared by the commanders ----

bool GmCommanderIsCharacter(AgentId agent) {
    const GmAgentStatusSource& source = GmAgentStatusGetSource();
    return agent && source.validate(agent) && source.viewType(agent) == AV_VIEW_CHAR;
}

// Counts allegiances 2 and 3 as hostile. Agents that are not characters, including id 0, are ruled
// out first, so callers may pass an empty target.
bool GmCommanderIsHostile(AgentId target) {
    if (!GmCommanderIsCharacter(target))
        return false;
    const uint32_t allegiance = GmAgentStatusGetSource().allegiance(target);
    return allegiance == 2 || allegiance == 3;
}

// Puts the placeholder name where the target is not a character, so the result can still be used
// as a tip's second name.
void GmCommanderTargetName(AgentId target, TArray<char16_t>* out) {
    if (GmCommanderIsCharacter(target))
        GmCommanderAgentName(target, out);
    else
        TextEncodeIdToBuffer(out, GM_COMMANDER_TARGET_NAME_NONE);
}

// An empty other means the text takes one name. The two forms must fit the text id: the bundle,
// locked and attack tips get two names, the outpost and no-target tips one.
void GmCommanderEncodeTip(TArray<char16_t>* tip, uint32_t textId, const TArray<char16_t>& name,
                          const TArray<char16_t>& other) {
    if (other.Count())
        TextEncodeToBuffer(tip, textId, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_CODED2, other.Ptr(),
                           TEXT_PARAM_END);
    else
        TextEncodeToBuffer(tip, textId, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_END);
}

// Agent 0 and a null or empty name all end in the placeholder text. Clearing first matters because
// the name is appended to whatever the buffer holds.
void GmCommanderAgentName(AgentId agent, TArray<char16_t>* out) {
    out->Clear();
    if (const CodedString name = agent ? CharCliAgentGetName(agent) : nullptr; name && *name)
        TextAppendCodedToBuffer(out, name);
    else
        TextEncodeIdToBuffer(out, GM_COMMANDER_TARGET_NAME_NONE);
}

void GmCommanderProfessionText(AgentId agent, TArray<char16_t>* out) {
    // An agent without a profession (none is 11) shows an empty profession.
    const uint32_t primary = CharCliAgentGetProfessionPrimary(agent);
    const uint32_t secondary = CharCliAgentGetProfessionSecondary(agent);
    TArray<char16_t> a, b;
    if (primary < CHAR_PROFESSIONS)
        TextEncodeIdToBuffer(&a, ConstCharGetProfessionName(primary));
    else
        TextEncodeToBuffer(&a, 8, TEXT_PARAM_LITERAL1, u"", TEXT_PARAM_END);
    // A secondary profession of 0 or out of range leaves the primary's text on its own; otherwise
    // text 767 joins the two.
    if (secondary && secondary < CHAR_PROFESSIONS) {
        TextEncodeIdToBuffer(&b, ConstCharGetProfessionName(secondary));
        TextEncodeToBuffer(out, 767, TEXT_PARAM_CODED1, a.Ptr(), TEXT_PARAM_CODED2, b.Ptr(), TEXT_PARAM_END);
    } else {
        *out = a;
    }
}

FrameProc GmCommanderEffectMonitorProc() {
    return s_commanderEffectProc ? s_commanderEffectProc : CommanderEffectPlaceholderProc;
}

// Affects bars created afterwards, since a bar fetches the procedure when it creates its strips.
// Passing null brings the placeholder back.
void GmCommanderSetEffectMonitorProc(FrameProc proc) {
    s_commanderEffectProc = proc;
}

// Message procedure of the bar. Some messages carry the agent id as the data value itself and
// others point to a record that starts with it, so each case has to decode data in its own way.
uint32_t AgentCommanderProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            CommanderBarCreate(hdr);
            return 0;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<CommanderBar>(hdr);
            return 0;
        case FRAME_MSG_CLOSE: {
            // The bar object still exists on close and is freed on destroy, so the agent can be
            // read here to tell listeners whose bar went away. Default handling follows.
            const AgentId agent = GmCtlObjOf<CommanderBar>(hdr)->agent;
            FrameBroadcastMsg(UI_MSG_AGENT_COMMANDER_CLOSED, CommanderValue(agent), nullptr);
            FrameNotify(hdr.frameId, 7, nullptr, nullptr);
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            CommanderBarLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case GM_COMMANDER_MSG_SET_AGENT:
            CommanderBarAssign(GmCtlObjOf<CommanderBar>(hdr), AgentId(reinterpret_cast<uintptr_t>(data)));
            return 0;
        case GM_COMMANDER_MSG_GET_AGENT:
            *static_cast<AgentId*>(out) = GmCtlObjOf<CommanderBar>(hdr)->agent;
            return 0;
        case GM_COMMANDER_MSG_GET_TITLE:
            *static_cast<TArray<char16_t>*>(out) = GmCtlObjOf<CommanderBar>(hdr)->title;
            return 0;
        case UI_MSG_AGENT_LEVEL:
        case UI_MSG_AGENT_PROFESSIONS:
        case UI_MSG_AGENT_NAME_CHANGED:
            if (CommanderBar* bar = GmCtlObjOf<CommanderBar>(hdr);
                bar->agent && CommanderFirstWord(data) == bar->agent)
                CommanderBarTitle(bar);
            return 0;
        // Here the data value is the agent id itself, unlike the three messages above, whose data
        // points to it.
        case UI_MSG_HERO_COMMANDER_NUMBER_CHANGED:
            if (CommanderBar* bar = GmCtlObjOf<CommanderBar>(hdr);
                bar->agent && AgentId(reinterpret_cast<uintptr_t>(data)) == bar->agent)
                CommanderBarTitle(bar);
            return 0;
        // A bar for another agent leaves the flag untouched, so one query can pass through several
        // bars and whoever asks must start it at 0.
        case UI_MSG_AGENT_COMMANDER_QUERY_OPEN:
            // The agent asked about is the message's value, the answer goes to its out flag.
            if (CommanderBar* bar = GmCtlObjOf<CommanderBar>(hdr);
                out && bar->agent && AgentId(reinterpret_cast<uintptr_t>(data)) == bar->agent)
                *static_cast<uint32_t*>(out) = 1;
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Message procedure of one AI-mode button. The bar sends the mode right after creation and the
// agent later; until then the button has no hero to show as active.
uint32_t AgentCommanderAiButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // A message taken by the image list call concerns the whole class, so the highlight list gets
    // it too and the procedure returns before touching any per-button object.
    if (GmCtlClassImageList(hdr.msgId, &s_commanderAiImages,
                            {2, 7, 18, {32, 32}, {128, 64}, GM_COMMANDER_ART_AI, 6})) {
        GmCtlClassImageList(hdr.msgId, &s_commanderAiHighlight, COMMANDER_HIGHLIGHT_CUT);
        return 0;
    }
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* b = GmCtlObjNew<CommanderAiButton>(hdr, "!*hdr.param");
            *b = {hdr.frameId, 0, CHAR_AI_MODES};
            FrameRegisterMsg(hdr.frameId, UI_MSG_HERO_AI_MODE);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<CommanderAiButton>(hdr);
            return 0;
        case GM_COMMANDER_BTN_MSG_MODE:
            AiButtonSetMode(GmCtlObjOf<CommanderAiButton>(hdr), uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 0;
        // The tip needs no update here because it names the mode, but whether the mode is active
        // depends on the agent.
        case GM_COMMANDER_BTN_MSG_AGENT:
            GmCtlObjOf<CommanderAiButton>(hdr)->agent = AgentId(reinterpret_cast<uintptr_t>(data));
            FrameInvalidateContent(hdr.frameId);
            return 0;
        case GM_COMMANDER_BTN_MSG_STATE:
            *static_cast<GmCommanderButtonState*>(out) = AiButtonState(*GmCtlObjOf<CommanderAiButton>(hdr));
            return 0;
        // Each button of the hero redraws, whatever its own mode, so the formerly active one goes
        // idle as the new one lights up.
        case UI_MSG_HERO_AI_MODE:
            if (const CharActiveHero* hero = HeroRecord(data);
                hero && hero->agent == GmCtlObjOf<CommanderAiButton>(hdr)->agent)
                FrameInvalidateContent(hdr.frameId);
            return 0;
        case FRAME_MSG_BUILD_CONTENT: {
            const CommanderAiButton& b = *GmCtlObjOf<CommanderAiButton>(hdr);
            if (b.mode < CHAR_AI_MODES)
                CommanderDrawImage(hdr.frameId, *static_cast<const FrameContentParams*>(data),
                                   s_commanderAiImages, AiButtonState(b).image, s_commanderAiHighlight);
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN:
            if (CommanderIsLeftDown(data)) {
                const CommanderAiButton& b = *GmCtlObjOf<CommanderAiButton>(hdr);
                // The click sends the request without changing the picture; the redraw comes with
                // UI_MSG_HERO_AI_MODE. A left click counts as handled even when there is no hero
                // to command.
                if (b.agent && b.mode < CHAR_AI_MODES && CharCliHeroGet(b.agent))
                    CharCliAgentSetAiMode(b.agent, b.mode);
                return 1;
            }
            break;
        case FRAME_MSG_MOUSE_FOCUS:
            FrameInvalidateContent(hdr.frameId);
            break;
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {32, 32};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Message procedure of the target button. Its state rests on the hero, the bundle, the lock and
// the player's target, and the messages registered at creation cover changes to these.
uint32_t AgentCommanderTargetButtonProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (GmCtlClassImageList(hdr.msgId, &s_commanderTargetImages,
                            {2, 7, 18, {32, 32}, {128, 32}, GM_COMMANDER_ART_TARGET, 4})) {
        GmCtlClassImageList(hdr.msgId, &s_commanderTargetHighlight, COMMANDER_HIGHLIGHT_CUT);
        return 0;
    }
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            auto* b = GmCtlObjNew<CommanderTargetButton>(hdr, "!*hdr.param");
            *b = {hdr.frameId, 0};
            for (uint32_t msg : {UI_MSG_AGENT_LOOK_REFRESHED, UI_MSG_TARGET_CHANGED, UI_MSG_BUNDLE_TAKEN,
                                 UI_MSG_BUNDLE_DROPPED, UI_MSG_HERO_COMMAND})
                FrameRegisterMsg(hdr.frameId, msg);
            // With no agent yet, this first refresh leaves the button disabled and without a
            // tooltip.
            TargetButtonRefresh(b);
            return 0;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<CommanderTargetButton>(hdr);
            return 0;
        case GM_COMMANDER_BTN_MSG_AGENT: {
            auto* b = GmCtlObjOf<CommanderTargetButton>(hdr);
            b->agent = AgentId(reinterpret_cast<uintptr_t>(data));
            TargetButtonRefresh(b);
            return 0;
        }
        case GM_COMMANDER_BTN_MSG_STATE:
            *static_cast<GmCommanderButtonState*>(out) =
                TargetButtonState(*GmCtlObjOf<CommanderTargetButton>(hdr), nullptr);
            return 0;
        // Compares against the locked target, not the button's own agent, because the tip shows
        // that target's name.
        case UI_MSG_AGENT_LOOK_REFRESHED: {
            auto* b = GmCtlObjOf<CommanderTargetButton>(hdr);
            const CharActiveHero* hero = b->agent ? CharCliHeroGet(b->agent) : nullptr;
            if (hero && hero->commandValue && CommanderFirstWord(data) == hero->commandValue)
                TargetButtonRefresh(b);
            return 0;
        }
        // No agent filter here: the player's target is shared, so a change can enable or disable
        // any hero's button.
        case UI_MSG_TARGET_CHANGED:
            TargetButtonRefresh(GmCtlObjOf<CommanderTargetButton>(hdr));
            return 0;
        case UI_MSG_BUNDLE_TAKEN:
        case UI_MSG_BUNDLE_DROPPED:
            if (auto* b = GmCtlObjOf<CommanderTargetButton>(hdr);
                b->agent && CommanderFirstWord(data) == b->agent)
                TargetButtonRefresh(b);
            return 0;
        // Sent with the hero record itself; a lock set or released for this hero changes picture
        // and tip.
        case UI_MSG_HERO_COMMAND:
            if (auto* b = GmCtlObjOf<CommanderTargetButton>(hdr);
                HeroRecord(data) && b->agent && HeroRecord(data)->agent == b->agent)
                TargetButtonRefresh(b);
            return 0;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto& b = *GmCtlObjOf<CommanderTargetButton>(hdr);
            CommanderDrawImage(hdr.frameId, *static_cast<const FrameContentParams*>(data),
                               s_commanderTargetImages, TargetButtonState(b, nullptr).image,
                               s_commanderTargetHighlight);
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN:
            if (CommanderIsLeftDown(data)) {
                TargetButtonClick(GmCtlObjOf<CommanderTargetButton>(hdr));
                return 1;
            }
            break;
        // Redraws so the highlight can appear or vanish, then lets default handling see the
        // message as well.
        case FRAME_MSG_MOUSE_FOCUS:
            FrameInvalidateContent(hdr.frameId);
            break;
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {32, 32};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
