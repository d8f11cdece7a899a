// The skill bar (grid, mode edge and frame art, gamepad indicators) and the skill slot (the image
// it feeds, clicks, drags, drops and placing a skill from a list).
#include "Game/Ui/Game/Controls/GmSkBar.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Text/Text.h"
#include "Game/Account/AccountCli.h"
#include "Game/Char/CharCli.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmCtlObjInt.h"
#include "Game/Ui/Game/Controls/GmCtlSkImage.h"
#include "Game/Ui/Game/Controls/GmTipSkill.h"
#include "Game/Ui/Game/GmChat.h"
#include "Game/Ui/Game/GmSkHelpers.h"
#include "Game/Ui/UiInput.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Monitor child codes carry agent ids below 0xFFFFFF; the agent model's ids stay below that.
static_assert(AGENT_MAX_ID < 0xFFFFFF);

namespace {

// ---- Mode table ----

constexpr uint32_t ART_LOCKED_HORZ = 16921004;
constexpr uint32_t ART_LOCKED_VERT = 16921005;
constexpr uint32_t ART_UNLOCKED_HORZ = 16921006;
constexpr uint32_t ART_UNLOCKED_VERT = 16921007;

// The first index is the mode type, the second the edge: 0 is the low y side, 1 low x, 2 high x
// and 3 high y, as GmSkBarModeEdge returns them. Insets run x0, y0, x1, y1, and the 11 lies on the
// side the bar faces. Opposite edges share one piece of art, and the last number tells
// SkBarDrawArt how to turn it over: bit 1 flips x, bit 2 flips y.
const SkillBarModeDef s_skBarModes[SKILL_BAR_MODE_TYPES][SKILL_BAR_MODE_EDGES] = {
    {
        {ART_LOCKED_HORZ, "/Art/Ui/Game/SkillBar/SkillBarLockedHorz.tga", {16, 11, 16, 7}, 10, 3, {0, 18}, 0},
        {ART_LOCKED_VERT,
         "/Art/Ui/Game/SkillBar/SkillBarLockedVert.tga",
         {11, 16, 7, 16},
         12,
         10,
         {18, 0},
         0},
        {ART_LOCKED_VERT,
         "/Art/Ui/Game/SkillBar/SkillBarLockedVert.tga",
         {7, 16, 11, 16},
         10,
         12,
         {-18, 0},
         1},
        {ART_LOCKED_HORZ,
         "/Art/Ui/Game/SkillBar/SkillBarLockedHorz.tga",
         {16, 7, 16, 11},
         3,
         10,
         {0, -18},
         2},
    },
    {
        {ART_UNLOCKED_HORZ,
         "/Art/Ui/Game/SkillBar/SkillBarUnlockedHorz.tga",
         {16, 11, 16, 7},
         10,
         3,
         {0, 18},
         0},
        {ART_UNLOCKED_VERT,
         "/Art/Ui/Game/SkillBar/SkillBarUnlockedVert.tga",
         {11, 16, 7, 16},
         12,
         10,
         {18, 0},
         0},
        {ART_UNLOCKED_VERT,
         "/Art/Ui/Game/SkillBar/SkillBarUnlockedVert.tga",
         {7, 16, 11, 16},
         10,
         12,
         {-18, 0},
         1},
        {ART_UNLOCKED_HORZ,
         "/Art/Ui/Game/SkillBar/SkillBarUnlockedHorz.tga",
         {16, 7, 16, 11},
         3,
         10,
         {0, -18},
         2},
    },
};

// Extra space between the first four slots and the last four in gamepad mode. GmSkBarComputeGrid
// must subtract the same gap that SkBarLayout adds, or the last icons would leave the bar.
constexpr float SKILL_BAR_PAD_GAP = 6;
// The slot number serves as the child code, the creation parameter and the hotkey index at once.
// The grid code divides by a literal 8, so this count has to stay 8 unless that code changes too.
constexpr uint32_t SKILL_BAR_SLOTS = CHAR_SKILL_HOTKEYS;

// ---- Skill bar ----

struct GmSkBar {
    HFrame frameId = 0;
    AgentId agentId = 0;
    // One past the last valid value means that no mode is set yet. The first GmSkBarSetMode
    // therefore differs from the stored mode and reaches the slots.
    uint32_t modeEdge = SKILL_BAR_MODE_EDGES;
    uint32_t modeType = SKILL_BAR_MODE_TYPES;
};

// Stores the mode and passes it to the slots, which need it for their tooltip placement. Edge
// comes before type here and in SkillSlotMode, while GmSkBarGetModeDef and the table take the type
// first.
void GmSkBarSetMode(GmSkBar* bar, uint32_t edge, uint32_t type) {
    // An unchanged mode costs nothing, so callers may repeat it without causing a redraw.
    if (edge == bar->modeEdge && type == bar->modeType)
        return;
    bar->modeEdge = edge;
    bar->modeType = type;
    SkillSlotMode mode = {edge, type};
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i)
        if (const HFrame slot = FrameGetChild(bar->frameId, i))
            FrameSendMsg(slot, GM_SK_SLOT_MSG_MODE, &mode, nullptr);
    // The art was built for the old edge, so the content has to be built again as well as the
    // rectangle.
    FrameInvalidateContent(bar->frameId);
    // The art's reach beyond the slots is the bar's non-client area, which follows the edge.
    FrameInvalidate(bar->frameId);
}

// Brings the two indicator children in line with the wanted state. It creates what is missing and
// destroys what is left over, so calling it again with the same value changes nothing. That
// matters because both content building and the gamepad message call it.
void GmSkBarShowPadIndicators(GmSkBar* bar, bool show) {
    bool created = false;
    for (uint32_t modifier = 1; modifier <= 2; ++modifier) {
        const uint32_t code = SKILL_BAR_CHILD_PAD_1 + modifier - 1;
        const HFrame child = FrameGetChild(bar->frameId, code);
        if (show && !child) {
            const HFrame indicator = FrameCreate(bar->frameId, 0, code, GmSkBarPadIndicatorProc,
                                                 reinterpret_cast<void*>(uintptr_t(modifier)), nullptr);
            // The indicator gets the same rectangle as slot 0 or slot 4, so it needs a layer of
            // its own, and its mouse flags are cleared to leave clicks and drops to the slot.
            FrameSetSiblingLayer(indicator, 1);
            FrameSetMouseFlags(indicator, 0, ~0u);
            created = true;
        } else if (!show && child) {
            FrameDestroy(child);
        }
    }
    // A new indicator has no rectangle until SkBarLayout gives it one.
    if (created)
        FrameInvalidate(bar->frameId);
}

// Places the slots row by row, starting at the high y end and moving toward y 0. For 200 by 100
// without a gamepad the grid is 4 columns with icons of 50: slots 0 to 3 lie at y 50 and slots 4
// to 7 at y 0.
void SkBarLayout(GmSkBar* bar, float w, float h, uint32_t styles) {
    const bool pad = FrameIsGamepadMode() != 0;
    const SkillBarGrid grid = GmSkBarComputeGrid(w, h, (styles & SKILL_BAR_STYLE_SINGLE_ROW) != 0, pad);
    const float gap = pad ? SKILL_BAR_PAD_GAP : 0;
    float x = 0, y = h - grid.icon;
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i) {
        const Vec2 position = {x, y}, size = {grid.icon, grid.icon};
        if (const HFrame slot = FrameGetChild(bar->frameId, i))
            FrameSetRect(slot, position, size);
        // Indicators sit on the first slot of each group of four. Zero stands for no indicator.
        const uint32_t indicator = i == 0 ? SKILL_BAR_CHILD_PAD_1 : i == 4 ? SKILL_BAR_CHILD_PAD_2 : 0;
        if (indicator)
            if (const HFrame child = FrameGetChild(bar->frameId, indicator))
                FrameSetRect(child, position, size);
        x += grid.icon;
        // With one column this wraps after each slot, so x stays 0 and the slots form a single
        // line along y.
        if ((i + 1) % grid.columns == 0) {
            x = 0;
            y -= grid.icon;
        }
        // The gap applies where both groups of four share one line. With 2 or 4 columns neither
        // branch runs, which matches gapX and gapY in GmSkBarComputeGrid. For 406 by 50 in gamepad
        // mode the icons are 50 and slot 4 starts at x 206 instead of 200.
        if (i == 3) {
            if (grid.columns == 1)
                y -= gap;
            else if (grid.rows == 1)
                x += gap;
        }
    }
}

