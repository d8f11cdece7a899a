// The software cursor as a model of the graphics core: a square of 32 screen pixels carrying the
// active art's texture, offset so that the hot spot lies on the pointer, drawn over the interface.
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrLayoutInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Gr/GrModel.h"

namespace FrGrCursorDetail {

constexpr float CURSOR_PIXELS = 32.0f;
// Art materials as the frame models make them: modulate the texture, its alpha blended.
constexpr uint32_t CURSOR_TEX_OP = 7;
constexpr uint32_t CURSOR_TEX_ARG = 0;

HGrModel s_model;
Vec2 s_offset;
Vec2 s_pointer;

float Side() {
    return CURSOR_PIXELS * FramePixelUnit();
}

void Close() {
    if (s_model)
        FrameGrModelOps()->close(s_model);
    s_model = nullptr;
}

void Apply(HGrTexture texture, const Vec2& offset) {
    Close();
    s_offset = offset;
    const uint32_t arg = FrameArtArgument(CURSOR_TEX_ARG);
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &CURSOR_TEX_OP, &arg, nullptr, nullptr, FRAME_MODEL_MATERIAL_FLAGS, 0);
    if (!material)
        return;
    const float side = Side();
    s_model =
        FrameModelRect({offset.x, offset.y, offset.x + side, offset.y + side}, {0, 0}, {1, 1}, material);
    HandleClose(reinterpret_cast<HandleRec*>(material));
    if (s_model)
        FrameGrModelOps()->place(s_model, {s_pointer.x, s_pointer.y, s_pointer.x, s_pointer.y});
}

void Place(const Vec2& pointer) {
    s_pointer = pointer;
    if (s_model)
        FrameGrModelOps()->place(s_model, {pointer.x, pointer.y, pointer.x, pointer.y});
}

void Draw() {
    if (s_model)
        FrameGrModelOps()->render(&s_model, 1);
}

constexpr FrameCursorModel GR_CURSOR_MODEL = {Side, Apply, Place, Draw};

}  // namespace FrGrCursorDetail

const FrameCursorModel* FrameGrCursorModel() {
    return &FrGrCursorDetail::GR_CURSOR_MODEL;
}

void FrameGrCursorModelFree() {
    FrGrCursorDetail::Close();
}
