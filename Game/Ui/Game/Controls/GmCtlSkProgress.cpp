// The skill statistic, the skill progress with its flashes, and the skill card.
#include "Game/Ui/Game/Controls/GmCtlSkProgress.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlProgress.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmSkBar.h"
#include "Game/Ui/Game/Controls/GmTipSkill.h"
#include "Game/Ui/Game/GmSkHelpers.h"
#include "Game/Ui/UiMsg.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// For a create message, data points at a block whose first field is the creation parameter. Null
// data yields null as well, so callers need only one null test.
const void* CreateParamOf(void* data) {
    return data ? *static_cast<void* const*>(data) : nullptr;
}

// ---- Skill statistic ----

const GmCtlSkStatKindDef s_skStatKinds[GM_CTL_SKILL_STAT_TYPES] = {
    {8, 3}, {4, 905}, {5, 906}, {1, 907}, {7, 73188}, {2, 910}, {3, 908}, {0, 909}, {6, 3}, {10, 3},
};

// One image list shared by all the statistic frames. The class register message creates it and the
// unregister message closes it, so a statistic can only be created between the two.
HFrameImageList s_skStatIcons;

// State of one statistic frame. Skill and kind are set on creation and no message changes them, so
// showing another figure means destroying the frame and creating a new one, as CardSetSkill does.
struct SkStat {
    HFrame frameId = 0;
    uint32_t skillId = 0;
    uint32_t kind = 0;
};

// Matches the 16 by 16 cell size given when the icon list is created; the size and measure
// messages both build on it.
constexpr float SK_STAT_ICON = 16;
// None: a two-digit value reads whole beside its icon (whose art keeps a margin of its own) in the
// skill list's 35-wide figure column.
constexpr float SK_STAT_GAP = 0;

// The tooltip of a statistic: its kind's text with the value text.
const char16_t* SkStatTip(uint32_t skillId, uint32_t kind, TArray<char16_t>* buffer) {
    // The value text goes in as a coded parameter of the kind's text. The result lives in the
    // caller's buffer, which must stay alive until the tooltip has been set from it.
    return TextEncodeToBuffer(buffer, GmCtlSkStatKind(kind).tipText, TEXT_PARAM_CODED1,
                              GmCtlSkStatValueText(skillId, kind), TEXT_PARAM_END);
}

// ---- Skill progress ----

const uint32_t s_flashArt[3] = {GM_CTL_SK_FLASH_ART_DONE, GM_CTL_SK_FLASH_ART_SHORT,
                                GM_CTL_SK_FLASH_ART_LONG};
// Entries stand in the order of the flash child ids: done, short, long. ProgressFlash picks one
// with child - 1, so the ids must run 1, 2, 3 in step with this table.
const GmCtlSkFlashCreate s_flashes[3] = {
    {&s_flashArt[0], {16, 16}, {8, 4, 4, 8}, 0.2f, 0.8f, 1.1f},
    {&s_flashArt[1], {16, 16}, {8, 4, 4, 8}, 0.2f, 1.0f, 0.7f},
    {&s_flashArt[2], {16, 16}, {8, 4, 4, 8}, 1.3f, 0.7f, 2.5f},
};

// State of one progress frame. A skillId of 0 means no skill, which is also the starting state, so
// setting skill 0 on a fresh frame changes nothing.
struct SkProgress {
    HFrame frameId = 0;
    uint32_t skillId = 0;
    // The side for which the icon's tooltip was last placed. It is kept so that a move touches the
    // tooltip only when the frame crosses the middle of its parent.
    bool upperHalf = false;
};

// State of one flash. The definition and the art id are copied on creation, so the later timer and
// drawing messages do not depend on the creation parameter.
struct SkFlash {
    HFrame frameId = 0;
    GmCtlSkFlashCreate def{};
    uint32_t art = 0;
};

constexpr uint32_t FLASH_TIMER = 1;

// Starts one of the three flashes over the icon. The compact style has no icon, so it gets no
// flash.
void ProgressFlash(const SkProgress* p, uint32_t child, uint32_t styles) {
    if (styles & GM_CTL_SK_PROGRESS_STYLE_COMPACT)
        return;
    // A flash plays its fade from its own create message, so a flash that is still there is
    // replaced by a new frame to run it from the start again.
    if (const HFrame old = FrameGetChild(p->frameId, child))
        FrameDestroy(old);
    // The cast only satisfies the parameter type of FrameCreate; the flash reads the table entry
    // as const and copies it.
    const HFrame flash = FrameCreate(p->frameId, 0, child, GmCtlSkProgressFlashProc,
                                     const_cast<GmCtlSkFlashCreate*>(&s_flashes[child - 1]), nullptr);
    // Child 1 gets layer 4 and child 3 gets layer 2, which keeps the flashes apart from the bar on
    // layer 0 and the icon on layer 1.
    FrameSetSiblingLayer(flash, int32_t(5 - child));
    FrameInvalidate(p->frameId);
}

