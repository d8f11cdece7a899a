#include "Game/Ui/Game/Controls/GmCtlItem.h"

#include "Base/Os/Mem.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Frame/FrameModel.h"

#include <cstring>

namespace GmCtlItemDetail {

constexpr float SWATCH_GAP = 2.0f;
constexpr GrColor PLATE = 0xFF606060;

struct ColorPick {
    uint32_t colors[GMCTL_COLOR_PICK_MAX];
    uint32_t count;
    uint32_t rows;
    int32_t selected;
};

template <class T>
T* Get(const FrameMsgHdr& hdr) {
    return hdr.param ? static_cast<T*>(*hdr.param) : nullptr;
}

template <class T>
T* Make(const FrameMsgHdr& hdr) {
    T* instance = static_cast<T*>(MemAlloc(sizeof(T), MEM_FLAG_ZERO, __FILE__, __LINE__));
    *hdr.param = instance;
    return instance;
}

template <class T>
void Free(const FrameMsgHdr& hdr) {
    MemFree(Get<T>(hdr));
    *hdr.param = nullptr;
}

void AddQuad(HFrame frame, const GrRect& r, GrColor color, uint32_t layer) {
    const HGrMaterial material = FrameColorMaterial(color);
    HGrModel model = FrameModelRect(r, {0, 0}, {1, 1}, material);
    HandleCloseSafe(reinterpret_cast<HandleRec*>(material));
    if (model)
        FrameContentAddModels(frame, 1, &model, layer, true);
}

// Swatches fill the rows left to right from the top; each is square.
GrRect SwatchRect(const ColorPick& pick, float width, float height, uint32_t index) {
    const uint32_t rows = pick.rows ? pick.rows : 1;
    const uint32_t columns = (pick.count + rows - 1) / rows;
    const float side = columns ? width / float(columns) : width;
    const float rowHeight = height / float(rows);
    const uint32_t row = index / (columns ? columns : 1), column = index % (columns ? columns : 1);
    const float x = float(column) * side, top = height - float(row) * rowHeight;
    return {x + SWATCH_GAP, top - rowHeight + SWATCH_GAP, x + side - SWATCH_GAP, top - SWATCH_GAP};
}

}  // namespace GmCtlItemDetail

using namespace GmCtlItemDetail;

uint32_t GmCtlColorPickProc(const FrameMsgHdr& hdr, void* data, void* out) {
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE: {
            ColorPick* pick = Make<ColorPick>(hdr);
            pick->selected = -1;
            const auto* param = data ? *static_cast<const GmCtlColorPickParam* const*>(data) : nullptr;
            if (param && param->colors) {
                pick->count = param->count < GMCTL_COLOR_PICK_MAX ? param->count : GMCTL_COLOR_PICK_MAX;
                memcpy(pick->colors, param->colors, pick->count * sizeof(uint32_t));
                pick->rows = param->rows;
                pick->selected = param->selected < int32_t(pick->count) ? param->selected : -1;
            }
            break;
        }
        case FRAME_MSG_DESTROY:
            Free<ColorPick>(hdr);
            break;
        case FRAME_MSG_BUILD_CONTENT: {
            const auto* p = static_cast<const FrameContentParams*>(data);
            const ColorPick* pick = Get<ColorPick>(hdr);
            if (!(p->layers & 1) || !pick)
                break;
            for (uint32_t i = 0; i < pick->count; ++i) {
                const GrRect r = SwatchRect(*pick, p->width, p->height, i);
                if (int32_t(i) == pick->selected)
                    AddQuad(hdr.frameId, {r.x0 - 2, r.y0 - 2, r.x1 + 2, r.y1 + 2}, 0xFFFFFFFF, 0);
                // A readable placeholder: the colour id spread over the hues.
                const uint32_t id = pick->colors[i];
                AddQuad(hdr.frameId, r, 0xFF000000 | (id * 0x3D2B17u & 0xFFFFFF), 0);
            }
            break;
        }
        case FRAME_MSG_MOUSE_DOWN: {
            const auto* mouse = static_cast<const FrameMouseMsg*>(data);
            const int32_t index = GmCtlColorPickHit(hdr.frameId, mouse->x, mouse->y);
            if (index >= 0) {
                Get<ColorPick>(hdr)->selected = index;
                FrameInvalidateContent(hdr.frameId);
                FrameNotify(hdr.frameId, GMCTL_COLOR_PICK_NOTIFY_PICKED,
                            reinterpret_cast<void*>(intptr_t(index)), nullptr);
            }
            return 1;
        }
        case GMCTL_COLOR_PICK_MSG_SELECT:
            if (ColorPick* pick = Get<ColorPick>(hdr)) {
                const int32_t index = int32_t(intptr_t(data));
                pick->selected = index >= 0 && index < int32_t(pick->count) ? index : -1;
                FrameInvalidateContent(hdr.frameId);
            }
            return 0;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}

int32_t GmCtlColorPickGetSelected(HFrame frame) {
    const auto* pick = static_cast<const ColorPick*>(FrameGetClassInstance(frame, GmCtlColorPickProc));
    return pick ? pick->selected : -1;
}

int32_t GmCtlColorPickHit(HFrame frame, float x, float y) {
    const auto* pick = static_cast<const ColorPick*>(FrameGetClassInstance(frame, GmCtlColorPickProc));
    if (!pick)
        return -1;
    Vec2 size = {0, 0};
    FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    for (uint32_t i = 0; i < pick->count; ++i) {
        const GrRect r = SwatchRect(*pick, size.x, size.y, i);
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
            return int32_t(i);
    }
    return -1;
}