// The border follows the mode edge and the edge follows the bar's shape, so a grid measured inside
// the current border chases itself: near a square offer, the wide border leaves room for a tall
// grid, whose tall border leaves room for a wide one, and the layout never settles. The grid is
// measured inside the widest border of any edge instead, which neither the edge nor the shape
// changes; the bar then fits its offer whichever edge it ends up facing.
void SkBarFitInWidestBorder(const GmSkBar* bar, float* w, float* h) {
    // Without a mode there is no current border to add back, so the offer is left as it is.
    if (bar->modeEdge >= SKILL_BAR_MODE_EDGES || bar->modeType >= SKILL_BAR_MODE_TYPES)
        return;
    // The offer has already lost the current border, so that border is added back before the
    // widest one is taken off.
    const float* current = s_skBarModes[bar->modeType][bar->modeEdge].insets;
    float borderW = 0, borderH = 0;
    // Width and height are maximised separately and may come from different edges. The wide art
    // takes 32 by 18 and the tall art 18 by 32, which gives 32 by 32. An offer of 400 by 50 inside
    // the wide border becomes 400 by 36.
    for (const SkillBarModeDef& def : s_skBarModes[bar->modeType]) {
        borderW = std::max(borderW, def.insets[0] + def.insets[2]);
        borderH = std::max(borderH, def.insets[1] + def.insets[3]);
    }
    *w = std::max(*w + current[0] + current[2] - borderW, 0.0f);
    *h = std::max(*h + current[1] + current[3] - borderH, 0.0f);
}

// Grows the client rectangle by the mode's insets, builds the frame art over it and adds the model
// to the bar's content. The space it grows into is the border that FRAME_MSG_GET_CLIENT_RECT
// reserves from the same insets.
void SkBarDrawArt(GmSkBar* bar, const GrRect& r) {
    // The mode indexes the table below, so the unset value must not get this far. The creation
    // handler sets a mode before it finishes.
    if (bar->modeEdge >= SKILL_BAR_MODE_EDGES)
        AssertFailed("m_modeEdge < SKILL_BAR_MODE_EDGES", __FILE__, __LINE__);
    if (bar->modeType >= SKILL_BAR_MODE_TYPES)
        AssertFailed("m_modeType < SKILL_BAR_MODE_TYPES", __FILE__, __LINE__);
    const SkillBarModeDef& def = s_skBarModes[bar->modeType][bar->modeEdge];
    const GrRect rect = FrameSnapRect(
        {r.x0 - def.insets[0], r.y0 - def.insets[1], r.x1 + def.insets[2], r.y1 + def.insets[3]});
    // Written as a negated test so that a rectangle with NaN coordinates is refused along with an
    // empty one.
    if (!(rect.x0 < rect.x1 && rect.y0 < rect.y1))
        return;
    // The grid is laid over the rectangle as it stands, then turned over across its middle, so
    // that the art's thick side faces the near edge on either half of the screen.
    constexpr float ART = 64;
    // A third of the art is kept as margin on each side.
    const float margins[4] = {ART / 3, ART / 3, ART / 3, ART / 3};
    FrameModelGeometry geometry;
    FrameGeometryArtGrid(rect, margins, {ART, ART}, &geometry);
    // Moves the positions alone and leaves the other vertex fields, which is what turns the art
    // over. In a rectangle from x 10 to 110, a vertex at x 20 goes to 100. The rectangle itself
    // maps onto itself.
    for (FrameVertex& v : geometry.vertices) {
        if (def.mirror & 1)
            v.x = rect.x0 + rect.x1 - v.x;
        if (def.mirror & 2)
            v.y = rect.y0 + rect.y1 - v.y;
    }
    const HGrMaterial material = FrameModelMaterial(UiCtlArt::CPath(def.artFileId), 7, 26 | 0x180);
    const HGrModel model = FrameModelFromGeometry(geometry, material);
    if (model)
        FrameContentAddModels(bar->frameId, 1, &model, 0, true);
}

}  // namespace

// The reference points into a constant table, so callers may keep it. Both arguments must be in
// range; the unset values of a bar or slot are not.
const SkillBarModeDef& GmSkBarGetModeDef(uint32_t modeType, uint32_t modeEdge) {
    if (modeType >= SKILL_BAR_MODE_TYPES)
        AssertFailed("(unsigned)modeType < SKILL_BAR_MODE_TYPES", __FILE__, __LINE__);
    if (modeEdge >= SKILL_BAR_MODE_EDGES)
        AssertFailed("(unsigned)modeEdge < SKILL_BAR_MODE_EDGES", __FILE__, __LINE__);
    return s_skBarModes[modeType][modeEdge];
}

// Picks the grid of 8 icons whose shape is nearest to the offered one, then the largest square
// icon that fits. Measuring and layout both call it, so that they agree on the same columns.
SkillBarGrid GmSkBarComputeGrid(float w, float h, bool singleRow, bool gamepad) {
    // Avoids the division by zero in the ratio. The icon size 0 makes the measured size zero as
    // well.
    if (h == 0)
        return {8, 1, 0};
    const float gap = gamepad ? SKILL_BAR_PAD_GAP : 0;
    if (singleRow)
        return {8, 1, std::min(h, (w - gap) * 0.125f)};
    // A grid with c columns has 8/c rows and so a width to height ratio of c*c/8: 0.125, 0.5, 2 or
    // 8 for 1, 2, 4 or 8 columns. An offer of 300 by 100 has ratio 3, which is nearest to 2, so it
    // gets 4 columns, 2 rows and icons of 50.
    const float ratio = w / h;
    uint32_t columns = 1;
    float best = std::fabs(1.0f / 8 - ratio);
    for (const uint32_t c : {2u, 4u, 8u}) {
        const float d = std::fabs(float(c * c) / 8 - ratio);
        // The strict comparison keeps the smaller column count on a tie. Ratio 5 lies 3 away from
        // both 2 and 8 and stays at 4 columns.
        if (d < best) {
            best = d;
            columns = c;
        }
    }
    const uint32_t rows = 8 / columns;
    // Grids of two or four rows and columns have no gap, because the groups of four do not lie in
    // one line there.
    const float gapX = rows == 1 ? gap : 0;
    const float gapY = columns == 1 ? gap : 0;
    return {columns, rows, std::min((h - gapY) / float(rows), (w - gapX) / float(columns))};
}

// The bar's shape picks the axis and the position of its centre picks the side. A 400 by 50 bar at
// y 700 in a parent 800 high has its centre at 725, beyond 400, and gets edge 3.
uint32_t GmSkBarModeEdge(float x, float y, float w, float h, float parentW, float parentH) {
    // A square bar counts as wide, and a bar centred exactly falls to the low side, edge 0 or 1.
    if (w >= h)
        return y + h / 2 > parentH / 2 ? 3 : 0;
    return x + w / 2 > parentW / 2 ? 2 : 1;
}