HFrame ProgressBar(const SkProgress* p) {
    return FrameGetChild(p->frameId, GM_CTL_SK_PROGRESS_CHILD_BAR);
}

// Sends a message that carries its number in the pointer argument itself. A null bar is skipped,
// so the result of ProgressBar can be passed in without a test.
void BarValue(HFrame bar, uint32_t msg, uint32_t value) {
    if (bar)
        FrameSendMsg(bar, msg, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
}

// Places the icon, the flashes and the bar for the given size. Children that do not exist at the
// moment, such as flashes not yet played, are skipped.
void ProgressLayout(const SkProgress* p, float w, float h, uint32_t styles) {
    const bool compact = (styles & GM_CTL_SK_PROGRESS_STYLE_COMPACT) != 0;
    // The icon is a square of the shorter side. In the compact style it is 0, so a bar placed
    // beside the icon starts at the left edge and takes the full width.
    const float side = compact ? 0 : std::min(w, h);
    // The icon and flash ids are walked as one run and get the same rectangle, so each flash
    // covers the icon exactly. A new child id inside this range would be laid out here too.
    if (!compact)
        for (uint32_t child = GM_CTL_SK_PROGRESS_CHILD_ICON; child <= GM_CTL_SK_PROGRESS_CHILD_FLASH_LONG;
             ++child)
            if (const HFrame frame = FrameGetChild(p->frameId, child))
                FrameSetRect(frame, {0, h - side}, {side, side});
    if (const HFrame bar = ProgressBar(p)) {
        // In a wide frame the bar stands beside the icon at full height. If 200 by 40 counts as
        // wide, the icon side is 40 and the bar gets x 40, width 160 and height 40.
        if (w >= GM_CTL_SK_PROGRESS_WIDE * h) {
            FrameSetRect(bar, {side, 0}, {w - side, h});
        } else {
            // Otherwise the bar spans the full width at y 0, with its measured height, or 8 if it
            // measures nothing, capped at the frame's height. A 56 by 56 frame with an unmeasured
            // bar gives a 56 by 8 strip across the icon's square.
            const float barH =
                std::min(h, FrameMeasureUnbounded(bar).y > 0 ? FrameMeasureUnbounded(bar).y : 8.0f);
            FrameSetRect(bar, {0, 0}, {w, barH});
        }
    }
}

// Passes a new skill on to the icon, its tooltip and the bar's caption. Skill 0 empties all three;
// setting the current skill again returns early.
void ProgressSetSkill(SkProgress* p, uint32_t skill, uint32_t styles) {
    if (skill == p->skillId)
        return;
    p->skillId = skill;
    if (!(styles & GM_CTL_SK_PROGRESS_STYLE_COMPACT)) {
        const HFrame icon = FrameGetChild(p->frameId, GM_CTL_SK_PROGRESS_CHILD_ICON);
        if (!icon)
            AssertFailed("iconFrameId", __FILE__, __LINE__);
        FrameSendMsg(icon, GM_CTL_SK_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
        // Skill 0 has no tip to build, so the old tooltip is removed; otherwise it would go on
        // describing the previous skill.
        if (skill) {
            const TipSkillMsgCreate tip = {skill, 0, TipSkillMsgCreate::POWER_RANGE, 0, 0};
            FrameSetTooltip(icon, 0, GmTipSkillProc, &tip, sizeof(tip));
        } else {
            FrameClearTooltip(icon);
        }
    }
    if (const HFrame bar = ProgressBar(p)) {
        // Holds the encoded name while the message is being sent, so it has to be declared outside
        // the call. Skill 0 sends a null text and leaves the buffer empty.
        TArray<char16_t> name;
        FrameSendMsg(
            bar, 92,
            skill ? const_cast<char16_t*>(TextEncodeIdToBuffer(&name, ConstSkillGet(skill)->name)) : nullptr,
            nullptr);
    }
}

// Shared ending of the finished and no-duration messages: plays the done flash, switches the bar's
// skin and pulse, and stops the bar.
void ProgressFinish(SkProgress* p, uint32_t styles, bool full) {
    ProgressFlash(p, GM_CTL_SK_PROGRESS_CHILD_FLASH_DONE, styles);
    const HFrame bar = ProgressBar(p);
    BarValue(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 2);
    BarValue(bar, UI_CTL_PROGRESS_ACTION_MSG_PULSE_0, 1);
    // Messages 90 and 88 are the pair that the start message fills with the length in milliseconds
    // and with 0. Here both become 1, so the bar stands at its full length without a start. A
    // normal finish leaves both alone.
    if (full) {
        BarValue(bar, 90, 1);
        BarValue(bar, 88, 1);
    }
    // Message 89 takes the address of a float, unlike 88 and 90, which carry the number in the
    // pointer, so it cannot go through BarValue and needs its own null test.
    if (bar) {
        const float stop = 0;
        FrameSendMsg(bar, 89, const_cast<float*>(&stop), nullptr);
    }
}

// ---- Skill card ----

struct SkCard {
    HFrame frameId = 0;
    uint32_t skillId = 0;
    // Bit 1 desaturates the icon; bits 2 and 4 choose the tag text.
    uint32_t flags = 0;
    // With an agent the description is given at that agent's attribute rank; with 0 it covers the
    // range of ranks.
    AgentId agentId = 0;
};

// Rebuilds description, name and tag from the card's current state. Handlers therefore store the
// new skill, agent or flags first and call this afterwards.
void CardUpdateTexts(SkCard* c) {
    TArray<char16_t> buffer;
    CodedString description;
    if (!c->skillId)
        description = TextEncodeId(1);
    else if (c->agentId)
        description = GmSkGetDescriptionAtRank(c->skillId, GmSkGetAttributeRank(c->skillId, c->agentId));
    else
        description = GmSkGetDescriptionRange(c->skillId);
    // The description's text is the page inside the scrolling view, not a direct child of the
    // card, so it is reached through the view.
    if (const HFrame view = FrameGetChild(c->frameId, GM_CTL_SK_CARD_CHILD_DESCRIPTION))
        if (const HFrame text = CtlViewGetPage(view))
            CtlTextMlSetCodedText(text, description);
    if (const HFrame name = FrameGetChild(c->frameId, GM_CTL_SK_CARD_CHILD_NAME))
        CtlTextSetCodedText(
            name, TextEncodeIdToBuffer(&buffer, c->skillId ? ConstSkillGet(c->skillId)->name : TextId(1)));
    const HFrame tag = FrameGetChild(c->frameId, GM_CTL_SK_CARD_CHILD_TAG);
    // Bit 2 wins over bit 4: flags of 6 give text 903. With neither bit the text is 0, which hides
    // the tag below.
    const TextId tagText = (c->flags & 2) ? 903 : (c->flags & 4) ? 904 : 0;
    if (tag) {
        if (tagText)
            CtlTextSetCodedText(tag, TextEncodeIdToBuffer(&buffer, tagText));
        FrameShow(tag, tagText != 0);
    }
    // The form is chosen by the same test as the tag's visibility, so the layout and the tag
    // change together.
    FrameApplyForm(c->frameId, tagText ? u"GmCtlSkList-Description-Tag" : u"GmCtlSkList-Description-NoTag");
}

// Switches the card to another skill: updates the icon, replaces the figures and then refreshes
// the texts. Setting the current skill again does nothing.
void CardSetSkill(SkCard* c, uint32_t skill) {
    if (skill == c->skillId)
        return;
    c->skillId = skill;
    if (const HFrame icon = FrameGetChild(c->frameId, GM_CTL_SK_CARD_CHILD_ICON)) {
        FrameSendMsg(icon, GM_CTL_SK_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(skill)), nullptr);
        // The icon is veiled when the skill cannot be used in the current map. This is evaluated
        // only when the skill changes.
        FrameSendMsg(icon, GM_CTL_SK_IMAGE_MSG_VEIL,
                     reinterpret_cast<void*>(uintptr_t(GmSkCanUseInMap(skill) ? 0 : 1)), nullptr);
    }
    // Indexed by figure place, not by the digit in the name: place 0 (cost) uses SkillStat2 and
    // place 3 (extra) uses SkillStat1.
    static const char16_t* const names[4] = {u"SkillStat2", u"SkillStat3", u"SkillStat4", u"SkillStat1"};
    // Old figures go first, because a statistic cannot change its skill and the new ones reuse the
    // same child ids. For skill 0 this alone clears the row.
    for (uint32_t child = GM_CTL_SK_CARD_CHILD_COST; child <= GM_CTL_SK_CARD_CHILD_EXTRA; ++child)
        if (const HFrame old = FrameGetChild(c->frameId, child))
            FrameDestroy(old);
    if (skill) {
        uint32_t kinds[4];
        GmCtlSkCardFigures(skill, kinds);
        for (uint32_t i = 0; i < 4; ++i) {
            // GM_CTL_SKILL_STAT_TYPES marks an empty place. Skipping it, rather than closing the
            // gap, keeps every other figure at its own child id and name.
            if (kinds[i] >= GM_CTL_SKILL_STAT_TYPES)
                continue;
            // A local is enough here, since the statistic copies both values while it is being
            // created.
            GmCtlSkStatCreate create = {skill, kinds[i]};
            FrameCreate(c->frameId, 0, GM_CTL_SK_CARD_CHILD_COST + i, GmCtlSkStatProc, &create, names[i]);
        }
    }
    // Comes last so that the form is applied once the new figures exist.
    CardUpdateTexts(c);
}

// Asks the parent whether a drag may start and how large its picture should be, then starts the
// drag with the skill and agent as payload.
void CardDrag(SkCard* c, uint32_t button) {
    // Kept in a local because the parent's answer may destroy the card and, with it, the object
    // behind c; the validity test below must not read through c.
    const HFrame frame = c->frameId;
    // Starts as a refusal, so a parent that does not answer notification 8 prevents the drag.
    uint32_t allowed = 0;
    FrameNotify(frame, 8, nullptr, &allowed);
    if (!allowed || !FrameIsValid(frame))
        return;
    // Default size for a parent that leaves notification 7 unanswered. The picture is held at its
    // middle, so 56 by 56 gives an offset of 28, 28.
    float size[2] = {56, 56};
    FrameNotify(frame, 7, nullptr, size);
    const HFrame drag =
        FrameBeginDragFrame(0, GmCtlSkImageProc, nullptr, size[0], size[1], size[0] / 2, size[1] / 2);
    if (drag)
        FrameSendMsg(drag, GM_CTL_SK_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(c->skillId)),
                     nullptr);
    const MouseOpDragSkill payload = {c->skillId, c->agentId, 8};
    FrameDragStart(frame, button, 1, MOUSE_OP_DRAG_SKILL, &payload, sizeof(payload));
}

}  // namespace

