// The gamepad input guide. Rows show only once the interface has been told about the pad (gamepad
// mode, a new button map or a modifier), never in the mobile layout, and look their entry up again
// whenever the bindings or the modifiers change.
#include "Game/Ui/Game/Controls/GmInputGuide.h"

#include "Base/Os/Assert.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Game/Controls/GmCtlObj.h"
#include "Game/Ui/Game/GmView.h"
#include "Game/Ui/UiInput.h"

#include <algorithm>

namespace {

// Shows which pad buttons do what, from a fixed table filtered by context and by the modifiers
// held. A container creates the rows hidden, then on gamepad messages shows as many as the table
// yields and asks its parent for a new layout. Each row keeps its index and context, finds its own
// entry with the same lookup as the container, and sets picture and text while building its
// content. A context change goes to the container, which passes it to the rows. The entries of one
// context must stay together, since the lookup stops where the run ends.
constexpr InputGuideEntry INPUT_GUIDE[] = {
    {14, 79590, 0, 0}, {16, 79591, 0, 0}, {15, 79580, 1, 0}, {13, 79580, 1, 0}, {14, 79581, 1, 0},
    {16, 79582, 1, 0}, {12, 79584, 1, 0}, {15, 79585, 2, 0}, {13, 79586, 2, 0}, {14, 79587, 2, 0},
    {16, 79588, 2, 0}, {12, 79589, 2, 0}, {8, 79583, 0, 2},  {4, 79579, 0, 1},  {14, 79590, 0, 1},
    {16, 79591, 0, 1}, {15, 79580, 1, 1}, {13, 79580, 1, 1}, {14, 79581, 1, 1}, {16, 79582, 1, 1},
    {12, 79584, 1, 1}, {15, 79585, 2, 1}, {13, 79586, 2, 1}, {14, 79587, 2, 1}, {16, 79588, 2, 1},
    {12, 79589, 2, 1},
};
// The container and the rows both register for these: the container to show or hide rows, a row to
// look up its entry or redraw.
constexpr uint32_t GUIDE_MESSAGES[] = {FRAME_MSG_GAMEPAD_MODE, FRAME_MSG_GAMEPAD_MAP_CHANGED,
                                       FRAME_MSG_GAMEPAD_MODIFIER};
constexpr float ROW_WIDTH = 175.0f;
constexpr float ROW_HEIGHT = 45.0f;
constexpr float ART = 32.0f;
constexpr float TEXT_WIDTH = 134.0f;
constexpr uint32_t TEXT_LEFT = 1;
constexpr uint32_t TEXT_RIGHT = 2;

struct Guide {
    uint32_t context = 0;
};

struct GuideRow {
    // Position among the entries that match now, not an index into the table, so the same row
    // shows different entries as modifiers change.
    uint32_t index = 0;
    bool onLeftHalf = true;
    // Points into the constant table, so it is not owned; null when fewer entries match than this
    // row's index needs.
    const InputGuideEntry* entry = nullptr;
    uint32_t context = 0;
};

struct GuideRowCreate {
    uint32_t index;
    uint32_t context;
};

bool GuideModifierHeld(uint32_t modifier) {
    // Modifier 0 counts as held, so GmInputGuideFindEntry has to drop such entries itself while a
    // real modifier is down.
    return modifier == 0 || FrameGamepadIsModifierHeld(modifier);
}

void RegisterGuideMessages(HFrame frame) {
    for (uint32_t msg : GUIDE_MESSAGES)
        FrameRegisterMsg(frame, msg);
}

// ---- Container ----

void RefreshGuide(HFrame frame, const Guide& guide) {
    // The matching entries fill indices from 0 without gaps, so the shown rows come first and the
    // hidden ones last. OnGuideSize relies on that.
    for (uint32_t i = 0; i < INPUT_GUIDE_ROWS; ++i) {
        if (const HFrame row = FrameGetChild(frame, i))
            FrameShow(row, GmInputGuideFindEntry(i, guide.context) && !GmViewGetFeatureFlag());
    }
    // GuideMeasure counts shown rows, so the guide's wanted height has just changed and the parent
    // has to place it again.
    if (const HFrame parent = FrameGetParent(frame))
        FrameRelayout(parent);
}

void OnGuideCreate(const FrameMsgHdr& hdr, void* data) {
    Guide* guide = GmCtlObjNew<Guide>(hdr, "!*hdr.param");
    // The data points at the pointer word that holds the context itself. Zero leaves the default
    // context 0.
    if (const uint32_t context = uint32_t(reinterpret_cast<uintptr_t>(*static_cast<void* const*>(data))))
        guide->context = context;
    // This copy is what GmInputGuideGetContext reads, so it must change together with the context
    // in the object.
    FrameSetUserData(hdr.frameId, guide->context);
    RegisterGuideMessages(hdr.frameId);
    FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < INPUT_GUIDE_ROWS; ++i) {
        // Lives for one pass of the loop; the row copies both fields while handling its create
        // message and keeps no pointer to it.
        GuideRowCreate create = {i, guide->context};
        FrameCreate(hdr.frameId, 0x300 | FRAME_STYLE_HIDDEN, i, GmInputGuideRowProc, &create, nullptr);
    }
}

