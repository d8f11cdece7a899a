// The tabard designer: a guild leader composes the guild's cape from three colours, a pattern and
// an emblem, sees it on his own character at once and buys it for the vendor's price. Three
// pickers each own their words of the seven-word design; the page gathers them.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameTip.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTexture.h"
#include "Game/Char/CharCli.h"
#include "Game/Composite/Composite.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Controls/UiCtlSmall.h"
#include "Game/Ui/Game/Controls/GmAgentDoll.h"
#include "Game/Ui/Game/Controls/GmCtlItem.h"
#include "Game/Ui/Game/Controls/GmGold.h"
#include "Game/Ui/Game/GmDoll.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnGuild.h"
#include "Game/Ui/Game/Vendor/VnInt.h"
#include "Game/Ui/UiError.h"
#include "Game/Ui/UiMsg.h"

#include <algorithm>
#include <cstring>

using namespace VnUi;

namespace {

constexpr TextId VN_TABARD_TEXT_HELP = 1027;
constexpr TextId VN_TABARD_TEXT_PATTERN = 1028;
constexpr TextId VN_TABARD_TEXT_EMBLEM = 1029;
constexpr TextId VN_TABARD_TEXT_BACKGROUND = 1030;
constexpr TextId VN_TABARD_TEXT_PATTERN_COLOR = 1031;
constexpr TextId VN_TABARD_TEXT_EMPTY = 1037;
constexpr TextId VN_TABARD_TEXT_ACCEPT = 35;
constexpr TextId VN_TABARD_TEXT_RANDOM = 34;
constexpr TextId VN_TABARD_TEXT_CANCEL = 967;
// This is the highest child code the page uses itself, and VnTabardDestroyChildren counts up to
// it. A child given a larger code would survive the switch between the two page modes.
constexpr uint32_t VN_TABARD_CHILD_ERROR = 10;
// A bit in the page's flags, set while a purchase is waiting for its reply.
constexpr uint32_t VN_TABARD_ISSUED = 1;
constexpr uint32_t VN_TABARD_COLORS = COLOR_COUNT_GUILD;
// The middle of the 0 to 15 brightness scale, used for all three colours when there is no usable
// cape to read.
constexpr uint32_t VN_TABARD_BRIGHTNESS_START = 8;
// The one design word no picker lets the player choose. The pattern picker carries it over from
// the guild's present cape.
constexpr uint32_t VN_TABARD_FLAGS_WORD = 6;
constexpr uint32_t VN_TABARD_EMBLEM_WORD = 5;
constexpr float VN_TABARD_EMBLEM_SIDE = 64;
constexpr float VN_TABARD_SCROLL_DELAY = 0.1f;
constexpr uint32_t VN_TABARD_SCROLL_TIMER = 0;
// The entry sends this id when clicked. The picker receives it wrapped in the frame list's own
// notification and compares it there.
constexpr uint32_t VN_TABARD_ENTRY_NOTIFY_CLICK = 7;

// The arrow and zoom buttons' images, one list for all of them.
HFrameImageList s_vnTabardSkinList = nullptr;
constexpr uint32_t VN_TABARD_SKIN_ART = 111776;  // file-name words 0xB69F 0x0101
// The emblem entries' frame pictures.
HFrameImageList s_vnTabardLayoutList = nullptr;
constexpr uint32_t VN_TABARD_LAYOUT_ART = 61201;  // file-name words 0xF010 0x0100
// Layer numbers double as bit positions: a build request names the layers it wants in
// params.layers, so layer 2 is tested with 1 << 2, which is 4.
constexpr uint32_t VN_TABARD_LAYER_BACK = 2;
constexpr uint32_t VN_TABARD_LAYER_EMBLEM = 3;
constexpr uint32_t VN_TABARD_LAYER_SELECTED = 4;
constexpr uint32_t VN_TABARD_LAYER_FRAME = 5;

// Stands in for GmAgentDollProc when set. It is read only while the full page is being built, so a
// change does not reach a doll that already exists.
FrameProc s_vnTabardDollProc = nullptr;

// Packs one colour into the form a design word holds. Both parts are cut to four bits, so a value
// of 16 would wrap to 0 instead of spilling into its neighbour.
uint32_t VnTabardPack(uint32_t colorId, uint32_t brightness) {
    return ConstColorPackGuild({colorId & 15, brightness & 15});
}

// The parameter is stored as the button's user data before the skin is attached, because the skin
// reads it from there to choose its images, both on creation and at each redraw.
HFrame VnTabardSkinnedButton(HFrame parent, uint32_t code, uint32_t parameter, const char16_t* name) {
    const HFrame button = FrameCreate(parent, 0x40000, code, UiCtlBtnProc, nullptr, name);
    FrameSetUserData(button, parameter);
    FrameSubclass(button, VnTabardButtonSkin, 0);
    return button;
}

// ---- Colour picker ----

struct VnTabardColorObj {
    HFrame frame;
    // The index is also the code of the button that selects the slot. It is not the index of the
    // design word: emblem and pattern are swapped there.
    ConstGuildColor colors[3];  // background, emblem, pattern
    // The slot being edited, 0 to 2. It indexes colors directly, so it must stay below 3.
    uint32_t curr;
};

// Rebuilds every swatch at the current slot's brightness and marks that slot's colour id as the
// chosen one. It has to run again whenever the slot or its brightness changes, since the swatches
// would otherwise show colours the design does not contain.
void VnTabardColorPalette(VnTabardColorObj* picker) {
    if (picker->curr >= 3)
        AssertFailed("m_currColor < arrsize(m_colors)", __FILE__, __LINE__);
    uint32_t colors[VN_TABARD_COLORS];
    for (uint32_t id = 0; id < VN_TABARD_COLORS; ++id)
        colors[id] = VnTabardPack(id, picker->colors[picker->curr].brightness);
    if (const HFrame pick = FrameGetChild(picker->frame, VN_TABARD_COLOR_CHILD_PICK)) {
        GmCtlColorPickColors set = {colors, int32_t(picker->colors[picker->curr].colorId)};
        FrameSendMsg(pick, GMCTL_COLOR_PICK_MSG_SET_COLORS, &set, nullptr);
    }
}

// Brings all the controls in line with the state: the slider takes the current slot's brightness,
// exactly one of the three buttons is checked, and the swatches are rebuilt. It sends no change
// notification, so callers that altered the design must see to that themselves.
void VnTabardColorShow(VnTabardColorObj* picker) {
    if (const HFrame slider = FrameGetChild(picker->frame, VN_TABARD_COLOR_CHILD_BRIGHTNESS))
        FrameSendMsg(slider, 87, AsData(picker->colors[picker->curr].brightness), nullptr);
    for (uint32_t code = 0; code < 3; ++code)
        if (const HFrame button = FrameGetChild(picker->frame, code))
            CtlBtnSetChecked(button, code == picker->curr);
    VnTabardColorPalette(picker);
}

void VnTabardColorFromDesign(VnTabardColorObj* picker, const uint32_t* design) {
    // Maps a picker slot to its design word. Slot 1, the emblem colour, is read from word 2, and
    // slot 2, the pattern colour, from word 1. The picker's GET message writes with the same swap,
    // and the two must agree or a loaded cape would come back with those colours exchanged.
    static constexpr uint32_t WORDS[3] = {0, 2, 1};
    for (uint32_t slot = 0; slot < 3; ++slot) {
        // Only the low byte of the word holds the colour. The two parts are then masked to four
        // bits so that they fit the slider and the packing.
        const ConstGuildColor color = ConstColorUnpackGuild(design[WORDS[slot]] & 0xFF);
        picker->colors[slot] = {color.colorId & 15, color.brightness & 15};
    }
}

// Sets the state first, then makes the children, and only then calls VnTabardColorShow, which
// looks the children up by code and skips those it cannot find. The create parameter is the
// guild's cape or null.
void VnTabardColorCreate(const FrameMsgHdr& hdr, void* data) {
    auto* picker = GmCtlObjNew<VnTabardColorObj>(hdr, "!*hdr.param");
    picker->frame = hdr.frameId;
    // Editing starts on the emblem colour.
    picker->curr = 1;
    const auto* cape = static_cast<const uint32_t*>(CreateParam(data));
    for (ConstGuildColor& color : picker->colors)
        color = {0, VN_TABARD_BRIGHTNESS_START};
    if (VnGuildCapeUsable(cape))
        VnTabardColorFromDesign(picker, cape);
    const HFrame self = hdr.frameId;
    MakeButton(self, 0x80000, VN_TABARD_COLOR_CHILD_BACKGROUND, VN_TABARD_TEXT_BACKGROUND, u"BtnBackground");
    MakeButton(self, 0x180000, VN_TABARD_COLOR_CHILD_EMBLEM, VN_TABARD_TEXT_EMBLEM, u"BtnEmblem");
    MakeButton(self, 0x80000, VN_TABARD_COLOR_CHILD_PATTERN, VN_TABARD_TEXT_PATTERN_COLOR, u"BtnPattern");
    // Swatches for the control to start with. VnTabardColorShow replaces them below with ones at
    // the current slot's real brightness.
    uint32_t start[VN_TABARD_COLORS];
    for (uint32_t id = 0; id < VN_TABARD_COLORS; ++id)
        start[id] = VnTabardPack(id, VN_TABARD_BRIGHTNESS_START);
    GmCtlColorPickCreateParam pick = {start, 1, 0, VN_TABARD_COLORS, 4, -1};
    FrameCreate(self, 0, VN_TABARD_COLOR_CHILD_PICK, GmCtlColorPickProc, &pick, u"ColorPick");
    const HFrame slider =
        FrameCreate(self, 0, VN_TABARD_COLOR_CHILD_BRIGHTNESS, UiCtlSliderProc, nullptr, u"Brightness");
    // The same 0 to 15 span that four bits of brightness can hold.
    CtlSliderRange range = {0, 15};
    FrameSendMsg(slider, 86, &range, nullptr);
    VnTabardColorShow(picker);
    FrameApplyForm(self, u"VnGuildTabardColor");
}

// Turns the children's events into state. Changing the brightness or picking a colour alters the
// design and is reported to the page; choosing another slot only changes what is being edited, so
// it refreshes the controls and stays silent.
void VnTabardColorNotify(VnTabardColorObj* picker, const FrameNotifyData& notify) {
    const HFrame self = picker->frame;
    switch (notify.childCode) {
        case VN_TABARD_COLOR_CHILD_BACKGROUND:
        case VN_TABARD_COLOR_CHILD_EMBLEM:
        case VN_TABARD_COLOR_CHILD_PATTERN:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
                // This works because the button codes equal the slot numbers 0 to 2.
                picker->curr = notify.childCode;
                VnTabardColorShow(picker);
            }
            break;
        case VN_TABARD_COLOR_CHILD_BRIGHTNESS:
            if (notify.notifyId == CTL_SLIDER_NOTIFY_CHANGED ||
                notify.notifyId == CTL_SLIDER_NOTIFY_RELEASED) {
                const int32_t value = int32_t(reinterpret_cast<intptr_t>(notify.data));
                // The slider's value arrives as a signed number in the data pointer. Clamping it
                // before the cast keeps a negative value from becoming a huge brightness.
                picker->colors[picker->curr].brightness = uint32_t(std::clamp(value, 0, 15));
                // The swatches carry the brightness, so they must be rebuilt here. Picking a
                // colour needs no such rebuild.
                VnTabardColorPalette(picker);
                FrameNotify(self, VN_TABARD_PICKER_NOTIFY_CHANGED, nullptr, nullptr);
            }
            break;
        case VN_TABARD_COLOR_CHILD_PICK:
            if (notify.notifyId == GMCTL_COLOR_PICK_NOTIFY_PICKED) {
                const uint32_t index = Value(notify.data);
                // An index outside the palette is dropped without a notification, leaving the
                // design as it was.
                if (index >= VN_TABARD_COLORS)
                    break;
                picker->colors[picker->curr].colorId = index;
                FrameNotify(self, VN_TABARD_PICKER_NOTIFY_CHANGED, nullptr, nullptr);
            }
            break;
        default:
            break;
    }
}