// Creation makes the slots and sets the first mode, moves change the edge, and sizing lays out the
// slots. Cases that break go on to FrameDefProc, while those that return have answered the message
// themselves.
uint32_t GmSkBarProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        // The indicators are checked here too, because the creation handler makes none and gamepad
        // mode may already be on, in which case no change message would announce it.
        case FRAME_MSG_BUILD_CONTENT: {
            GmSkBar* bar = GmCtlObjOf<GmSkBar>(hdr);
            const auto* params = static_cast<const FrameContentParams*>(data);
            if ((hdr.styles & SKILL_BAR_STYLE_FRAME_ART) && (params->layers & 1))
                SkBarDrawArt(bar, params->clientRect);
            GmSkBarShowPadIndicators(bar, FrameIsGamepadMode() != 0);
            break;
        }
        case FRAME_MSG_CREATE: {
            auto* bar = GmCtlObjNew<GmSkBar>(hdr, "!*hdr.param");
            bar->frameId = hdr.frameId;
            // The slots inherit just the style bits meant for them; the bar's own layout and art
            // bits stay behind.
            const uint32_t slotStyles = hdr.styles & SKILL_BAR_SLOT_STYLES;
            for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i)
                FrameCreate(hdr.frameId, slotStyles, i, GmSkSlotProc, reinterpret_cast<void*>(uintptr_t(i)),
                            nullptr);
            // The mode type is read once, at creation. Later moves pass the stored type on, so it
            // holds for the life of the bar.
            const uint32_t type = MissionCliGetMap() == MISSION_MAP_OUTPOST ? 1 : 0;
            // This has to follow the loop above, because GmSkBarSetMode sends the mode to the
            // children that exist at that moment and records it as done.
            GmSkBarSetMode(bar, 0, type);
            FrameRegisterMsg(hdr.frameId, FRAME_MSG_GAMEPAD_MODE);
            break;
        }
        case FRAME_MSG_DESTROY:
            GmCtlObjOf<GmSkBar>(hdr);
            GmCtlObjFree<GmSkBar>(hdr);
            break;
        case FRAME_MSG_GET_CLIENT_RECT: {
            // A frame draws only inside its own rectangle, so the art that reaches beyond the
            // slots is drawn in a non-client border of the row's insets around them.
            const GmSkBar* bar = GmCtlObjOf<GmSkBar>(hdr);
            // The mode may still be unset when the frame first asks for its client area, and the
            // table must not be indexed then. Without frame art there is no border and the insets
            // are left untouched.
            if ((hdr.styles & SKILL_BAR_STYLE_FRAME_ART) && bar->modeEdge < SKILL_BAR_MODE_EDGES &&
                bar->modeType < SKILL_BAR_MODE_TYPES) {
                const float* in = s_skBarModes[bar->modeType][bar->modeEdge].insets;
                *static_cast<FrameInsets*>(data) = {in[0], in[1], in[2], in[3]};
            }
            return 0;
        }
        case FRAME_MSG_MOVE: {
            GmSkBar* bar = GmCtlObjOf<GmSkBar>(hdr);
            const auto* move = static_cast<const FrameMoveMsg*>(data);
            const uint32_t edge = GmSkBarModeEdge(move->x, move->y, move->width, move->height,
                                                  move->parentWidth, move->parentHeight);
            // Only the edge depends on the position. A move that stays on the same side leaves the
            // slots and the art alone.
            if (edge != bar->modeEdge)
                GmSkBarSetMode(bar, edge, bar->modeType);
            break;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            SkBarLayout(GmCtlObjOf<GmSkBar>(hdr), size->width, size->height, hdr.styles);
            break;
        }
        // Answers with the size of the grid that fits the offer, not with the offer itself, so the
        // bar closes tightly around its icons.
        case FRAME_MSG_MEASURE: {
            const auto* measure = static_cast<const FrameMeasureMsg*>(data);
            float w = measure->width, h = measure->height;
            if (hdr.styles & SKILL_BAR_STYLE_FRAME_ART)
                SkBarFitInWidestBorder(GmCtlObjOf<GmSkBar>(hdr), &w, &h);
            // Without a gap, laying out the measured size gives the same grid again. An offer of
            // 300 by 100 measures 200 by 100, whose ratio is exactly 2, and SkBarLayout picks 4
            // columns once more.
            const SkillBarGrid grid = GmSkBarComputeGrid(w, h, (hdr.styles & SKILL_BAR_STYLE_SINGLE_ROW) != 0,
                                                         FrameIsGamepadMode() != 0);
            *measure->result = {grid.icon * float(grid.columns), grid.icon * float(grid.rows)};
            return 1;
        }
        case FRAME_MSG_GAMEPAD_MODE:
            GmSkBarShowPadIndicators(GmCtlObjOf<GmSkBar>(hdr), FrameIsGamepadMode() != 0);
            break;
        // Slot 0 speaks for all slots, since the layout gives them one size. The caller's buffer
        // must hold two floats, which are zero when the slot does not exist.
        case GM_SK_BAR_MSG_ICON_DIMS: {
            GmCtlObjOf<GmSkBar>(hdr);
            if (!out)
                AssertFailed("iconDims", __FILE__, __LINE__);
            Vec2 size = {0, 0};
            if (const HFrame slot = FrameGetChild(hdr.frameId, 0))
                FrameGetGeometry(slot, nullptr, &size, nullptr, nullptr);
            static_cast<float*>(out)[0] = size.x;
            static_cast<float*>(out)[1] = size.y;
            return 1;
        }
        case GM_SK_BAR_MSG_AGENT: {
            GmSkBar* bar = GmCtlObjOf<GmSkBar>(hdr);
            // The agent id travels in the pointer value itself and must not be dereferenced. The
            // slots get it in the same form.
            const auto agent = AgentId(reinterpret_cast<uintptr_t>(data));
            if (agent == bar->agentId)
                return 1;
            bar->agentId = agent;
            for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i)
                if (const HFrame slot = FrameGetChild(hdr.frameId, i))
                    FrameSendMsg(slot, GM_SK_SLOT_MSG_AGENT, reinterpret_cast<void*>(uintptr_t(agent)),
                                 nullptr);
            return 1;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Draws one gamepad indicator: a square of art, at most 64 wide, with the image of the modifier's
// button over its corner.
uint32_t GmSkBarPadIndicatorProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT) {
        const auto* params = static_cast<const FrameContentParams*>(data);
        if (params->layers & 1) {
            const float s = std::min(params->width, 64.0f);
            const float dims[2] = {64, 64};
            FrameSetLayerArt(hdr.frameId, {0, 0, s, s}, UiCtlArt::CPath(SKILL_BAR_PAD_ART), dims, 0, 0, 0,
                             nullptr);
        }
        // The button that holds the modifier, over the indicator's corner.
        const uint32_t modifier = FrameGetChildCode(hdr.frameId) == SKILL_BAR_CHILD_PAD_1 ? 1 : 2;
        const uint32_t key = FrameGamepadGetModifierKey(modifier);
        HFrameImageList list = nullptr;
        uint32_t index = 0;
        // The button image needs its layer to be requested, a key bound to the modifier and an
        // image for that key. If one is missing, the indicator art stands alone.
        if ((params->layers & 4) && key &&
            UiInputGetActionButtonArt(key, &list, &index, nullptr, nullptr, nullptr) && list)
            FrameSetLayerImage(hdr.frameId, {-2, -2, 26, 26}, list, index, 2, nullptr);
    }
    return FrameDefProc(hdr, data, out);
}

