// Text models: a text rasterised into bands of at most 256 texels, coloured through a colour
// table with its effect, packed into shared 256 x 256 ARGB 4444 sheets, one quad per band.
#include "Engine/Gr/Fnt/Fnt.h"
#include "Engine/Gr/GrFontInt.h"
#include "Engine/Gr/GrMaterialObjInt.h"
#include "Engine/Gr/GrModelInt.h"
#include "Engine/Gr/GrTextureInt.h"
#include "Engine/Gr/Img/Img.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Prop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace GrFontModelDetail {

constexpr uint32_t FONT_MAX_CY = 256;
constexpr uint32_t FONT_PAGE_FORMAT = GR_FORMAT_ARGB_4444;
constexpr uint32_t FONT_TEXTURE_OP = 7;
constexpr uint32_t FONT_TEXTURE_FLAGS = 0x19A;
constexpr uint32_t FONT_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t FONT_RENDER_GROUP = 6;
constexpr uint32_t FONT_VERTEX_FVF = 0x101;  // position and one texture-coordinate set

struct Vertex {
    float x, y, z, u, v;
};
static_assert(sizeof(Vertex) == 20);

std::vector<CIGrTextureSheet*> s_pageSheets;
uint32_t s_pageUsers;

uint32_t NextPow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

uint32_t ClampBand(uint32_t v) {
    return std::clamp(NextPow2(v), 4u, FONT_MAX_CY);
}

uint32_t ConvertPixel(uint32_t format, uint32_t argb) {
    return ImgFmtConvertPixel(format, GR_FORMAT_ARGB_8888, argb);
}

struct Page {
    uint32_t w = 0, h = 0;
    uint8_t** bits = nullptr;
    uint32_t firstBand = 0, bandCount = 0;
    uint32_t usedTop = UINT32_MAX, usedBottom = 0;
};

CIGrTexture* PlacePage(const Page& page, uint32_t dataH, ImgRect* rect) {
    for (CIGrTextureSheet* sheet : s_pageSheets)
        if (CIGrTexture* texture = IGrTextureSheetAllocData(sheet, {page.w, dataH}, page.bits,
                                                            FONT_PAGE_FORMAT, {page.w, page.h}, 1, rect))
            return texture;
    CIGrTextureSheet* sheet = IGrTextureSheetCreate({256, 256}, FONT_PAGE_FORMAT, GR_TEXTURE_NO_MIP_LEVELS);
    s_pageSheets.push_back(sheet);
    return IGrTextureSheetAllocData(sheet, {page.w, dataH}, page.bits, FONT_PAGE_FORMAT, {page.w, page.h}, 1,
                                    rect);
}

// The visible part of a text in text texels, and the bands it is cut into: at most 255 columns of
// text each (plus a blank column at each side), band i starting one column before its share of
// the text and overlapping the previous by one.
struct TextBands {
    uint32_t textW = 0, textH = 0;
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t bandW = 0, bandH = 0, count = 0, perPage = 0;

    int64_t Start(uint32_t i) const { return static_cast<int64_t>(left) + int64_t(bandW - 1) * i - 1; }
    uint32_t Width(uint32_t i) const {
        if (i + 1 < count)
            return bandW;
        const int64_t w = static_cast<int64_t>(right) + 1 - Start(i);
        return ClampBand(static_cast<uint32_t>(std::max<int64_t>(w, 1)));
    }
};

// Y grows upwards, so rows are cut from the top at clip.y1.
TextBands CutBands(uint32_t textW, uint32_t textH, float height, const float pos[3], const GrRect* clip) {
    TextBands b;
    b.textW = textW;
    b.textH = textH;
    b.right = textW;
    b.bottom = textH;
    const float dimsW = static_cast<float>(textW), dimsH = static_cast<float>(textH);
    if (textW && textH) {
        const float sw = dimsW * height / dimsH;
        if (pos[0] < clip->x0)
            b.left = static_cast<uint32_t>(std::min(std::floor((clip->x0 - pos[0]) * dimsW / sw), dimsW));
        if (clip->x1 < pos[0] + sw)
            b.right = static_cast<uint32_t>(std::ceil(dimsW * std::max(clip->x1 - pos[0], 0.0f) / sw));
        if (pos[1] < clip->y0)
            b.bottom = textH - static_cast<uint32_t>(
                                   std::min(std::floor((clip->y0 - pos[1]) * dimsH / height), dimsH));
        if (pos[1] + height > clip->y1)
            b.top = static_cast<uint32_t>(
                std::min(std::floor((pos[1] + height - clip->y1) * dimsH / height), dimsH));
    }
    if (b.right <= b.left || b.bottom <= b.top)
        b.left = b.top = b.right = b.bottom = 0;
    const uint32_t visibleW = b.right - b.left;
    b.bandW = ClampBand(visibleW + 2);
    b.bandH = ClampBand(b.bottom - b.top + 1);
    b.count = std::max((visibleW + 255) / 255, 1u);
    b.perPage = FONT_MAX_CY / b.bandH;
    ASSERT(b.perPage * b.bandH == FONT_MAX_CY);
    return b;
}

