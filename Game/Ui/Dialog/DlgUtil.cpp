// The dialogs' small helpers over the engine's and the game's controls.
#include "Base/Os/Assert.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Dialog/DlgInt.h"

#include <algorithm>

namespace DlgUtilImpl {

// Wraps the creation, text, state and layout of dialog controls so that dialogs can work with
// child codes and text ids. Text helpers encode an id or a literal into a temporary array and pass
// the coded string on. List and slider helpers go through control messages or control calls. The
// stacking functions measure children for a given width and place them from the top edge down,
// with y growing upward. RowHeight serves both DlgStackHeight and DlgStackRows, so a measured
// stack and a placed one agree.
constexpr uint32_t TEXT_SET_COLOR = 90;
constexpr uint32_t DROP_CLEAR = 88;
constexpr uint32_t DROP_SELECT = 97;
constexpr uint32_t SLIDER_SET_RANGE = 86;
constexpr uint32_t SLIDER_SET_VALUE = 87;
constexpr uint32_t SLIDER_GET_VALUE = 88;

}  // namespace DlgUtilImpl

// The coded string travels as the creation parameter of the text proc. The cast is there because
// that parameter is an untyped, non-const pointer.
HFrame DlgCreateCodedText(HFrame parentId, uint32_t code, uint32_t styles, CodedString coded) {
    return FrameCreate(parentId, styles, code, CtlTextProc, const_cast<char16_t*>(coded), nullptr);
}

// The array owns the encoded text and dies on return, after FrameCreate has finished, so the
// string is valid for the whole creation call.
HFrame DlgCreateText(HFrame parentId, uint32_t code, uint32_t styles, TextId textId) {
    TArray<char16_t> coded;
    return DlgCreateCodedText(parentId, code, styles, TextEncodeIdToBuffer(&coded, textId));
}

// The literal becomes the first string parameter of DLG_TEXT_LITERAL, and TEXT_PARAM_END closes
// the parameter list.
HFrame DlgCreateLiteralText(HFrame parentId, uint32_t code, uint32_t styles, const char16_t* text) {
    TArray<char16_t> coded;
    return DlgCreateCodedText(
        parentId, code, styles,
        TextEncodeToBuffer(&coded, DLG_TEXT_LITERAL, TEXT_PARAM_LITERAL1, text, TEXT_PARAM_END));
}

void DlgSetLiteralText(HFrame frameId, const char16_t* text) {
    TArray<char16_t> coded;
    CtlTextSetCodedText(
        frameId, TextEncodeToBuffer(&coded, DLG_TEXT_LITERAL, TEXT_PARAM_LITERAL1, text, TEXT_PARAM_END));
}

void DlgSetText(HFrame frameId, TextId textId) {
    TArray<char16_t> coded;
    CtlTextSetCodedText(frameId, TextEncodeIdToBuffer(&coded, textId));
}

// The color value itself sits in the pointer argument; it is not an address.
void DlgSetTextColor(HFrame frameId, GrColor color) {
    FrameSendMsg(frameId, DlgUtilImpl::TEXT_SET_COLOR, reinterpret_cast<void*>(uintptr_t(color)), nullptr);
}

HFrame DlgCreateCheck(HFrame parentId, uint32_t code, uint32_t styles, TextId textId) {
    TArray<char16_t> coded;
    return FrameCreate(parentId, styles | CTL_BTN_STYLE_CHECKBOX, code, UiCtlBtnProc,
                       const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, textId)), nullptr);
}

HFrame DlgCreateButton(HFrame parentId, uint32_t code, uint32_t styles, TextId textId) {
    TArray<char16_t> coded;
    return FrameCreate(parentId, styles, code, UiCtlBtnProc,
                       const_cast<char16_t*>(TextEncodeIdToBuffer(&coded, textId)), nullptr);
}

// A code without a child is silently ignored, so callers need not know which checks exist.
void DlgSetChecked(HFrame parentId, uint32_t code, bool checked) {
    if (const HFrame check = FrameGetChild(parentId, code))
        CtlBtnSetChecked(check, checked);
}

// A missing check reads as unchecked.
bool DlgIsChecked(HFrame parentId, uint32_t code) {
    const HFrame check = FrameGetChild(parentId, code);
    return check && CtlBtnIsChecked(check);
}

void DlgEnableChild(HFrame parentId, uint32_t code, bool enabled) {
    if (const HFrame child = FrameGetChild(parentId, code))
        FrameEnable(child, enabled);
}

HFrame DlgCreateDropList(HFrame parentId, uint32_t code, uint32_t styles, const DlgListItem* items,
                         uint32_t count) {
    const HFrame list = FrameCreate(parentId, styles, code, UiCtlDropListProc, nullptr, nullptr);
    DlgDropListFill(list, items, count);
    return list;
}

void DlgDropListAdd(HFrame list, CodedString coded, uint32_t data) {
    CtlDropListAddItem(list, coded, data);
}

void DlgDropListSelect(HFrame list, uint32_t index) {
    FrameSendMsg(list, DlgUtilImpl::DROP_SELECT, reinterpret_cast<void*>(uintptr_t(index)), nullptr);
}

// Selects the first item that carries the data, so among duplicates the lowest index wins. Without
// a match the selection is left alone and the result is false.
bool DlgDropListSelectData(HFrame list, uint32_t data) {
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        if (CtlDropListGetItemData(list, i) == data) {
            DlgDropListSelect(list, i);
            return true;
        }
    }
    return false;
}

// Clearing first makes this a replacement rather than an append; a count of zero leaves the list
// empty. No item is selected here.
void DlgDropListFill(HFrame list, const DlgListItem* items, uint32_t count) {
    FrameSendMsg(list, DlgUtilImpl::DROP_CLEAR, nullptr, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        TArray<char16_t> coded;
        DlgDropListAdd(list, TextEncodeIdToBuffer(&coded, items[i].textId), items[i].data);
    }
}

