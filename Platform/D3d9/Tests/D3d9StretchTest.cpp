// Surface copies of the stand-in: rectangles and scaling move real pixels; misuse is refused.
#include "Platform/D3d9/Tests/D3d9TestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Each source pixel carries its own number, so a copied value shows which pixel it was read from.
// The fixture owns every surface listed in m_made, the source included.
class D3dStretch : public D3dTest::D3dDeviceTest {
protected:
    void SetUp() override {
        Open("modern");
        m_source = Target(4, 2, D3DFMT_X8R8G8B8, 0);
        // Written straight into the surface's memory with rows following each other without gaps:
        // pixel (x, y) holds y * 4 + x in its low bits, 0 to 7 in all.
        uint32_t* pixels = reinterpret_cast<uint32_t*>(D3dSurfacePixels(m_source));
        for (uint32_t i = 0; i < 8; ++i)
            pixels[i] = 0xFF000000 + i;
    }
    void TearDown() override {
        for (IDirect3DSurface9* s : m_made)
            s->Release();
        D3dTest::D3dDeviceTest::TearDown();
    }
    // The new surface goes into m_made and is released in TearDown, so a test must not release it.
    // The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    IDirect3DSurface9* Target(uint32_t width, uint32_t height, uint32_t format, uint32_t samples) {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(D3D_OK,
                  m_device->CreateRenderTarget(width, height, format, samples, 0, 0, &surface, nullptr));
        m_made.push_back(surface);
        return surface;
    }
    // Returns a snapshot that later copies do not change. It counts on four bytes a pixel and rows
    // without padding, so it does not suit a 16-bit format such as D3DFMT_R5G6B5.
    static std::vector<uint32_t> Pixels(IDirect3DSurface9* surface) {
        D3DSURFACE_DESC desc;
        surface->GetDesc(&desc);
        std::vector<uint32_t> out(size_t(desc.Width) * desc.Height);
        std::memcpy(out.data(), D3dSurfacePixels(surface), out.size() * 4);
        return out;
    }

    IDirect3DSurface9* m_source = nullptr;
    std::vector<IDirect3DSurface9*> m_made;
};

TEST_F(D3dStretch, RectanglesScaleByTheNearestPixel) {
    IDirect3DSurface9* big = Target(8, 4, D3DFMT_X8R8G8B8, 0);
    ASSERT_EQ(D3D_OK, m_device->StretchRect(m_source, nullptr, big, nullptr, D3DTEXF_POINT));
    const std::vector<uint32_t> doubled = Pixels(big);
    // Each source pixel fills a two by two block: (5, 3) in the target comes from (2, 1) in the
    // source, number 1 * 4 + 2 = 6.
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(0xFF000000 + (y / 2) * 4 + x / 2, doubled[y * 8 + x]) << x << "," << y;

    IDirect3DSurface9* small = Target(2, 2, D3DFMT_X8R8G8B8, 0);
    // Right and bottom are exclusive. The middle rectangle covers columns 1 and 2 of both rows, so
    // pixels 1, 2, 5 and 6; half is the top row of the small target and left its lower left pixel.
    const D3dRect middle{1, 0, 3, 2}, half{0, 0, 2, 1}, left{0, 1, 1, 2};
    ASSERT_EQ(D3D_OK, m_device->StretchRect(m_source, &middle, small, nullptr, D3DTEXF_NONE));
    EXPECT_EQ((std::vector<uint32_t>{0xFF000001, 0xFF000002, 0xFF000005, 0xFF000006}), Pixels(small));
    // Four by two into two by one: the pixels nearest the centres, and only the rectangle changes.
    ASSERT_EQ(D3D_OK, m_device->StretchRect(m_source, nullptr, small, &half, D3DTEXF_LINEAR));
    // The target centres 0.5 and 1.5 double to 1 and 3, and the row centre 0.5 to 1, so the copy
    // reads columns 1 and 3 of row 1: 4 + 1 and 4 + 3. Even the linear filter gives unblended
    // pixels here. The 5 and 6 of the lower row are left from the copy before.
    EXPECT_EQ((std::vector<uint32_t>{0xFF000005, 0xFF000007, 0xFF000005, 0xFF000006}), Pixels(small));
    // Within one surface when the rectangles do not overlap.
    ASSERT_EQ(D3D_OK, m_device->StretchRect(small, &half, small, &left, D3DTEXF_POINT));
    // Index 2 is the first pixel of the second row. Its centre 0.5 maps to 0.5 * 2 = 1, the second
    // pixel of the half row, which holds 7.
    EXPECT_EQ(0xFF000007u, Pixels(small)[2]);  // the nearer of 5 and 7 to the centre
}