// ---- Skill statistic ----

const GmCtlSkStatKindDef& GmCtlSkStatKind(uint32_t kind) {
    // The kind indexes the table directly, so a value outside it has to fail here, before the
    // read.
    if (kind >= GM_CTL_SKILL_STAT_TYPES)
        AssertFailed("statType < GM_CTL_SKILL_STAT_TYPES", __FILE__, __LINE__);
    return s_skStatKinds[kind];
}

// Builds the coded text shown beside the icon and repeated in the tooltip. Kinds without a case of
// their own get the fixed text 3.
CodedString GmCtlSkStatValueText(uint32_t skillId, uint32_t kind) {
    const ConstSkill* s = ConstSkillGet(skillId);
    switch (kind) {
        case GM_SK_STAT_ADRENALINE:
            // Adrenaline is stored in units of 25 to a shown point and rounded up: 100 gives 124 /
            // 25 = 4, while 110 gives 134 / 25 = 5.
            return TextEncode(4, TEXT_PARAM_NUM1, (uint32_t(s->adrenaline) + 24) / 25, TEXT_PARAM_END);
        case GM_SK_STAT_FIVE:
            return TextEncode(858, TEXT_PARAM_CODED1, TextEncode(4, TEXT_PARAM_NUM1, 5u, TEXT_PARAM_END),
                              TEXT_PARAM_END);
        case GM_SK_STAT_ENERGY:
            // The skill stores an index rather than the cost itself, so the energy has to be
            // looked up.
            return TextEncode(4, TEXT_PARAM_NUM1, *ConstSkillGetEnergy(s->energyIndex), TEXT_PARAM_END);
        case GM_SK_STAT_SACRIFICE:
            return TextEncode(858, TEXT_PARAM_CODED1,
                              TextEncode(4, TEXT_PARAM_NUM1, uint32_t(s->healthSacrifice), TEXT_PARAM_END),
                              TEXT_PARAM_END);
        case GM_SK_STAT_ACTIVATION:
            return GmSkFormatQuarterSeconds(GmSkGetTimeSeconds(skillId));
        case GM_SK_STAT_RECHARGE:
            return TextEncode(4, TEXT_PARAM_NUM1, s->recharge, TEXT_PARAM_END);
        case GM_SK_STAT_UPKEEP:
            return TextEncode(5, TEXT_PARAM_NUM1, 1u, TEXT_PARAM_END);
        case GM_SK_STAT_COST_MARK:
            return TextEncode(4, TEXT_PARAM_NUM1, uint32_t(s->statByte), TEXT_PARAM_END);
        default:
            return TextEncodeId(3);
    }
}