// Stacks the rows downward from the top edge, y growing upward. Hidden rows are placed too, below
// the shown ones: with three rows of 45 shown the height is 135, the rows stand at 90, 45 and 0,
// and the fourth, hidden, at -45.
void OnGuideSize(HFrame frame, const FrameSizeMsg& size) {
    float y = size.height;
    for (uint32_t i = 0; i < INPUT_GUIDE_ROWS; ++i) {
        const HFrame row = FrameGetChild(frame, i);
        if (!row)
            continue;
        const Vec2 m = FrameMeasure(row, {size.width, size.height});
        y -= m.y;
        FrameSetRect(row, {0, y}, m);
    }
}

// Adds up the shown rows, so two rows ask for 175 by 90 and none for 175 by 0.
Vec2 GuideMeasure(HFrame frame) {
    Vec2 total = {ROW_WIDTH, 0};
    for (uint32_t i = 0; i < INPUT_GUIDE_ROWS; ++i) {
        const HFrame row = FrameGetChild(frame, i);
        if (!row || !FrameIsShown(row))
            continue;
        const Vec2 m = FrameMeasureUnbounded(row);
        total.x = std::max(total.x, m.x);
        total.y += m.y;
    }
    return total;
}

// ---- Row ----

void MakeGuideText(HFrame row, uint32_t code, uint32_t styles) {
    const HFrame text = FrameCreate(row, styles, code, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(text, 7);
    FrameSendMsg(text, 91, reinterpret_cast<void*>(uintptr_t(16)), nullptr);
    CtlTextSetCodedText(text, TextEncodeId(1));
    FrameSetMouseFlags(text, 0, 0xFFFFFFFFu);
}

void SetGuideRowText(HFrame frame, const GuideRow& row, uint32_t textId) {
    const HFrame left = FrameGetChild(frame, TEXT_LEFT);
    const HFrame right = FrameGetChild(frame, TEXT_RIGHT);
    // With no text id neither side is chosen and both texts are emptied. Otherwise the side away
    // from the row's half is emptied, so a label does not stay behind when the row changes halves.
    const HFrame shown = textId ? (row.onLeftHalf ? left : right) : 0;
    for (HFrame text : {left, right}) {
        // This test has to come before the comparison: a missing child is 0 and would equal a
        // shown of 0.
        if (!text)
            continue;
        if (text == shown)
            CtlTextSetCodedText(text, TextEncodeId(textId));
        else
            CtlTextSetDecodedText(text, u"");
    }
}

void OnGuideRowDraw(HFrame frame, const GuideRow& row, const FrameContentParams& params) {
    uint32_t textId = 0;
    // A row can be shown outside gamepad mode; it then gets no picture and its texts are cleared.
    if (row.entry && row.entry->button && FrameIsGamepadMode()) {
        HFrameImageList list = nullptr;
        uint32_t index = 0;
        UiInputGetButtonArt(row.entry->button, &list, &index);
        if (list && row.entry->button >= 1 && row.entry->button <= 20) {
            const float x0 = row.onLeftHalf ? params.frameRect.x0 : params.frameRect.x1 + 68;
            const float y0 = params.frameRect.y0;
            // The picture is set when layer 9 is being built, but the text id is taken either way,
            // so building other layers does not blank the label.
            if (params.layers & (1u << 9))
                FrameSetLayerImage(frame, {x0, y0, x0 + ART, y0 + ART}, list, index, 9, nullptr);
            textId = row.entry->textId;
        }
    }
    SetGuideRowText(frame, row, textId);
}

void OnGuideRowCreate(const FrameMsgHdr& hdr, void* data) {
    GuideRow* row = GmCtlObjNew<GuideRow>(hdr, "!*hdr.param");
    const auto& create = *static_cast<const GuideRowCreate*>(*static_cast<void* const*>(data));
    row->index = create.index;
    row->context = create.context;
    row->entry = GmInputGuideFindEntry(row->index, row->context);
    RegisterGuideMessages(hdr.frameId);
    MakeGuideText(hdr.frameId, TEXT_LEFT, 0x22300);
    MakeGuideText(hdr.frameId, TEXT_RIGHT, 0x28300);
    FrameSetMouseFlags(hdr.frameId, 0, 0xFFFFFFFFu);
}

void OnGuideRowSize(HFrame frame, const FrameSizeMsg& size) {
    for (uint32_t code : {TEXT_LEFT, TEXT_RIGHT}) {
        // The negative offset centres the text on the picture: a row 45 high gives -6.5, which
        // puts the text's middle at 16, half of the 32 high picture. On the left the text runs
        // from 41 to 175, the full row width.
        if (const HFrame text = FrameGetChild(frame, code))
            FrameSetRect(text, {code == TEXT_LEFT ? 41.0f : 90.0f, -(size.height - ART) / 2},
                         {TEXT_WIDTH, size.height});
    }
}

void OnGuideRowMove(HFrame frame, GuideRow& row) {
    Vec2 size;
    FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    const Vec2 centre = FrameMapPoint(frame, {size.x / 2, size.y / 2}, 0);
    // Compares the row's centre, mapped out of the frame, with the middle of the screen; a centre
    // exactly on the middle counts as right.
    const bool left = centre.x < FrameGetScreenRect().x / 2;
    // Redraws on a change of half alone, as that is what picks the side of picture and text.
    if (left != row.onLeftHalf) {
        row.onLeftHalf = left;
        FrameInvalidateContent(frame);
    }
}

}  // namespace

