// The instance a control's procedure keeps in its class parameter slot: made on FRAME_MSG_CREATE,
// found on every other message, freed on FRAME_MSG_DESTROY.
#pragma once

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"
#include "Game/Ui/Controls/UiCtlArt.h"
#include "Game/Ui/Game/Controls/GmCtlObj.h"

#include <new>

// How a class's shared image list is cut from its art.
struct GmCtlArtCut {
    uint32_t format, value, flags;
    Coord2u image;
    Coord2u art;
    uint32_t fileId;
    uint32_t count;
};
// A class's shared image list: made when the class is set up, closed when it is torn down; true
// when the message was one of the two.
inline bool GmCtlClassImageList(uint32_t msgId, HFrameImageList* list, const GmCtlArtCut& cut) {
    if (msgId == FRAME_MSG_CLASS_REGISTER) {
        *list = FrameImageListCreateFromArt(cut.format, cut.value, cut.flags, cut.image, cut.art,
                                            UiCtlArt::CPath(cut.fileId), cut.count);
        return true;
    }
    if (msgId == FRAME_MSG_CLASS_UNREGISTER) {
        if (*list)
            FrameImageListClose(*list);
        *list = nullptr;
        return true;
    }
    return false;
}
