// The game controls' art, named by file id, and the content record's pieces they share.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Gr/GrModel.h"

#include <cstdint>

namespace UiCtlArt {

// The archive path of an art file id.
class CPath {
public:
    explicit CPath(uint32_t fileId) { MakeArchiveFilePath(fileId, m_path); }
    operator const char16_t*() const { return m_path; }

private:
    char16_t m_path[3];
};

// Grid value 7 with argument 0: the stretched 3 x 3 grid of the game's frames.
constexpr uint32_t GRID_OP = 7;

inline void Grid(HFrame frame, const GrRect& rect, uint32_t fileId, float width, float height, uint32_t layer,
                 HGrModel* out = nullptr) {
    const float dims[2] = {width, height};
    FrameSetLayerArtGrid(frame, rect, CPath(fileId), dims, GRID_OP, 0, layer, out);
}
// The grid tinted by the colour (the model's own colour, which multiplies the art).
inline void GridTinted(HFrame frame, const GrRect& rect, uint32_t fileId, float width, float height,
                       uint32_t layer, GrColor color) {
    const float margins[4] = {width / 3, height / 3, width / 3, height / 3};
    const HGrModel model =
        FrameModelArtGrid(FrameSnapRect(rect), margins, CPath(fileId), {width, height}, GRID_OP, 0);
    if (!model)
        return;
    GrModelSetColor(model, color);
    FrameContentAddModels(frame, 1, &model, layer, true);
}
inline void GridEx(HFrame frame, const GrRect& rect, const GrRect& margins, uint32_t fileId, float width,
                   float height, uint32_t op, uint32_t layer, HGrModel* out = nullptr) {
    const float dims[2] = {width, height};
    FrameSetLayerArtGridEx(frame, rect, margins, CPath(fileId), dims, op, 0, layer, out);
}
// The whole art (or a piece of it) stretched over the rectangle.
inline void Art(HFrame frame, const GrRect& rect, uint32_t fileId, float width, float height, uint32_t op,
                uint32_t arg, uint32_t layer, FrameArtDims origin = {0, 0}, FrameArtDims size = {0, 0}) {
    if (size.w == 0)
        size = {width, height};
    const HGrModel model =
        FrameModelArt(FrameSnapRect(rect), CPath(fileId), {width, height}, origin, size, op, arg);
    if (model)
        FrameContentAddModels(frame, 1, &model, layer, true);
}
// A one-colour quad.
inline void Solid(HFrame frame, const GrRect& rect, HGrMaterial material, uint32_t layer) {
    float texSize[2] = {1, 1};
    float texStart[2] = {0, 0};
    FrameSetLayerModel(frame, rect, material, texSize, texStart, layer, nullptr);
}

inline GrRect Grow(const GrRect& r, float x0, float y0, float x1, float y1) {
    return {r.x0 + x0, r.y0 + y0, r.x1 + x1, r.y1 + y1};
}

}  // namespace UiCtlArt