// ---- Skill slot ----

namespace {

// The state of one slot. The skill and its copy number are cached from the character's skill bar,
// and the image child shows what is cached here.
struct GmSkSlot {
    HFrame frameId = 0;
    AgentId agentId = 0;
    // Fixed at creation. It names the position on the agent's skill bar that this slot shows.
    uint32_t hotKeyIndex = 0;
    uint32_t styles = 0;
    // True exactly while the darkener child exists; GmSkSlotSetDarkened changes both together and
    // asserts on a mismatch.
    bool darkened = false;
    uint32_t skillId = 0;
    // Tells apart several copies of one skill on the same bar. Game messages name a skill by id
    // and copy, not by hotkey.
    uint32_t skillCopy = 0;
    uint32_t modeEdge = SKILL_BAR_MODE_EDGES;
    uint32_t modeType = SKILL_BAR_MODE_TYPES;
};

HFrame SlotImage(const GmSkSlot* slot) {
    return FrameGetChild(slot->frameId, SKILL_SLOT_CHILD_IMAGE);
}

// Sends a number in the pointer itself, whereas SlotImageData sends the address of a record. Which
// form is right depends on the message, and mixing them up would make the image read a number as
// an address.
void SlotImageValue(const GmSkSlot* slot, uint32_t msg, uintptr_t value) {
    if (const HFrame image = SlotImage(slot))
        FrameSendMsg(image, msg, reinterpret_cast<void*>(value), nullptr);
}

// Null is a meaningful value for some messages: SlotRefreshAdrenaline sends it to show no
// adrenaline.
void SlotImageData(const GmSkSlot* slot, uint32_t msg, const void* data) {
    if (const HFrame image = SlotImage(slot))
        FrameSendMsg(image, msg, const_cast<void*>(data), nullptr);
}

// Both outputs are set in all cases. A slot without an agent reads as empty.
void SlotReadHotKey(GmSkSlot* slot, uint32_t* skill, uint32_t* copy) {
    *skill = 0;
    *copy = 0;
    if (slot->agentId)
        CharCliSkillBarGetHotKey(slot->agentId, slot->hotKeyIndex, skill, copy);
}

// Checks that the cached skill still equals the character's. Code that refreshes the image must
// therefore update skillId and skillCopy first, as SlotSetAgent and SlotHotKeysChanged do.
void SlotCheckSync(GmSkSlot* slot) {
    if (!slot->agentId)
        return;
    uint32_t skill, copy;
    SlotReadHotKey(slot, &skill, &copy);
    if (skill != slot->skillId)
        AssertFailed("charCliSkillId == m_skillId", __FILE__, __LINE__);
    if (copy != slot->skillCopy)
        AssertFailed("charCliSkillCopy == m_skillCopy", __FILE__, __LINE__);
}

bool SlotIsHero(const GmSkSlot* slot) {
    return slot->agentId && CharCliHeroGet(slot->agentId) != nullptr;
}

// Rebuilds the tooltip from the cached skill, or removes it for an empty slot or when the
// preference turns tooltips off. The force style overrides the preference but not the empty slot.
void SlotRefreshTooltip(GmSkSlot* slot) {
    if (!slot->skillId ||
        (PrefGetFlag(SKILL_SLOT_PREF_NO_TOOLTIP) && !(slot->styles & SKILL_SLOT_STYLE_FORCE_TOOLTIP))) {
        FrameClearTooltip(slot->frameId);
        return;
    }
    TipSkillMsgCreate tip = {};
    tip.skillId = slot->skillId;
    // The hint offers the opposite of the present state: a set flag shows the enable hint, a clear
    // one the disable hint. A flag change therefore has to rebuild the tooltip too.
    if (SlotIsHero(slot))
        tip.tipSkillFlags = CharCliSkillBarGetFlag(slot->agentId, slot->hotKeyIndex)
                                ? TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT
                                : TipSkillMsgCreate::FLAG_SHOW_DISABLE_AI_HINT;
    tip.powerType = TipSkillMsgCreate::POWER_AGENT;
    tip.agentId = slot->agentId;
    FrameSetTooltip(slot->frameId, 0, GmTipSkillProc, &tip, sizeof(tip));
}

// Sends the agent's adrenaline with the amount the skill needs, as a pair. Outside the game map,
// or for an empty slot, the null record clears the display. An agent is required.
void SlotRefreshAdrenaline(GmSkSlot* slot) {
    if (!slot->agentId)
        AssertFailed("m_agentId", __FILE__, __LINE__);
    if (slot->skillId && MissionCliGetMap() == MISSION_MAP_GAME) {
        const uint32_t record[2] = {CharCliSkillBarGetAdrenaline(slot->agentId, slot->hotKeyIndex),
                                    ConstSkillGet(slot->skillId)->adrenaline};
        SlotImageData(slot, GM_CTL_SK_IMAGE_MSG_ADRENALINE, record);
    } else {
        SlotImageData(slot, GM_CTL_SK_IMAGE_MSG_ADRENALINE, nullptr);
    }
}

// Pushes the whole state of the slot to its image, so it can follow any change without knowing
// what changed. An empty slot sends zeros, which clear the marks of the previous skill.
void SlotRefreshImage(GmSkSlot* slot) {
    SlotCheckSync(slot);
    SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_SET_SKILL, slot->skillId);
    // SlotRefreshAdrenaline asserts on a missing agent, and a slot has none between its creation
    // and the first agent message.
    if (slot->agentId)
        SlotRefreshAdrenaline(slot);
    // The queries below need both a skill and an agent; the short circuit keeps them from being
    // asked otherwise.
    const bool has = slot->skillId && slot->agentId;
    const AgentId agent = slot->agentId;
    const uint32_t key = slot->hotKeyIndex;
    SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_MARK_A, has && CharCliSkillBarGetFlag(agent, key));
    SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_GLOW, has && CharCliSkillBarIsPending(agent, key));
    SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_MARK_D, has && CharCliSkillBarIsActive(agent, key));
    const uint32_t ms = has ? CharCliSkillBarGetRecharge(agent, key) : 0;
    float recharge[2];
    GmSkSlotRechargeSeconds(ms, slot->skillId ? ConstSkillGet(slot->skillId)->recharge : 0, recharge);
    SlotImageData(slot, GM_CTL_SK_IMAGE_MSG_RECHARGE, recharge);
    SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_VEIL, GmSkCanUseInMap(slot->skillId) ? 0 : 1);
    const bool active =
        (slot->styles & SKILL_SLOT_STYLE_ACTIVE) && slot->skillId && MissionCliGetMap() == MISSION_MAP_GAME;
    SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_HIGHLIGHT, active ? 1 : 0);
    SlotRefreshTooltip(slot);
}

// Shows the key on slots that the keyboard can trigger, meaning active ones that belong to the
// controlled agent. Slot index 3 sends the first action code plus 3, and 0 means no label.
void SlotRefreshHotKeyLabel(GmSkSlot* slot) {
    const bool labelled = (slot->styles & SKILL_SLOT_STYLE_ACTIVE) &&
                          !(slot->styles & SKILL_SLOT_STYLE_NO_HOTKEY_LABEL) && slot->agentId &&
                          slot->agentId == CharCliAgentGetControlled();
    SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_KEY,
                   labelled ? SKILL_SLOT_KEY_ACTION_FIRST + slot->hotKeyIndex : 0);
}

