// The loading screen.
#include "Game/Ui/Loading/LdFrame.h"

#include "Base/Os/Assert.h"
#include "Engine/Text/Text.h"

namespace LdFrameDetail {
uint32_t s_count;
constexpr uint32_t PICTURES[27] = {134761, 134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522,
                                   164516, 164520, 164518, 205497, 205495, 205491, 205493, 205499, 283969,
                                   283975, 283971, 283973, 293929, 337363, 337357, 337361, 337359, 369352};
}  // namespace LdFrameDetail

uint32_t LdFrameGetPictureFile(uint32_t kind) {
    return LdFrameDetail::PICTURES[kind <= 26 ? kind : 0];
}

const char16_t* LdFrameGetProgressText(uint32_t stage, uint32_t bytes, uint32_t rate) {
    switch (stage) {
        case 0:
            return TextEncodeId(680);
        case 2: {
            const uint32_t k = bytes / 1024;
            const uint32_t r = uint32_t((uint64_t(rate) + 512) / 1024);
            if (k < 1000)
                return TextEncode(681, TEXT_PARAM_NUM1, k, TEXT_PARAM_NUM2, r, TEXT_PARAM_END);
            return TextEncode(682, TEXT_PARAM_NUM1, k / 1000, TEXT_PARAM_NUM2, (k / 100) % 10,
                              TEXT_PARAM_NUM3, r, TEXT_PARAM_END);
        }
        case 3:
        case 4:
        case 5:
            return TextEncodeId(680 + stage);
        default:
            return nullptr;
    }
}

uint32_t LdFrameProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace LdFrameDetail;
    switch (hdr.msgId) {
        case FRAME_MSG_CREATE:
            if (s_count++)
                AssertFailed("!count++", __FILE__, __LINE__);
            break;
        case FRAME_MSG_DESTROY:
            if (!s_count || --s_count)
                AssertFailed("!--count", __FILE__, __LINE__);
            break;
        default:
            break;
    }
    return FrameDefProc(hdr, data, out);
}
