// Loose model files from any bytes through the interface picture's reader: the container, the
// picture chunk's header and the image decoder. A decoded picture must be one a texture accepts.
#include "Engine/Gr/GrImage.h"
#include "Game/Composite/CompositeInt.h"
#include "fuzz/FuzzCheck.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace FuzzUiPictureLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    CompositeUiPicture picture;
    const uint32_t result = CompositeUiPictureDecode(uint32_t(size), data, &picture);
    FuzzCheck(result <= COMPOSITE_UI_PICTURE_DECODED);
    FuzzCheck((result == COMPOSITE_UI_PICTURE_DECODED) == (picture.bits != nullptr));
    if (picture.bits) {
        FuzzCheck(picture.dims.x >= 4 && picture.dims.y >= 4);
        FuzzCheck(std::has_single_bit(picture.dims.x) && std::has_single_bit(picture.dims.y));
        FuzzCheck(picture.levels >= 1 && picture.format < GR_FORMATS);
        GrImageFree(picture.bits);
    }
    return 0;
}

}  // namespace FuzzUiPictureLocal