void SlotApplyMode(GmSkSlot* slot) {
    // A slot calls this once at creation, before the bar has sent it a mode. The real placement
    // then comes with GM_SK_SLOT_MSG_MODE.
    if (slot->modeEdge >= SKILL_BAR_MODE_EDGES || slot->modeType >= SKILL_BAR_MODE_TYPES)
        return;
    const SkillBarModeDef& def = GmSkBarGetModeDef(slot->modeType, slot->modeEdge);
    FrameSetTooltipPlacement(slot->frameId, def.tipFlags, def.tipAnchor,
                             {def.tipOffset[0], def.tipOffset[1]});
}

// Greys the image and lays a dark child over it. Slots without the deck builder style ignore a
// nonzero value, so the bar's slots can all receive the same message.
void GmSkSlotSetDarkened(GmSkSlot* slot, uint32_t value) {
    const bool darkened = value && (slot->styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON);
    // This return also protects the assertions below: past this point the child must exist exactly
    // when the slot was darkened before.
    if (darkened == slot->darkened)
        return;
    slot->darkened = darkened;
    SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_DESATURATE, darkened ? 1 : 0);
    const HFrame existing = FrameGetChild(slot->frameId, SKILL_SLOT_CHILD_DARKENER);
    if (darkened) {
        if (existing)
            AssertFailed("!darkenerFrameId", __FILE__, __LINE__);
        const HFrame darkener = FrameCreate(slot->frameId, 0x80, SKILL_SLOT_CHILD_DARKENER,
                                            GmSkSlotDarkenerProc, nullptr, nullptr);
        // The darkener covers the slot, so it gives up the mouse to let the slot keep its clicks.
        // Its layer 2 sets it apart from the image, which has layer 0.
        FrameSetMouseFlags(darkener, 0, ~0u);
        FrameSetSiblingLayer(darkener, 2);
    } else {
        if (!existing)
            AssertFailed("darkenerFrameId", __FILE__, __LINE__);
        FrameDestroy(existing);
    }
}

void SlotSetAgent(GmSkSlot* slot, AgentId agent) {
    if (agent == slot->agentId)
        return;
    // The agent is stored first because SlotReadHotKey reads through it. The hotkey must then be
    // read before SlotRefreshImage, whose sync check would otherwise compare the old skill with
    // the new agent's.
    slot->agentId = agent;
    SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_OWNER, agent);
    SlotReadHotKey(slot, &slot->skillId, &slot->skillCopy);
    SlotRefreshImage(slot);
    SlotRefreshHotKeyLabel(slot);
    // The later deck builder message reports changes, so a slot with a new agent asks for the
    // present state. With no answer the value stays 0 and the slot is not darkened.
    uint32_t darken = 0;
    FrameBroadcastMsg(UI_MSG_SKILL_BAR_DARKEN_QUERY, nullptr, &darken);
    GmSkSlotSetDarkened(slot, darken);
}

// Starts a drag with a copy of the skill image under the cursor, held at its centre and as large
// as the slot's own image.
void SlotStartDrag(GmSkSlot* slot, uint32_t button) {
    Vec2 size = {0, 0};
    if (const HFrame image = SlotImage(slot))
        FrameGetGeometry(image, nullptr, &size, nullptr, nullptr);
    const HFrame drag =
        FrameBeginDragFrame(0, GmCtlSkImageProc, nullptr, size.x, size.y, size.x / 2, size.y / 2);
    if (drag)
        FrameSendMsg(drag, GM_CTL_SK_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t(slot->skillId)),
                     nullptr);
    // The hotkey index tells the target where the skill comes from. A real index means another
    // slot and leads to a swap; CHAR_SKILL_HOTKEYS would mean a list and leads to a placement.
    const MouseOpDragSkill payload = {slot->skillId, slot->agentId, slot->hotKeyIndex};
    FrameDragStart(slot->frameId, button, 1, MOUSE_OP_DRAG_SKILL, &payload, sizeof(payload));
}

// The cases are tried in order and the first match decides, so their order sets their priority.
// Dragging comes last and is reached by inactive slots, and by active ones outside the game map.
void SlotClick(GmSkSlot* slot, uint32_t button) {
    const AgentId agent = slot->agentId;
    const bool hero = SlotIsHero(slot);
    // 1. A hero's skill toggled while the game view's modifier is held.
    if (hero && slot->skillId) {
        // The answer comes from whoever handles the broadcast. With none, toggle stays 0 and the
        // click goes on as usual.
        uint32_t toggle = 0;
        FrameBroadcastMsg(UI_MSG_ACTIONS_SUPPRESSED_QUERY, nullptr, &toggle);
        if (toggle) {
            CharCliSkillBarToggleHotKey(agent, slot->hotKeyIndex);
            return;
        }
    }
    const uint32_t mapKind = MissionCliGetMap();
    // 2. The skill named in chat.
    if (GmChatIsCallKeyDown() && mapKind == MISSION_MAP_OUTPOST) {
        CharCliAgentAction(9, agent);
        return;
    }
    // 3. The deck builder.
    if (slot->styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) {
        const uint32_t record[1] = {agent};
        FrameBroadcastMsg(UI_MSG_DECK_BUILDER_OPEN, record, nullptr);
        return;
    }
    // 4. Using the skill.
    if (slot->styles & SKILL_SLOT_STYLE_ACTIVE) {
        // An empty active slot ends here on any map, since there is nothing to use or drag.
        if (!slot->skillId)
            return;
        if (mapKind == MISSION_MAP_GAME) {
            if (hero) {
                // A second click on a hero's skill that is already in use takes the order back
                // instead of repeating it.
                if (CharCliIsUsingHotKey(agent, slot->hotKeyIndex))
                    CharCliHeroCancelSkill(agent, slot->hotKeyIndex);
                else
                    CharCliHeroUseSkill(agent, slot->hotKeyIndex, AvGetTarget());
            } else if (agent && agent == CharCliAgentGetControlled()) {
                GmSkUseHotKey(agent, slot->hotKeyIndex);
            } else {
                // A bar that watches another agent (a pet's, another player's) uses nothing.
                LogMsg(LOG_DEBUG,
                       "Skill slot: agent %u is neither controlled nor a hero; the click uses nothing",
                       agent);
            }
            return;
        }
    }
    // 5. Dragging the skill.
    if (slot->skillId)
        SlotStartDrag(slot, button);
}

// A skill may move within one agent's bar, but not onto a slot that already shows it. Outside an
// outpost the skill must come from a hotkey, so slots can be rearranged there but nothing can be
// added from a list.
bool SlotAccepts(const GmSkSlot* slot, const MouseOpDragSkill& op) {
    return slot->agentId && op.agentId == slot->agentId && op.skillId != slot->skillId &&
           (MissionCliGetMap() == MISSION_MAP_OUTPOST || op.hotKeyIndex < CHAR_SKILL_HOTKEYS);
}