// Full pages are 256 texels square; the last is as small as its bands allow, at most eight times as
// wide as it is high.
std::vector<Page> LayPages(const TextBands& b) {
    const uint32_t pageCount = (b.count + b.perPage - 1) / b.perPage;
    std::vector<Page> pages(pageCount);
    for (uint32_t p = 0; p < pageCount; ++p) {
        Page& page = pages[p];
        page.firstBand = p * b.perPage;
        page.bandCount = std::min(b.perPage, b.count - page.firstBand);
        if (p + 1 < pageCount) {
            page.w = page.h = 256;
        } else if (page.bandCount >= 2) {
            page.w = 256;
            page.h = NextPow2(page.bandCount * b.bandH);
        } else {
            page.w = std::max({b.bandH, NextPow2(b.Width(b.count - 1)), 4u});
            page.h = b.bandH;
        }
        if (p + 1 == pageCount)
            while (page.w > 8 * page.h)
                page.h *= 2;
        page.bits = ImgMemAlloc(FONT_PAGE_FORMAT, {page.w, page.h}, 1, nullptr);
        std::memset(page.bits[0], 0, static_cast<size_t>(page.w) * page.h * 2);
    }
    return pages;
}

// Each band's coverage, converted through the colour table into its page.
void FillPages(const TextBands& b, const std::vector<uint8_t>& coverage, uint32_t flags,
               const uint32_t* table, std::vector<Page>* pages) {
    std::vector<uint8_t> band(static_cast<size_t>(FONT_MAX_CY) * b.bandH);
    for (uint32_t i = 0; i < b.count; ++i) {
        const uint32_t w = b.Width(i);
        Page& page = (*pages)[i / b.perPage];
        std::fill(band.begin(), band.end(), 0);
        for (uint32_t y = 0; y + b.top < b.bottom && y < b.bandH; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const int64_t col = b.Start(i) + x;
                if (col < static_cast<int64_t>(b.left) || col >= static_cast<int64_t>(b.right))
                    continue;
                const uint8_t level =
                    coverage[static_cast<size_t>(b.top + y) * b.textW + static_cast<size_t>(col)];
                band[y * w + x] = level;
                if (level) {
                    page.usedTop = std::min(page.usedTop, y);
                    page.usedBottom = std::max(page.usedBottom, y + 1);
                }
            }
        }
        uint8_t* dest[] = {page.bits[0]};
        const uint8_t* source[] = {band.data()};
        FontConvert(dest, {0, b.bandH * (i % b.perPage)}, page.w, source, {w, b.bandH}, 1, flags, table, 2);
    }
}

// One quad per band of the page, left to right from *x, which moves on past them.
void PageQuads(const TextBands& b, const Page& page, uint32_t dataH, const ImgRect& rect, float scale,
               float upper, float z, float* x, std::vector<Vertex>* vertices,
               std::vector<uint16_t>* indices) {
    for (uint32_t i = page.firstBand; i < page.firstBand + page.bandCount; ++i) {
        // The quad holds the text's rows only: the band's rows below them (rounding up to a
        // power of two) would lift the text above its place, and a one-band page keeps fewer
        // rows in the sheet than the band has, so rows past those would show its neighbours.
        const uint32_t bandRow = b.bandH * (i % b.perPage);
        const uint32_t rows = std::min(b.bottom - b.top, dataH - bandRow);
        const float cw = static_cast<float>(b.Width(i)), ch = static_cast<float>(rows);
        const float ty = static_cast<float>(bandRow);
        const float px = static_cast<float>(page.w), py = static_cast<float>(page.h);
        const float x0 = *x, x1 = x0 + (cw - 1) * scale;
        auto su = [&](float u, float nudge) { return (u * px + static_cast<float>(rect.x0)) / 256 + nudge; };
        auto sv = [&](float v) { return (v * py + static_cast<float>(rect.y0)) / 256 + 1.0f / 512; };
        const uint16_t k = static_cast<uint16_t>(vertices->size());
        const float low = upper - ch * scale;
        vertices->push_back({x0, upper, z, su(0, 1.0f / 512), sv(ty / py)});
        vertices->push_back({x1, upper, z, su(cw / px, -1.0f / 512), sv(ty / py)});
        vertices->push_back({x0, low, z, su(0, 1.0f / 512), sv((ty + ch) / py)});
        vertices->push_back({x1, low, z, su(cw / px, -1.0f / 512), sv((ty + ch) / py)});
        for (uint16_t d : {0, 1, 2, 2, 1, 3})
            indices->push_back(static_cast<uint16_t>(k + d));
        *x = x1;
    }
}

}  // namespace GrFontModelDetail