// The code's placement of a child that no served form places.
void VnTabardPlace(HFrame child, const Vec2& position, const Vec2& size) {
    if (!FrameIsPlacedByForm(child))
        FrameSetRect(child, position, size);
}

// Fallback layout with y counted upwards from the bottom: slider lowest, swatches between, the
// three buttons along the top. At 260 by 120 each button is (260 - 8) / 3 = 84 wide, at x 0, 88
// and 176. The swatches run from y 24 to 92 and the buttons start at 96.
void VnTabardColorLayout(HFrame frame, float width, float height) {
    const float button = 24, slider = 20, gap = 4;
    const float bw = std::max(0.0f, (width - 2 * gap) / 3);
    for (uint32_t code = 0; code < 3; ++code)
        if (const HFrame b = FrameGetChild(frame, code))
            VnTabardPlace(b, {code * (bw + gap), height - button}, {bw, button});
    if (const HFrame s = FrameGetChild(frame, VN_TABARD_COLOR_CHILD_BRIGHTNESS))
        VnTabardPlace(s, {0, 0}, {width, slider});
    if (const HFrame p = FrameGetChild(frame, VN_TABARD_COLOR_CHILD_PICK))
        VnTabardPlace(p, {0, slider + gap}, {width, std::max(0.0f, height - button - slider - 2 * gap)});
}

// ---- Pattern picker ----

struct VnTabardPatternObj {
    HFrame frame;
    uint32_t pattern;
    uint32_t variant;
};

// Starts from the cape's pattern and variant, or from 0 and 0 without a usable cape. The number
// given to each arrow is not its child code but the parameter VnTabardSkinImage turns into a
// picture.
void VnTabardPatternCreate(const FrameMsgHdr& hdr, void* data) {
    auto* picker = GmCtlObjNew<VnTabardPatternObj>(hdr, "!*hdr.param");
    const auto* cape = static_cast<const uint32_t*>(CreateParam(data));
    const bool usable = VnGuildCapeUsable(cape);
    *picker = {hdr.frameId, usable ? cape[3] : 0, usable ? cape[4] : 0};
    const HFrame self = hdr.frameId;
    MakeText(self, 0x4000, VN_TABARD_PATTERN_CHILD_TEXT, VN_TABARD_TEXT_PATTERN, u"TxtPattern");
    VnTabardSkinnedButton(self, VN_TABARD_PATTERN_CHILD_LEFT_LARGE, 1, u"BtnLeftLarge");
    VnTabardSkinnedButton(self, VN_TABARD_PATTERN_CHILD_LEFT, 0, u"BtnLeft");
    VnTabardSkinnedButton(self, VN_TABARD_PATTERN_CHILD_RIGHT, 2, u"BtnRight");
    VnTabardSkinnedButton(self, VN_TABARD_PATTERN_CHILD_RIGHT_LARGE, 4, u"BtnRightLarge");
    FrameApplyForm(self, u"VnGuldTabardPattern");
}

// Puts two arrows at each end and the caption between them. At width 200 the left pair sits at x 0
// and 23 and the right pair at 156 and 179, so the last one ends exactly at 200. The caption takes
// 46 to 154.
void VnTabardPatternLayout(HFrame frame, float width, float height) {
    const float side = 21, gap = 2;
    const float y = std::max(0.0f, (height - side) / 2);
    const uint32_t left[] = {VN_TABARD_PATTERN_CHILD_LEFT_LARGE, VN_TABARD_PATTERN_CHILD_LEFT};
    const uint32_t right[] = {VN_TABARD_PATTERN_CHILD_RIGHT, VN_TABARD_PATTERN_CHILD_RIGHT_LARGE};
    for (uint32_t i = 0; i < 2; ++i) {
        if (const HFrame b = FrameGetChild(frame, left[i]))
            VnTabardPlace(b, {i * (side + gap), y}, {side, side});
        if (const HFrame b = FrameGetChild(frame, right[i]))
            VnTabardPlace(b, {std::max(0.0f, width - (2 - i) * (side + gap) + gap), y}, {side, side});
    }
    if (const HFrame text = FrameGetChild(frame, VN_TABARD_PATTERN_CHILD_TEXT))
        VnTabardPlace(text, {2 * (side + gap), 0}, {std::max(0.0f, width - 4 * (side + gap)), height});
}

