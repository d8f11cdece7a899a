#include "Game/Ui/Controls/UiCardSelect.h"

#include "Base/Os/Assert.h"

#include <cmath>

void UiCardSelectLayout(const UiCardSelectParams& params, float aspect, float* rowWidth, float* fov) {
    const float b = 1.2f * params.cardHeight;
    if (2.0f / aspect > b) {
        *rowWidth = 2.0f;
        *fov = 1.308997f;
    } else {
        *rowWidth = aspect * b;
        *fov = 2.0f * std::atan(0.3836635f * aspect * b);
    }
}

float UiCardSelectCardT(uint32_t i, uint32_t count, uint32_t visibleCards, float scroll) {
    const float steps = float(visibleCards - 1);
    return 0.5f - float(count - 1) * 0.5f / steps + float(i) / steps + scroll;
}

float UiCardSelectScrollLimit(uint32_t count, uint32_t visibleCards) {
    return (float(count - 1) * 0.5f - (0.5f * float(visibleCards) - 2.0f)) / float(visibleCards - 1);
}

float UiCardSelectDealStart(uint32_t i, uint32_t count) {
    return count > 1 ? 0.5f * float(i) / float(count - 1) : 0.0f;
}

float UiCardSelectWheelStep(uint32_t visibleCards) {
    return -0.013333334f / float(visibleCards);
}

uint8_t UiCardSelectGlowTexel(uint32_t j, uint32_t i) {
    const float x = (float(j) / 32.0f - 0.5f) * 2.0f;
    const float y = (float(i) / 32.0f - 0.5f) * 2.0f;
    const float d = std::sqrt(x * x + y * y);
    const float f = 1.0f - d > 0.0f ? 1.0f - d : 0.0f;
    return uint8_t(std::floor(200.0f * f * f));
}

uint32_t UiCardSelectProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

const uint32_t* UiCardSelectBackVertices() {
    static const uint32_t s_vertices[UI_CARD_BACK_VERTICES * UI_CARD_BACK_VERTEX_WORDS] = {};
    return s_vertices;
}

const uint16_t* UiCardSelectBackIndices() {
    static const uint16_t s_indices[UI_CARD_BACK_INDICES] = {};
    return s_indices;
}
