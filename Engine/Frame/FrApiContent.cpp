/*
 * Turns requests for colours, art, images and text into models and puts them on a frame's content
 * layers. Most calls check their arguments, snap the rectangle to pixels, build a model and pass
 * it to AddToLayer, where the out pointer decides who holds a reference. Text goes through
 * FrameTextLayout, which either fills a model array or only measures. Materials made for a single
 * model are closed again right after the model is built.
 */
#include "Base/Os/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrLayoutInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// FrameAddProc picks the fill colour from here by layer number, so the order must follow the
// layers; an entry left out would be zero.
const GrColor FRAME_LAYER_COLORS[FRAME_CONTENT_LAYERS] = {0xff000000, 0xff202020, 0xff808080, 0xffffffff,
                                                          0xff808080, 0xff808080, 0xffffffff, 0xffffffff,
                                                          0x20000000, 0x20000000};

namespace FrApiContentDetail {

constexpr uint32_t COLOR_TEX_OP = 7;
constexpr uint32_t COLOR_TEX_ARG = 18;
constexpr uint32_t COLOR_TEXTURE_FLAGS = 0x30;
// FrameColorMaterial lists its texels one by one, so this number and that list have to change
// together.
constexpr uint32_t COLOR_TEXTURE_SIDE = 4;

// While the interface dump runs, how the text fits where it is laid: the same layout without
// models (a chained run from the caller's pen, left as it was), and once more on an unbounded line
// for the width the text would take whole.
void NoteFit(HFrame frameId, const char16_t* text, int32_t length, const GrRect& rect, uint32_t options,
             int32_t style, uint32_t flags, const TextParams* caller, uint32_t layer) {
    // A negative length means that the text ends at its terminator.
    const uint32_t count = length < 0 ? StrLen(text) : uint32_t(length);
    if (!count)
        return;
    GrRect laid = {};
    uint32_t chars = 0;
    float pen[2] = {0, 0};
    TextParams measure = {TEXT_PARAM_BOUNDS | TEXT_PARAM_CHARS, &laid, &chars, nullptr, nullptr};
    if (caller && (caller->flags & TEXT_PARAM_PEN) && caller->pen) {
        // The pen is copied because a layout moves it; the real layout that follows must still
        // start where the caller left it.
        pen[0] = caller->pen[0];
        pen[1] = caller->pen[1];
        measure.flags |= TEXT_PARAM_PEN;
        measure.pen = pen;
    }
    FrameTextLayout(frameId, text, length, rect, options, style, flags, 0xFF000000u, &measure, nullptr);
    // Written as negated comparisons so that NaN bounds are turned away along with inverted ones.
    if (!(laid.x1 >= laid.x0) || !(laid.y1 >= laid.y0))
        return;
    // What was left unlaid counts only when it would show: spaces and line ends do not.
    bool whole = true;
    // If two characters of "ab  " were laid, only spaces remain and the text counts as whole; with
    // "ab c" the c makes it cut off.
    for (uint32_t i = chars; i < count && text[i]; ++i)
        whole = whole && text[i] <= 32;
    GrRect unbounded = {};
    // No pen is passed here, so the width is that of the text alone, measured from the start of a
    // line.
    TextParams need = {TEXT_PARAM_BOUNDS, &unbounded, nullptr, nullptr, nullptr};
    const float from = std::min(rect.x0, rect.x1), bottom = std::min(rect.y0, rect.y1);
    // Centring or right alignment is dropped because it would push the text far out on the huge
    // line. Around half a million a float moves in steps of about 0.03, which would spoil the
    // measured width.
    FrameTextLayout(frameId, text, length, {from, bottom, from + 1.0e6f, bottom + 1.0e7f},
                    options & ~uint32_t(FRAME_TEXT_CENTER_X | FRAME_TEXT_RIGHT), style, flags, 0xFF000000u,
                    &need, nullptr);
    const float needed = unbounded.x1 >= unbounded.x0 ? unbounded.x1 - unbounded.x0 : 0.0f;
    FrameContentNoteTextFit(frameId, layer, {whole, laid, needed});
}

void CheckLayer(uint32_t layer) {
    if (layer >= FRAME_CONTENT_LAYERS)
        AssertFailed("layer < FRAME_CONTENT_LAYERS", __FILE__, __LINE__);
}

bool IsPow2(float value) {
    const uint32_t v = uint32_t(value);
    // The round trip through an integer rejects fractions, and the bit test leaves only single-bit
    // values: 256 & 255 is 0, while 96 & 95 is 64. Zero is refused separately, as it would pass
    // the bit test.
    return float(v) == value && v && !(v & (v - 1));
}

void CheckArt(const char16_t* artFile, const float artDims[2]) {
    if (!IsPow2(artDims[0]))
        AssertFailed("MathIsPow2(artDims.x)", __FILE__, __LINE__);
    if (!IsPow2(artDims[1]))
        AssertFailed("MathIsPow2(artDims.y)", __FILE__, __LINE__);
    if (!(artDims[0] >= artDims[1]))
        AssertFailed("artDims.x >= artDims.y", __FILE__, __LINE__);
    if (!artFile)
        AssertFailed("artFilename", __FILE__, __LINE__);
}

// Checks an art request; false when its rectangle is empty (the out model is null then).
bool BeginArt(const GrRect& r, const char16_t* artFile, const float artDims[2], uint32_t layer,
              HGrModel* outModel) {
    // The checks run before the test for an empty rectangle, so a bad layer or art size is
    // reported even when nothing would be drawn.
    CheckLayer(layer);
    CheckArt(artFile, artDims);
    if (outModel)
        *outModel = nullptr;
    return r.x0 < r.x1 && r.y0 < r.y1;
}

// Hands a new model to the layer: with an out pointer both keep a reference, else the layer
// takes the only one.
void AddToLayer(HFrame frameId, HGrModel model, uint32_t layer, HGrModel* outModel) {
    // Written before the null test, so a caller sees null when no model could be made.
    if (outModel)
        *outModel = model;
    if (!model)
        return;
    // The last argument hands over our reference, which is right only when no caller received the
    // model.
    FrameContentAddModels(frameId, 1, &model, layer, !outModel);
}

}  // namespace FrApiContentDetail