// ---- Emblem picker ----

struct VnTabardEmblemObj {
    HFrame frame;
    int32_t selected;  // -1: none
};

// The entries live in the page of the scrolling view, not directly under the picker. Returns 0
// while the view does not exist.
HFrame VnTabardEmblemList(HFrame picker) {
    const HFrame view = FrameGetChild(picker, VN_TABARD_EMBLEM_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

// Two rows: the first half of the entries in the upper one, the rest below it, each row left to
// right.
void VnTabardEmblemPlace(TArray<HFrame>* items, float height, Vec2* extent, bool place) {
    // An odd count puts the extra entry in the lower row: 5 entries split into 2 and 3. A single
    // entry gives firstRow 0, which the tests below treat as one row only.
    const uint32_t count = items->Count();
    const uint32_t firstRow = count / 2;
    // The first entry is measured for all of them, so the grid relies on every entry being the
    // same size.
    const Vec2 cell = count ? FrameMeasure((*items)[0], {0, 0}) : Vec2{0, 0};
    const float rows = count > firstRow && firstRow ? 2.0f : 1.0f;
    // Rows hang from the top edge, so a list taller than its rows has its free space at the
    // bottom. When measuring, the height is 0 and the rows alone decide.
    const float top = std::max(height, rows * cell.y);
    float widest = 0;
    // With 5 entries of 64 by 64, entry 3 falls in the lower row at x (3 - 2) * 64 = 64 and y top
    // - 128. The lower row is the wider, giving an extent of 192 by 128.
    for (uint32_t i = 0; i < count; ++i) {
        const bool second = firstRow && i >= firstRow;
        const float x = (second ? i - firstRow : i) * cell.x;
        const float y = top - (second ? 2 : 1) * cell.y;
        if (place)
            VnTabardPlace((*items)[i], {x, y}, {cell.x, cell.y});
        widest = std::max(widest, x + cell.x);
    }
    *extent = {widest, rows * cell.y};
}

// Callback the list uses to lay out its entries. The extent is of no interest here, as the entries
// are being placed.
void VnTabardEmblemArrange(TArray<HFrame>* items, const FrameSizeMsg* size) {
    Vec2 extent;
    VnTabardEmblemPlace(items, size->height, &extent, true);
}

// Callback the list uses to learn its size. It runs the same arithmetic as the arranging callback
// without moving anything, so the measured extent and the real layout cannot drift apart.
void VnTabardEmblemMeasure(TArray<HFrame>* items, FrameMeasureMsg* measure) {
    Vec2 extent;
    VnTabardEmblemPlace(items, 0, &extent, false);
    *measure->result = extent;
}

// Moves the selection mark from the old entry to the new one. The old entry is cleared first, so
// choosing the same emblem again ends with it marked. A value of -1 clears the mark and selects
// nothing. Neither scrolling nor notifying happens here; each caller decides on those.
void VnTabardEmblemSelect(VnTabardEmblemObj* picker, int32_t emblem) {
    const HFrame list = VnTabardEmblemList(picker->frame);
    if (const HFrame old =
            picker->selected >= 0 ? CtlFrameListGetItemFrameId(list, uint32_t(picker->selected)) : 0)
        FrameSendMsg(old, VN_TABARD_EMBLEM_MSG_SELECTED, AsData(0), nullptr);
    picker->selected = emblem;
    if (const HFrame now = emblem >= 0 ? CtlFrameListGetItemFrameId(list, uint32_t(emblem)) : 0)
        FrameSendMsg(now, VN_TABARD_EMBLEM_MSG_SELECTED, AsData(1), nullptr);
}

// Scrolls the view so that the selected entry stands at its left edge. Does nothing without a
// view, a selection or an entry for it.
void VnTabardEmblemScroll(VnTabardEmblemObj* picker) {
    const HFrame view = FrameGetChild(picker->frame, VN_TABARD_EMBLEM_CHILD_VIEW);
    const HFrame list = VnTabardEmblemList(picker->frame);
    if (!view || picker->selected < 0 || !CtlFrameListGetItemFrameId(list, uint32_t(picker->selected)))
        return;
    Rect rect{};
    CtlFrameListGetItemRect(list, uint32_t(picker->selected), &rect);
    // The entry's corner goes from list coordinates to the root's and from there to the view's,
    // where 0 stands for the root frame.
    const Vec2 root = FrameMapPoint(list, {rect.x0, rect.y0}, 0);
    const Vec2 inView = FrameMapPoint(0, root, view);
    CtlViewScrollData scroll{};
    CtlViewGetHorzScrollData(view, &scroll);
    // The mapped x is relative to what is visible now, so the current scroll position is added to
    // get a position in the content. An entry seen at x 28 in a view scrolled by 100 belongs at
    // 128.
    CtlViewSetHorzScrollPos(view, int32_t(inView.x + float(scroll.position)));
}

// The order matters: the layout callbacks are given to the list before it has entries, and the
// entries are added before one is selected, since the selection is shown by a message to the entry
// itself.
void VnTabardEmblemCreate(const FrameMsgHdr& hdr, void* data) {
    auto* picker = GmCtlObjNew<VnTabardEmblemObj>(hdr, "!*hdr.param");
    *picker = {hdr.frameId, 0};
    const auto* cape = static_cast<const uint32_t*>(CreateParam(data));
    const HFrame self = hdr.frameId;
    const HFrame view =
        FrameCreate(self, 0xA000, VN_TABARD_EMBLEM_CHILD_VIEW, CtlViewProc, nullptr, u"Emblems");
    CtlViewSetPage(view, 0, CtlFrameListProc, nullptr);
    const HFrame list = CtlViewGetPage(view);
    FrameSendMsg(list, 98, reinterpret_cast<void*>(&VnTabardEmblemArrange), nullptr);
    FrameSendMsg(list, 99, reinterpret_cast<void*>(&VnTabardEmblemMeasure), nullptr);
    // Each entry's code in the list is its emblem number. Lookup by selection, the click handler
    // and design word 5 all depend on that equality.
    for (uint32_t emblem = 0; emblem < VN_GUILD_EMBLEMS; ++emblem)
        CtlFrameListAddItem(list, 0, emblem, VnGuildTabardEmblemEntryProc, AsData(emblem));
    VnTabardEmblemSelect(picker, VnGuildCapeUsable(cape) ? int32_t(cape[VN_TABARD_EMBLEM_WORD]) : 0);
    // The selected entry cannot be scrolled to yet, because the view has no scroll range before it
    // is laid out. The timer handler tries later.
    FrameSetTimer(self, VN_TABARD_SCROLL_TIMER, VN_TABARD_SCROLL_DELAY);
    FrameApplyForm(self, u"VnGuildTabardEmblem");
}

// ---- Emblem entry ----

struct VnTabardEntryObj {
    HFrame frame;
    uint32_t emblem;
    HGrMaterial material;
    bool selected;
};

// The entry's picture, bottom to top: the frame's background (the entry's own content), the emblem
// (child 0, turned a quarter within its cell), then the selection's frame when selected and the
// frame (child 1, which lets the mouse through to the entry).
constexpr uint32_t VN_TABARD_ENTRY_CHILD_EMBLEM = 0;
constexpr uint32_t VN_TABARD_ENTRY_CHILD_FRAME = 1;
// The emblem's texture spans the cell once (coordinates 0 to 1), turned a quarter within it.
constexpr CtlImgTexTransform VN_TABARD_EMBLEM_TURN = {0, {{0, -1, 0, 1}, {1, 0, 0, 0}, {0, 0, 1, 0}}};

// Supplies the background only when that layer is asked for. The layout list's pictures run
// opposite to the layers: picture 2 is the back, 1 the selection and 0 the frame.
void VnTabardEntryDrawBack(HFrame self, const FrameContentParams& params) {
    if (s_vnTabardLayoutList && (params.layers & (1u << VN_TABARD_LAYER_BACK)))
        FrameSetLayerImage(self, {0, 0, params.width, params.height}, s_vnTabardLayoutList, 2,
                           VN_TABARD_LAYER_BACK, nullptr);
}

// Draws the two layers that lie over the emblem. The child keeps no object of its own: its user
// data is the selected flag, written by the entry when the picker changes the selection. Without
// the image list the default handling takes over.
uint32_t VnTabardEntryFrameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT && data && s_vnTabardLayoutList) {
        const auto& params = *static_cast<const FrameContentParams*>(data);
        const GrRect rect = {0, 0, params.width, params.height};
        if ((params.layers & (1u << VN_TABARD_LAYER_SELECTED)) && FrameGetUserData(hdr.frameId))
            FrameSetLayerImage(hdr.frameId, rect, s_vnTabardLayoutList, 1, VN_TABARD_LAYER_SELECTED, nullptr);
        if (params.layers & (1u << VN_TABARD_LAYER_FRAME))
            FrameSetLayerImage(hdr.frameId, rect, s_vnTabardLayoutList, 0, VN_TABARD_LAYER_FRAME, nullptr);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// Both children cover the whole entry, so the picture is put together by stacking and not by
// position.
void VnTabardEntryLayout(HFrame self, float width, float height) {
    for (uint32_t code : {VN_TABARD_ENTRY_CHILD_EMBLEM, VN_TABARD_ENTRY_CHILD_FRAME})
        if (const HFrame child = FrameGetChild(self, code))
            VnTabardPlace(child, {0, 0}, {width, height});
}

// Loads the emblem's texture, tints it and wraps it in a material for the image child. If the
// texture cannot be made, the material stays null and the entry still works, showing its
// background and frame without an emblem.
void VnTabardEntryCreate(const FrameMsgHdr& hdr, void* data) {
    auto* entry = GmCtlObjNew<VnTabardEntryObj>(hdr, "!*hdr.param");
    // The create parameter is the emblem number itself carried in the pointer, not an address.
    const uint32_t emblem = Value(CreateParam(data));
    if (emblem >= VN_GUILD_EMBLEMS)
        AssertFailed("index < ConstGuildGetValidEmblemCount()", __FILE__, __LINE__);
    *entry = {hdr.frameId, emblem, nullptr, false};
    const uint32_t* fileId = ConstGuildGetEmblemFileId(emblem);
    if (!fileId || !*fileId)
        AssertFailed("fileId", __FILE__, __LINE__);
    // Room for the two file-name words and a terminator.
    char16_t path[3];
    MakeArchiveFilePath(*fileId, path);
    if (const HGrTexture texture = GrTextureCreateFromFile(path, 0x50)) {
        GrTextureRemoveLevel(texture, false);
        ConstColor color;
        // Every entry is tinted with the same fixed colour, id 15 at brightness 15. The list
        // therefore does not follow the colour picker; the chosen emblem colour shows on the doll.
        ConstColorGetGuildParts({15, 15}, &color);
        GrTextureAdjustColor(texture, color.f0, color.f1, color.f2, color.f3, color.f4);
        const uint32_t op = 7, flags = 18;
        entry->material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x20003E0, 0);
        // From here on the entry holds only the material, so this handle to the texture is given
        // up.
        GrTextureClose(texture);
    }
    const HFrame emblemImage =
        FrameCreate(hdr.frameId, 0, VN_TABARD_ENTRY_CHILD_EMBLEM, CtlImgProc, nullptr, nullptr);
    if (entry->material) {
        CtlImgSetImage(emblemImage, entry->material, {VN_TABARD_EMBLEM_SIDE, VN_TABARD_EMBLEM_SIDE}, {1, 1},
                       {0, 0});
        CtlImgTexTransforms turn = {1, &VN_TABARD_EMBLEM_TURN};
        FrameSendMsg(emblemImage, 89, &turn, nullptr);
    }
    const HFrame frame =
        FrameCreate(hdr.frameId, 0, VN_TABARD_ENTRY_CHILD_FRAME, VnTabardEntryFrameProc, nullptr, nullptr);
    FrameSetMouseFlags(frame, 0, 0xFFFFFFFFu);
    FrameInvalidateContent(hdr.frameId);
}

// The material is closed before the object goes, because the object holds the only handle the
// entry has to it. An entry whose object was never made is left alone.
void VnTabardEntryDestroy(const FrameMsgHdr& hdr) {
    auto* entry = static_cast<VnTabardEntryObj*>(*hdr.param);
    if (!entry)
        return;
    if (entry->material)
        HandleClose(reinterpret_cast<HandleRec*>(entry->material));
    GmCtlObjFree<VnTabardEntryObj>(hdr);
}

// ---- Page ----

struct VnTabardObj {
    HFrame frame;
    uint32_t flags;
    // Taken from the vendor's record at creation and not changed afterwards.
    uint32_t price;
    // Empty or full, depending on guild membership. It guards the joined and left handlers, which
    // act only in the mode they lead out of.
    uint32_t mode;
    uint32_t zoom;
    uint32_t design[VN_GUILD_CAPE_WORDS];
};

// Registered only while the page is full and unregistered on the way back to empty. A message
// added here also needs a case in VnGuildTabardProc.
constexpr uint32_t VN_TABARD_FULL_MSGS[] = {UI_MSG_VENDOR_RESULT, UI_MSG_VENDOR_KIND,
                                            UI_MSG_ITEM_GOLD_CHANGED, UI_MSG_GUILD_RANK_CHANGED,
                                            UI_MSG_GUILD_LEFT};

void VnTabardShowOnDoll(VnTabardObj* page) {
    const HFrame doll = FrameGetChild(page->frame, VN_TABARD_CHILD_DOLL);
    if (!doll)
        return;
    CompositeTabard tabard;
    // The design is copied byte for byte into the composite's structure. This check stops the
    // build if the two sizes ever part, though it cannot notice a change in the order of fields.
    static_assert(sizeof(tabard) == sizeof(page->design));
    std::memcpy(&tabard, page->design, sizeof(tabard));
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_CAPE, &tabard, nullptr);
}

