/*
 * Packs images of one size into page textures and hands them out as materials with texture
 * coordinates, or as separate textures. An index is allocated first, then written, and its page
 * and cell follow from the index by arithmetic alone. Pages are created on the first write, and
 * the one material a page has, covering its layers, is built on request and dropped when the page
 * is written again. The handles refer to a reference-counted list that owns both.
 */
#include "Base/Os/Assert.h"
#include "Engine/Frame/FrameImageList.h"
#include "Engine/Frame/FrameModel.h"
#include "Engine/Gr/GrTexture.h"

#include <algorithm>
#include <bit>

namespace FrImageListDetail {

constexpr const char* TYPE_NAME = "HFrameImageList";
constexpr uint32_t PAGE_TEXTURE_FLAGS = 0x70;
constexpr uint32_t MAX_PAGE_SIDE = 512;

// The format is used to create the layer's pages; value and flags become the layer's operation and
// argument when a material is built.
struct LayerParams {
    uint32_t format;
    uint32_t value;
    uint32_t flags;
};

// Holds one reference to each page and material it lists. Both tables may have null entries, for
// pages not yet written or materials not yet built.
class CImageList : public CHandleObject {
public:
    ~CImageList() override {
        ASSERT(!m_refCount);
        for (uint32_t layer = 0; layer < m_layerCount; ++layer) {
            for (HGrTexture page : m_pages[layer]) {
                if (page)
                    GrTextureClose(page);
            }
        }
        for (HGrMaterial material : m_materials) {
            if (material)
                HandleClose(reinterpret_cast<HandleRec*>(material));
        }
    }

    // Layer 0 exists from the start, and both creation functions fill in its parameters.
    uint32_t m_layerCount = 1;
    LayerParams m_layers[FRAME_IMAGE_LIST_LAYERS] = {};
    // Each layer's table grows by itself, so the same page may exist in one layer and be missing
    // or null in another.
    TArray<HGrTexture> m_pages[FRAME_IMAGE_LIST_LAYERS];
    TArray<HGrMaterial> m_materials;
    Coord2u m_imgDims = {};
    Coord2u m_pageDims = {};
    // The lowest index never handed out; those below it are in use unless they are listed in
    // m_free.
    uint32_t m_nextIndex = 0;
    TArray<uint32_t> m_free;
    uint32_t m_materialFlags = 0;
    uint32_t m_sortOrder = 0;
};

// Checks the handle's type before the cast, so a handle to some other kind of object fails here
// instead of being read as a list.
CImageList* Get(HFrameImageList list) {
    if (!list)
        AssertFailed("imgList", __FILE__, __LINE__);
    HandleRec* rec = reinterpret_cast<HandleRec*>(list);
    CHandleObject* object = HandleGetObject(rec, 0);
    if (!object || rec->typeName != TYPE_NAME)
        AssertFailed("ptr", __FILE__, __LINE__);
    return static_cast<CImageList*>(object);
}

HFrameImageList Make(CImageList* list) {
    return reinterpret_cast<HFrameImageList>(HandleCreate(list, TYPE_NAME, 0, nullptr, nullptr));
}

// An index is valid if it was handed out and is not free now. FrameImageListFree relies on this to
// keep an index from entering m_free twice. The search is linear in the number of free entries.
void CheckIndex(const CImageList* list, uint32_t index) {
    if (!(index < list->m_nextIndex))
        AssertFailed("index < m_nextIndex", __FILE__, __LINE__);
    for (uint32_t freed : list->m_free) {
        if (freed == index)
            AssertFailed("index != *ptr", __FILE__, __LINE__);
    }
}

// Cells run left to right, then down, then on to the next page. With 128 by 64 pages and 32 by 32
// images there are 4 in a row and 8 to a page, so index 13 is cell 5 of page 1, at (32, 32). The
// page must be at least one image wide and high, or the divisions would be by zero; both creation
// functions check that.
void Place(const CImageList* list, uint32_t index, uint32_t* page, Coord2u* pos) {
    const uint32_t perRow = list->m_pageDims.x / list->m_imgDims.x;
    const uint32_t perPage = perRow * (list->m_pageDims.y / list->m_imgDims.y);
    *page = index / perPage;
    const uint32_t inPage = index % perPage;
    pos->x = inPage % perRow * list->m_imgDims.x;
    pos->y = inPage / perRow * list->m_imgDims.y;
    if (!(pos->x < list->m_pageDims.x))
        AssertFailed("pos->x < m_pageDims.x", __FILE__, __LINE__);
    if (!(pos->y < list->m_pageDims.y))
        AssertFailed("pos->y < m_pageDims.y", __FILE__, __LINE__);
}

// The list of a handle with the page and cell of one of its images in use.
CImageList* Locate(HFrameImageList list, uint32_t index, uint32_t* page, Coord2u* pos) {
    CImageList* object = Get(list);
    CheckIndex(object, index);
    Place(object, index, page, pos);
    return object;
}

// The page of a layer made ready for writing (one level: 0x70 has no mip levels); a material
// built on the old page is dropped.
HGrTexture WritablePage(CImageList* list, uint32_t layer, uint32_t page) {
    ASSERT(layer < list->m_layerCount);
    TArray<HGrTexture>& pages = list->m_pages[layer];
    // Null entries fill the gap, so pages can be written in any order.
    while (pages.Count() <= page)
        pages.Add(nullptr);
    if (!pages[page])
        pages[page] =
            GrTextureCreateEmpty(list->m_layers[layer].format, list->m_pageDims, 0, PAGE_TEXTURE_FLAGS);
    // The old material may have been built before this layer had the page and so lack its texture.
    // FrameImageListGetImage builds a new one when next asked; materials already handed out hold
    // references of their own.
    if (page < list->m_materials.Count() && list->m_materials[page]) {
        HandleClose(reinterpret_cast<HandleRec*>(list->m_materials[page]));
        list->m_materials[page] = nullptr;
    }
    return pages[page];
}

// Rounds up to a power of two within the limit: 20 gives 32, 0 gives 1, and 600 gives 512, which
// the caller must then reject as too small.
uint32_t PageSide(uint32_t side) {
    return std::min(std::bit_ceil(std::max(side, 1u)), MAX_PAGE_SIDE);
}

// Bit 0 of flags is passed on to the blit and bit 1 picks the layer, so 3 writes to layer 1 with
// the blit flag set. The offset counts from the corner of the cell, and the rectangle must fit in
// what remains of the cell to leave neighbouring images alone.
void Blit(CImageList* list, uint32_t index, Coord2u offset, HGrTexture source, const ImgRect& rect,
          uint32_t sourceLevel, uint32_t flags) {
    CheckIndex(list, index);
    uint32_t page;
    Coord2u pos;
    Place(list, index, &page, &pos);
    const HGrTexture dest = WritablePage(list, (flags >> 1) & 1, page);
    GrTextureBlt(dest, {int32_t(pos.x + offset.x), int32_t(pos.y + offset.y)}, source, rect, sourceLevel,
                 flags & 1);
}

}  // namespace FrImageListDetail

