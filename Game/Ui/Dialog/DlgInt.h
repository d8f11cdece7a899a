// What the dialogs share: making their labels, checks, lists and sliders, and reading them back.
#pragma once

#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Game/Ui/Controls/UiCtlEdit.h"
#include "Game/Ui/Controls/UiCtlSmall.h"

#include <cstdint>

// The text that shows its one literal parameter.
constexpr TextId DLG_TEXT_LITERAL = 8;

// The game's own skins of the engine's slider, paged control and edit box.
constexpr FrameProc DLG_SLIDER_PROC = UiCtlSliderProc;
constexpr FrameProc DLG_PAGE_PROC = UiCtlPageProc;
constexpr FrameProc DLG_EDIT_PROC = UiCtlEditProc;

// Static texts.
HFrame DlgCreateText(HFrame parentId, uint32_t code, uint32_t styles, TextId textId);
HFrame DlgCreateCodedText(HFrame parentId, uint32_t code, uint32_t styles, CodedString coded);
HFrame DlgCreateLiteralText(HFrame parentId, uint32_t code, uint32_t styles, const char16_t* text);
void DlgSetLiteralText(HFrame frameId, const char16_t* text);
void DlgSetText(HFrame frameId, TextId textId);
void DlgSetTextColor(HFrame frameId, GrColor color);

// Game check boxes and buttons.
HFrame DlgCreateCheck(HFrame parentId, uint32_t code, uint32_t styles, TextId textId);
HFrame DlgCreateButton(HFrame parentId, uint32_t code, uint32_t styles, TextId textId);
void DlgSetChecked(HFrame parentId, uint32_t code, bool checked);
bool DlgIsChecked(HFrame parentId, uint32_t code);
void DlgEnableChild(HFrame parentId, uint32_t code, bool enabled);

// Game drop lists: items by text id with their data.
struct DlgListItem {
    TextId textId;
    uint32_t data;
};
HFrame DlgCreateDropList(HFrame parentId, uint32_t code, uint32_t styles, const DlgListItem* items,
                         uint32_t count);
void DlgDropListAdd(HFrame list, CodedString coded, uint32_t data);
void DlgDropListSelect(HFrame list, uint32_t index);
// Selects the first item whose data equals the value; false when no item has it.
bool DlgDropListSelectData(HFrame list, uint32_t data);
void DlgDropListFill(HFrame list, const DlgListItem* items, uint32_t count);
uint32_t DlgDropListSelection(HFrame list);
// The selected item's data, or fallback with no selection.
uint32_t DlgDropListSelectedData(HFrame list, uint32_t fallback);

// Sliders.
HFrame DlgCreateSlider(HFrame parentId, uint32_t code, uint32_t styles, int32_t min, int32_t max);
void DlgSliderSetRange(HFrame slider, int32_t min, int32_t max, int32_t value);
void DlgSliderSetValue(HFrame slider, int32_t value);
int32_t DlgSliderGetValue(HFrame slider);

// Stacks the children top down in the rectangle, each at its measured height and a gap below it. A
// pair of codes in one entry shares a row: the label at the label width and the control filling
// the rest; DLG_STACK_NONE in either place leaves one child alone on its row.
constexpr uint32_t DLG_STACK_NONE = 0xFFFFFFFFu;
struct DlgStackRow {
    uint32_t label;
    uint32_t control;
};
// Returns the height the rows took.
float DlgStackRows(HFrame parentId, Rect rect, float labelWidth, float gap, const DlgStackRow* rows,
                   uint32_t count);
// The height the rows take at the width.
float DlgStackHeight(HFrame parentId, float width, float labelWidth, float gap, const DlgStackRow* rows,
                     uint32_t count);

// The two columns of a page on the mobile interface: the first takes half the width less a margin,
// the second starts at the middle.
struct DlgColumns {
    float firstWidth;
    float secondLeft;
    float secondWidth;
};
DlgColumns DlgSplitColumns(float width);

// Stacks the children one below the other from the rectangle's top at its full width, each at its
// measured height, with a gap wherever the list holds DLG_STACK_GAP; absent children take no room.
// Returns the height used; with place false it only measures.
constexpr uint32_t DLG_STACK_GAP = 0xFFFFFFFEu;
float DlgStackColumn(HFrame parentId, Rect rect, float gap, const uint32_t* codes, uint32_t count,
                     bool place);
