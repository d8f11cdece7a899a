// The start menu's controls among themselves: the button, its menu and rows, and the item icons.
#pragma once

#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"
#include "Game/Ui/Game/StartMenu/GmStartMenu.h"

// Icon styles: no tooltip (a menu row's icon), the hover cursor.
enum : uint32_t {
    START_ICON_STYLE_NO_TIP = 0x1000000,
    START_ICON_STYLE_HOVER_CURSOR = 0x2000000,
};

uint32_t GmStartMenuPopupProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t GmStartMenuRowProc(const FrameMsgHdr& hdr, void* data, void* out);

// The drag picture of an item's first image: size x size, moved by -offset; the caller owns it.
HGrModel GmStartMenuIconModel(uint32_t firstImage, const Vec2& size, const Vec2& offset);
// Starts a drag of the item from a row (its icon is child 0) or an icon, with its picture.
void GmStartMenuBeginDrag(HFrame source, uint32_t item, uint32_t kind);
// The tooltip's placement and anchor for an icon at its place in its parent.
void GmStartMenuIconTooltipPlacement(const FrameMoveMsg& move, uint32_t* placement, uint32_t* anchor);
// The menu's place beside the button: at (x, y) in the button, mirrored across and up.
struct GmStartMenuPlace {
    float x;
    float y;
    bool mirrorX;
    bool mirrorY;
};
GmStartMenuPlace GmStartMenuPlaceMenu(const Vec2& buttonPos, const Vec2& buttonSize, const Vec2& parentSize,
                                      const Vec2& menuSize);
// The row's key text x for a row width and text width.
float GmStartMenuKeyTextX(float rowWidth, float textWidth);
