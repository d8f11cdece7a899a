// The small display controls: the static text (optionally keeping its text models to recolour
// them), one image of an image list, and one image of a material placed with or without its
// aspect ratio.
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameText.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"

#include <algorithm>

// ---- Static text ----

namespace CtlTextDetail {

enum : uint32_t {
    MSG_GET_CODED = 86,
    MSG_GET_COLOR = 87,
    MSG_GET_DECODED = 88,
    MSG_SET_MODEL_COLOR = 89,
    MSG_SET_COLOR = 90,
    MSG_SET_FLAGS = 91,
    MSG_SET_CODED = 92,
    MSG_SET_PLAIN = 93,
};

class CCtlText {
public:
    virtual ~CCtlText() = default;
    virtual void BuildContent(HFrame frameId, const FrameContentParams& params) {
        if (text.HasDecoded() && (params.layers & 0x40))
            FrameSetText(frameId, text.Decoded(), -1, TextRect(params),
                         Options(FrameTestStyles(frameId, 0xFFFFFFFFu)), FRAME_TEXT_STYLE_DEFAULT, textFlags,
                         color, nullptr, nullptr, FRAME_LAYER_TEXT);
    }
    // The text layer stands at the client rectangle's origin: the text fills the client area, so a
    // subclass's insets (a panel's border) keep it inside the frame instead of pushing it past the
    // top and right edges.
    static GrRect TextRect(const FrameContentParams& params) {
        return {0, 0, params.clientRect.x1 - params.clientRect.x0,
                params.clientRect.y1 - params.clientRect.y0};
    }
    static uint32_t Options(uint32_t styles) {
        uint32_t options = 0;
        if (styles & CTLTEXT_STYLE_CENTER)
            options |= FRAME_TEXT_CENTER_X;
        if (styles & CTLTEXT_STYLE_RIGHT)
            options |= FRAME_TEXT_RIGHT;
        if (styles & CTLTEXT_STYLE_BOTTOM)
            options |= FRAME_TEXT_TOP;
        if (styles & CTLTEXT_STYLE_VCENTER)
            options |= FRAME_TEXT_CENTER_Y;
        if (styles & CTLTEXT_STYLE_SINGLE_LINE)
            options |= FRAME_TEXT_SINGLE_LINE;
        return options;
    }

    CCtlCodedText text;
    GrColor color = 0;
    uint32_t textFlags = 0;
};

// Keeps the models of its last build so that their colour can change without a rebuild.
class CCtlTextModel : public CCtlText {
public:
    ~CCtlTextModel() override { CloseModels(); }
    void BuildContent(HFrame frameId, const FrameContentParams& params) override {
        CloseModels();
        if (!text.HasDecoded() || !(params.layers & 0x40))
            return;
        FrameSetText(frameId, text.Decoded(), -1, TextRect(params),
                     Options(FrameTestStyles(frameId, 0xFFFFFFFFu)), FRAME_TEXT_STYLE_DEFAULT, textFlags,
                     color, nullptr, &models, FRAME_LAYER_TEXT);
        Recolor();
    }
    void Recolor() {
        for (HGrModel model : models)
            GrModelSetColor(model, modelColor);
    }
    void CloseModels() {
        for (HGrModel model : models)
            CtlCloseModel(model);
        models.Clear();
    }

    TArray<HGrModel> models{64};
    GrColor modelColor = 0xffffffff;
};

void CopyOut(TArray<char16_t>* out, const char16_t* text) {
    out->Clear();
    if (text) {
        while (*text)
            out->Add(*text++);
    }
    out->Add(0);
}

}  // namespace CtlTextDetail