// A side rounded up to a power of two is always less than twice the image's side, so each page of
// such a list holds exactly one image.
HFrameImageList FrameImageListCreate(uint32_t format, uint32_t value, uint32_t flags, Coord2u imgDims,
                                     uint32_t) {
    using namespace FrImageListDetail;
    if (!imgDims.x)
        AssertFailed("imgDims.x", __FILE__, __LINE__);
    if (!imgDims.y)
        AssertFailed("imgDims.y", __FILE__, __LINE__);
    CImageList* list = new CImageList;
    list->m_layers[0] = {format, value, flags | 0x180};
    list->m_imgDims = imgDims;
    list->m_pageDims = {PageSide(imgDims.x), PageSide(imgDims.y)};
    // The list has no handle yet, so it is deleted directly before the failure is reported.
    if (list->m_pageDims.x < imgDims.x || list->m_pageDims.y < imgDims.y) {
        delete list;
        AssertFailed("imgDims <= MAX_PAGE_SIDE", __FILE__, __LINE__);
    }
    return Make(list);
}

// The art file becomes page 0 and is cut into cells of the image size, its own size serving as the
// page size.
HFrameImageList FrameImageListCreateFromArt(uint32_t format, uint32_t value, uint32_t flags, Coord2u imgDims,
                                            Coord2u artDims, const char16_t* artFile, uint32_t imageCount) {
    using namespace FrImageListDetail;
    if (!artFile)
        AssertFailed("artFilename", __FILE__, __LINE__);
    if (!imgDims.x)
        AssertFailed("imgDims.x", __FILE__, __LINE__);
    if (!imgDims.y)
        AssertFailed("imgDims.y", __FILE__, __LINE__);
    if (!(artDims.x >= imgDims.x))
        AssertFailed("artDims.x >= imgDims.x", __FILE__, __LINE__);
    if (!(artDims.y >= imgDims.y))
        AssertFailed("artDims.y >= imgDims.y", __FILE__, __LINE__);
    CImageList* list = new CImageList;
    list->m_layers[0] = {format, value, flags | 0x180};
    list->m_imgDims = imgDims;
    list->m_pageDims = artDims;
    // The images in the art count as allocated: with an imageCount of 8, indexes 0 to 7 can be
    // used at once and the first new one is 8.
    list->m_nextIndex = imageCount;
    list->m_pages[0].Add(GrTextureCreateFromFile(artFile, PAGE_TEXTURE_FLAGS));
    return Make(list);
}