GrRect FrameSnapRect(const GrRect& rect) {
    const float u = FramePixelUnit();
    // Edges round up to the next pixel, with a hundredth of a pixel forgiven for float noise: with
    // a unit of 1, 10.005 stays at 10 but 10.02 becomes 11. Each edge is snapped by itself, so
    // rectangles that share an edge value still meet afterwards.
    auto snap = [u](float e) { return std::ceil(e / u - 0.01f) * u; };
    return {snap(rect.x0), snap(rect.y0), snap(rect.x1), snap(rect.y1)};
}

// The caller owns the returned material and closes it after building its model, as the functions
// below do.
HGrMaterial FrameColorMaterial(GrColor color) {
    using namespace FrApiContentDetail;
    // The smallest texture the core takes, all one colour.
    const uint32_t row[COLOR_TEXTURE_SIDE] = {color, color, color, color};
    return FrameRowMaterial(row, COLOR_TEXTURE_SIDE, COLOR_TEX_OP, COLOR_TEX_ARG, COLOR_TEXTURE_FLAGS);
}

void FrameSetLayerModel(HFrame frameId, const GrRect& rect, HGrMaterial material, float texSize[2],
                        float texStart[2], uint32_t layer, HGrModel* outModel) {
    FrApiContentDetail::CheckLayer(layer);
    // The model wants two corners, while callers give a start and a size: a start of 0.25 and a
    // size of 0.5 end at 0.75. The material stays the caller's to close.
    const HGrModel model = FrameModelRect(FrameSnapRect(rect), {texStart[0], texStart[1]},
                                          {texStart[0] + texSize[0], texStart[1] + texSize[1]}, material);
    FrApiContentDetail::AddToLayer(frameId, model, layer, outModel);
}

void FrameSetLayerModels(HFrame frameId, uint32_t modelCount, const HGrModel* models, uint32_t layer) {
    FrApiContentDetail::CheckLayer(layer);
    if (modelCount && !models)
        AssertFailed("!modelCount || models", __FILE__, __LINE__);
    // The caller keeps its references to the models. A count of zero makes no call and so leaves
    // the layer as it is.
    if (modelCount)
        FrameContentAddModels(frameId, modelCount, models, layer, false);
}

void FrameSetLayerArt(HFrame frameId, const GrRect& rect, const char16_t* artFile, const float artDims[2],
                      uint32_t texOp, uint32_t texArg, uint32_t layer, HGrModel* outModel) {
    using namespace FrApiContentDetail;
    if (!BeginArt(rect, artFile, artDims, layer, outModel))
        return;
    // The texture corners run from zero to the full art size, so the whole picture is stretched
    // over the rectangle.
    const HGrModel model = FrameModelArt(FrameSnapRect(rect), artFile, {artDims[0], artDims[1]}, {0, 0},
                                         {artDims[0], artDims[1]}, texOp, texArg);
    AddToLayer(frameId, model, layer, outModel);
}

