// The compass's command buttons on the lower half of its ring, and the command tables the frame and
// the canvas share.
#include "Game/Ui/Game/Compass/Compass.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Text/Text.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Party/PartyCli.h"
#include "Game/Ui/UiTip.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t CTL_RING_FILE = 256680;
constexpr uint32_t CTL_RENDER_GROUP = 6;
// Both band limits are squared fractions of the disc's size, so they compare with a squared
// distance and need no square root. On a disc 256 wide the band runs from 92 to 124 units from the
// middle.
constexpr float CTL_BAND_INNER = 0.129150390625f;  // (23/64)^2
constexpr float CTL_BAND_OUTER = 0.234619140625f;  // (31/64)^2
// Cosine bounds of the five sectors, each open at both ends.
constexpr float CTL_SECTOR_BOUNDS[6] = {-0.520667f, -0.251113f, 0.052823f, 0.337979f, 0.619561f, 0.887481f};
// Slots 0 to 3 are the command buttons. The same number, used as a sector or slot, stands for the
// clear button.
constexpr uint32_t CTL_SLOTS = 4;
constexpr uint32_t CTL_TEXT_CLEAR = 24;
constexpr uint32_t CTL_TEXT_PLACED = 51741;
constexpr uint32_t CTL_TEXT_PARTY = 50495;
constexpr uint32_t CTL_TEXT_PARTY_LEADER = 51766;
constexpr uint32_t CTL_TEXT_HERO = 50496;

// The answer is preset to no command, so a message that nobody answers reads as nothing selected.
uint32_t CtlSelected(HFrame compass) {
    uint32_t selected = COMPASS_NO_COMMAND;
    FrameSendMsg(compass, COMPASS_MSG_GET_SELECTED, nullptr, &selected);
    return selected;
}

// The flag number itself travels in the message's pointer parameter; the receiver must not
// dereference it.
bool CtlPlaced(HFrame compass, uint32_t flag) {
    bool placed = false;
    FrameSendMsg(compass, COMPASS_MSG_IS_PLACED, reinterpret_cast<void*>(uintptr_t(flag)), &placed);
    return placed;
}

// Counts at most AI_COMMAND_FLAGS - 1 heroes, because flag 0 belongs to the whole party and only
// the others are left for heroes.
uint32_t CtlActiveHeroes() {
    uint32_t index = 0, count = 0;
    while (count < AI_COMMAND_FLAGS - 1 && CharCliHeroEnum(&index))
        ++count;
    return count;
}

// Returns null when the side is not positive or the model can't be made. The caller owns the
// result and has to close it.
HGrModel CtlMakeRing(float side) {
    HGrMaterial material = CompassArtMaterial(CTL_RING_FILE, 16, 7, 0x980, 15);
    // Built at its size: the frame places models by translation alone.
    HGrModel model = side > 0 ? GrModelCreateRect({0, 0, side, side}, 0, 0, material) : nullptr;
    // Closed before the null test, so the early return leaves no material handle open.
    HandleCloseSafe(reinterpret_cast<HandleRec*>(material));
    if (!model)
        return nullptr;
    GrModelSetRenderGroup(model, CTL_RENDER_GROUP);
    static const float ROW0[4] = {1, 0, 0, 0.5f}, ROW1[4] = {0, -1, 0, 0.5f}, ROW2[4] = {0, 0, 1, 0};
    // The model takes its texture transform from the stack, so it must be set between push and
    // pop. The pop then gives later users of the stack their own transform back.
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformMultiplyAxes(GR_TRANSFORM_TEXTURE, ROW0, ROW1, ROW2);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 0.5f);
    GrModelSetTextureTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    return model;
}

}  // namespace