uint32_t CtlTextProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlTextDetail;
    using namespace CtlIntDetail;
    const HFrame id = hdr.frameId;
    CCtlText* text = Instance<CCtlText>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_CLASS_CREATE:
            NameBase(data, CtlDefProc);
            return 0;
        case FRAME_MSG_BUILD_CONTENT:
            text->BuildContent(id, *static_cast<const FrameContentParams*>(data));
            break;
        case FRAME_MSG_CREATE: {
            if (*hdr.param)
                AssertFailed("!*hdr.param", __FILE__, __LINE__);
            text = (hdr.styles & CTLTEXT_STYLE_MODEL) ? static_cast<CCtlText*>(NEW(CCtlTextModel))
                                                      : NEW(CCtlText);
            *hdr.param = text;
            if (const void* coded = CreateParam(data))
                text->text.SetCoded(id, static_cast<const char16_t*>(coded));
            FrameSetMouseFlags(id, 0, 0xFFFFFFFFu);
            FrameSetGamepadFlags(id, 0, 0x30);
            FrameRegisterMsg(id, FRAME_MSG_LANGUAGE);
            break;
        }
        case FRAME_MSG_DESTROY:
            FreeInstance<CCtlText>(hdr);
            break;
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            if (!text->text.HasDecoded())
                *msg->result = {0, (hdr.styles & CTLTEXT_STYLE_SINGLE_LINE) ? FrameGetFontHeight(id) : 0};
            else
                *msg->result = FrameGetTextExtent(
                    id, text->text.Decoded(), -1, {0, 0, msg->width, msg->height},
                    CCtlText::Options(hdr.styles), FRAME_TEXT_STYLE_DEFAULT, text->textFlags, nullptr);
            return 0;
        }
        case FRAME_MSG_TEXT_STYLE:
            FrameInvalidateContent(id);
            FrameRelayout(id);
            break;
        case FRAME_MSG_TEXT_DECODED: {
            const auto* decoded = static_cast<const FrameTextDecoded*>(data);
            text->text.OnDecoded(decoded->text);
            FrameInvalidateLayers(id, 0x40);
            FrameRelayout(id);
            FrameNotify(id, FRAME_NOTIFY_EX, reinterpret_cast<void*>(uintptr_t(decoded->key)), nullptr);
            break;
        }
        case FRAME_MSG_LANGUAGE:
            text->text.Redecode(id);
            break;
        case MSG_GET_CODED:
            if (!out)
                AssertFailed("codedText", __FILE__, __LINE__);
            CopyOut(static_cast<TArray<char16_t>*>(out), text->text.Coded());
            break;
        case MSG_GET_COLOR:
            if (!out)
                AssertFailed("color", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = text->color;
            break;
        case MSG_GET_DECODED:
            if (!out)
                AssertFailed("decodedText", __FILE__, __LINE__);
            CopyOut(static_cast<TArray<char16_t>*>(out), text->text.Decoded());
            break;
        case MSG_SET_MODEL_COLOR: {
            if (!(hdr.styles & CTLTEXT_STYLE_MODEL))
                AssertFailed("FrameTestStyles(hdr.frameId, CTLTEXT_STYLE_MODEL)", __FILE__, __LINE__);
            auto* model = static_cast<CCtlTextModel*>(text);
            const GrColor color = *static_cast<const GrColor*>(data);
            if (color != model->modelColor) {
                model->modelColor = color;
                model->Recolor();
            }
            break;
        }
        case MSG_SET_COLOR: {
            const auto color = GrColor(reinterpret_cast<uintptr_t>(data));
            if (color != text->color) {
                text->color = color;
                FrameInvalidateLayers(id, 0x40);
            }
            break;
        }
        case MSG_SET_FLAGS: {
            const auto flags = uint32_t(reinterpret_cast<uintptr_t>(data));
            if (flags != text->textFlags) {
                text->textFlags = flags;
                FrameInvalidateLayers(id, 0x40);
                FrameRelayout(id);
            }
            break;
        }
        case MSG_SET_CODED:
            if (!data)
                AssertFailed("codedText", __FILE__, __LINE__);
            text->text.SetCoded(id, static_cast<const char16_t*>(data));
            break;
        case MSG_SET_PLAIN:
            if (!data)
                AssertFailed("text", __FILE__, __LINE__);
            text->text.SetPlain(static_cast<const char16_t*>(data));
            FrameInvalidateLayers(id, 0x40);
            FrameRelayout(id);
            break;
        default:
            break;
    }
    if (!FrameIsValid(id))
        return 0;
    return FrameDefProc(hdr, data, out);
}