uint32_t DlgDropListSelection(HFrame list) {
    return CtlDropListGetSelection(list);
}

// The null index must be caught before the item lookup, because it names no item.
uint32_t DlgDropListSelectedData(HFrame list, uint32_t fallback) {
    const uint32_t index = CtlDropListGetSelection(list);
    return index == CTL_DROPLIST_INDEX_NULL ? fallback : CtlDropListGetItemData(list, index);
}

// A new slider starts at its minimum.
HFrame DlgCreateSlider(HFrame parentId, uint32_t code, uint32_t styles, int32_t min, int32_t max) {
    const HFrame slider = FrameCreate(parentId, styles, code, DLG_SLIDER_PROC, nullptr, nullptr);
    DlgSliderSetRange(slider, min, max, min);
    return slider;
}

// The range goes out before the value, so the value is set against the new limits and not the
// previous ones.
void DlgSliderSetRange(HFrame slider, int32_t min, int32_t max, int32_t value) {
    CtlSliderRange range = {min, max};
    FrameSendMsg(slider, DlgUtilImpl::SLIDER_SET_RANGE, &range, nullptr);
    DlgSliderSetValue(slider, value);
}

// Going through intptr_t keeps the sign of negative values.
void DlgSliderSetValue(HFrame slider, int32_t value) {
    FrameSendMsg(slider, DlgUtilImpl::SLIDER_SET_VALUE, reinterpret_cast<void*>(intptr_t(value)), nullptr);
}

int32_t DlgSliderGetValue(HFrame slider) {
    // Stays 0 if the slider leaves the result unwritten.
    int32_t value = 0;
    FrameSendMsg(slider, DlgUtilImpl::SLIDER_GET_VALUE, nullptr, &value);
    return value;
}

namespace DlgUtilImpl {

// Looks up both children and returns the height of the taller. An unused or missing child comes
// back as 0, and a lone child is measured at the full width. With width 300 and labelWidth 100,
// the label is measured at 100 and the control at 200.
float RowHeight(HFrame parentId, float width, float labelWidth, const DlgStackRow& row, HFrame* label,
                HFrame* control) {
    *label = row.label == DLG_STACK_NONE ? 0 : FrameGetChild(parentId, row.label);
    *control = row.control == DLG_STACK_NONE ? 0 : FrameGetChild(parentId, row.control);
    if (*label && *control) {
        // A label wider than the row is cut to the row, which leaves the control a width of 0 and
        // not a negative one.
        const float lw = std::min(labelWidth, width);
        return std::max(FrameMeasure(*label, {lw, 0}).y, FrameMeasure(*control, {width - lw, 0}).y);
    }
    const HFrame only = *label ? *label : *control;
    return only ? FrameMeasure(only, {width, 0}).y : 0;
}

}  // namespace DlgUtilImpl

// The gap follows each row, the last one and empty ones too: three rows of 20 with a gap of 5 give
// 75.
float DlgStackHeight(HFrame parentId, float width, float labelWidth, float gap, const DlgStackRow* rows,
                     uint32_t count) {
    float height = 0;
    for (uint32_t i = 0; i < count; ++i) {
        HFrame label, control;
        height += DlgUtilImpl::RowHeight(parentId, width, labelWidth, rows[i], &label, &control) + gap;
    }
    return height;
}

// Returns the height used, trailing gap included. With y1 at 200, a row of 20 and a gap of 5, the
// first row spans 180 to 200 and the next starts at 175.
float DlgStackRows(HFrame parentId, Rect rect, float labelWidth, float gap, const DlgStackRow* rows,
                   uint32_t count) {
    float top = rect.y1;
    const float width = std::max(rect.x1 - rect.x0, 0.0f);
    for (uint32_t i = 0; i < count; ++i) {
        HFrame label, control;
        const float h = DlgUtilImpl::RowHeight(parentId, width, labelWidth, rows[i], &label, &control);
        // Both frames get the shared height, so the shorter one is stretched to the taller. The
        // label width must be split here just as RowHeight measured it.
        if (label && control) {
            const float lw = std::min(labelWidth, width);
            FrameSetRect(label, {rect.x0, top - h}, {lw, h});
            FrameSetRect(control, {rect.x0 + lw, top - h}, {width - lw, h});
        } else if (const HFrame only = label ? label : control) {
            FrameSetRect(only, {rect.x0, top - h}, {width, h});
        }
        top -= h + gap;
    }
    return rect.y1 - top;
}

// A width of 400 gives 180, 200 and 190. Below 40 the first value is held at 0.
DlgColumns DlgSplitColumns(float width) {
    const float half = width * 0.5f;
    return {std::max(half - 20, 0.0f), half, width * 0.475f};
}

// Unlike DlgStackRows, space appears just where the codes hold DLG_STACK_GAP. Heights 30 and 20
// around a gap of 10 return 60. With place false nothing moves, but the sum is the same, so a
// caller can measure first.
float DlgStackColumn(HFrame parentId, Rect rect, float gap, const uint32_t* codes, uint32_t count,
                     bool place) {
    const float width = std::max(rect.x1 - rect.x0, 0.0f);
    float used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (codes[i] == DLG_STACK_GAP) {
            used += gap;
            continue;
        }
        const HFrame child = FrameGetChild(parentId, codes[i]);
        if (!child)
            continue;
        const float h = FrameMeasure(child, {width, 0}).y;
        if (place)
            FrameSetRect(child, {rect.x0, rect.y1 - used - h}, {width, h});
        used += h;
    }
    return used;
}