HFrameImageList FrameImageListDuplicate(HFrameImageList list) {
    // Called only for its checks. The new handle refers to the same list, so changes made through
    // either show in both.
    FrImageListDetail::Get(list);
    return reinterpret_cast<HFrameImageList>(HandleDuplicate(reinterpret_cast<HandleRec*>(list)));
}

void FrameImageListClose(HFrameImageList list) {
    FrImageListDetail::Get(list);
    HandleClose(reinterpret_cast<HandleRec*>(list));
}

// Adds parameters only; the layer's pages appear when they are first written.
void FrameImageListAddLayer(HFrameImageList list, uint32_t format, uint32_t value, uint32_t flags) {
    FrImageListDetail::CImageList* object = FrImageListDetail::Get(list);
    if (!(object->m_layerCount < FRAME_IMAGE_LIST_LAYERS))
        AssertFailed("layer < LAYERS", __FILE__, __LINE__);
    object->m_layers[object->m_layerCount++] = {format, value, flags | 0x180};
}

// Freed indexes go out before new ones. Freeing does not clear the cell, so a reused index shows
// the former image until it is written.
uint32_t FrameImageListAllocIndex(HFrameImageList list) {
    FrImageListDetail::CImageList* object = FrImageListDetail::Get(list);
    if (object->m_free.Count())
        return object->m_free.Pop();
    return object->m_nextIndex++;
}

void FrameImageListFree(HFrameImageList list, uint32_t index) {
    FrImageListDetail::CImageList* object = FrImageListDetail::Get(list);
    FrImageListDetail::CheckIndex(object, index);
    object->m_free.Add(index);
}

Vec2 FrameImageListGetDims(HFrameImageList list) {
    const FrImageListDetail::CImageList* object = FrImageListDetail::Get(list);
    return {float(object->m_imgDims.x), float(object->m_imgDims.y)};
}

Coord2u FrameImageListGetPageDims(HFrameImageList list) {
    return FrImageListDetail::Get(list)->m_pageDims;
}

// Pure arithmetic without an index check, so it also answers for an index not in use.
void FrameImageListGetPlacement(HFrameImageList list, uint32_t index, uint32_t* page, Coord2u* pos) {
    FrImageListDetail::Place(FrImageListDetail::Get(list), index, page, pos);
}

// The list keeps ownership of the texture: no reference is added for the caller.
HGrTexture FrameImageListGetPage(HFrameImageList list, uint32_t layer, uint32_t page) {
    const FrImageListDetail::CImageList* object = FrImageListDetail::Get(list);
    if (layer >= object->m_layerCount || page >= object->m_pages[layer].Count())
        return nullptr;
    return object->m_pages[layer][page];
}

HGrMaterial FrameImageListGetImage(HFrameImageList list, uint32_t index, Vec2* texDims, Vec2* texPos) {
    using namespace FrImageListDetail;
    if (!texDims)
        AssertFailed("texDims", __FILE__, __LINE__);
    if (!texPos)
        AssertFailed("texPos", __FILE__, __LINE__);
    uint32_t page;
    Coord2u pos;
    CImageList* object = Locate(list, index, &page, &pos);
    while (object->m_materials.Count() <= page)
        object->m_materials.Add(nullptr);
    // All images on a page share one material and differ only in their texture coordinates.
    if (!object->m_materials[page]) {
        HGrTexture textures[FRAME_IMAGE_LIST_LAYERS];
        uint32_t ops[FRAME_IMAGE_LIST_LAYERS];
        uint32_t flags[FRAME_IMAGE_LIST_LAYERS];
        uint32_t count = 0;
        for (uint32_t layer = 0; layer < object->m_layerCount; ++layer) {
            // Layers without this page are left out, and count keeps the arrays free of gaps.
            if (page < object->m_pages[layer].Count() && object->m_pages[layer][page]) {
                textures[count] = object->m_pages[layer][page];
                ops[count] = object->m_layers[layer].value;
                flags[count] = object->m_layers[layer].flags;
                ++count;
            }
        }
        if (!count)
            return nullptr;  // nothing was ever written to this page
        object->m_materials[page] =
            GrMaterialCreate(count, textures, ops, flags, nullptr, nullptr,
                             object->m_materialFlags | FRAME_MODEL_MATERIAL_FLAGS, object->m_sortOrder);
        if (!object->m_materials[page])
            AssertFailed("material", __FILE__, __LINE__);
    }
    // The coordinates run from the centre of the first texel to the centre of the last, which
    // keeps filtering from reaching into the next cell. A 32 pixel image at x 32 on a 128 pixel
    // page starts at 32.5/128 and spans 31/128.
    const float pw = float(object->m_pageDims.x);
    const float ph = float(object->m_pageDims.y);
    *texDims = {float(object->m_imgDims.x - 1) / pw, float(object->m_imgDims.y - 1) / ph};
    *texPos = {float(pos.x) / pw + 0.5f / pw, float(pos.y) / ph + 0.5f / ph};
    // The caller gets a reference of its own and must close it; the list keeps the cached one.
    return reinterpret_cast<HGrMaterial>(
        HandleDuplicate(reinterpret_cast<HandleRec*>(object->m_materials[page])));
}