void FrameSetLayerArtGridEx(HFrame frameId, const GrRect& rect, const GrRect& grid, const char16_t* artFile,
                            const float artDims[2], uint32_t texOp, uint32_t texArg, uint32_t layer,
                            HGrModel* outModel) {
    using namespace FrApiContentDetail;
    if (!BeginArt(rect, artFile, artDims, layer, outModel))
        return;
    // The grid argument is not a rectangle in space; its four fields are margins that set the
    // border cells apart from the middle.
    const float margins[4] = {grid.x0, grid.y0, grid.x1, grid.y1};
    const HGrModel model =
        FrameModelArtGrid(FrameSnapRect(rect), margins, artFile, {artDims[0], artDims[1]}, texOp, texArg);
    AddToLayer(frameId, model, layer, outModel);
}

void FrameSetLayerArtGrid(HFrame frameId, const GrRect& rect, const char16_t* artFile, const float artDims[2],
                          uint32_t texOp, uint32_t texArg, uint32_t layer, HGrModel* outModel) {
    // Thirds make nine equal cells: art of 96 units a side would give margins of 32, though real
    // sizes are powers of two, so 64 gives about 21.3.
    const GrRect grid = {artDims[0] / 3, artDims[1] / 3, artDims[0] / 3, artDims[1] / 3};
    FrameSetLayerArtGridEx(frameId, rect, grid, artFile, artDims, texOp, texArg, layer, outModel);
}

// Asks the frame's own procedure to supply the content; FrameAddProc is one that answers with a
// coloured rectangle. The request lives on the stack, so a handler must not keep its address.
uint32_t FrameSendAddMsg(HFrame frameId, uint32_t kind, uint32_t value, const GrRect& rect, uint32_t layer,
                         HGrModel* outModel) {
    FrameAddMsg add = {kind, value, rect, layer, outModel};
    // Cleared before sending, so the caller reads null if the handler sets no model.
    if (outModel)
        *outModel = nullptr;
    return FrameSendInternal(Frame::FromId(frameId), FRAME_MSG_ADD, &add, nullptr);
}

void FrameSetLayerImageEx(HFrame frameId, const GrRect& rect, HFrameImageList list, uint32_t index,
                          const Vec2& scale, const Vec2& offset, uint32_t layer, HGrModel* outModel) {
    FrApiContentDetail::CheckLayer(layer);
    if (!list)
        AssertFailed("ptr", __FILE__, __LINE__);
    Vec2 texDims = {0, 0};
    Vec2 texPos = {0, 0};
    const HGrMaterial material = FrameImageListGetImage(list, index, &texDims, &texPos);
    if (!material)
        AssertFailed("material", __FILE__, __LINE__);
    // Scale and offset count in whole images, not texture units. An image 0.25 wide that starts at
    // 0.5, with scale 2 and offset 0.5, gives a size of 0.5 and a start of 0.625.
    float texSize[2] = {texDims.x * scale.x, texDims.y * scale.y};
    float texStart[2] = {texPos.x + texDims.x * offset.x, texPos.y + texDims.y * offset.y};
    FrameSetLayerModel(frameId, rect, material, texSize, texStart, layer, outModel);
    // Gives back the reference obtained from the image list, which is needed only until the model
    // exists.
    HandleClose(reinterpret_cast<HandleRec*>(material));
}

void FrameSetLayerImage(HFrame frameId, const GrRect& rect, HFrameImageList list, uint32_t index,
                        uint32_t layer, HGrModel* outModel) {
    // Scale one and offset zero show exactly the image's own part of the texture.
    FrameSetLayerImageEx(frameId, rect, list, index, {1, 1}, {0, 0}, layer, outModel);
}

void FrameSetLayerRectModel(const FrameRectModelMsg& msg) {
    if (!msg.frame)
        AssertFailed("frame", __FILE__, __LINE__);
    FrApiContentDetail::CheckLayer(msg.layer);
    const HGrMaterial material = FrameColorMaterial(msg.color);
    // The texture is one colour throughout, so the corner values have no visible effect.
    const HGrModel model = FrameModelRect(FrameSnapRect(msg.rect), {0, 0}, {1, 1}, material);
    FrApiContentDetail::AddToLayer(msg.frame, model, msg.layer, msg.model);
    if (material)
        HandleClose(reinterpret_cast<HandleRec*>(material));
}

uint32_t FrameAddProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Every other message goes on to the default procedure. For an add request only the layer,
    // rectangle and out pointer are used; kind and value do not change the result.
    if (hdr.msgId != FRAME_MSG_ADD)
        return FrameDefProc(hdr, data, out);
    const FrameAddMsg* add = static_cast<const FrameAddMsg*>(data);
    if (add->layer >= FRAME_CONTENT_LAYERS)
        AssertFailed("add.layer < arrsize(s_layerColor)", __FILE__, __LINE__);
    const HGrMaterial material = FrameColorMaterial(FRAME_LAYER_COLORS[add->layer]);
    const HGrModel model = FrameModelRect(FrameSnapRect(add->rect), {0, 0}, {1, 1}, material);
    FrApiContentDetail::AddToLayer(hdr.frameId, model, add->layer, add->model);
    if (material)
        HandleClose(reinterpret_cast<HandleRec*>(material));
    return 0;
}

