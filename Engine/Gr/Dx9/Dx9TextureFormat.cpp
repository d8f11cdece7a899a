// The Direct3D formats of the core's pixel formats.
#include "Base/Os/Assert.h"
#include "Engine/Gr/Dx9/Dx9Int.h"

namespace Dx9TextureFormatDetail {

constexpr uint32_t FourCc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

// By GR format; 0 where the device has no equivalent.
constexpr uint32_t FORMATS[DX_GR_FORMATS] = {
    D3DFMT_A8R8G8B8,
    D3DFMT_X8R8G8B8,
    D3DFMT_A4R4G4B4,
    D3DFMT_A1R5G5B5,
    D3DFMT_R8G8B8,
    D3DFMT_R5G6B5,
    D3DFMT_X1R5G5B5,
    114 /* R32F */,
    51 /* A8L8 */,
    52 /* A4L4 */,
    0 /* AL 8 */,
    50 /* L8 */,
    D3DFMT_A8,
    0 /* P 8 */,
    60 /* V8U8 */,
    FourCc('D', 'X', 'T', '1'),
    FourCc('D', 'X', 'T', '2'),
    FourCc('D', 'X', 'T', '3'),
    FourCc('D', 'X', 'T', '4'),
    FourCc('D', 'X', 'T', '5'),
    0 /* DXTA */,
    FourCc('D', 'X', 'T', '5') /* DXTL */,
    FourCc('D', 'X', 'T', '5') /* DXTN */,
    FourCc('I', 'N', 'T', 'Z'),
    0 /* ABGR 8888 */,
    0 /* BGR 888 */,
    0 /* UV 88 */,
};

}  // namespace Dx9TextureFormatDetail

uint32_t DxTextureD3dFormat(uint32_t grFormat) {
    ASSERT(grFormat < DX_GR_FORMATS);
    return Dx9TextureFormatDetail::FORMATS[grFormat];
}
