// Surface-to-surface copies of the stand-in: rectangles, scaling by nearest pixels, resolves.
#include "Platform/D3d9/D3d9Int.h"

namespace D3dDetail {

namespace {

bool StretchRectInside(const D3dRect& r, const D3DSURFACE_DESC& desc) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           uint32_t(r.right) <= desc.Width && uint32_t(r.bottom) <= desc.Height;
}

bool StretchRectsOverlap(const D3dRect& a, const D3dRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Copies convert only between the two 32-bit layouts that differ in whether the top byte is alpha.
bool StretchFormatsConvert(uint32_t from, uint32_t to) {
    const auto wide = [](uint32_t f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8; };
    return from == to || (wide(from) && wide(to));
}

}  // namespace

HRESULT StretchCopy(CSurface* from, const D3dRect* sourceRect, CSurface* to, const D3dRect* destRect,
                    uint32_t filter) {
    if (!from || !to || filter > D3DTEXF_LINEAR)
        return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& fd = from->m_desc;
    const D3DSURFACE_DESC& td = to->m_desc;
    const D3dRect sr = sourceRect ? *sourceRect : D3dRect{0, 0, int32_t(fd.Width), int32_t(fd.Height)};
    const D3dRect dr = destRect ? *destRect : D3dRect{0, 0, int32_t(td.Width), int32_t(td.Height)};
    if (fd.Pool != D3DPOOL_DEFAULT || td.Pool != D3DPOOL_DEFAULT || !to->m_renderTarget ||
        td.MultiSampleType || !StretchFormatsConvert(fd.Format, td.Format) || from->Locked() ||
        to->Locked() || !StretchRectInside(sr, fd) || !StretchRectInside(dr, td))
        return D3DERR_INVALIDCALL;
    const int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    // A multisampled surface resolves, it does not stretch; a surface never copies onto itself.
    if ((fd.MultiSampleType && (sw != dw || sh != dh)) || (from == to && StretchRectsOverlap(sr, dr)))
        return D3DERR_INVALIDCALL;
    const uint32_t bpp = BytesPerPixel(fd.Format);
    const bool opaque = fd.Format == D3DFMT_X8R8G8B8 && td.Format == D3DFMT_A8R8G8B8;
    const size_t fromPitch = from->Pitch(), toPitch = to->Pitch();
    for (int32_t y = 0; y < dh; ++y) {
        // The source pixel whose centre is nearest the destination pixel's centre.
        const int32_t sy = sr.top + int32_t((int64_t(2 * y + 1) * sh) / (2 * dh));
        for (int32_t x = 0; x < dw; ++x) {
            const int32_t sx = sr.left + int32_t((int64_t(2 * x + 1) * sw) / (2 * dw));
            uint8_t* out = to->Pixels() + size_t(dr.top + y) * toPitch + size_t(dr.left + x) * bpp;
            std::memcpy(out, from->Pixels() + size_t(sy) * fromPitch + size_t(sx) * bpp, bpp);
            if (opaque)
                out[3] = 0xFF;  // unused bits become full alpha
        }
    }
    return D3D_OK;
}

}  // namespace D3dDetail
