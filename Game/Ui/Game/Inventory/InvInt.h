// What the inventory windows' files share and nobody else needs.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"
#include "Game/Ui/Game/Controls/GmCtlObj.h"

#include <cstdint>
#include <new>

// The owner of a drop menu (child 0, filling the owner): its list opening and an entry chosen
// reach the two handlers with the owner's instance; measure and size follow the menu. True when
// the message was one of these.
struct InvDropMenuOps {
    void (*fill)(const void* obj);
    void (*choose)(const void* obj, uint32_t value);
};
bool InvDropMenuOwnerMsg(const FrameMsgHdr& hdr, void* data, const InvDropMenuOps& ops);

// The pictures of a drop menu's button and entries: two backgrounds (pressed, plain), a highlight
// and the icons, each list cut from its art (archive file ids) in 24 x 24 images, the highlight
// 32 x 32. A class makes them when it registers and closes them when it leaves.
struct InvMenuArt {
    uint32_t backgroundArt, iconArt, highlightArt;
    uint32_t icons;
    HFrameImageList background, icon, highlight;
};
void InvMenuArtOpen(InvMenuArt* art);
void InvMenuArtClose(InvMenuArt* art);
// Draws an add request of the drop menu's button (kinds 1 to 5) with the given icon image for
// kinds 4 and 5 (-1: none); false for any other message.
bool InvMenuArtDraw(const InvMenuArt& art, const FrameMsgHdr& hdr, void* data, int32_t iconImage);
// The frame procedure of such a menu's button and entry icons (over the drop menu's button): the
// art made at class registration, the icon image of an add request's value and kind, a square size.
uint32_t InvMenuArtProc(const FrameMsgHdr& hdr, void* data, void* out, InvMenuArt* art,
                        int32_t (*image)(uint32_t value, uint32_t kind), float side);