// Child 0 is the icon and child 1 the value text; the size and measure messages find them by these
// ids.
uint32_t GmCtlSkStatProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER: {
            // A second registration without an unregister in between would overwrite the handle
            // and leave the first list unclosed.
            if (s_skStatIcons)
                AssertFailed("!s_iconImageList", __FILE__, __LINE__);
            s_skStatIcons = FrameImageListCreateFromArt(17, 7, 18, {16, 16}, {128, 32},
                                                        UiCtlArt::CPath(GM_CTL_SK_STAT_ICON_ART), 11);
            break;
        }
        case FRAME_MSG_CLASS_UNREGISTER:
            if (!s_skStatIcons)
                AssertFailed("s_iconImageList", __FILE__, __LINE__);
            FrameImageListClose(s_skStatIcons);
            s_skStatIcons = nullptr;
            break;
        case FRAME_MSG_CREATE: {
            const auto* create = static_cast<const GmCtlSkStatCreate*>(CreateParamOf(data));
            if (!create)
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            SkStat* s = GmCtlObjNew<SkStat>(hdr, "!obj");
            s->frameId = hdr.frameId;
            s->skillId = create->skillId;
            s->kind = create->kind;
            GmCtlSkStatKind(s->kind);
            CtlImageListImage image = {s_skStatIcons, GmCtlSkStatKind(s->kind).image};
            const HFrame icon = FrameCreate(hdr.frameId, 0, 0, CtlImageListProc, &image, nullptr);
            FrameSetMouseFlags(icon, 0, ~0u);  // the statistic's own tooltip answers the pointer
            const HFrame text = FrameCreate(hdr.frameId, 0x88300, 1, CtlTextProc, nullptr, nullptr);
            FrameSetTextStyle(text, 1);
            TArray<char16_t> buffer;
            TextAppendCodedToBuffer(&buffer, GmCtlSkStatValueText(s->skillId, s->kind));
            CtlTextSetCodedText(text, buffer.Ptr());
            TArray<char16_t> tip;
            SkStatTip(s->skillId, s->kind, &tip);
            // The size is in bytes, so the character count is multiplied by the character size.
            FrameSetTooltip(hdr.frameId, 0, UiTipTextProc, tip.Ptr(), tip.Count() * sizeof(char16_t));
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<SkStat>(hdr);
            break;
        // The icon is centred vertically, so a height of 20 puts it at y 2. The text takes the
        // remaining width, held at 0 when the frame is narrower than the icon.
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            if (const HFrame image = FrameGetChild(hdr.frameId, 0))
                FrameSetRect(image, {0, (size->height - SK_STAT_ICON) / 2}, {SK_STAT_ICON, SK_STAT_ICON});
            if (const HFrame text = FrameGetChild(hdr.frameId, 1))
                FrameSetRect(text, {SK_STAT_ICON + SK_STAT_GAP, 0},
                             {std::max(0.0f, size->width - SK_STAT_ICON - SK_STAT_GAP), size->height});
            break;
        }
        // The width is icon plus text and the height at least that of the icon: a 12 by 14 text
        // gives 28 by 16. A missing text counts as 0 by 0.
        case FRAME_MSG_MEASURE: {
            const auto* measure = static_cast<const FrameMeasureMsg*>(data);
            Vec2 text = {0, 0};
            if (const HFrame child = FrameGetChild(hdr.frameId, 1))
                text = FrameMeasureUnbounded(child);
            *measure->result = {SK_STAT_ICON + SK_STAT_GAP + text.x, std::max(SK_STAT_ICON, text.y)};
            return 1;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Skill progress ----

const GmCtlSkFlashCreate& GmCtlSkFlashDef(uint32_t child) {
    // The child must be one of the three flash ids; the first of them maps to entry 0.
    return s_flashes[child - GM_CTL_SK_PROGRESS_CHILD_FLASH_DONE];
}

// Runs a flash in two steps: creation fades it in and sets a timer for the end of that fade, and
// the timer fades it out again.
uint32_t GmCtlSkProgressFlashProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            const auto* create = static_cast<const GmCtlSkFlashCreate*>(CreateParamOf(data));
            if (!create)
                AssertFailed("msg.createParam", __FILE__, __LINE__);
            if (!create->artworkStaticFilename)
                AssertFailed("createParam.artworkStaticFilename", __FILE__, __LINE__);
            SkFlash* f = GmCtlObjNew<SkFlash>(hdr, "!obj");
            f->frameId = hdr.frameId;
            f->def = *create;
            f->art = *create->artworkStaticFilename;
            // Removes all mouse handling, so the flash does not keep the pointer from the icon it
            // covers.
            FrameSetMouseFlags(hdr.frameId, 0, ~0u);
            FrameFadeOpacity(hdr.frameId, 0, f->def.opacity, f->def.fadeInSeconds, FRAME_FADE_FROM_SOURCE);
            // A fade-out time that is not finite means the flash stays: no timer is set and it
            // holds its opacity.
            if (std::isfinite(f->def.fadeOutSeconds))
                FrameSetTimer(hdr.frameId, FLASH_TIMER, f->def.fadeInSeconds);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<SkFlash>(hdr);
            break;
        // Starts from the opacity reached by the fade-in. The handler does not destroy the frame;
        // ProgressFlash removes it when the same flash plays again.
        case FRAME_MSG_TIMER: {
            const SkFlash* f = GmCtlObjOf<SkFlash>(hdr);
            FrameFadeOpacity(hdr.frameId, f->def.opacity, 0, f->def.fadeOutSeconds, 0);
            break;
        }
        case FRAME_MSG_BUILD_CONTENT: {
            const SkFlash* f = GmCtlObjOf<SkFlash>(hdr);
            const auto* params = static_cast<const FrameContentParams*>(data);
            // The art belongs to one layer only, so it is set just when that layer is being
            // rebuilt. The grid insets let one small cell cover a frame of any size.
            if (params->layers & 0x20) {
                const float dims[2] = {f->def.cellSize[0], f->def.cellSize[1]};
                const GrRect grid = {f->def.insets[0], f->def.insets[1], f->def.insets[2], f->def.insets[3]};
                FrameSetLayerArtGridEx(hdr.frameId, {0, 0, params->width, params->height}, grid,
                                       UiCtlArt::CPath(f->art), dims, UiCtlArt::GRID_OP, 0, 5, nullptr);
            }
            break;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Owns the icon and the bar, and turns the skill messages into bar values and flashes. The flashes
// are not created here but when they are first needed.
uint32_t GmCtlSkProgressProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            SkProgress* p = GmCtlObjNew<SkProgress>(hdr, "!obj");
            p->frameId = hdr.frameId;
            if (!(hdr.styles & GM_CTL_SK_PROGRESS_STYLE_COMPACT)) {
                const HFrame icon = FrameCreate(hdr.frameId, 0, GM_CTL_SK_PROGRESS_CHILD_ICON,
                                                GmCtlSkImageProc, nullptr, nullptr);
                FrameSetSiblingLayer(icon, 1);
            }
            const HFrame bar = FrameCreate(hdr.frameId, 0x100, GM_CTL_SK_PROGRESS_CHILD_BAR,
                                           UiCtlProgressActionProc, nullptr, nullptr);
            FrameSetSiblingLayer(bar, 0);
            // With its mouse handling removed, the bar leaves the pointer to the frames around it.
            FrameSetMouseFlags(bar, 0, ~0u);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<SkProgress>(hdr);
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            ProgressLayout(GmCtlObjOf<SkProgress>(hdr), size->width, size->height, hdr.styles);
            break;
        }
        case FRAME_MSG_MOVE: {
            SkProgress* p = GmCtlObjOf<SkProgress>(hdr);
            const auto* move = static_cast<const FrameMoveMsg*>(data);
            // Compares the middle of the frame with the middle of the parent: y 100 with height 40
            // in a parent of 200 gives 120 > 100, so upper is true.
            const bool upper = move->y + move->height / 2 > move->parentHeight / 2;
            if (upper != p->upperHalf) {
                p->upperHalf = upper;
                // The two placement values swap with the half, putting the tooltip on the opposite
                // side. The compact style has no icon and skips this.
                if (const HFrame icon = FrameGetChild(hdr.frameId, GM_CTL_SK_PROGRESS_CHILD_ICON))
                    FrameSetTooltipPlacement(icon, upper ? 10 : 3, upper ? 3 : 10, {0, 0});
                FrameInvalidate(hdr.frameId);
            }
            break;
        }
        case FRAME_MSG_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyData*>(data);
            // A press on a child is passed to this frame's own parent as notification 8, with the
            // original data and output, so the parent decides what the press does.
            if (notify->notifyId == FRAME_NOTIFY_MOUSE_DOWN) {
                FrameNotify(hdr.frameId, 8, notify->data, notify->out);
                return 1;
            }
            // Only the bar's notifications are passed on; those of other children fall through to
            // the default handling.
            if (notify->notifyId == FRAME_NOTIFY_EX && notify->childCode == GM_CTL_SK_PROGRESS_CHILD_BAR) {
                FrameNotify(hdr.frameId, FRAME_NOTIFY_EX, notify->data, notify->out);
                return 1;
            }
            break;
        }
        case GM_CTL_SK_PROGRESS_MSG_FINISHED:
            ProgressFinish(GmCtlObjOf<SkProgress>(hdr), hdr.styles, false);
            return 1;
        case GM_CTL_SK_PROGRESS_MSG_NO_DURATION:
            ProgressFinish(GmCtlObjOf<SkProgress>(hdr), hdr.styles, true);
            return 1;
        // The counterpart of ProgressFinish: the bar goes back to 0 and stops, the short and long
        // flashes play together, and skin and pulse return to 0.
        case GM_CTL_SK_PROGRESS_MSG_INTERRUPTED: {
            SkProgress* p = GmCtlObjOf<SkProgress>(hdr);
            const HFrame bar = ProgressBar(p);
            BarValue(bar, 88, 0);
            if (bar) {
                const float stop = 0;
                FrameSendMsg(bar, 89, const_cast<float*>(&stop), nullptr);
            }
            ProgressFlash(p, GM_CTL_SK_PROGRESS_CHILD_FLASH_SHORT, hdr.styles);
            ProgressFlash(p, GM_CTL_SK_PROGRESS_CHILD_FLASH_LONG, hdr.styles);
            BarValue(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 0);
            BarValue(bar, UI_CTL_PROGRESS_ACTION_MSG_PULSE_0, 0);
            return 1;
        }
        case GM_CTL_SK_PROGRESS_MSG_GET_SKILL:
            if (!out)
                AssertFailed("skillId", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = GmCtlObjOf<SkProgress>(hdr)->skillId;
            return 1;
        case GM_CTL_SK_PROGRESS_MSG_SET_SKILL:
            ProgressSetSkill(GmCtlObjOf<SkProgress>(hdr), uint32_t(reinterpret_cast<uintptr_t>(data)),
                             hdr.styles);
            return 1;
        // Starts the bar from 0 for a time in seconds, given by address; null counts as 0 seconds.
        case GM_CTL_SK_PROGRESS_MSG_START: {
            SkProgress* p = GmCtlObjOf<SkProgress>(hdr);
            const float seconds = data ? *static_cast<const float*>(data) : 0.0f;
            const HFrame bar = ProgressBar(p);
            // Rounds up so that a very short time still has a length: 0.0004 s becomes 1 ms, while
            // 1.5 s becomes 1500.
            const double ms = std::ceil(double(seconds) * 1000.0);
            // The range is tested before the cast, because converting a double that does not fit
            // uint32_t is undefined. Negative, NaN and too large values all become 0.
            BarValue(bar, 90, ms > 0 && ms < 4294967295.0 ? uint32_t(ms) : 0);
            BarValue(bar, 88, 0);
            if (bar) {
                // Pairs with the length in milliseconds: 1.5 s is a length of 1500, run at 1000 a
                // second.
                const float rate = 1000;
                FrameSendMsg(bar, 89, const_cast<float*>(&rate), nullptr);
            }
            BarValue(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 3);
            return 1;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Skill card ----

void GmCtlSkCardFigures(uint32_t skillId, uint32_t kinds[4]) {
    // Every place starts empty, so the tests below only need to fill in what the skill has. The
    // places are fixed: cost, activation, recharge, extra.
    for (uint32_t i = 0; i < 4; ++i)
        kinds[i] = GM_CTL_SKILL_STAT_TYPES;
    const ConstSkill* s = ConstSkillGet(skillId);
    const uint32_t energy = *ConstSkillGetEnergy(s->energyIndex);
    // Energy and adrenaline share the first place, so a skill may have only one of them.
    if (energy && s->adrenaline)
        AssertFailed("!(energyCost && skillData.adrenaline)", __FILE__, __LINE__);
    if (energy)
        kinds[0] = GM_SK_STAT_ENERGY;
    else if (s->adrenaline)
        kinds[0] = GM_SK_STAT_ADRENALINE;
    if (s->activation != 0)
        kinds[1] = GM_SK_STAT_ACTIVATION;
    // 0x7FFFFFFF is treated like 0, so neither shows a recharge figure.
    if (s->recharge != 0 && s->recharge != 0x7FFFFFFF)
        kinds[2] = GM_SK_STAT_RECHARGE;
    // Upkeep has no field of its own; it is recognised by this exact value in the first entry of
    // param3.
    const bool upkeep = s->param3[0] == 0x20000;
    if (upkeep && s->healthSacrifice)
        AssertFailed("!(hasEnergyUpkeep && skillData.healthSacrifice)", __FILE__, __LINE__);
    // The last place shows one figure, in the order upkeep, sacrifice, stat byte. The stat byte
    // counts only with its flag set and a value other than 0 or 99: 5 with the flag shows a 5.
    if (upkeep)
        kinds[3] = GM_SK_STAT_UPKEEP;
    else if (s->healthSacrifice)
        kinds[3] = GM_SK_STAT_SACRIFICE;
    else if (s->statByte && s->statByte != 99 && (s->flags & SKILL_FLAG_STAT))
        kinds[3] = GM_SK_STAT_COST_MARK;
}

uint32_t GmCtlSkCardProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            SkCard* c = GmCtlObjNew<SkCard>(hdr, "!obj");
            c->frameId = hdr.frameId;
            const HFrame icon =
                FrameCreate(hdr.frameId, 0, GM_CTL_SK_CARD_CHILD_ICON, GmCtlSkImageProc, nullptr, u"ImgIcon");
            // Without mouse handling on the icon, a press on it reaches the card, which starts the
            // drag.
            FrameSetMouseFlags(icon, 0, ~0u);
            // A long description scrolls inside its view.
            const HFrame view = FrameCreate(hdr.frameId, 0x20000, GM_CTL_SK_CARD_CHILD_DESCRIPTION,
                                            CtlViewProc, nullptr, u"TxtDesc");
            CtlViewSetPage(view, 0, CtlTextMlProc, nullptr);
            const HFrame tag =
                FrameCreate(hdr.frameId, 0x88000, GM_CTL_SK_CARD_CHILD_TAG, CtlTextProc, nullptr, u"TxtTag");
            FrameSetTextStyle(tag, 2);
            FrameShow(tag, false);
            const HFrame name = FrameCreate(hdr.frameId, 0x80000, GM_CTL_SK_CARD_CHILD_NAME, CtlTextProc,
                                            nullptr, u"TxtName");
            FrameSetTextStyle(name, 8);
            FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
            // The three UI_MSG cases below rely on this registration.
            for (const uint32_t id : {UI_MSG_ATTRIB_CHANGED, UI_MSG_TITLE_CHANGED, UI_MSG_PREF_FLAG_CHANGED})
                FrameRegisterMsg(hdr.frameId, id);
            // The card has no skill yet, so this fills in the empty texts and applies the form
            // without a tag.
            CardUpdateTexts(c);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<SkCard>(hdr);
            break;
        case FRAME_MSG_MOUSE_DOWN: {
            SkCard* c = GmCtlObjOf<SkCard>(hdr);
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            // Only button 0 on a card with a skill starts a drag. Other presses are still consumed
            // by the return of 1.
            if (mouse->button == 0 && c->skillId)
                CardDrag(c, mouse->button);
            return 1;
        }
        case FRAME_MSG_DRAG_END:
            FrameEndDragFrame();
            return 1;
        case GM_CTL_SK_CARD_MSG_AGENT: {
            SkCard* c = GmCtlObjOf<SkCard>(hdr);
            const auto agent = AgentId(reinterpret_cast<uintptr_t>(data));
            if (agent != c->agentId) {
                c->agentId = agent;
                CardUpdateTexts(c);
            }
            return 1;
        }
        case GM_CTL_SK_CARD_MSG_FLAGS: {
            SkCard* c = GmCtlObjOf<SkCard>(hdr);
            const auto flags = uint32_t(reinterpret_cast<uintptr_t>(data));
            // The bits that differ decide what is refreshed: going from 1 to 3 changes only bit 2,
            // so the texts are rebuilt and the icon is left alone.
            const uint32_t changed = flags ^ c->flags;
            // Stored before the refresh, because CardUpdateTexts reads the tag bits from the card.
            c->flags = flags;
            if ((changed & 1))
                if (const HFrame icon = FrameGetChild(hdr.frameId, GM_CTL_SK_CARD_CHILD_ICON))
                    FrameSendMsg(icon, GM_CTL_SK_IMAGE_MSG_DESATURATE,
                                 reinterpret_cast<void*>(uintptr_t(flags & 1)), nullptr);
            if (changed & 6)
                CardUpdateTexts(c);
            return 1;
        }
        case GM_CTL_SK_CARD_MSG_SKILL:
            CardSetSkill(GmCtlObjOf<SkCard>(hdr), uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 1;
        // The texts depend on a rank only when an agent is set, so other agents, other attributes
        // and cards without skill or agent are ignored.
        case UI_MSG_ATTRIB_CHANGED: {
            SkCard* c = GmCtlObjOf<SkCard>(hdr);
            const auto* notice = static_cast<const CharAttribNotice*>(data);
            if (notice && c->skillId && c->agentId && notice->agent == c->agentId && notice->entry &&
                notice->entry->attrib == ConstSkillGet(c->skillId)->attribute)
                CardUpdateTexts(c);
            return 1;
        }
        // The message carries the title id in the pointer itself; only a skill tied to that title
        // is refreshed.
        case UI_MSG_TITLE_CHANGED: {
            SkCard* c = GmCtlObjOf<SkCard>(hdr);
            if (c->skillId && uint32_t(reinterpret_cast<uintptr_t>(data)) == ConstSkillGet(c->skillId)->title)
                CardUpdateTexts(c);
            return 1;
        }
        case UI_MSG_PREF_FLAG_CHANGED: {
            const auto* w = static_cast<const uint32_t*>(data);
            // The first word of the data is the preference that changed; only the concise setting
            // makes the card rebuild its texts.
            if (w && w[0] == GM_SK_PREF_CONCISE)
                CardUpdateTexts(GmCtlObjOf<SkCard>(hdr));
            return 1;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
