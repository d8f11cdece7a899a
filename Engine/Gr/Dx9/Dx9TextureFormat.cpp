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

uint32_t DxFormatBitsPerPixel(uint32_t d3dFormat) {
    switch (d3dFormat) {
        case D3DFMT_R8G8B8:
            return 24;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case 34 /* G16R16 */:
        case 64 /* V16U16 */:
        case D3DFMT_D24S8:  // depth surfaces count for the frame's video memory too
            return 32;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case 29 /* A8R3G3B2 */:
        case D3DFMT_X4R4G4B4:
        case 40 /* A8P8 */:
        case 60 /* V8U8 */:
        case D3DFMT_D16:
            return 16;
        case 27 /* R3G3B2 */:
        case D3DFMT_A8:
            return 8;
        case D3DFMT_DXT1:
            return 4;
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            return 8;
        default:
            return 0;
    }
}

uint32_t DxSurfaceBytes(const D3DSURFACE_DESC& desc) {
    return uint32_t(uint64_t(DxFormatBitsPerPixel(desc.Format)) * desc.Width * desc.Height / 8);
}