// Hover and mouse leave write the hover fields, and layout reads them to choose button images and
// the tooltip. hoveredSlot and clearHovered change together; HitSlot reports a slot or a clear
// hit, not both.
struct CompassAIControl {
    uint32_t hoveredSlot;
    // The tooltip shown last: 0 for the clear button, 1 for a placed flag, 2 and 3 for the party
    // button, and 3 + slot for a hero, so slot 1 gives 4. COMPASS_TIP_NONE means no tooltip of the
    // buttons' own.
    uint32_t tooltipKind;
    // A duplicate owned here and closed in CompassAIControlFree; null when no list was given, and
    // then no buttons are drawn.
    HFrameImageList buttonImages;
    uint32_t clearHovered;
    float width;
    float height;
    // Owned here and replaced on each resize. It stays null while the disc has no size, so users
    // test it first.
    HGrModel ring;
};

// ---- Command tables and heroes ----

uint32_t CompassCommandTableSlotToFlag(uint32_t slot) {
    // The mapping is the identity: slot 2 gives flag 2.
    static const uint32_t TABLE[AI_COMMAND_FLAGS] = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT(slot < AI_COMMAND_FLAGS);
    return TABLE[slot];
}

uint32_t CompassCommandTableFlagToAvFlag(uint32_t flag) {
    static const uint32_t TABLE[AI_COMMAND_FLAGS] = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT(flag < AI_COMMAND_FLAGS);
    return TABLE[flag];
}

// A hero's flag number is its place in the CharCliHeroEnum order, counted from 1. Flag 0 and a
// flag past the last hero both give 0: with two heroes, flag 3 gets null from the third call.
// Callers have to handle 0.
AgentId CompassCommandGetHeroAgent(uint32_t flag) {
    if (!(flag < AI_COMMAND_FLAGS))
        AssertFailed("commandFlag < AI_COMMAND_FLAGS", __FILE__, __LINE__);
    uint32_t index = 0;
    const CharActiveHero* hero = nullptr;
    for (uint32_t i = 0; i < flag; ++i)
        if (!(hero = CharCliHeroEnum(&index)))
            return 0;
    return hero ? hero->agent : 0;
}

// Slot n from 1 up needs at least n active heroes, so slot 2 is unavailable with one hero. Slot 0
// needs one active hero, or a party leader whose party has henchmen or heroes. In an outpost no
// slot is available.
bool CompassCommandAvailable(uint32_t slot) {
    if (MissionCliGetMap() == MISSION_MAP_OUTPOST)
        return false;
    if (slot >= 1 && slot < AI_COMMAND_FLAGS)
        return CtlActiveHeroes() >= slot;
    if (slot == 0) {
        if (CtlActiveHeroes() >= 1)
            return true;
        if (!PartyCliIsLeaderFlag())
            return false;
        const uint32_t party = PartyCliGetOwnPartyId();
        return PartyCliGetHenchmanCount(party) || PartyCliGetHeroCount(party);
    }
    return false;
}

// Sends one message per flag and stops at the first that is placed.
bool CompassAnyFlagPlaced(HFrame compass) {
    for (uint32_t flag = 0; flag < AI_COMMAND_FLAGS; ++flag)
        if (CtlPlaced(compass, flag))
            return true;
    return false;
}

// ---- Geometry ----

bool CompassInBand(const Vec2& point, float w, float h) {
    // Moves the middle of the disc to the origin, with the edges at -0.5 and 0.5. The y axis
    // points up, so ny < 0 below selects the lower half.
    const float nx = point.x / w - 0.5f, ny = point.y / h - 0.5f;
    const float r2 = nx * nx + ny * ny;
    return CTL_BAND_INNER < r2 && r2 < CTL_BAND_OUTER && ny < 0;
}