// Enables the accept button from the present state. It must be called after anything the test
// depends on has changed: the design, the gold, the rank or the waiting purchase.
void VnTabardUpdateAccept(VnTabardObj* page) {
    const HFrame accept = FrameGetChild(page->frame, VN_TABARD_CHILD_ACCEPT);
    if (!accept)
        return;
    FrameEnable(accept, VnGuildTabardCanAccept(page->flags & VN_TABARD_ISSUED, GuildCliGetOwnGuildId() != 0,
                                               ItemCliGetGold(), page->price, GuildCliGetPlayerRank(),
                                               page->design, GuildCliGetGuildCape(0)));
}

// The picker writes straight into the page's design but touches only its own words: colours 0 to
// 2, patterns 3, 4 and 6, emblems 5. Collecting one picker therefore leaves the others' choices
// intact.
void VnTabardCollect(VnTabardObj* page, uint32_t code) {
    if (const HFrame picker = FrameGetChild(page->frame, code))
        FrameSendMsg(picker, VN_TABARD_PICKER_MSG_GET, nullptr, page->design);
}

// The pickers do not notify when randomized, so the page gathers from all of them itself and
// refreshes the doll and the button once, not three times.
void VnTabardRandomize(VnTabardObj* page) {
    static constexpr uint32_t PICKERS[] = {VN_TABARD_CHILD_COLORS, VN_TABARD_CHILD_EMBLEMS,
                                           VN_TABARD_CHILD_PATTERNS};
    for (uint32_t code : PICKERS)
        if (const HFrame picker = FrameGetChild(page->frame, code))
            FrameSendMsg(picker, VN_TABARD_PICKER_MSG_RANDOMIZE, nullptr, nullptr);
    for (uint32_t code : PICKERS)
        VnTabardCollect(page, code);
    VnTabardShowOnDoll(page);
    VnTabardUpdateAccept(page);
}

void VnTabardDestroyChildren(HFrame self) {
    for (uint32_t code = 0; code <= VN_TABARD_CHILD_ERROR; ++code)
        if (const HFrame child = FrameGetChild(self, code))
            FrameDestroy(child);
}

