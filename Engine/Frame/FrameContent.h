// What frames show: numbered content layers of graphics models, rebuilt lazily when invalid, with
// the frame's opacity, timed fades, the blinking layer of the focused frame and the dimming
// overlay of modal frames.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrTransform.h"

#include <cstdint>

constexpr uint32_t FRAME_CONTENT_LAYERS = 10;
constexpr uint32_t FRAME_LAYERS_FRAME_RECT = 0x20F;   // layers 0-3 and 9
constexpr uint32_t FRAME_LAYERS_CLIENT_RECT = 0x1F0;  // layers 4-8
constexpr uint32_t FRAME_LAYER_TEXT = 6;
constexpr uint32_t FRAME_LAYER_BLINK = 7;

// Fade options.
enum : uint32_t {
    FRAME_FADE_DESTROY = 1,
    FRAME_FADE_FOCUS = 2,
    FRAME_FADE_FROM_SOURCE = 4,
};

// FRAME_MSG_BUILD_CONTENT: the layers to build and the rectangles in the frame's own coordinates.
struct FrameContentParams {
    uint32_t layers;
    float width;
    float height;
    GrRect frameRect;
    GrRect clientRect;
    uint32_t clickElement;
    uint32_t trackElement;
    GrRect clientRect2;
};

// FRAME_MSG_ADD as the background layer's rebuild sends it.
struct FrameAddMsg {
    uint32_t kind;
    uint32_t value;
    GrRect rect;
    uint32_t layer;
    HGrModel* model;
};

// The graphics core's model calls that content layers make (by default FrameGrModelOps()). Null
// restores the default; FrameBuiltinModelOps() keeps no models: handles are only passed along.
struct FrameModelOps {
    void (*setAlpha)(HGrModel model, uint32_t alpha);
    void (*setVisible)(HGrModel model, bool visible);
    HGrModel (*duplicate)(HGrModel model);
    void (*close)(HGrModel model);
    // Places a model built in frame coordinates at the rectangle's lower-left corner on screen.
    void (*place)(HGrModel model, const Rect& screenRect);
    // A black rectangle over the given screen rectangle, for the dimming overlay.
    HGrModel (*createDim)(const Rect& screenRect);
    // The render cache's hold on the models of its command list.
    void (*cacheRef)(HGrModel model);
    void (*cacheUnref)(HGrModel model);
    // Drawing with the current device.
    void (*render)(const HGrModel* models, uint32_t count);
    void (*setViewport)(const GrRect& fractions);
};
void FrameSetModelOps(const FrameModelOps* ops);
const FrameModelOps* FrameGrModelOps();
const FrameModelOps* FrameBuiltinModelOps();
// The model calls in force: procedures that keep models of their own close them through these.
const FrameModelOps& FrameGetModelOps();

// Models may be added only to layers being rebuilt (from FRAME_MSG_BUILD_CONTENT, or FRAME_MSG_ADD
// for layer 0). Without ownership each handle is duplicated.
void FrameContentAddModels(HFrame frameId, uint32_t count, const HGrModel* models, uint32_t layer,
                           bool takeOwnership);
// Appends the layer's models (layer 0: the dim model first); false beyond the frame's layers.
bool FrameContentCollect(HFrame frameId, uint32_t layer, TArray<HGrModel>* buffer);
uint32_t FrameContentModelCount(HFrame frameId, uint32_t layer);
// The texts that FrameSetText lays into a frame's layers, kept while they are asked for (the
// interface dump): each layer's texts as lines, cleared with the layer.
void FrameKeepDrawnTexts(bool keep);
void FrameContentNoteText(HFrame frameId, uint32_t layer, const char16_t* text, int32_t length);
void FrameGetDrawnText(HFrame frameId, TArray<char16_t>* text);
bool FrameKeepsDrawnTexts();
// How a laid text fits its frame, in the frame's own coordinates (y up, the frame's lower-left
// corner at 0,0, whichever layer the text lies in): whether every character was laid, the box its laid lines
// cover, and the width its longest line would take unbroken. A frame's texts of several layers or runs add
// up: whole only when each is, the box their union, the widest need.
struct FrameTextFit {
    bool whole;
    GrRect laid;
    float needed;
};
void FrameContentNoteTextFit(HFrame frameId, uint32_t layer, const FrameTextFit& fit);
bool FrameGetDrawnTextFit(HFrame frameId, FrameTextFit* fit);
void FrameInvalidateContent(HFrame frameId);
void FrameInvalidateLayers(HFrame frameId, uint32_t layerMask);
// Re-places the models of both layer groups from the current rectangles without rebuilding.
void FrameContentReplace(HFrame frameId);
void FrameSetOpacity(HFrame frameId, float opacity);
void FrameFadeOpacity(HFrame frameId, float sourceOpacity, float targetOpacity, float seconds,
                      uint32_t flags);
float FrameGetOpacity(HFrame frameId);  // the effective opacity
// The per-frame step: rebuilds, destroys faded frames, blinks, fades and dims.
void FrameContentTick(float seconds);
// The layer mask of the rebuild in progress, 0 outside rebuilds.
uint32_t FrameContentBuildingLayers();