// Sectors are told apart by the cosine of the angle about the middle, which grows from left to
// right. On a 256 by 256 disc the point (128, 20) has cosine 0, between -0.251113 and 0.052823, so
// it is in sector 1.
uint32_t CompassBandSector(const Vec2& point, float w, float h) {
    if (!CompassInBand(point, w, h))
        return COMPASS_NO_COMMAND;
    const float nx = point.x / w - 0.5f, ny = point.y / h - 0.5f;
    // The band test above keeps the root well away from zero, so the division is defined.
    const float c = nx / std::sqrt(nx * nx + ny * ny);
    for (uint32_t sector = 0; sector <= CTL_SLOTS; ++sector)
        if (CTL_SECTOR_BOUNDS[sector] < c && c < CTL_SECTOR_BOUNDS[sector + 1])
            return sector;
    // Reached on a sector bound itself or beyond the outer bounds, although the point is in the
    // band.
    return COMPASS_NO_COMMAND;
}

// The layout is given for a disc 256 wide and scaled by the width on both axes. Buttons are 64
// square but only 32 apart, so neighbouring rectangles overlap: slot 1 spans 85 to 149 and slot 2
// spans 117 to 181. Hits therefore go by sector, not by these rectangles.
GrRect CompassButtonRect(uint32_t slot, float width) {
    const float k = width / 256;
    if (slot >= CTL_SLOTS)
        return {165 * k, 14 * k, 229 * k, 78 * k};
    return {53 * k + 32 * k * float(slot), -k, 117 * k + 32 * k * float(slot), 63 * k};
}

// ---- The controls ----

CompassAIControl* CompassAIControlCreate(const Vec2& discSize, HFrameImageList buttonImages) {
    auto* controls =
        static_cast<CompassAIControl*>(MemAlloc(sizeof(CompassAIControl), 0, __FILE__, __LINE__));
    *controls = {COMPASS_NO_COMMAND, COMPASS_TIP_NONE, nullptr, 0, 0, 0, nullptr};
    controls->buttonImages = buttonImages ? FrameImageListDuplicate(buttonImages) : nullptr;
    // Needs ring to be null already, because the resize closes whatever ring it finds.
    CompassAIControlResize(controls, discSize);
    return controls;
}

void CompassAIControlFree(CompassAIControl* controls) {
    if (!controls)
        return;
    if (controls->ring)
        FrameGetModelOps().close(controls->ring);
    if (controls->buttonImages)
        FrameImageListClose(controls->buttonImages);
    MemFree(controls);
}

// Closes the old ring and builds one for the smaller side, so it stays square on an uneven disc.
// The new model reaches the frame through CompassAIControlLayout.
void CompassAIControlResize(CompassAIControl* controls, const Vec2& discSize) {
    controls->width = discSize.x;
    controls->height = discSize.y;
    if (controls->ring)
        FrameGetModelOps().close(controls->ring);
    controls->ring = CtlMakeRing(std::min(discSize.x, discSize.y));
}

// Returns a command slot or COMPASS_NO_COMMAND. A hit on the clear button comes back only through
// clearHit, and only while some flag is placed.
uint32_t CompassAIControlHitSlot(CompassAIControl* controls, HFrame compass, const Vec2& point,
                                 bool* clearHit) {
    *clearHit = false;
    const uint32_t sector = CompassBandSector(point, controls->width, controls->height);
    // A miss must not pass this test, so COMPASS_NO_COMMAND has to lie outside the slot numbers.
    if (sector < CTL_SLOTS)
        return sector;
    if (sector == CTL_SLOTS && CompassAnyFlagPlaced(compass))
        *clearHit = true;
    return COMPASS_NO_COMMAND;
}

// Claims the whole lower band, including the gaps between sectors and the clear button while no
// flag is placed.
bool CompassAIControlClaims(CompassAIControl* controls, HFrame compass, const Vec2& point) {
    bool clear;
    if (CompassAIControlHitSlot(controls, compass, point, &clear) != COMPASS_NO_COMMAND || clear)
        return true;
    return CompassInBand(point, controls->width, controls->height);
}