// Page for a player without a guild: an explanation and a cancel button. It listens for the player
// joining one, which replaces it with the full page.
void VnTabardBuildEmpty(VnTabardObj* page) {
    page->mode = VN_TABARD_MODE_EMPTY;
    const HFrame self = page->frame;
    FrameRegisterMsg(self, UI_MSG_GUILD_JOINED);
    MakeText(self, 0x40000, VN_TABARD_CHILD_HELP, VN_TABARD_TEXT_EMPTY, u"TxtHelp");
    MakeButton(self, 0x440000, VN_TABARD_CHILD_CANCEL, VN_TABARD_TEXT_CANCEL, u"BtnCancel");
    FrameApplyForm(self, u"VnGuildTabard-Empty");
    FrameRelayout(self);
}

// Builds the designer for a guild member. The pickers have to exist before the design is settled,
// since a guild without a usable cape gets a random one that is read back from them.
void VnTabardBuildFull(VnTabardObj* page) {
    page->mode = VN_TABARD_MODE_FULL;
    const HFrame self = page->frame;
    for (uint32_t msg : VN_TABARD_FULL_MSGS)
        FrameRegisterMsg(self, msg);
    const uint32_t* current = GuildCliGetGuildCape(0);
    // A cape the server describes past the pickers' ranges starts the design as no cape would.
    const uint32_t* cape = VnGuildCapeUsable(current) ? current : nullptr;
    const HFrame help = MakeText(self, 0x40000, VN_TABARD_CHILD_HELP, VN_TABARD_TEXT_HELP, u"TxtHelp");
    FrameSetTextStyle(help, 8);
    const HFrame doll =
        FrameCreate(self, 0, VN_TABARD_CHILD_DOLL, s_vnTabardDollProc ? s_vnTabardDollProc : GmAgentDollProc,
                    nullptr, u"Doll");
    // Puts the doll beneath its siblings, so the zoom button that overlaps its corner stays on
    // top.
    FrameSetSiblingLayer(doll, -1);
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_SET_AGENT, AsData(CharCliAgentGetControlled()), nullptr);
    GmDollPreset preset = {1, 0};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_PRESET, &preset, nullptr);
    VnTabardSkinnedButton(self, VN_TABARD_CHILD_ZOOM, 8, u"BtnZoom");
    // The create parameter is a plain void pointer, hence the cast; the pickers only read the cape
    // through it. Null tells them to begin with their defaults.
    void* capeParam = const_cast<uint32_t*>(cape);
    FrameCreate(self, 0, VN_TABARD_CHILD_COLORS, VnGuildTabardColorProc, capeParam, u"ColorPicker");
    FrameCreate(self, 0, VN_TABARD_CHILD_PATTERNS, VnGuildTabardPatternProc, capeParam, u"PatternPicker");
    FrameCreate(self, 0, VN_TABARD_CHILD_EMBLEMS, VnGuildTabardEmblemProc, capeParam, u"EmblemPicker");
    const HFrame gold = FrameCreate(self, 0x20000, VN_TABARD_CHILD_GOLD, GmGoldProc, nullptr, u"Gold");
    FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, AsData(page->price), nullptr);
    MakeButton(self, 0x40000, VN_TABARD_CHILD_ACCEPT, VN_TABARD_TEXT_ACCEPT, u"BtnAccept");
    MakeButton(self, 0x40000, VN_TABARD_CHILD_RANDOM, VN_TABARD_TEXT_RANDOM, u"BtnRandom");
    MakeButton(self, 0x40000, VN_TABARD_CHILD_CANCEL, VN_TABARD_TEXT_CANCEL, u"BtnCancel");
    if (cape) {
        // Copies all seven words, the flags included. The design then equals the guild's cape, so
        // the accept button stays off until something is changed.
        std::memcpy(page->design, cape, sizeof(page->design));
        VnTabardShowOnDoll(page);
    } else {
        VnTabardRandomize(page);
    }
    VnTabardUpdateAccept(page);
    FrameApplyForm(self, u"VnGuildTabard-Full");
    FrameRelayout(self);
}

// Requires a vendor record for the tabard service. The price is the record's third field, and
// guild membership at this moment decides which of the two pages is built.
void VnTabardCreate(const FrameMsgHdr& hdr, void* data) {
    const auto* record = static_cast<const CharVendorNotice*>(CreateParam(data));
    if (!record)
        AssertFailed("msg.createParam", __FILE__, __LINE__);
    if (record->type != VN_SERVICE_GUILD_TABARD)
        AssertFailed("tabDesc->service == CHAR_TRANSACTION_GUILD_TABARD", __FILE__, __LINE__);
    auto* page = GmCtlObjNew<VnTabardObj>(hdr, "!obj");
    *page = {hdr.frameId, 0, record->third, VN_TABARD_MODE_NONE, 1, {}};
    if (GuildCliGetOwnGuildId())
        VnTabardBuildFull(page);
    else
        VnTabardBuildEmpty(page);
}

// The empty page's children go first because both modes use the same codes for the help text and
// the cancel button. The message is unregistered as the full page has no use for it.
void VnTabardOnJoined(VnTabardObj* page) {
    if (page->mode != VN_TABARD_MODE_EMPTY)
        return;
    VnTabardDestroyChildren(page->frame);
    FrameUnregisterMsg(page->frame, UI_MSG_GUILD_JOINED);
    VnTabardBuildFull(page);
}

void VnTabardOnLeft(VnTabardObj* page) {
    if (page->mode != VN_TABARD_MODE_FULL)
        return;
    VnTabardDestroyChildren(page->frame);
    for (uint32_t msg : VN_TABARD_FULL_MSGS)
        FrameUnregisterMsg(page->frame, msg);
    // The reply will no longer be listened for, so the flag has to be cleared here. Left set, it
    // would keep the accept button off if the player joined another guild with this page open.
    page->flags &= ~VN_TABARD_ISSUED;
    VnTabardBuildEmpty(page);
}