void CtlTextGetCodedText(HFrame frameId, TArray<char16_t>* text) {
    FrameSendMsg(frameId, CtlTextDetail::MSG_GET_CODED, nullptr, text);
}

void CtlTextGetDecodedText(HFrame frameId, TArray<char16_t>* text) {
    if (!text)
        AssertFailed("decodedText", __FILE__, __LINE__);
    text->Clear();
    FrameSendMsg(frameId, CtlTextDetail::MSG_GET_DECODED, nullptr, text);
}

void CtlTextSetCodedText(HFrame frameId, const char16_t* codedText) {
    if (!codedText)
        AssertFailed("codedText", __FILE__, __LINE__);
    FrameSendMsg(frameId, CtlTextDetail::MSG_SET_CODED, const_cast<char16_t*>(codedText), nullptr);
}

void CtlTextSetDecodedText(HFrame frameId, const char16_t* text) {
    if (!text)
        AssertFailed("text", __FILE__, __LINE__);
    FrameSendMsg(frameId, CtlTextDetail::MSG_SET_PLAIN, const_cast<char16_t*>(text), nullptr);
}

// ---- Image list ----

namespace CtlImageDetail {

struct ImageList {
    HFrameImageList list = nullptr;
    uint32_t index = 0xFFFFFFFFu;
};

void SetImage(HFrame frameId, ImageList* image, const CtlImageListImage& record) {
    if (!record.imageList)
        AssertFailed("image.imageList", __FILE__, __LINE__);
    HFrameImageList old = image->list;
    image->list = FrameImageListDuplicate(record.imageList);
    if (old)
        FrameImageListClose(old);
    image->index = record.index;
    FrameInvalidateLayers(frameId, 0x20);
}

// Notifications of the pointer shared by the image and image-list controls; false for others.
bool NotifyPointer(const FrameMsgHdr& hdr, void* data) {
    switch (hdr.msgId) {
        case FRAME_MSG_MOUSE_DOWN:
            FrameNotify(hdr.frameId, 8, data, nullptr);
            return true;
        case FRAME_MSG_MOUSE_FOCUS:
            FrameNotify(hdr.frameId, 7, data, nullptr);
            return true;
        case FRAME_MSG_DRAG_END:
            FrameNotify(hdr.frameId, 9, data, nullptr);
            return true;
        default:
            return false;
    }
}

}  // namespace CtlImageDetail

uint32_t CtlImageListProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlImageDetail;
    using namespace CtlIntDetail;
    const HFrame id = hdr.frameId;
    ImageList* image = Instance<ImageList>(hdr);
    if (NotifyPointer(hdr, data))
        return FrameIsValid(id) ? FrameDefProc(hdr, data, out) : 0;
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            if (image->list && image->index != 0xFFFFFFFFu)
                FrameSetLayerImage(id, {0, 0, params->width, params->height}, image->list, image->index, 5,
                                   nullptr);
            break;
        }
        case FRAME_MSG_CREATE: {
            if (*hdr.param)
                AssertFailed("!obj", __FILE__, __LINE__);
            image = MakeInstance<ImageList>(hdr);
            FrameSetMouseFlags(id, 0, 0xFFFFFFFFu);
            if (const void* record = CreateParam(data))
                SetImage(id, image, *static_cast<const CtlImageListImage*>(record));
            break;
        }
        case FRAME_MSG_DESTROY:
            if (image && image->list)
                FrameImageListClose(image->list);
            FreeInstance<ImageList>(hdr);
            break;
        case FRAME_MSG_MEASURE:
            if (image->list)
                *static_cast<FrameMeasureMsg*>(data)->result = FrameImageListGetDims(image->list);
            break;
        case 86: {
            if (!out)
                AssertFailed("image", __FILE__, __LINE__);
            auto* record = static_cast<CtlImageListImage*>(out);
            record->imageList = image->list ? FrameImageListDuplicate(image->list) : nullptr;
            record->index = image->index;
            break;
        }
        case 87:
            if (!out)
                AssertFailed("imageIndex", __FILE__, __LINE__);
            *static_cast<uint32_t*>(out) = image->index;
            break;
        case 88:
            if (!image->list)
                AssertFailed("m_imageList", __FILE__, __LINE__);
            image->index = uint32_t(reinterpret_cast<uintptr_t>(data));
            FrameInvalidateLayers(id, 0x20);
            break;
        case 89:
            SetImage(id, image, *static_cast<const CtlImageListImage*>(data));
            break;
        default:
            break;
    }
    if (!FrameIsValid(id))
        return 0;
    return FrameDefProc(hdr, data, out);
}