// The number of copies the slot's agent may carry on its bar; 0 refuses the skill.
uint32_t SlotCopyLimit(const GmSkSlot* slot, uint32_t skill) {
    // The controlled character may carry as many copies as it knows, while a hero gets a single
    // copy of a skill unlocked on the account.
    if (slot->agentId == CharCliAgentGetControlled()) {
        uint32_t limit = CharCliKnownSkillGetCopies(skill);
        const uint32_t mapId = MissionCliGetMapId();
        const uint32_t sealed = PrefGetValue(GM_SK_PREF_SEALED_DECK);
        // A skill that passes the sealed deck check, under its own profession or under 0, gets the
        // limit 1. The value is assigned rather than capped, so it replaces a known count of 0 as
        // well as one above 1.
        if (ConstSealedDeckIsMap(mapId) && sealed) {
            const ConstSkill* row = ConstSkillGet(skill);
            const bool second = (row->flags & SKILL_FLAG_BAR_LIMIT) != 0;
            if (ConstSealedDeckCheck(skill, sealed, row->profession, second) ||
                ConstSealedDeckCheck(skill, sealed, 0, second))
                limit = 1;
        }
        if (ConstColorHasTeamMaps(mapId))
            limit = 1;
        return limit;
    }
    if (CharCliHeroGet(slot->agentId)) {
        const TBitArray& unlocked = AccountCliSkillUnlockGetBits();
        // The empty set is tested first so that no bit is looked up in it.
        if (!unlocked.Count() || !unlocked.Test(skill)) {
            // The server has not told which skills the account unlocked, or not this one.
            LogMsg(LOG_ERROR, "Skill slot: skill %u is not unlocked for heroes; not placed", skill);
            return 0;
        }
        return 1;
    }
    AssertFailed("agentId == controlled or hero", __FILE__, __LINE__);
    return 0;
}

// Puts a skill into this slot on behalf of a list. It resolves the id that is really placed, finds
// a free copy number, and either moves copy 0 here when the limit is reached or adds a copy after
// clearing conflicting hotkeys. The skill must not be 0 or the one already shown.
void GmSkSlotPlaceSkill(GmSkSlot* slot, uint32_t skill) {
    if (!skill)
        AssertFailed("sourceSkillId", __FILE__, __LINE__);
    if (skill == slot->skillId)
        AssertFailed("sourceSkillId != m_skillId", __FILE__, __LINE__);
    const ConstSkill* row = ConstSkillGet(skill);
    // SKILL_COUNT marks a skill without a related one. This replacement runs before the next, so
    // its result can be replaced once more.
    if (row->relatedSkill != SKILL_COUNT && (row->flags & SKILL_FLAG_REPLACED))
        skill = row->relatedSkill;
    if (skill == SKILL_PLACED_AS_FROM)
        skill = SKILL_PLACED_AS_TO;
    const uint32_t limit = SlotCopyLimit(slot, skill);
    if (!limit)
        return;
    const AgentId agent = slot->agentId;
    uint32_t used = 0;
    uint32_t hotKeyOfCopyZero = CHAR_SKILL_HOTKEYS;
    // Collects the copy numbers in use as a bit mask. Counting down makes the lowest hotkey win if
    // copy 0 were found more than once.
    for (uint32_t key = CHAR_SKILL_HOTKEYS; key-- > 0;) {
        uint32_t s, c;
        CharCliSkillBarGetHotKey(agent, key, &s, &c);
        if (s != skill)
            continue;
        // A shift by 32 or more is undefined, so larger copy numbers stay out of the mask.
        if (c < 32)
            used |= 1u << c;
        if (c == 0)
            hotKeyOfCopyZero = key;
    }
    // Finds the lowest free copy number. With copies 0 and 1 on the bar the mask is binary 11 and
    // the result is 2; with copies 0 and 2 it is 1, filling the hole.
    uint32_t copy = 0;
    while (copy < 32 && (used & (1u << copy)))
        ++copy;
    // With copies 0 and 1 in use and a limit of 2, the free number 2 is too high, so copy 0 leaves
    // its old hotkey and comes here. With a limit of 3 the skill is added as copy 2.
    if (copy >= limit) {
        // The limit is at least 1, so copy is too, which means bit 0 was set and its hotkey was
        // recorded in the loop above.
        if (hotKeyOfCopyZero == CHAR_SKILL_HOTKEYS)
            AssertFailed("CHAR_SKILL_HOTKEYS != hotKeyOfCopyZero", __FILE__, __LINE__);
        // The old hotkey is emptied first so that copy 0 does not stand on two hotkeys at once.
        CharCliSkillBarSetHotKey(agent, hotKeyOfCopyZero, 0, 0);
        copy = 0;
    } else {
        // The conflict check needs the whole bar. This local array also keeps the removed skills'
        // ids readable after their hotkeys are cleared.
        uint32_t skills[CHAR_SKILL_HOTKEYS];
        for (uint32_t key = 0; key < CHAR_SKILL_HOTKEYS; ++key) {
            uint32_t c;
            CharCliSkillBarGetHotKey(agent, key, &skills[key], &c);
        }
        // Bit n stands for hotkey n, so a mask of 5 clears hotkeys 0 and 2. Eight bits cover the
        // eight hotkeys.
        const uint8_t conflicts = ConstSkillGetHotkeyConflicts(skill, slot->hotKeyIndex, skills);
        for (uint32_t key = 0; key < CHAR_SKILL_HOTKEYS; ++key) {
            if (!(conflicts & (1u << key)))
                continue;
            const uint32_t removed = skills[key];
            CharCliSkillBarSetHotKey(agent, key, 0, 0);
            if (removed >= SKILL_COUNT)
                AssertFailed("removedSkill < SKILLS", __FILE__, __LINE__);
            // A conflict may fall on an empty hotkey, which has no name to report. Other removals
            // are announced just for skills with this flag.
            if (removed && (ConstSkillGet(removed)->flags & SKILL_FLAG_BAR_COUNTED))
                CommCliAddMessage(10, TextEncode(SKILL_SLOT_TEXT_REMOVED, TEXT_PARAM_CODED1,
                                                 TextEncodeId(ConstSkillGet(removed)->name), 0));
        }
    }
    // The slot's cached skill is not changed here. It follows when UI_MSG_SKILL_BAR_CHANGED makes
    // SlotHotKeysChanged read the bar again.
    CharCliSkillBarSetHotKey(agent, slot->hotKeyIndex, skill, copy);
}

// Finishes a drag over this slot. An index of CHAR_SKILL_HOTKEYS marks a skill from a list, which
// is placed; a lower index is a hotkey of the bar, whose content is swapped with this one.
void SlotDrop(GmSkSlot* slot, const MouseOpDragSkill& op) {
    if (!slot->agentId)
        AssertFailed("m_agentId", __FILE__, __LINE__);
    if (!op.skillId)
        AssertFailed("mouseOp.skillId", __FILE__, __LINE__);
    if (!op.agentId)
        AssertFailed("mouseOp.agentId", __FILE__, __LINE__);
    if (op.hotKeyIndex > CHAR_SKILL_HOTKEYS)
        AssertFailed("mouseOp.hotKeyIndex <= CHAR_SKILL_HOTKEYS", __FILE__, __LINE__);
    if (op.hotKeyIndex == CHAR_SKILL_HOTKEYS) {
        GmSkSlotPlaceSkill(slot, op.skillId);
    } else {
        uint32_t skill, copy;
        CharCliSkillBarGetHotKey(slot->agentId, op.hotKeyIndex, &skill, &copy);
        // The bar may have changed while the skill was being dragged. If the source hotkey now
        // holds something else, nothing is swapped.
        if (skill == op.skillId)
            CharCliSkillBarSwap(slot->agentId, op.hotKeyIndex, slot->hotKeyIndex);
    }
    // The mark was set while the drag hovered here, and it goes away whether or not the bar
    // changed.
    SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_MARK_E, 0);
}

