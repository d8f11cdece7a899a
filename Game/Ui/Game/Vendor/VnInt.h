// What the vendor and trade windows' files share and nobody else needs.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Controls/GmCtlObj.h"

#include <cstdint>
#include <new>

namespace VnUi {

// Frame procedures take small values in place of their data pointer.
inline uint32_t Value(const void* data) {
    return uint32_t(reinterpret_cast<uintptr_t>(data));
}
inline void* AsData(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}
inline void* CreateParam(const void* data) {
    return data ? *static_cast<void* const*>(data) : nullptr;
}

// Whether the item client can name the item: the server sends an item's details after the item,
// and a name asked for before them would be a fault.
inline bool Nameable(uint32_t itemId) {
    return itemId && ItemCliValidate(itemId) && ItemCliIsDetailLoaded(itemId);
}

// The pages' Exit button's text.
constexpr uint32_t VN_TEXT_EXIT = 967;

// The pictures of a picture button class (the profession and item-type filters): a sheet of the
// buttons' own pictures, one check picture and one highlight, made when the class is set up.
struct VnButtonPictures {
    HFrameImageList background;
    HFrameImageList check;
    HFrameImageList highlight;
};
void VnButtonPicturesOpen(VnButtonPictures* pictures, uint32_t sheetArt, uint32_t sheetCount,
                          uint32_t checkArt, uint32_t highlightArt);
void VnButtonPicturesClose(VnButtonPictures* pictures);
// The button's picture (none for 0xFFFFFFFF), then the check picture while checked and the
// highlight while the pointer is over it, one over the other in the button's box.
void VnButtonPicturesDraw(HFrame button, const FrameAddMsg& add, const VnButtonPictures& pictures,
                          uint32_t picture);
constexpr uint32_t VN_BUTTON_PICTURE_SIDE = 32;

// A stock list: the game's scrolled view in the framed panel, as the child code with the view's
// styles, holding a selectable frame list of the list's styles; the list is returned.
HFrame MakeListView(HFrame parent, uint32_t viewStyle, uint32_t code, uint32_t listStyle,
                    const char16_t* name);
// The list inside the child of that code.
HFrame ListOf(HFrame parent, uint32_t code);
// A game button labelled with a text id.
HFrame MakeButton(HFrame parent, uint32_t style, uint32_t code, uint32_t textId,
                  const char16_t* name = nullptr);
void SetButtonText(HFrame button, uint32_t textId);
// A one-line text child with a text id (0: none yet).
HFrame MakeText(HFrame parent, uint32_t style, uint32_t code, uint32_t textId,
                const char16_t* name = nullptr);
void SetCoded(HFrame text, const char16_t* coded);
// The game's message box with buttons 25 (notification 12) and 26 (notification 10).
HFrame MakeConfirm(HFrame parent, uint32_t style, uint32_t code, const char16_t* coded);
void EnableChild(HFrame parent, uint32_t code, bool enabled);
void ShowChild(HFrame parent, uint32_t code, bool shown);
// Lays the children out top to bottom (height 0: measured), the rest for the child marked fill.
struct StackRow {
    uint32_t code;
    float height;
    bool fill;
};
void StackChildren(HFrame parent, const StackRow* rows, uint32_t count, float width, float height);
// The sum of the rows' heights as measured in that width.
float StackMeasure(HFrame parent, const StackRow* rows, uint32_t count, float width);

}  // namespace VnUi