// ---- The render cache: the drawing order and the command list ----
struct FrameCacheCommand {
    uint32_t type;  // 0 models, 1 3-D content, 2 client viewport, 3 frame viewport
    uint32_t argument;
    uint32_t count;
};
// FRAME_MSG_RENDER_3D: the frame time and the viewport as screen fractions.
struct FrameRender3dMsg {
    float seconds;
    GrRect viewport;
};
// The drawn frames, rebuilt first when invalid; the last is the topmost.
void FrameCacheGetFrames(TArray<HFrame>* frames);
uint32_t FrameCacheGetDepth(HFrame frameId);
// Rebuilds what is invalid and runs the command list.
void FrameCacheRender(float seconds);
// The command list as the next render runs it (rebuilt first when invalid), for inspection.
const TArray<FrameCacheCommand>& FrameCacheGetCommands();
const TArray<HGrModel>& FrameCacheGetModels();
// Installs the content and render-cache parts' state reactions and the hit tests' drawing order.
void FrameDrawInstallParts(bool install);

// ---- Putting models into layers ----
// A rectangle snapped up to whole screen pixels, 0.01 pixel of tolerance per edge.
GrRect FrameSnapRect(const GrRect& rect);
extern const GrColor FRAME_LAYER_COLORS[FRAME_CONTENT_LAYERS];
// With an out pointer the caller gets its own reference to the new model; a null model means the
// rectangle was empty.
void FrameSetLayerModel(HFrame frameId, const GrRect& rect, HGrMaterial material, float texSize[2],
                        float texStart[2], uint32_t layer, HGrModel* outModel);
// A textured rectangle of one image on a content layer: the texture area starts at the image's
// position plus its size times offset and spans its size times scale (see FrameSetLayerModel for
// the out model).
void FrameSetLayerImageEx(HFrame frameId, const GrRect& rect, HFrameImageList list, uint32_t index,
                          const Vec2& scale, const Vec2& offset, uint32_t layer, HGrModel* outModel);
void FrameSetLayerImage(HFrame frameId, const GrRect& rect, HFrameImageList list, uint32_t index,
                        uint32_t layer, HGrModel* outModel);
void FrameSetLayerModels(HFrame frameId, uint32_t modelCount, const HGrModel* models, uint32_t layer);
// A rectangle of one colour on a content layer, described by one record (snapped as every layer
// rectangle is; the out model as for FrameSetLayerModel).
struct FrameRectModelMsg {
    HFrame frame;
    GrRect rect;
    GrColor color;
    uint32_t layer;
    HGrModel* model;
};
void FrameSetLayerRectModel(const FrameRectModelMsg& msg);
void FrameSetLayerArt(HFrame frameId, const GrRect& rect, const char16_t* artFile, const float artDims[2],
                      uint32_t texOp, uint32_t texArg, uint32_t layer, HGrModel* outModel);
void FrameSetLayerArtGridEx(HFrame frameId, const GrRect& rect, const GrRect& grid, const char16_t* artFile,
                            const float artDims[2], uint32_t texOp, uint32_t texArg, uint32_t layer,
                            HGrModel* outModel);
void FrameSetLayerArtGrid(HFrame frameId, const GrRect& rect, const char16_t* artFile, const float artDims[2],
                          uint32_t texOp, uint32_t texArg, uint32_t layer, HGrModel* outModel);
// Sends FRAME_MSG_ADD down the frame's own class chain, so that a skin class above a control can
// draw the element its own way; the result is the procedure's.
uint32_t FrameSendAddMsg(HFrame frameId, uint32_t kind, uint32_t value, const GrRect& rect, uint32_t layer,
                         HGrModel* outModel);
// The default handling of FRAME_MSG_ADD: a rectangle in the layer's colour.
uint32_t FrameAddProc(const FrameMsgHdr& hdr, void* data, void* out);
// A one-colour material (the caller closes it).
HGrMaterial FrameColorMaterial(GrColor color);

// ---- Text into layers ----
struct TextParams;
void FrameSetText(HFrame frameId, const char16_t* text, int32_t length, const GrRect& rect, uint32_t options,
                  int32_t style, uint32_t flags, GrColor color, TextParams* params, TArray<HGrModel>* models,
                  uint32_t layer);
struct FrameTextMsg {
    const char16_t* text;
    int32_t length;
    GrRect rect;
    uint32_t options;
    uint32_t flags;
    uint32_t extra;
    TextParams* params;
    TArray<HGrModel>* models;
};
void FrameSetTextEx(HFrame frameId, const FrameTextMsg& msg);
// Sends a procedure's own text message (msgId >= FRAME_MSG_EX) with a FrameTextMsg record.
uint32_t FrameSetTextMsg(HFrame frameId, uint32_t msgId, const char16_t* text, int32_t length,
                         const GrRect& rect, uint32_t options, uint32_t flags, uint32_t extra,
                         TextParams* params, TArray<HGrModel>* models);
void FrameUpdateText(HFrame frameId, const char16_t* text, int32_t length, const GrRect& rect,
                     uint32_t options, int32_t style, uint32_t flags, GrColor color, TextParams* params,
                     TArray<HGrModel>* models);
Vec2 FrameGetTextExtent(HFrame frameId, const char16_t* text, int32_t length, const GrRect& rect,
                        uint32_t options, int32_t style, uint32_t flags, TextParams* params);