void SlotHotKeysChanged(GmSkSlot* slot) {
    uint32_t skill, copy;
    SlotReadHotKey(slot, &skill, &copy);
    // The comparison needs the old skill, so it stands before the fields are overwritten. An
    // emptied slot or a new copy of the same skill leaves the capture state alone.
    if (skill && skill != slot->skillId && MissionCliGetMap() == MISSION_MAP_GAME)
        SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_CAPTURE, 0);
    // Both fields are updated before SlotRefreshImage, whose sync check compares them with the
    // character's bar.
    slot->skillId = skill;
    slot->skillCopy = copy;
    SlotRefreshImage(slot);
}

// A record of the skill bar's game messages is for this slot's agent.
bool ForSlot(const GmSkSlot* slot, const void* data) {
    return data && slot->agentId && static_cast<const uint32_t*>(data)[0] == slot->agentId;
}

// Returns 1 for a message it knows, even when the record is for another agent, and 0 to let
// GmSkSlotProc pass it on. Most records start with the agent id, but two messages carry a plain
// number in data.
uint32_t SlotGameMsg(GmSkSlot* slot, uint32_t msgId, const void* data) {
    const auto* w = static_cast<const uint32_t*>(data);
    switch (msgId) {
        // The record's first word is the agent id; the image gets what follows it.
        case UI_MSG_ADRENALINE_GAINED:
            if (ForSlot(slot, data))
                SlotImageData(slot, GM_CTL_SK_IMAGE_MSG_ADRENALINE_TIMER, w + 1);
            return 1;
        case UI_MSG_ADRENALINE_SHOWN:
            if (ForSlot(slot, data))
                SlotRefreshAdrenaline(slot);
            return 1;
        case UI_MSG_HOTKEY_FLAG:
            if (ForSlot(slot, data) && w[1] == slot->hotKeyIndex) {
                SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_MARK_A, w[2]);
                SlotRefreshTooltip(slot);
            }
            return 1;
        case UI_MSG_SKILL_PENDING:
        case UI_MSG_HOTKEY_ACTIVE:
        case UI_MSG_SKILL_RECHARGE:
            // These records hold agent, skill, copy and then the value. Matching the copy keeps
            // two slots with the same skill apart. An empty slot is refused outright, since its
            // zeros could match a record with zeros.
            if (!ForSlot(slot, data) || w[1] != slot->skillId || w[2] != slot->skillCopy || !slot->skillId)
                return 1;
            if (msgId == UI_MSG_SKILL_PENDING)
                SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_GLOW, w[3]);
            else if (msgId == UI_MSG_HOTKEY_ACTIVE)
                SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_MARK_D, w[3]);
            else
                SlotImageData(slot, GM_CTL_SK_IMAGE_MSG_RECHARGE, w + 3);
            return 1;
        case UI_MSG_SKILL_BAR_CHANGED:
            if (ForSlot(slot, data))
                SlotHotKeysChanged(slot);
            return 1;
        case UI_MSG_PREF_FLAG_CHANGED:
            if (w && w[0] == SKILL_SLOT_PREF_NO_TOOLTIP)
                SlotRefreshTooltip(slot);
            return 1;
        // Here data is the darken value itself, not a record, so w must not be read.
        case UI_MSG_DECK_BUILDER_AGENT_CHANGED:
            GmSkSlotSetDarkened(slot, uint32_t(reinterpret_cast<uintptr_t>(data)));
            return 1;
        case UI_MSG_HINT_VALUE: {
            const auto value = uint32_t(reinterpret_cast<uintptr_t>(data));
            // The hint values follow the slots with an offset of 6: value 6 is slot index 0 and
            // value 13 is index 7. Slots that show another agent ignore them.
            if (value == slot->hotKeyIndex + 6 && slot->agentId &&
                slot->agentId == CharCliAgentGetControlled())
                SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_CAPTURE, 0);
            return 1;
        }
        default:
            return 0;
    }
}

// The messages a slot registers for. It must match the cases of SlotGameMsg: a case that is not
// listed here would not be registered for.
constexpr uint32_t SLOT_GAME_MSGS[] = {
    UI_MSG_ADRENALINE_GAINED, UI_MSG_ADRENALINE_SHOWN,  UI_MSG_HOTKEY_FLAG,
    UI_MSG_SKILL_PENDING,     UI_MSG_HOTKEY_ACTIVE,     UI_MSG_SKILL_RECHARGE,
    UI_MSG_SKILL_BAR_CHANGED, UI_MSG_PREF_FLAG_CHANGED, UI_MSG_DECK_BUILDER_AGENT_CHANGED,
    UI_MSG_HINT_VALUE,
};

// Sets up a slot that has no agent yet, so it starts empty. The bar sends the mode and the agent
// afterwards as messages.
void SlotCreate(const FrameMsgHdr& hdr, void* data) {
    auto* slot = GmCtlObjNew<GmSkSlot>(hdr, "!*hdr.param");
    slot->frameId = hdr.frameId;
    // For this message data points to the creation parameter, and the parameter holds the index in
    // its pointer value. Without one the slot takes hotkey 0.
    slot->hotKeyIndex = uint32_t(reinterpret_cast<uintptr_t>(data ? *static_cast<void**>(data) : nullptr));
    slot->styles = hdr.styles;
    // The image has to exist before the refresh calls below, because the helpers that send to it
    // do nothing when it is missing.
    const HFrame image =
        FrameCreate(hdr.frameId, 0x2080, SKILL_SLOT_CHILD_IMAGE, GmCtlSkImageProc, nullptr, nullptr);
    // The image fills no mouse role of its own; clicks, hovering and drops are handled by the
    // slot, which sets its flags below.
    FrameSetMouseFlags(image, 0, ~0u);
    FrameSetSiblingLayer(image, 0);
    SlotRefreshImage(slot);
    SlotApplyMode(slot);
    SlotRefreshHotKeyLabel(slot);
    FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER | FRAME_MOUSE_DROP, 0);
    FrameSetGamepadFlags(hdr.frameId, 0x30, 0);
    FrameRegisterMsg(hdr.frameId, FRAME_MSG_KEYS_REMAPPED);
    // Slots of this style light up together and need to know where the mouse went. The others rely
    // on their own FRAME_MSG_MOUSE_FOCUS.
    if (hdr.styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)
        FrameRegisterMsg(hdr.frameId, FRAME_MSG_MOUSE_FOCUS_CHANGED);
    for (const uint32_t id : SLOT_GAME_MSGS)
        FrameRegisterMsg(hdr.frameId, id);
}

}  // namespace

// Turns a recharge time into the pair the image takes: seconds remaining and seconds in total.
// Zero gives two zeros, and 0x7FFFFFFF gives infinity for both.
void GmSkSlotRechargeSeconds(uint32_t ms, uint32_t tableSeconds, float out[2]) {
    if (ms == 0) {
        out[0] = out[1] = 0;
        return;
    }
    if (ms == 0x7FFFFFFF) {
        out[0] = out[1] = std::numeric_limits<float>::infinity();
        return;
    }
    const float remaining = float(ms) / 1000.0f;
    // The same special value in the table means there is no usable total, so the remaining time
    // serves as the total.
    float total = tableSeconds == 0x7FFFFFFF ? remaining : float(tableSeconds);
    out[0] = remaining;
    // The remaining time can exceed the table's, and the total must not be smaller. 4000 ms with a
    // table value of 10 gives 4 and 10; 12500 ms gives 12.5 and 12.5.
    out[1] = std::max(total, remaining);
}