void CompassAIControlHover(CompassAIControl* controls, HFrame compass, const Vec2& point) {
    bool clear;
    const uint32_t slot = CompassAIControlHitSlot(controls, compass, point, &clear);
    // An unavailable button keeps the last available one highlighted.
    if (slot != COMPASS_NO_COMMAND && !CompassCommandAvailable(slot))
        return;
    if (clear && !CompassAnyFlagPlaced(compass))
        return;
    // Content is invalidated only when the hover state changes, not on each movement of the mouse.
    if (slot == controls->hoveredSlot && uint32_t(clear) == controls->clearHovered)
        return;
    FrameInvalidateContent(compass);
    controls->hoveredSlot = slot;
    controls->clearHovered = clear;
}

void CompassAIControlOnMouseLeave(CompassAIControl* controls, HFrame compass, uint32_t entered) {
    // With a nonzero value the highlight stays as it is.
    if (entered)
        return;
    controls->hoveredSlot = COMPASS_NO_COMMAND;
    controls->clearHovered = 0;
    FrameInvalidateContent(compass);
}

// Writes unavailable only when a button was hit. On a miss the caller's value stays, so the caller
// has to initialise it; clearHit is written in each case.
uint32_t CompassAIControlResolve(CompassAIControl* controls, HFrame compass, const Vec2& point,
                                 bool* unavailable, bool* clearHit) {
    const uint32_t slot = CompassAIControlHitSlot(controls, compass, point, clearHit);
    if (slot != COMPASS_NO_COMMAND)
        *unavailable = !CompassCommandAvailable(slot);
    else if (*clearHit)
        *unavailable = !CompassAnyFlagPlaced(compass);
    return slot;
}

// Images come in groups of four, one per slot: plain, hovered, placed, hovered while placed or
// selected, selected, unavailable. Slot 2 hovered with its flag placed gives 2 + 12 = 14. The
// order of the tests matters: unavailable beats hover, and selected beats placed.
uint32_t CompassAIControlSlotImage(const CompassAIControl* controls, HFrame compass, uint32_t slot) {
    const uint32_t selected = CtlSelected(compass);
    const bool placed = CtlPlaced(compass, CompassCommandTableSlotToFlag(slot));
    const bool isSelected = selected == CompassCommandTableSlotToFlag(slot);
    if (!CompassCommandAvailable(slot))
        return slot + 20;
    if (controls->hoveredSlot == slot)
        return placed || isSelected ? slot + 12 : slot + 4;
    if (isSelected)
        return slot + 16;
    if (placed)
        return slot + 8;
    return slot;
}

// Image 26 shows when no flag is found placed, even under the mouse; 25 is the hovered image and
// 24 the plain one.
uint32_t CompassAIControlClearImage(const CompassAIControl* controls, HFrame compass) {
    bool any = false;
    for (uint32_t flag = 0; flag < CTL_SLOTS && !any; ++flag)
        any = CtlPlaced(compass, flag);
    if (!any)
        return 26;
    return controls->clearHovered ? 25 : 24;
}

void CompassAIControlLayout(CompassAIControl* controls, HFrame compass) {
    if (controls->ring)
        FrameSetLayerModels(compass, 1, &controls->ring, 4);
    if (controls->buttonImages) {
        for (uint32_t slot = 0; slot < CTL_SLOTS; ++slot)
            FrameSetLayerImage(compass, CompassButtonRect(slot, controls->width), controls->buttonImages,
                               CompassAIControlSlotImage(controls, compass, slot), 5, nullptr);
        FrameSetLayerImage(compass, CompassButtonRect(CTL_SLOTS, controls->width), controls->buttonImages,
                           CompassAIControlClearImage(controls, compass), 2, nullptr);
    }
    // Refreshed with each layout, because placing a flag under the mouse changes the text without
    // a new hover.
    CompassAIControlTooltip(controls, compass);
}

