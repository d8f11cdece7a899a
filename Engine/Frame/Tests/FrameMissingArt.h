// A frame whose content is a plain art model and a nine-slice grid, both of a file that does not
// exist: what a broken interface file gives the draws.
#pragma once

#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameModel.h"

namespace FrameTesting {

inline uint32_t MissingArtFrameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT && (static_cast<const FrameContentParams*>(data)->layers & 2)) {
        const float margins[4] = {4, 4, 4, 4};
        HGrModel models[2] = {
            FrameModelArt({0, 0, 50, 50}, u"ui/Missing.tga", {64, 64}, {0, 0}, {8, 8}, 7, 0),
            FrameModelArtGrid({0, 0, 50, 50}, margins, u"ui/Missing.tga", {64, 64}, 7, 0)};
        FrameContentAddModels(hdr.frameId, 2, models, 1, true);
    }
    return FrameDefProc(hdr, data, out);
}

}  // namespace FrameTesting