// Covers its whole area with one flat colour. The slot creates and destroys it as its darkened
// state changes.
uint32_t GmSkSlotDarkenerProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT) {
        const auto* params = static_cast<const FrameContentParams*>(data);
        if (params->layers & 1) {
            const HGrMaterial material = FrameColorMaterial(0xA0000000);
            float size[2] = {1, 1}, start[2] = {0, 0};
            FrameSetLayerModel(hdr.frameId, {0, 0, params->width, params->height}, material, size, start, 0,
                               nullptr);
            // Closes the handle obtained above once the layer has been set up with the material.
            HandleClose(reinterpret_cast<HandleRec*>(material));
        }
    }
    return FrameDefProc(hdr, data, out);
}

// Routes frame messages to the slot helpers. Returning 1 ends the message here, while break hands
// it to FrameDefProc as well.
uint32_t GmSkSlotProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            SlotCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjOf<GmSkSlot>(hdr);
            GmCtlObjFree<GmSkSlot>(hdr);
            break;
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            // Other buttons do nothing but still count as handled.
            if (mouse->button == 0)
                SlotClick(GmCtlObjOf<GmSkSlot>(hdr), mouse->button);
            return 1;
        }
        case FRAME_MSG_MOUSE_FOCUS: {
            GmSkSlot* slot = GmCtlObjOf<GmSkSlot>(hdr);
            // Slots with the deck builder style are marked as a group by
            // FRAME_MSG_MOUSE_FOCUS_CHANGED, so they must not set the mark on their own.
            if (slot->styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)
                break;
            const bool entered = reinterpret_cast<uintptr_t>(data) != 0;
            // Leaving clears the mark even if the skill vanished while the mouse was over the
            // slot; entering an empty slot sets none.
            if (!entered)
                SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_MARK_C, 0);
            else if (slot->skillId)
                SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_MARK_C, 1);
            break;
        }
        // Sent to the slot where the drag began. The cursor and the drag frame are cleaned up
        // whatever the outcome was.
        case FRAME_MSG_DRAG_END: {
            GmSkSlot* slot = GmCtlObjOf<GmSkSlot>(hdr);
            const auto* msg = static_cast<const FrameDragSourceMsg*>(data);
            if (msg->type != MOUSE_OP_DRAG_SKILL)
                AssertFailed("MOUSE_OP_DRAG_SKILL == msg.code", __FILE__, __LINE__);
            // This outcome empties the source hotkey. A slot answers a drag with 3 or 0, so
            // dropping on another slot does not lead here and leaves the change to SlotDrop.
            if (msg->accept == 5)
                CharCliSkillBarSetHotKey(slot->agentId, slot->hotKeyIndex, 0, 0);
            FrameClearCursor(hdr.frameId);
            FrameEndDragFrame();
            return 1;
        }
        case FRAME_MSG_DRAG_MOVE: {
            const auto* msg = static_cast<const FrameDragSourceMsg*>(data);
            if (msg->type != MOUSE_OP_DRAG_SKILL)
                AssertFailed("MOUSE_OP_DRAG_SKILL == msg.code", __FILE__, __LINE__);
            // Zero is the refusal, the same value a slot gives in FRAME_MSG_DRAG_OVER when
            // SlotAccepts says no.
            if (msg->accept == 0) {
                FrameSetCursorFile(hdr.frameId, UiCtlArt::CPath(SKILL_SLOT_CURSOR_REFUSED), 0, 0);
                FrameSetCursorTextureFile(hdr.frameId, UiCtlArt::CPath(SKILL_SLOT_CURSOR_REFUSED_TEXTURE));
            } else {
                FrameSetCursorFile(hdr.frameId, UiCtlArt::CPath(SKILL_SLOT_CURSOR_ACCEPTED), 0, 0);
            }
            return 1;
        }
        case FRAME_MSG_DROP: {
            const auto* msg = static_cast<const FrameDragTargetMsg*>(data);
            // Drags of another type, or without a payload, are ignored but still end here.
            if (msg->type == MOUSE_OP_DRAG_SKILL && msg->data)
                SlotDrop(GmCtlObjOf<GmSkSlot>(hdr), *static_cast<const MouseOpDragSkill*>(msg->data));
            return 1;
        }
        case FRAME_MSG_DRAG_HOVER:
            // A zero means the drag has left the slot, so the mark set while it was over it is
            // removed. Setting the mark is left to FRAME_MSG_DRAG_OVER, which knows the payload.
            if (!reinterpret_cast<uintptr_t>(data))
                SlotImageValue(GmCtlObjOf<GmSkSlot>(hdr), GM_CTL_SK_IMAGE_MSG_MARK_E, 0);
            return 1;
        case FRAME_MSG_DRAG_OVER: {
            const auto* msg = static_cast<const FrameDragTargetMsg*>(data);
            if (msg->type != MOUSE_OP_DRAG_SKILL || !msg->data)
                break;
            GmSkSlot* slot = GmCtlObjOf<GmSkSlot>(hdr);
            // Tested anew on each of these messages, so the mark and the answer follow the bar if
            // it changes during the drag.
            const bool accepted = SlotAccepts(slot, *static_cast<const MouseOpDragSkill*>(msg->data));
            SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_MARK_E, accepted ? 1 : 0);
            if (msg->accept)
                *msg->accept = accepted ? 3 : 0;
            return 1;
        }
        case FRAME_MSG_KEYS_REMAPPED:
            SlotRefreshHotKeyLabel(GmCtlObjOf<GmSkSlot>(hdr));
            break;
        case FRAME_MSG_MOUSE_FOCUS_CHANGED: {
            GmSkSlot* slot = GmCtlObjOf<GmSkSlot>(hdr);
            const auto* change = static_cast<const FrameMouseFocusChange*>(data);
            const HFrame bar = FrameGetParent(hdr.frameId);
            // The test is against the parent, not this slot, so all slots of the bar reach the
            // same result and light up or go dark together. Moving between two slots keeps them
            // lit.
            const bool inside = change && change->newFocus &&
                                (change->newFocus == bar || FrameIsAncestorOf(bar, change->newFocus));
            SlotImageValue(slot, GM_CTL_SK_IMAGE_MSG_MARK_C, inside ? 1 : 0);
            break;
        }
        case GM_SK_SLOT_MSG_AGENT:
            SlotSetAgent(GmCtlObjOf<GmSkSlot>(hdr), AgentId(reinterpret_cast<uintptr_t>(data)));
            return 1;
        case GM_SK_SLOT_MSG_MODE: {
            GmSkSlot* slot = GmCtlObjOf<GmSkSlot>(hdr);
            const auto* mode = static_cast<const SkillSlotMode*>(data);
            // SlotApplyMode would silently skip a mode out of range, so a bad one is caught here,
            // before it is stored.
            if (mode->modeEdge >= SKILL_BAR_MODE_EDGES)
                AssertFailed("msg.modeEdge < SKILL_BAR_MODE_EDGES", __FILE__, __LINE__);
            if (mode->modeType >= SKILL_BAR_MODE_TYPES)
                AssertFailed("msg.modeType < SKILL_BAR_MODE_TYPES", __FILE__, __LINE__);
            if (mode->modeEdge != slot->modeEdge || mode->modeType != slot->modeType) {
                slot->modeEdge = mode->modeEdge;
                slot->modeType = mode->modeType;
                SlotApplyMode(slot);
            }
            return 1;
        }
        default:
            // Lower ids belong to the frame system and go straight to FrameDefProc without a look
            // at the slot.
            if (hdr.msgId >= UI_MSG_FIRST && SlotGameMsg(GmCtlObjOf<GmSkSlot>(hdr), hdr.msgId, data))
                return 1;
            break;
    }
    return FrameDefProc(hdr, data, out);
}