// Lays out the text, notes it with the frame's content and adds the new models to the layer. A
// caller that passes its own array can collect the models of several runs in it.
void FrameSetText(HFrame frameId, const char16_t* text, int32_t length, const GrRect& rect, uint32_t options,
                  int32_t style, uint32_t flags, GrColor color, TextParams* params, TArray<HGrModel>* models,
                  uint32_t layer) {
    FrApiContentDetail::CheckLayer(layer);
    if (!text)
        AssertFailed("text", __FILE__, __LINE__);
    TArray<HGrModel> local(64);
    TArray<HGrModel>* into = models ? models : &local;
    // The caller's array may already hold models, so the count is taken first and only those added
    // after it go to the layer; otherwise earlier ones would be added again.
    const uint32_t first = into->Count();
    // Must come before the real layout, which may move the pen in the caller's params; the fit
    // would then be measured from the wrong place.
    if (FrameKeepsDrawnTexts())
        FrApiContentDetail::NoteFit(frameId, text, length, rect, options, style, flags, params, layer);
    FrameTextLayout(frameId, text, length, rect, options, style, flags, color, params, into);
    FrameContentNoteText(frameId, layer, text, length);
    const uint32_t made = into->Count() - first;
    // The caller's array keeps its references; the temporary one hands them to the layer.
    if (made)
        FrameContentAddModels(frameId, made, into->Ptr() + first, layer, !models);
}

void FrameSetTextEx(HFrame frameId, const FrameTextMsg& msg) {
    // Fixes the style, a colour of 0 and the text layer. The extra field of the message is not
    // read here.
    FrameSetText(frameId, msg.text, msg.length, msg.rect, msg.options, FRAME_TEXT_STYLE_DEFAULT, msg.flags, 0,
                 msg.params, msg.models, FRAME_LAYER_TEXT);
}

uint32_t FrameSetTextMsg(HFrame frameId, uint32_t msgId, const char16_t* text, int32_t length,
                         const GrRect& rect, uint32_t options, uint32_t flags, uint32_t extra,
                         TextParams* params, TArray<HGrModel>* models) {
    if (!text)
        AssertFailed("text", __FILE__, __LINE__);
    // Draws nothing itself: the request goes to the frame under the given message id, and the
    // frame's answer is returned. The record is valid only during the call.
    FrameTextMsg msg = {text, length, rect, options, flags, extra, params, models};
    return FrameSendMsg(frameId, msgId, &msg, nullptr);
}

void FrameUpdateText(HFrame frameId, const char16_t* text, int32_t length, const GrRect& rect,
                     uint32_t options, int32_t style, uint32_t flags, GrColor color, TextParams* params,
                     TArray<HGrModel>* models) {
    if (!text)
        AssertFailed("text", __FILE__, __LINE__);
    // Unlike FrameSetText, this neither touches a layer nor notes the text; the models go only
    // into the caller's array, and the caller decides what to do with them.
    FrameTextLayout(frameId, text, length, rect, options, style, flags, color, params, models);
}

Vec2 FrameGetTextExtent(HFrame frameId, const char16_t* text, int32_t length, const GrRect& rect,
                        uint32_t options, int32_t style, uint32_t flags, TextParams* params) {
    if (!text)
        AssertFailed("text", __FILE__, __LINE__);
    // The layout reads the caller's params with the bounds asked for, into the caller's own bounds
    // record or a local one; the caller's record is left as it came, never pointing at the local.
    GrRect localBounds = {};
    TextParams use = params ? *params : TextParams{};
    // The flag is added to those already set, so other results the caller asked for are still
    // filled in. A bounds record of the caller's is written even if its own flags did not ask for
    // it.
    use.flags |= TEXT_PARAM_BOUNDS;
    if (!use.bounds)
        use.bounds = &localBounds;
    // Without a model array this only measures, so the colour does not matter.
    FrameTextLayout(frameId, text, length, rect, options, style, flags, 0, &use, nullptr);
    const GrRect b = *use.bounds;
    // Inverted or NaN bounds mean that nothing was laid, and the extent is then zero instead of a
    // negative size.
    if (!(b.x1 >= b.x0) || !(b.y1 >= b.y0))
        return {0, 0};
    return {b.x1 - b.x0, b.y1 - b.y0};
}