void IGrFontPageCacheAddUser() {
    ++GrFontModelDetail::s_pageUsers;
}

void IGrFontPageCacheRemoveUser() {
    ASSERT(GrFontModelDetail::s_pageUsers);
    if (--GrFontModelDetail::s_pageUsers)
        return;
    for (CIGrTextureSheet* sheet : GrFontModelDetail::s_pageSheets)
        IGrTextureSheetDestroy(sheet);
    GrFontModelDetail::s_pageSheets.clear();
}

uint32_t IGrFontPageSheetCount() {
    return static_cast<uint32_t>(GrFontModelDetail::s_pageSheets.size());
}

HGrModel GrFontCreateTextModel(HGrFont font, const char16_t* text, uint32_t length, float height,
                               const float pos[3], const GrRect* clip, const GrColor* color, uint32_t flags) {
    using namespace GrFontModelDetail;
    ASSERT(text);
    ASSERT(height > 0);
    ASSERT(PropIsInteractive());
    IGrFontCountModel();

    // The whole text's coverage; bands are cut from it.
    std::vector<uint8_t> coverage;
    uint32_t textW = 0, textH = 0;
    IGrFontRasterize(font, text, length, flags, &coverage, &textW, &textH);
    const TextBands b = CutBands(textW, textH, height, pos, clip);
    std::vector<Page> pages = LayPages(b);

    FntColorSetCallback(ConvertPixel);
    uint8_t levels[4];
    uint32_t spacing, spaceWidth, threshold;
    IGrFontGetLayoutMetrics(font, &spacing, &spaceWidth, &threshold, levels);
    const uint8_t alphaRange[2] = {levels[0], levels[1]}, colorRange[2] = {levels[2], levels[3]};
    FillPages(b, coverage, flags, FntColorGet(FONT_PAGE_FORMAT, *color, alphaRange, colorRange), &pages);

    // Pages into sheets, then one material, one geoset and one submodel per page.
    const uint32_t pageCount = static_cast<uint32_t>(pages.size());
    std::vector<CGrIdObject*> geosets;
    std::vector<GrMaterialObjDetail::CIGrMaterial*> materials;
    // Each texel goes where the layout put it: text column c at pos.x + c * scale, text row r
    // below pos.y + height - r * scale. The first band begins with the blank column before the
    // text's first visible one; what lies past the clip is the caller's viewport's to cut.
    const float scale = textH ? height / static_cast<float>(textH) : 0.0f;
    float x = pos[0] + (static_cast<float>(b.left) - 1.0f) * scale;
    const float upper = pos[1] + static_cast<float>(textH - b.top) * scale;
    for (Page& page : pages) {
        uint32_t dataH = page.h;
        if (b.count <= 1) {
            // Rows below the last used one stay out of the sheet; counted from row 0 so that no
            // glyph row is cut.
            dataH = std::min(page.h, std::max(4u, (page.usedBottom + 3) & ~3u));
        }
        ImgRect rect{};
        CIGrTexture* texture = PlacePage(page, dataH, &rect);
        ASSERT(texture);
        MemFree(page.bits);

        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
        PageQuads(b, page, dataH, rect, scale, upper, pos[2], &x, &vertices, &indices);
        const uint32_t op = FONT_TEXTURE_OP, texFlags = FONT_TEXTURE_FLAGS;
        // The quads carry their sheet coordinates in texture set 0; a negative array would ask the
        // back end to generate coordinates instead, and the glyphs would sample the wrong texels.
        materials.push_back(IGrMaterialCreateLayers(1, &texture, &op, &texFlags, nullptr, nullptr,
                                                    FONT_MATERIAL_FLAGS, 0, 0));
        geosets.push_back(IGrGeosetCreate(static_cast<uint32_t>(vertices.size()), FONT_VERTEX_FVF,
                                          vertices.data(), static_cast<uint32_t>(indices.size()),
                                          indices.data(), 1, nullptr, 0, nullptr, 0));
        texture->Release();
    }
    CGrModel* model = IGrModelCreate(pageCount, geosets.data(), materials.data(), nullptr, nullptr);
    for (uint32_t p = 0; p < pageCount; ++p) {
        geosets[p]->Release();
        materials[p]->Release();
    }
    model->m_renderGroup = FONT_RENDER_GROUP;
    HGrModel handle =
        reinterpret_cast<HGrModel>(HandleCreate(model, "HGrModel", GR_KEY_MODEL, nullptr, nullptr));
    model->Release();
    return handle;
}
