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
    using GrFontModelDetail::Page;
    ASSERT(text);
    ASSERT(height > 0);
    ASSERT(PropIsInteractive());
    IGrFontCountModel();

    // The whole text's coverage; bands are cut from it.
    std::vector<uint8_t> coverage;
    uint32_t textW = 0, textH = 0;
    IGrFontRasterize(font, text, length, flags, &coverage, &textW, &textH);
    const float dimsW = static_cast<float>(textW), dimsH = static_cast<float>(textH);

    // Visible part of the text in text texels; y grows upwards, so rows are cut from the top at clip.y1.
    uint32_t left = 0, top = 0, right = textW, bottom = textH;
    if (textW && textH) {
        const float sw = dimsW * height / dimsH;
        if (pos[0] < clip->x0)
            left = static_cast<uint32_t>(std::min(std::floor((clip->x0 - pos[0]) * dimsW / sw), dimsW));
        if (clip->x1 < pos[0] + sw)
            right = static_cast<uint32_t>(std::ceil(dimsW * std::max(clip->x1 - pos[0], 0.0f) / sw));
        if (pos[1] < clip->y0)
            bottom = textH -
                     static_cast<uint32_t>(std::min(std::floor((clip->y0 - pos[1]) * dimsH / height), dimsH));
        if (pos[1] + height > clip->y1)
            top = static_cast<uint32_t>(
                std::min(std::floor((pos[1] + height - clip->y1) * dimsH / height), dimsH));
    }
    if (right <= left || bottom <= top)
        left = top = right = bottom = 0;
    const uint32_t visibleW = right - left;
    const uint32_t bandW = GrFontModelDetail::ClampBand(visibleW + 2);
    const uint32_t bandH = GrFontModelDetail::ClampBand(bottom - top + 1);
    const uint32_t bandCount = std::max((visibleW + 255) / 255, 1u);
    const uint32_t bandsPerPage = GrFontModelDetail::FONT_MAX_CY / bandH;
    ASSERT(bandsPerPage * bandH == GrFontModelDetail::FONT_MAX_CY);

    // Band i starts one column before its share of the text and overlaps the previous by one.
    auto bandStart = [&](uint32_t i) { return static_cast<int64_t>(left) + int64_t(bandW - 1) * i - 1; };
    auto bandWidth = [&](uint32_t i) {
        if (i + 1 < bandCount)
            return bandW;
        int64_t w = static_cast<int64_t>(right) + 1 - bandStart(i);
        return GrFontModelDetail::ClampBand(static_cast<uint32_t>(std::max<int64_t>(w, 1)));
    };

    const uint32_t pageCount = (bandCount + bandsPerPage - 1) / bandsPerPage;
    std::vector<Page> pages(pageCount);
    for (uint32_t p = 0; p < pageCount; ++p) {
        Page& page = pages[p];
        page.firstBand = p * bandsPerPage;
        page.bandCount = std::min(bandsPerPage, bandCount - page.firstBand);
        if (p + 1 < pageCount) {
            page.w = page.h = 256;
        } else if (page.bandCount >= 2) {
            page.w = 256;
            page.h = GrFontModelDetail::NextPow2(page.bandCount * bandH);
        } else {
            page.w = std::max({bandH, GrFontModelDetail::NextPow2(bandWidth(bandCount - 1)), 4u});
            page.h = bandH;
        }
        if (p + 1 == pageCount)
            while (page.w > 8 * page.h)
                page.h *= 2;
        page.bits = ImgMemAlloc(GrFontModelDetail::FONT_PAGE_FORMAT, {page.w, page.h}, 1, nullptr);
        std::memset(page.bits[0], 0, static_cast<size_t>(page.w) * page.h * 2);
    }

    FntColorSetCallback(GrFontModelDetail::ConvertPixel);
    uint8_t levels[4];
    uint32_t spacing, spaceWidth, threshold;
    IGrFontGetLayoutMetrics(font, &spacing, &spaceWidth, &threshold, levels);
    const uint8_t alphaRange[2] = {levels[0], levels[1]}, colorRange[2] = {levels[2], levels[3]};
    const uint32_t* table = FntColorGet(GrFontModelDetail::FONT_PAGE_FORMAT, *color, alphaRange, colorRange);

    std::vector<uint8_t> band(static_cast<size_t>(GrFontModelDetail::FONT_MAX_CY) * bandH);
    for (uint32_t i = 0; i < bandCount; ++i) {
        const uint32_t w = bandWidth(i);
        Page& page = pages[i / bandsPerPage];
        std::fill(band.begin(), band.end(), 0);
        for (uint32_t y = 0; y + top < bottom && y < bandH; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                int64_t col = bandStart(i) + x;
                if (col < static_cast<int64_t>(left) || col >= static_cast<int64_t>(right))
                    continue;
                uint8_t level = coverage[static_cast<size_t>(top + y) * textW + static_cast<size_t>(col)];
                band[y * w + x] = level;
                if (level) {
                    page.usedTop = std::min(page.usedTop, y);
                    page.usedBottom = std::max(page.usedBottom, y + 1);
                }
            }
        }
        uint8_t* dest[] = {page.bits[0]};
        const uint8_t* source[] = {band.data()};
        FontConvert(dest, {0, bandH * (i % bandsPerPage)}, page.w, source, {w, bandH}, 1, flags, table, 2);
    }

    // Pages into sheets, then one material, one geoset and one submodel per page.
    std::vector<CGrIdObject*> geosets;
    std::vector<GrMaterialObjDetail::CIGrMaterial*> materials;
    // Each texel goes where the layout put it: text column c at pos.x + c * scale, text row r
    // below pos.y + height - r * scale. The first band begins with the blank column before the
    // text's first visible one; what lies past the clip is the caller's viewport's to cut.
    const float scale = textH ? height / dimsH : 0.0f;
    float x = pos[0] + (static_cast<float>(left) - 1.0f) * scale;
    const float upper = pos[1] + static_cast<float>(textH - top) * scale;
    for (uint32_t p = 0; p < pageCount; ++p) {
        Page& page = pages[p];
        uint32_t dataH = page.h;
        if (bandCount <= 1) {
            // Rows below the last used one stay out of the sheet; counted from row 0 so that no
            // glyph row is cut.
            dataH = std::min(page.h, std::max(4u, (page.usedBottom + 3) & ~3u));
        }
        ImgRect rect{};
        CIGrTexture* texture = GrFontModelDetail::PlacePage(page, dataH, &rect);
        ASSERT(texture);
        MemFree(page.bits);

        std::vector<GrFontModelDetail::Vertex> vertices;
        std::vector<uint16_t> indices;
        for (uint32_t i = page.firstBand; i < page.firstBand + page.bandCount; ++i) {
            // The quad holds the text's rows only: the band's rows below them (rounding up to a
            // power of two) would lift the text above its place, and a one-band page keeps fewer
            // rows in the sheet than the band has, so rows past those would show its neighbours.
            const uint32_t bandRow = bandH * (i % bandsPerPage);
            const uint32_t rows = std::min(bottom - top, dataH - bandRow);
            const float cw = static_cast<float>(bandWidth(i)), ch = static_cast<float>(rows);
            const float ty = static_cast<float>(bandRow);
            const float px = static_cast<float>(page.w), py = static_cast<float>(page.h);
            const float x1 = x + (cw - 1) * scale;
            auto su = [&](float u, float nudge) {
                return (u * px + static_cast<float>(rect.x0)) / 256 + nudge;
            };
            auto sv = [&](float v) { return (v * py + static_cast<float>(rect.y0)) / 256 + 1.0f / 512; };
            const uint16_t k = static_cast<uint16_t>(vertices.size());
            const float low = upper - ch * scale;
            vertices.push_back({x, upper, pos[2], su(0, 1.0f / 512), sv(ty / py)});
            vertices.push_back({x1, upper, pos[2], su(cw / px, -1.0f / 512), sv(ty / py)});
            vertices.push_back({x, low, pos[2], su(0, 1.0f / 512), sv((ty + ch) / py)});
            vertices.push_back({x1, low, pos[2], su(cw / px, -1.0f / 512), sv((ty + ch) / py)});
            for (uint16_t d : {0, 1, 2, 2, 1, 3})
                indices.push_back(static_cast<uint16_t>(k + d));
            x = x1;
        }
        const uint32_t op = GrFontModelDetail::FONT_TEXTURE_OP,
                       texFlags = GrFontModelDetail::FONT_TEXTURE_FLAGS;
        // The quads carry their sheet coordinates in texture set 0; a negative array would ask the
        // back end to generate coordinates instead, and the glyphs would sample the wrong texels.
        materials.push_back(IGrMaterialCreateLayers(1, &texture, &op, &texFlags, nullptr, nullptr,
                                                    GrFontModelDetail::FONT_MATERIAL_FLAGS, 0, 0));
        geosets.push_back(IGrGeosetCreate(
            static_cast<uint32_t>(vertices.size()), GrFontModelDetail::FONT_VERTEX_FVF, vertices.data(),
            static_cast<uint32_t>(indices.size()), indices.data(), 1, nullptr, 0, nullptr, 0));
        texture->Release();
    }
    CGrModel* model = IGrModelCreate(pageCount, geosets.data(), materials.data(), nullptr, nullptr);
    for (uint32_t p = 0; p < pageCount; ++p) {
        geosets[p]->Release();
        materials[p]->Release();
    }
    model->m_renderGroup = GrFontModelDetail::FONT_RENDER_GROUP;
    HGrModel handle =
        reinterpret_cast<HGrModel>(HandleCreate(model, "HGrModel", GR_KEY_MODEL, nullptr, nullptr));
    model->Release();
    return handle;
}