// Handles the answer to a purchase. Word 0 names the service, so answers to other vendor services
// are ignored, as is any that comes when nothing was sent. One of the two messages closes the
// page; the other carries in word 1 the code of the error to show, and the page stays open for
// another try.
void VnTabardReply(VnTabardObj* page, uint32_t msgId, const void* data) {
    const auto* words = static_cast<const uint32_t*>(data);
    if (!words || words[0] != VN_SERVICE_GUILD_TABARD || !(page->flags & VN_TABARD_ISSUED))
        return;
    // Must be cleared before the accept button is updated, because the test refuses while a
    // purchase is waiting.
    page->flags &= ~VN_TABARD_ISSUED;
    if (msgId == UI_MSG_VENDOR_KIND) {
        FrameNotify(page->frame, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
        return;
    }
    VnTabardUpdateAccept(page);
    // Both dialogs use the same child code, so an earlier one still open has to make room.
    if (const HFrame old = FrameGetChild(page->frame, VN_TABARD_CHILD_ERROR))
        FrameDestroy(old);
    UiErrorDialogCreate(page->frame, VN_TABARD_CHILD_ERROR,
                        TextEncodeId(VnTransactionErrorText(VN_SERVICE_GUILD_TABARD, words[1])), false,
                        false);
}

void VnTabardNotify(VnTabardObj* page, const FrameNotifyData& notify) {
    const HFrame self = page->frame;
    switch (notify.childCode) {
        // A picker's change is gathered from that picker alone. This comes before the click test
        // below, since pickers use a notification id of their own.
        case VN_TABARD_CHILD_COLORS:
        case VN_TABARD_CHILD_EMBLEMS:
        case VN_TABARD_CHILD_PATTERNS:
            if (notify.notifyId == VN_TABARD_PICKER_NOTIFY_CHANGED) {
                VnTabardCollect(page, notify.childCode);
                VnTabardShowOnDoll(page);
                VnTabardUpdateAccept(page);
            }
            return;
        default:
            break;
    }
    if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    switch (notify.childCode) {
        case VN_TABARD_CHILD_ZOOM: {
            // Toggles between two doll presets. The page starts with zoom 1 and preset 1; the
            // first click gives zoom 0 and preset 6, the next returns to 1 and 1.
            const bool was = page->zoom != 0;
            page->zoom = !was;
            GmDollPreset preset = {was ? 6u : 1u, 0};
            if (const HFrame doll = FrameGetChild(self, VN_TABARD_CHILD_DOLL))
                FrameSendMsg(doll, GM_AGENT_DOLL_MSG_PRESET, &preset, nullptr);
            break;
        }
        case VN_TABARD_CHILD_ACCEPT:
            // Reached only with the button enabled; a stale click buys nothing.
            if (!VnGuildTabardCanAccept(page->flags & VN_TABARD_ISSUED, GuildCliGetOwnGuildId() != 0,
                                        ItemCliGetGold(), page->price, GuildCliGetPlayerRank(), page->design,
                                        GuildCliGetGuildCape(0)))
                break;
            CharCliSend56(page->price, page->design);
            EnableChild(self, VN_TABARD_CHILD_ACCEPT, false);
            // Disabling the button is not enough by itself: a change of gold or rank before the
            // reply runs the accept test again, and only this flag keeps it from enabling the
            // button.
            page->flags |= VN_TABARD_ISSUED;
            break;
        case VN_TABARD_CHILD_RANDOM:
            VnTabardRandomize(page);
            break;
        case VN_TABARD_CHILD_CANCEL:
            FrameNotify(self, VN_PAGE_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        default:
            break;
    }
}

// Fallback layout with y counted upwards from the bottom. At 520 by 480 the buttons stand at x
// 202, 308 and 414 on the lowest row with the price to their left. The emblems take y 30 to 178,
// and the help text the top 40.
void VnTabardLayout(HFrame frame, float width, float height) {
    const float gap = 6, button = 24, buttonW = 100, help = 40;
    if (const HFrame text = FrameGetChild(frame, VN_TABARD_CHILD_HELP))
        VnTabardPlace(text, {0, height - help}, {width, help});
    const uint32_t buttons[] = {VN_TABARD_CHILD_ACCEPT, VN_TABARD_CHILD_RANDOM, VN_TABARD_CHILD_CANCEL};
    for (uint32_t i = 0; i < 3; ++i)
        if (const HFrame b = FrameGetChild(frame, buttons[i]))
            VnTabardPlace(b, {std::max(0.0f, width - (3 - i) * (buttonW + gap)), 0}, {buttonW, button});
    if (const HFrame gold = FrameGetChild(frame, VN_TABARD_CHILD_GOLD))
        VnTabardPlace(gold, {0, 0}, {std::max(0.0f, width - 3 * (buttonW + gap)), button});
    const float emblemsH = 2 * VN_TABARD_EMBLEM_SIDE + 20;
    float y = button + gap;
    if (const HFrame emblems = FrameGetChild(frame, VN_TABARD_CHILD_EMBLEMS))
        VnTabardPlace(emblems, {0, y}, {width, emblemsH});
    y += emblemsH + gap;
    // The upper limit of the middle area, just under the help text. At 520 by 480 it is 434, so
    // the doll runs from y 184 to 434.
    const float top = height - help - gap;
    const float dollW = std::min(width / 2, 260.0f);
    if (const HFrame doll = FrameGetChild(frame, VN_TABARD_CHILD_DOLL))
        VnTabardPlace(doll, {0, y}, {dollW, std::max(0.0f, top - y)});
    if (const HFrame zoom = FrameGetChild(frame, VN_TABARD_CHILD_ZOOM))
        VnTabardPlace(zoom, {std::max(0.0f, dollW - 21 - gap), std::max(y, top - 21)}, {21, 21});
    // The column right of the doll holds the pattern picker at the bottom and the colours above
    // it. At 520 by 480 it starts at x 266 and is 254 wide, with the colours from y 220 to 434.
    const float x = dollW + gap, w = std::max(0.0f, width - x);
    const float patternH = 30;
    if (const HFrame pattern = FrameGetChild(frame, VN_TABARD_CHILD_PATTERNS))
        VnTabardPlace(pattern, {x, y}, {w, patternH});
    if (const HFrame colors = FrameGetChild(frame, VN_TABARD_CHILD_COLORS))
        VnTabardPlace(colors, {x, y + patternH + gap}, {w, std::max(0.0f, top - y - patternH - gap)});
}

// True for a notification that comes from another frame and finds this control's object in place.
// The control's own notifications go on to the default handling, and so does one that arrives
// while no object exists, which the handlers could not serve.
template <class T>
bool VnTabardChildNotify(const FrameMsgHdr& hdr, const void* data) {
    return data && static_cast<const FrameNotifyData*>(data)->childId != hdr.frameId && hdr.param &&
           *hdr.param;
}

}  // namespace

// Tells whether the pickers can represent a cape. Null fails, as does any colour, pattern, variant
// or emblem beyond its count. Word 6 is not tested, because no picker offers it and it is only
// carried along.
bool VnGuildCapeUsable(const uint32_t* cape) {
    if (!cape)
        return false;
    for (uint32_t word = 0; word < 3; ++word)
        if (cape[word] >= COLOR_COUNT_GUILD * COLOR_COUNT_GUILD_BRIGHTNESS)
            return false;
    return cape[3] < VN_GUILD_PATTERNS && cape[4] < VN_GUILD_VARIANTS && cape[5] < VN_GUILD_EMBLEMS;
}

// Works out where an arrow leads. The large arrows change the pattern and keep the variant. The
// small ones walk through the variants and carry into the next or previous pattern: left from {1,
// 0} gives pattern 0 with its last variant, and left from {0, 0} gives the last pattern with its
// last variant. An unknown code changes nothing.
VnGuildPattern VnGuildPatternStep(VnGuildPattern at, uint32_t buttonCode) {
    // Brings the start into range first, as the wrapping below tests only for the ends.
    at.pattern %= VN_GUILD_PATTERNS;
    at.variant %= VN_GUILD_VARIANTS;
    const auto prevPattern = [](uint32_t p) { return p ? p - 1 : VN_GUILD_PATTERNS - 1; };
    const auto nextPattern = [](uint32_t p) { return p + 1 < VN_GUILD_PATTERNS ? p + 1 : 0; };
    switch (buttonCode) {
        case VN_TABARD_PATTERN_CHILD_LEFT_LARGE:
            return {prevPattern(at.pattern), at.variant};
        case VN_TABARD_PATTERN_CHILD_RIGHT_LARGE:
            return {nextPattern(at.pattern), at.variant};
        case VN_TABARD_PATTERN_CHILD_LEFT:
            return at.variant ? VnGuildPattern{at.pattern, at.variant - 1}
                              : VnGuildPattern{prevPattern(at.pattern), VN_GUILD_VARIANTS - 1};
        case VN_TABARD_PATTERN_CHILD_RIGHT:
            return at.variant + 1 < VN_GUILD_VARIANTS ? VnGuildPattern{at.pattern, at.variant + 1}
                                                      : VnGuildPattern{nextPattern(at.pattern), 0};
        default:
            return at;
    }
}

// Images come in pairs, normal then pushed. Parameter 4 gives n 7, so 6 is shown normally and 7
// while pushed; parameter 0 has no bit set and uses 2 and 3. If several bits were set, the lowest
// would win.
uint32_t VnTabardSkinImage(uint32_t parameter, bool pushed) {
    const uint32_t n = (parameter & 1)   ? 1
                       : (parameter & 2) ? 5
                       : (parameter & 4) ? 7
                       : (parameter & 8) ? 9
                                         : 3;
    return pushed ? n : n - 1;
}

// Only a guild leader with enough gold and no purchase waiting may buy; gold equal to the price is
// enough. The design must also differ from the present cape in at least one of the seven words. A
// guild without a cape can buy any design.
bool VnGuildTabardCanAccept(bool issued, bool hasGuild, uint32_t gold, uint32_t price, uint32_t rank,
                            const uint32_t* design, const uint32_t* current) {
    if (issued || !hasGuild || gold < price || rank != GUILD_RANK_LEADER)
        return false;
    return !current || std::memcmp(design, current, VN_GUILD_CAPE_WORDS * sizeof(uint32_t)) != 0;
}

// Steps on by one if the draw hits the emblem already selected, so that randomizing visibly
// changes it. With 3 selected, a draw of 3 gives 4, and a hit on the last emblem wraps to 0. A
// current value of -1 never matches.
uint32_t VnGuildRandomEmblem(uint32_t random, int32_t current) {
    const uint32_t emblem = random % VN_GUILD_EMBLEMS;
    return int32_t(emblem) == current ? (emblem + 1) % VN_GUILD_EMBLEMS : emblem;
}

// Null brings back the standard doll. Call it before the page is built for it to count.
void VnGuildTabardSetDollProc(FrameProc proc) {
    s_vnTabardDollProc = proc;
}

// Shared skin for the arrows and the zoom button. The image list is made once when the class is
// registered and closed when it is unregistered, so the buttons only borrow it and still work,
// without pictures, if it could not be made.
uint32_t VnTabardButtonSkin(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            if (s_vnTabardSkinList)
                AssertFailed("!s_imageList", __FILE__, __LINE__);
            s_vnTabardSkinList = FrameImageListCreateFromArt(3, 7, 18, {21, 21}, {128, 64},
                                                             UiCtlArt::CPath(VN_TABARD_SKIN_ART), 10);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_vnTabardSkinList)
                FrameImageListClose(s_vnTabardSkinList);
            s_vnTabardSkinList = nullptr;
            return 0;
        case FRAME_MSG_CREATE: {
            // The button underneath has to handle its creation first; only then can it be given an
            // image.
            const uint32_t result = FrameDefProc(hdr, data, out);
            if (s_vnTabardSkinList)
                CtlBtnSetImage(hdr.frameId, s_vnTabardSkinList,
                               VnTabardSkinImage(FrameGetUserData(hdr.frameId), false));
            return result;
        }
        case FRAME_MSG_GET_CLIENT_RECT:
            // The images fill the button: no frame insets.
            if (data)
                *static_cast<FrameInsets*>(data) = {0, 0, 0, 0};
            return 0;
        case FRAME_MSG_ADD:
            // The skin's images take the place of the button's background.
            if (data && static_cast<const FrameAddMsg*>(data)->kind == 0)
                return 0;
            break;
        case FRAME_MSG_BUILD_CONTENT:
            // The image is chosen anew at each redraw, which is how the button changes its look
            // while pushed. The message then goes on to the default handling below.
            if (s_vnTabardSkinList)
                FrameSendMsg(
                    hdr.frameId, 90,
                    AsData(VnTabardSkinImage(FrameGetUserData(hdr.frameId), CtlBtnIsPushed(hdr.frameId))),
                    nullptr);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t VnGuildTabardColorProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnTabardColorCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnTabardColorObj>(hdr);
            break;
        case VN_TABARD_PICKER_MSG_RANDOMIZE: {
            auto* picker = GmCtlObjOf<VnTabardColorObj>(hdr);
            // Draws each part separately, keeping four bits of each number. The page is not
            // notified; it asks for the result itself.
            for (ConstGuildColor& color : picker->colors) {
                color.brightness = RandomUnsigned() & 15;
                color.colorId = RandomUnsigned() & 15;
            }
            VnTabardColorShow(picker);
            return 0;
        }
        case VN_TABARD_PICKER_MSG_GET: {
            if (!out)
                AssertFailed("tabard", __FILE__, __LINE__);
            auto* picker = GmCtlObjOf<VnTabardColorObj>(hdr);
            auto* design = static_cast<uint32_t*>(out);
            // Writes with the swap described at VnTabardColorFromDesign: slot 1 goes to word 2 and
            // slot 2 to word 1.
            design[0] = VnTabardPack(picker->colors[0].colorId, picker->colors[0].brightness);
            design[2] = VnTabardPack(picker->colors[1].colorId, picker->colors[1].brightness);
            design[1] = VnTabardPack(picker->colors[2].colorId, picker->colors[2].brightness);
            return 0;
        }
        case VN_TABARD_PICKER_MSG_SET:
            if (data) {
                auto* picker = GmCtlObjOf<VnTabardColorObj>(hdr);
                VnTabardColorFromDesign(picker, static_cast<const uint32_t*>(data));
                VnTabardColorShow(picker);
            }
            return 0;
        case FRAME_MSG_NOTIFY:
            if (VnTabardChildNotify<VnTabardColorObj>(hdr, data)) {
                VnTabardColorNotify(GmCtlObjOf<VnTabardColorObj>(hdr),
                                    *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnTabardColorLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t VnGuildTabardPatternProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnTabardPatternCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnTabardPatternObj>(hdr);
            break;
        case VN_TABARD_PICKER_MSG_RANDOMIZE: {
            auto* picker = GmCtlObjOf<VnTabardPatternObj>(hdr);
            // The two draws are independent, and unlike the emblem's they may land on the values
            // already shown.
            picker->pattern = RandomUnsigned() % VN_GUILD_PATTERNS;
            picker->variant = RandomUnsigned() % VN_GUILD_VARIANTS;
            return 0;
        }
        case VN_TABARD_PICKER_MSG_GET: {
            if (!out)
                AssertFailed("tabard", __FILE__, __LINE__);
            auto* picker = GmCtlObjOf<VnTabardPatternObj>(hdr);
            auto* design = static_cast<uint32_t*>(out);
            design[3] = picker->pattern;
            design[4] = picker->variant;
            // The flags come from the guild's present cape. If they were left at some other value,
            // an otherwise unchanged design would compare as different in VnGuildTabardCanAccept
            // and could be bought again.
            const uint32_t* current = GuildCliGetGuildCape(0);
            design[VN_TABARD_FLAGS_WORD] = current ? current[VN_TABARD_FLAGS_WORD] : 0;
            return 0;
        }
        case VN_TABARD_PICKER_MSG_SET:
            if (data) {
                auto* picker = GmCtlObjOf<VnTabardPatternObj>(hdr);
                const auto* design = static_cast<const uint32_t*>(data);
                // Out-of-range words are wrapped into range here, not refused as they are when the
                // picker is created.
                picker->pattern = design[3] % VN_GUILD_PATTERNS;
                picker->variant = design[4] % VN_GUILD_VARIANTS;
            }
            return 0;
        case FRAME_MSG_NOTIFY:
            if (VnTabardChildNotify<VnTabardPatternObj>(hdr, data)) {
                const auto* notify = static_cast<const FrameNotifyData*>(data);
                // The range test relies on the four arrow codes lying between these two.
                if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED &&
                    notify->childCode >= VN_TABARD_PATTERN_CHILD_LEFT_LARGE &&
                    notify->childCode <= VN_TABARD_PATTERN_CHILD_RIGHT_LARGE) {
                    auto* picker = GmCtlObjOf<VnTabardPatternObj>(hdr);
                    const VnGuildPattern next =
                        VnGuildPatternStep({picker->pattern, picker->variant}, notify->childCode);
                    picker->pattern = next.pattern;
                    picker->variant = next.variant;
                    FrameNotify(hdr.frameId, VN_TABARD_PICKER_NOTIFY_CHANGED, nullptr, nullptr);
                }
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnTabardPatternLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t VnGuildTabardEmblemProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnTabardEmblemCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnTabardEmblemObj>(hdr);
            break;
        case FRAME_MSG_TIMER: {
            const auto* timer = static_cast<const FrameTimerMsg*>(data);
            if (!timer || timer->timerId != VN_TABARD_SCROLL_TIMER)
                break;
            // Until the view reports a range the timer is simply set again, so the scroll happens
            // once, soon after the first layout.
            CtlViewScrollData scroll{};
            CtlViewGetHorzScrollData(FrameGetChild(hdr.frameId, VN_TABARD_EMBLEM_CHILD_VIEW), &scroll);
            // The view has no range until it is laid out: wait for it.
            if (scroll.rangeMax)
                VnTabardEmblemScroll(GmCtlObjOf<VnTabardEmblemObj>(hdr));
            else
                FrameSetTimer(hdr.frameId, VN_TABARD_SCROLL_TIMER, VN_TABARD_SCROLL_DELAY);
            return 0;
        }
        case VN_TABARD_PICKER_MSG_RANDOMIZE: {
            auto* picker = GmCtlObjOf<VnTabardEmblemObj>(hdr);
            VnTabardEmblemSelect(picker, int32_t(VnGuildRandomEmblem(RandomUnsigned(), picker->selected)));
            // The new emblem may be anywhere in the list, so it is brought into view. A click
            // needs no scrolling, as the entry is already under the mouse.
            VnTabardEmblemScroll(picker);
            return 0;
        }
        case VN_TABARD_PICKER_MSG_GET:
            if (!out)
                AssertFailed("tabard", __FILE__, __LINE__);
            // No selection, held as -1, is written as emblem 0, so the design always receives a
            // real emblem number.
            static_cast<uint32_t*>(out)[VN_TABARD_EMBLEM_WORD] =
                uint32_t(std::max(GmCtlObjOf<VnTabardEmblemObj>(hdr)->selected, 0));
            return 0;
        case VN_TABARD_PICKER_MSG_SET:
            if (data) {
                auto* picker = GmCtlObjOf<VnTabardEmblemObj>(hdr);
                VnTabardEmblemSelect(
                    picker,
                    int32_t(static_cast<const uint32_t*>(data)[VN_TABARD_EMBLEM_WORD] % VN_GUILD_EMBLEMS));
                VnTabardEmblemScroll(picker);
            }
            return 0;
        case FRAME_MSG_NOTIFY:
            if (VnTabardChildNotify<VnTabardEmblemObj>(hdr, data)) {
                const auto* notify = static_cast<const FrameNotifyData*>(data);
                // An entry's click arrives through the list and the view, so the outer
                // notification names the view and the entry's own id and code are inside its data.
                // The code is the emblem number and is checked before it is used as one.
                if (notify->childCode == VN_TABARD_EMBLEM_CHILD_VIEW &&
                    notify->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && notify->data) {
                    const auto* item = static_cast<const CtlFrameListNotify*>(notify->data);
                    if (item->notifyId == VN_TABARD_ENTRY_NOTIFY_CLICK &&
                        item->childCode < VN_GUILD_EMBLEMS) {
                        VnTabardEmblemSelect(GmCtlObjOf<VnTabardEmblemObj>(hdr), int32_t(item->childCode));
                        FrameNotify(hdr.frameId, VN_TABARD_PICKER_NOTIFY_CHANGED, nullptr, nullptr);
                    }
                }
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            if (const HFrame view = FrameGetChild(hdr.frameId, VN_TABARD_EMBLEM_CHILD_VIEW))
                FrameSetRect(view, {0, 0}, {size->width, size->height});
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Returns -1 both for a picker with nothing selected and for a frame that yields no picker object.
int32_t VnGuildTabardEmblemSelected(HFrame picker) {
    const auto* obj =
        picker ? static_cast<const VnTabardEmblemObj*>(FrameGetClassInstance(picker, VnGuildTabardEmblemProc))
               : nullptr;
    return obj ? obj->selected : -1;
}

// One entry of the emblem list. As with the button skin, the pictures belong to the class and not
// to the entry. An entry never marks itself: it reports a click, and the picker answers with the
// selected message.
uint32_t VnGuildTabardEmblemEntryProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_REGISTER:
            if (s_vnTabardLayoutList)
                AssertFailed("!sm_layoutImgList", __FILE__, __LINE__);
            s_vnTabardLayoutList = FrameImageListCreateFromArt(19, 7, 0, {64, 64}, {256, 64},
                                                               UiCtlArt::CPath(VN_TABARD_LAYOUT_ART), 3);
            return 0;
        case FRAME_MSG_CLASS_UNREGISTER:
            if (s_vnTabardLayoutList)
                FrameImageListClose(s_vnTabardLayoutList);
            s_vnTabardLayoutList = nullptr;
            return 0;
        case FRAME_MSG_CREATE:
            VnTabardEntryCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            VnTabardEntryDestroy(hdr);
            break;
        case FRAME_MSG_BUILD_CONTENT: {
            if (data)
                VnTabardEntryDrawBack(hdr.frameId, *static_cast<const FrameContentParams*>(data));
            return 0;
        }
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnTabardEntryLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            // Only a primary press of button 0 selects. Other presses go on to the default
            // handling.
            if (mouse && mouse->button == 0 && mouse->primary) {
                FrameNotify(hdr.frameId, VN_TABARD_ENTRY_NOTIFY_CLICK, nullptr, nullptr);
                return 1;
            }
            break;
        }
        case VN_TABARD_EMBLEM_MSG_SELECTED: {
            auto* entry = GmCtlObjOf<VnTabardEntryObj>(hdr);
            const bool selected = Value(data) != 0;
            // A repeated message with the same state costs no redraw. On a change only the frame
            // child is redrawn, after its user data has been updated, since that is where its
            // drawing looks for the flag.
            if (entry->selected != selected) {
                entry->selected = selected;
                if (const HFrame frame = FrameGetChild(hdr.frameId, VN_TABARD_ENTRY_CHILD_FRAME)) {
                    FrameSetUserData(frame, selected);
                    FrameInvalidateContent(frame);
                }
            }
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // A fixed size whatever space is offered. VnTabardEmblemPlace takes its grid cell from
            // this answer.
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {VN_TABARD_EMBLEM_SIDE, VN_TABARD_EMBLEM_SIDE};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Routes the page's messages. The game messages reach it only while registered for the current
// mode, and creation and destruction continue into the default handling after the page's own work.
uint32_t VnGuildTabardProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            VnTabardCreate(hdr, data);
            break;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<VnTabardObj>(hdr);
            break;
        case UI_MSG_VENDOR_RESULT:
        case UI_MSG_VENDOR_KIND:
            VnTabardReply(GmCtlObjOf<VnTabardObj>(hdr), hdr.msgId, data);
            return 0;
        case UI_MSG_ITEM_GOLD_CHANGED:
        case UI_MSG_GUILD_RANK_CHANGED:
            VnTabardUpdateAccept(GmCtlObjOf<VnTabardObj>(hdr));
            return 0;
        case UI_MSG_GUILD_JOINED:
            VnTabardOnJoined(GmCtlObjOf<VnTabardObj>(hdr));
            return 0;
        case UI_MSG_GUILD_LEFT:
            VnTabardOnLeft(GmCtlObjOf<VnTabardObj>(hdr));
            return 0;
        case FRAME_MSG_NOTIFY:
            if (VnTabardChildNotify<VnTabardObj>(hdr, data)) {
                VnTabardNotify(GmCtlObjOf<VnTabardObj>(hdr), *static_cast<const FrameNotifyData*>(data));
                return 0;
            }
            break;
        case FRAME_MSG_SIZE: {
            const auto* size = static_cast<const FrameSizeMsg*>(data);
            VnTabardLayout(hdr.frameId, size->width, size->height);
            return 0;
        }
        case FRAME_MSG_MEASURE: {
            // Asks for at least 520 in width and takes more if offered, while the height stays at
            // 480.
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            *msg->result = {std::max(msg->width, 520.0f), 480};
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

// Gives the mode for a page frame, or the none value when the frame is null or has no page object.
uint32_t VnGuildTabardMode(HFrame page) {
    const auto* obj =
        page ? static_cast<const VnTabardObj*>(FrameGetClassInstance(page, VnGuildTabardProc)) : nullptr;
    return obj ? obj->mode : VN_TABARD_MODE_NONE;
}

// Copies the page's current design, bought or not, into a buffer that must hold all seven words.
// On false the buffer is left untouched.
bool VnGuildTabardDesign(HFrame page, uint32_t design[VN_GUILD_CAPE_WORDS]) {
    const auto* obj =
        page ? static_cast<const VnTabardObj*>(FrameGetClassInstance(page, VnGuildTabardProc)) : nullptr;
    if (!obj)
        return false;
    std::memcpy(design, obj->design, sizeof(obj->design));
    return true;
}