// Walks the context's run and counts the entries that match, returning the one whose count equals
// the index. In context 1 with no modifier held, index 1 passes button 4 and returns button 14
// with text 79590.
const InputGuideEntry* GmInputGuideFindEntry(uint32_t index, uint32_t context) {
    const bool held = FrameGamepadIsModifierHeld(1) || FrameGamepadIsModifierHeld(2);
    uint32_t found = 0;
    bool inContext = false;
    for (const InputGuideEntry& row : INPUT_GUIDE) {
        if (row.context != context) {
            // The rows of a context are contiguous.
            if (inContext)
                break;
            continue;
        }
        inContext = true;
        // While modifier 1 or 2 is held the entries without one drop out. With both held the
        // entries of both match, ten in contexts 0 and 1, of which the seven rows show the first
        // seven. The count must stay last in the test so that it grows on matches alone.
        if ((!held || row.modifier != 0) && GuideModifierHeld(row.modifier) && found++ == index)
            return &row;
    }
    return nullptr;
}

uint32_t GmInputGuideProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            *static_cast<FrameClassCreateData*>(data)->styles |= FRAME_STYLE_POPUP;
            return 0;
        case FRAME_MSG_CREATE:
            OnGuideCreate(hdr, data);
            return 0;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<Guide>(hdr);
            break;
        case FRAME_MSG_GAMEPAD_MODE:
        case FRAME_MSG_GAMEPAD_MAP_CHANGED:
        case FRAME_MSG_GAMEPAD_MODIFIER:
            RefreshGuide(hdr.frameId, *GmCtlObjOf<Guide>(hdr));
            return 0;
        case FRAME_MSG_SIZE:
            OnGuideSize(hdr.frameId, *static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = GuideMeasure(hdr.frameId);
            return 0;
        case INPUT_GUIDE_MSG_CONTEXT: {
            Guide& guide = *GmCtlObjOf<Guide>(hdr);
            const uint32_t context = uint32_t(reinterpret_cast<uintptr_t>(data));
            // The same context again does nothing, which saves a parent layout.
            if (context != guide.context) {
                guide.context = context;
                FrameSetUserData(hdr.frameId, context);
                // The rows take the new context before RefreshGuide shows them, so a row that
                // appears already has its new entry.
                for (uint32_t i = 0; i < INPUT_GUIDE_ROWS; ++i)
                    if (const HFrame row = FrameGetChild(hdr.frameId, i))
                        FrameSendMsg(row, INPUT_GUIDE_MSG_CONTEXT, data, nullptr);
                RefreshGuide(hdr.frameId, guide);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmInputGuideRowProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            OnGuideRowCreate(hdr, data);
            return 0;
        case FRAME_MSG_DESTROY:
            GmCtlObjFree<GuideRow>(hdr);
            break;
        case FRAME_MSG_BUILD_CONTENT:
            OnGuideRowDraw(hdr.frameId, *GmCtlObjOf<GuideRow>(hdr),
                           *static_cast<const FrameContentParams*>(data));
            return 0;
        case FRAME_MSG_GAMEPAD_MODE:
            // The entry depends on context and modifiers, not on the mode, so a redraw is enough
            // here.
            FrameInvalidateContent(hdr.frameId);
            return 0;
        case FRAME_MSG_GAMEPAD_MAP_CHANGED:
        case FRAME_MSG_GAMEPAD_MODIFIER: {
            GuideRow& row = *GmCtlObjOf<GuideRow>(hdr);
            row.entry = GmInputGuideFindEntry(row.index, row.context);
            FrameInvalidateContent(hdr.frameId);
            return 0;
        }
        case INPUT_GUIDE_MSG_CONTEXT: {
            // A new context: the row looks its entry up there.
            GuideRow& row = *GmCtlObjOf<GuideRow>(hdr);
            row.context = uint32_t(reinterpret_cast<uintptr_t>(data));
            row.entry = GmInputGuideFindEntry(row.index, row.context);
            FrameInvalidateContent(hdr.frameId);
            return 0;
        }
        case FRAME_MSG_MOVE:
            OnGuideRowMove(hdr.frameId, *GmCtlObjOf<GuideRow>(hdr));
            // Leaves the switch so that the default handling sees the move as well.
            break;
        case FRAME_MSG_SIZE:
            OnGuideRowSize(hdr.frameId, *static_cast<const FrameSizeMsg*>(data));
            return 0;
        case FRAME_MSG_MEASURE:
            *static_cast<FrameMeasureMsg*>(data)->result = {ROW_WIDTH, ROW_HEIGHT};
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

uint32_t GmInputGuideGetContext(HFrame guide) {
    return FrameGetUserData(guide);
}