// ---- Image ----

namespace CtlImgDetail {

struct Image {
    float width = 0;
    float height = 0;
    GrRect rect = {0, 0, 0, 0};
    HGrMaterial material = nullptr;
    float windowSize[2] = {0, 0};
    float windowOrigin[2] = {0, 0};
    TArray<CtlImgTexTransform> transforms{4};
};

void SetImage(HFrame frameId, Image* image, const CtlImgSet& record) {
    HGrMaterial old = image->material;
    image->material =
        record.material
            ? reinterpret_cast<HGrMaterial>(HandleDuplicate(reinterpret_cast<HandleRec*>(record.material)))
            : nullptr;
    if (old)
        HandleClose(reinterpret_cast<HandleRec*>(old));
    image->windowSize[0] = record.windowWidth;
    image->windowSize[1] = record.windowHeight;
    image->windowOrigin[0] = record.originX;
    image->windowOrigin[1] = record.originY;
    image->width = record.imageWidth;
    image->height = record.imageHeight;
    FrameInvalidateContent(frameId);
    FrameRelayout(frameId);
}

// Places the image in a W x H frame by the fit style: the quad drawn, its texture window, and
// the rectangle the whole image covers.
void Layout(uint32_t styles, const Image& image, float W, float H, GrRect* quad, float size[2],
            float origin[2], GrRect* kept) {
    *quad = {0, 0, W, H};
    size[0] = image.windowSize[0];
    size[1] = image.windowSize[1];
    origin[0] = image.windowOrigin[0];
    origin[1] = image.windowOrigin[1];
    *kept = *quad;
    const bool cover = styles & (CTLIMG_STYLE_COVER_CENTER | CTLIMG_STYLE_COVER_ORIGIN);
    const bool contain = (styles & CTLIMG_STYLE_CONTAIN) && !cover;
    if ((!cover && !contain) || !(W > 0 && H > 0 && image.width > 0 && image.height > 0))
        return;
    const float frameAspect = W / H;
    const float imageAspect = image.width / image.height;
    const bool wider = imageAspect >= frameAspect;
    const float fx = wider ? frameAspect / imageAspect : 1;
    const float fy = wider ? 1 : imageAspect / frameAspect;
    if (cover) {
        size[0] *= fx;
        size[1] *= fy;
        const float coverW = W / fx;
        const float coverH = H / fy;
        if (styles & CTLIMG_STYLE_COVER_CENTER) {
            origin[0] += image.windowSize[0] * (1 - fx) / 2;
            origin[1] += image.windowSize[1] * (1 - fy) / 2;
            const float x0 = -(coverW - W) / 2;
            const float y0 = -(coverH - H) / 2;
            *kept = {x0, y0, x0 + coverW, y0 + coverH};
        } else {
            *kept = {0, 0, coverW, coverH};
        }
        return;
    }
    const float w = wider ? W : W * imageAspect / frameAspect;
    const float h = wider ? H * frameAspect / imageAspect : H;
    *quad = {(W - w) / 2, (H - h) / 2, (W - w) / 2 + w, (H - h) / 2 + h};
    *kept = *quad;
}

}  // namespace CtlImgDetail