// Works out the kind of tooltip for the hover state, and sets the text only when the kind changes
// or the frame has lost its tooltip. Placement is refreshed on each run that keeps a tooltip.
void CompassAIControlTooltip(CompassAIControl* controls, HFrame compass) {
    Vec2 screenSize = {0, 0};
    FrameGetGeometry(0, nullptr, &screenSize, nullptr, nullptr);
    const Vec2 origin = FrameMapPoint(compass, {0, 0}, 0);
    // The tooltip's side depends on whether the compass starts beyond the first quarter of the
    // screen: on one 1920 wide, beyond 480.
    const bool right = origin.x > screenSize.x / 4;
    const uint32_t placement = right ? 3 : 5, anchor = right ? 12 : 10;
    const Vec2 offset = {right ? controls->width / 4 : -controls->width / 4, controls->height / 10};

    CodedString text = nullptr;
    if (controls->clearHovered) {
        const uint32_t previous = controls->tooltipKind;
        controls->tooltipKind = 0;
        if (previous != 0 || !FrameHasTooltip(compass))
            text = TextEncodeId(CTL_TEXT_CLEAR);
    } else if (controls->hoveredSlot >= CTL_SLOTS) {
        // Only a tooltip of the buttons' own goes: the compass rebuilds its layers as it moves, and
        // a marker's tooltip during a drag must stay.
        if (controls->tooltipKind != COMPASS_TIP_NONE)
            FrameClearTooltip(compass);
        controls->tooltipKind = COMPASS_TIP_NONE;
        return;
    } else {
        const uint32_t slot = controls->hoveredSlot;
        uint32_t kind;
        // A placed flag takes precedence over the party or hero text.
        if (CtlPlaced(compass, CompassCommandTableSlotToFlag(slot)))
            kind = 1;
        else if (slot == 0)
            kind = PartyCliIsLeaderFlag() ? 3 : 2;
        else
            kind = 3 + slot;
        const uint32_t previous = controls->tooltipKind;
        controls->tooltipKind = kind;
        if (kind != previous || !FrameHasTooltip(compass)) {
            // Kind is 1 to 3 where this is read; entry 0 only keeps the indices aligned, since the
            // clear button has its own branch.
            static const uint32_t TEXTS[4] = {0, CTL_TEXT_PLACED, CTL_TEXT_PARTY, CTL_TEXT_PARTY_LEADER};
            if (kind >= 4) {
                // A hero that left since the hover began has no name to show: no tooltip.
                const AgentId hero = CompassCommandGetHeroAgent(CompassCommandTableSlotToFlag(slot));
                if (!hero) {
                    // Dropping the hover too sends the next layout down the branch without a
                    // tooltip, instead of looking for the hero again.
                    controls->hoveredSlot = COMPASS_NO_COMMAND;
                    controls->tooltipKind = COMPASS_TIP_NONE;
                    FrameClearTooltip(compass);
                    return;
                }
                text =
                    TextEncode(CTL_TEXT_HERO, TEXT_PARAM_CODED1, CharCliAgentGetName(hero), TEXT_PARAM_END);
            } else {
                text = TextEncodeId(TEXTS[kind]);
            }
        }
    }
    // The size is in bytes and includes the terminator: 10 characters give 22. A null text means
    // the tooltip already shown still fits.
    if (text)
        FrameSetTooltip(compass, 0, UiTipTextProc, text, uint32_t((StrLen(text) + 1) * sizeof(char16_t)));
    // Done even when the text stays, since the compass may have moved or changed size.
    FrameSetTooltipPlacement(compass, placement, anchor, offset);
}

uint32_t CompassAIControlHoveredSlot(const CompassAIControl* controls) {
    return controls->hoveredSlot;
}
bool CompassAIControlClearHovered(const CompassAIControl* controls) {
    return controls->clearHovered != 0;
}
uint32_t CompassAIControlTooltipKind(const CompassAIControl* controls) {
    return controls->tooltipKind;
}
