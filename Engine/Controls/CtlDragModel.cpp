// The drag model control: shows one graphics model and never catches the mouse, for frames that
// follow the cursor such as the frame of a drag.
#include "Engine/Controls/CtlInt.h"
#include "Engine/Frame/FrameContent.h"

namespace CtlDragModelDetail {

constexpr uint32_t MSG_SET_MODEL = 86;
constexpr uint32_t MODEL_LAYER = 4;

struct DragModel {
    HGrModel model = nullptr;
};

void Hold(DragModel* drag, const HGrModel* model) {
    HGrModel old = drag->model;
    drag->model = model && *model ? FrameGetModelOps().duplicate(*model) : nullptr;
    CtlCloseModel(old);
}

}  // namespace CtlDragModelDetail

uint32_t CtlDragModelProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace CtlDragModelDetail;
    using namespace CtlIntDetail;
    (void)out;
    const HFrame id = hdr.frameId;
    DragModel* drag = Instance<DragModel>(hdr);
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            drag = MakeInstance<DragModel>(hdr);
            FrameSetMouseFlags(id, 0, 0xFFFFFFFFu);
            if (const void* model = CreateParam(data)) {
                Hold(drag, static_cast<const HGrModel*>(model));
                FrameInvalidateContent(id);
            }
            break;
        }
        case MSG_SET_MODEL:
            if (!drag)
                AssertFailed("prop", __FILE__, __LINE__);
            Hold(drag, static_cast<const HGrModel*>(data));
            FrameInvalidateContent(id);
            break;
        case FRAME_MSG_BUILD_CONTENT:
            // The model goes to the layer whose rebuild is asked for, so that a rebuild of that
            // layer alone keeps it and one of another layer leaves it be.
            if (drag->model && (static_cast<const FrameContentParams*>(data)->layers & (1u << MODEL_LAYER)))
                FrameSetLayerModels(id, 1, &drag->model, MODEL_LAYER);
            break;
        case FRAME_MSG_DESTROY:
            if (drag)
                CtlCloseModel(drag->model);
            FreeInstance<DragModel>(hdr);
            break;
        default:
            break;
    }
    return 0;
}