uint32_t CtlImgProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlImgDetail;
    using namespace CtlIntDetail;
    const HFrame id = hdr.frameId;
    Image* image = Instance<Image>(hdr);
    if (CtlImageDetail::NotifyPointer(hdr, data))
        return FrameIsValid(id) ? FrameDefProc(hdr, data, out) : 0;
    switch (hdr.msgId) {
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* params = static_cast<const FrameContentParams*>(data);
            if (!image->material || !(params->layers & 0x20))
                break;
            GrRect quad;
            float size[2];
            float origin[2];
            Layout(hdr.styles, *image, params->width, params->height, &quad, size, origin, &image->rect);
            HGrModel model = nullptr;
            FrameSetLayerModel(id, quad, image->material, size, origin, 5, &model);
            if (!model)
                break;
            for (const CtlImgTexTransform& entry : image->transforms) {
                GrTransformIdentity(3);
                GrTransformMultiplyAxes(3, entry.rows[0], entry.rows[1], entry.rows[2]);
                GrModelSetTextureTransform(model, entry.index);
            }
            CtlCloseModel(model);
            break;
        }
        case FRAME_MSG_CREATE:
            image = MakeInstance<Image>(hdr);
            FrameSetMouseFlags(id, 0, 0xFFFFFFFFu);
            if (const void* record = CreateParam(data))
                SetImage(id, image, *static_cast<const CtlImgSet*>(record));
            break;
        case FRAME_MSG_DESTROY:
            if (image && image->material)
                HandleClose(reinterpret_cast<HandleRec*>(image->material));
            FreeInstance<Image>(hdr);
            break;
        case FRAME_MSG_MEASURE: {
            auto* msg = static_cast<FrameMeasureMsg*>(data);
            const float a = image->width;
            const float b = image->height;
            if (!(a > 0 && b > 0))
                break;
            const float c = msg->width;
            const float d = msg->height;
            const float h = c < a ? b * c / a : b;
            const float w = std::min(a, c);
            *msg->result = d >= h ? Vec2{w, h} : Vec2{w * d / h, d};
            return 0;
        }
        case 86: {
            const GrRect& r = image->rect;
            if (!(r.x0 <= r.x1 && r.y0 <= r.y1))
                AssertFailed("MathRectIsValid(rect)", __FILE__, __LINE__);
            const auto* p = static_cast<const Vec2*>(data);
            *static_cast<Vec2*>(out) = {r.x0 + p->x * (r.x1 - r.x0), r.y0 + (1 - p->y) * (r.y1 - r.y0)};
            break;
        }
        case 87: {
            const GrRect& r = image->rect;
            const auto* p = static_cast<const Vec2*>(data);
            auto* result = static_cast<Vec2*>(out);
            if (r.x1 == r.x0 || r.y1 == r.y0)
                *result = {0, 0};
            else
                *result = {(p->x - r.x0) / (r.x1 - r.x0), 1 - (p->y - r.y0) / (r.y1 - r.y0)};
            break;
        }
        case 88:
            if (!image)
                AssertFailed("prop", __FILE__, __LINE__);
            SetImage(id, image, *static_cast<const CtlImgSet*>(data));
            break;
        case 89: {
            const auto* set = static_cast<const CtlImgTexTransforms*>(data);
            image->transforms.Assign(set->entries, set->count);
            FrameInvalidateContent(id);
            break;
        }
        default:
            break;
    }
    if (!FrameIsValid(id))
        return 0;
    return FrameDefProc(hdr, data, out);
}

void CtlImgSetImage(HFrame frameId, HGrMaterial material, const Vec2& imageSize, const Vec2& windowSize,
                    const Vec2& windowOrigin) {
    CtlImgSet record = {material,       windowSize.x, windowSize.y, windowOrigin.x,
                        windowOrigin.y, imageSize.x,  imageSize.y};
    FrameSendMsg(frameId, 88, &record, nullptr);
}