TEST_F(D3dStretch, UnusedBitsBecomeFullAlphaAndAlphaIsKeptIntoUnusedBits) {
    uint32_t* source = reinterpret_cast<uint32_t*>(D3dSurfacePixels(m_source));
    // The top byte is zero here, so the 0xFF expected after the copy can only come from the
    // conversion.
    source[0] = 0x00123456;  // whatever the unused byte holds
    IDirect3DSurface9* alpha = Target(4, 2, D3DFMT_A8R8G8B8, 0);
    ASSERT_EQ(D3D_OK, m_device->StretchRect(m_source, nullptr, alpha, nullptr, D3DTEXF_NONE));
    EXPECT_EQ(0xFF123456u, Pixels(alpha)[0]);
    // Put directly into the second pixel, with an alpha that is neither 0 nor 0xFF, so that both
    // dropping it and filling it would show.
    reinterpret_cast<uint32_t*>(D3dSurfacePixels(alpha))[1] = 0x40ABCDEF;
    IDirect3DSurface9* back = Target(4, 2, D3DFMT_X8R8G8B8, 0);
    ASSERT_EQ(D3D_OK, m_device->StretchRect(alpha, nullptr, back, nullptr, D3DTEXF_NONE));
    EXPECT_EQ(0x40ABCDEFu, Pixels(back)[1]);
}

TEST_F(D3dStretch, CopiesTheDeviceCannotMakeAreRefused) {
    // Matches m_source in size and format, so that a refused copy between the two fails only for
    // the rectangle or filter its row names.
    IDirect3DSurface9* same = Target(4, 2, D3DFMT_X8R8G8B8, 0);
    IDirect3DSurface9* narrow = Target(4, 2, D3DFMT_R5G6B5, 0);
    IDirect3DSurface9* multi = Target(4, 2, D3DFMT_X8R8G8B8, 4);
    IDirect3DSurface9* plain = nullptr;
    ASSERT_EQ(D3D_OK,
              m_device->CreateOffscreenPlainSurface(4, 2, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr));
    m_made.push_back(plain);
    IDirect3DSurface9* system = nullptr;
    ASSERT_EQ(D3D_OK, m_device->CreateOffscreenPlainSurface(4, 2, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &system,
                                                            nullptr));
    m_made.push_back(system);
    // The outside rectangle ends at column 5 of a surface 4 wide, and the empty one has equal left
    // and right edges. The overlap lies wholly within wide, sharing columns 1 and 2 of the top
    // row.
    const D3dRect outside{0, 0, 5, 2}, empty{1, 1, 1, 2}, wide{0, 0, 4, 1}, overlap{1, 0, 3, 1};
    struct Case {
        const char* what;
        IDirect3DSurface9* from;
        const D3dRect* sourceRect;
        IDirect3DSurface9* to;
        const D3dRect* destRect;
        uint32_t filter;
        HRESULT hr;
    };
    // A multisampled source may be copied only at its own size: 4 by 2 into 4 by 2 passes, while
    // the same source into the 4 by 1 rectangle is refused.
    const Case cases[] = {
        {"a plain surface as the target", m_source, nullptr, plain, nullptr, D3DTEXF_POINT,
         D3DERR_INVALIDCALL},
        {"a plain surface as the source", plain, nullptr, same, nullptr, D3DTEXF_POINT, D3D_OK},
        {"system memory", system, nullptr, same, nullptr, D3DTEXF_POINT, D3DERR_INVALIDCALL},
        {"another format", m_source, nullptr, narrow, nullptr, D3DTEXF_POINT, D3DERR_INVALIDCALL},
        {"outside the source", m_source, &outside, same, nullptr, D3DTEXF_POINT, D3DERR_INVALIDCALL},
        {"an empty rectangle", m_source, nullptr, same, &empty, D3DTEXF_POINT, D3DERR_INVALIDCALL},
        {"an unknown filter", m_source, nullptr, same, nullptr, 3, D3DERR_INVALIDCALL},
        {"a resolve", multi, nullptr, same, nullptr, D3DTEXF_NONE, D3D_OK},
        {"a stretching resolve", multi, nullptr, same, &wide, D3DTEXF_NONE, D3DERR_INVALIDCALL},
        {"into a multisampled target", m_source, nullptr, multi, nullptr, D3DTEXF_NONE, D3DERR_INVALIDCALL},
        {"onto itself", same, &wide, same, &overlap, D3DTEXF_POINT, D3DERR_INVALIDCALL},
        {"no source", nullptr, nullptr, same, nullptr, D3DTEXF_POINT, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hr, m_device->StretchRect(c.from, c.sourceRect, c.to, c.destRect, c.filter)) << c.what;
    // Comes last because the loss affects the whole device. The copy after it has matching sizes
    // and formats, so the loss alone decides its result.
    D3dLoseDevice(m_device);
    EXPECT_EQ(D3DERR_DEVICELOST, m_device->StretchRect(m_source, nullptr, same, nullptr, D3DTEXF_POINT));
}

}  // namespace