// Flattens the image's layers into a new texture that the list does not keep, so the caller must
// close it.
HGrTexture FrameImageListGetImageTexture(HFrameImageList list, uint32_t index, Vec2* texDims, Vec2* texPos) {
    using namespace FrImageListDetail;
    if (!texDims)
        AssertFailed("imgDims", __FILE__, __LINE__);
    if (!texPos)
        AssertFailed("imgPos", __FILE__, __LINE__);
    uint32_t page;
    Coord2u pos;
    CImageList* object = Locate(list, index, &page, &pos);
    // Sides are powers of two and at least 4: 20 becomes 32 and 3 becomes 4. The image fills the
    // upper left part, and texDims covers only that.
    const Coord2u dims = {std::bit_ceil(std::max(object->m_imgDims.x, 4u)),
                          std::bit_ceil(std::max(object->m_imgDims.y, 4u))};
    const HGrTexture result = GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, dims, 0, PAGE_TEXTURE_FLAGS);
    const ImgRect cell = {pos.x, pos.y, pos.x + object->m_imgDims.x, pos.y + object->m_imgDims.y};
    for (uint32_t layer = 0; layer < object->m_layerCount; ++layer) {
        if (page >= object->m_pages[layer].Count() || !object->m_pages[layer][page])
            continue;
        // Each layer's cell goes through an ARGB scratch texture first, since the layer's pages
        // may have another format than the result.
        const HGrTexture scratch = GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, dims, 0, PAGE_TEXTURE_FLAGS);
        GrTextureBlt(scratch, {0, 0}, object->m_pages[layer][page], cell, 0, 0);
        GrTextureCopy(result, {0, 0}, scratch, layer ? 1 : 0);
        GrTextureClose(scratch);
    }
    *texDims = {float(object->m_imgDims.x - 1) / float(dims.x),
                float(object->m_imgDims.y - 1) / float(dims.y)};
    *texPos = {0.5f / float(dims.x), 0.5f / float(dims.y)};
    return result;
}

void FrameImageListSetImage(HFrameImageList list, uint32_t index, HGrTexture source, Coord2u sourcePos,
                            uint32_t sourceLevel, uint32_t flags) {
    FrImageListDetail::CImageList* object = FrImageListDetail::Get(list);
    const ImgRect rect = {sourcePos.x, sourcePos.y, sourcePos.x + object->m_imgDims.x,
                          sourcePos.y + object->m_imgDims.y};
    FrImageListDetail::Blit(object, index, {0, 0}, source, rect, sourceLevel, flags);
}

void FrameImageListSetImageEx(HFrameImageList list, uint32_t index, Coord2u offset, HGrTexture source,
                              const ImgRect& sourceRect, uint32_t sourceLevel, uint32_t flags) {
    FrImageListDetail::Blit(FrImageListDetail::Get(list), index, offset, source, sourceRect, sourceLevel,
                            flags);
}

// Reads layer 0 of the source only; bit 1 of flags picks the destination layer, as in Blit. Equal
// image sizes are required so that the copied cell fits.
void FrameImageListCopy(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList,
                        uint32_t srcIndex, uint32_t flags) {
    using namespace FrImageListDetail;
    if (!dstList)
        AssertFailed("dstList", __FILE__, __LINE__);
    if (!srcList)
        AssertFailed("srcList", __FILE__, __LINE__);
    CImageList* dst = Get(dstList);
    CImageList* src = Get(srcList);
    if (dst->m_imgDims.x != src->m_imgDims.x || dst->m_imgDims.y != src->m_imgDims.y)
        AssertFailed("m_imgDims == srcList.m_imgDims", __FILE__, __LINE__);
    CheckIndex(src, srcIndex);
    uint32_t page;
    Coord2u pos;
    Place(src, srcIndex, &page, &pos);
    if (page >= src->m_pages[0].Count() || !src->m_pages[0][page])
        return;  // an image never written is empty already
    const ImgRect rect = {pos.x, pos.y, pos.x + src->m_imgDims.x, pos.y + src->m_imgDims.y};
    Blit(dst, dstIndex, {0, 0}, src->m_pages[0][page], rect, 0, flags);
}

// The values are used when a material is built, so one already cached keeps its old values until
// its page is written again.
void FrameImageListSetValues(HFrameImageList list, uint32_t materialFlags, uint32_t sortOrder) {
    FrImageListDetail::CImageList* object = FrImageListDetail::Get(list);
    object->m_materialFlags = materialFlags;
    object->m_sortOrder = sortOrder;
}
