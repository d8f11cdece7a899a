// Texture sheets: one texture cut into rectangles on demand, each handed out as a texture object
// of its own on the sheet's data and given back when its last holder lets go.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrTextureInt.h"

#include <algorithm>

// ---- The packer ----

CIGrRectangleSheet::CIGrRectangleSheet(uint32_t width, uint32_t height)
    : m_totalTexels(width * height), m_freeTexels(width * height) {
    m_root = NewNode(nullptr, 0, 0, width, height);
}

CIGrRectangleSheet::~CIGrRectangleSheet() {
    FreeTree(m_root);
    m_nodes.Destroy();
}

CIGrRectangleSheet::Node* CIGrRectangleSheet::NewNode(Node* parent, uint32_t x0, uint32_t y0, uint32_t x1,
                                                      uint32_t y1) {
    // Splitting fills both child pointers and merging clears both, so the other methods test
    // child[0] alone to tell a leaf from a split node.
    Node* node = static_cast<Node*>(m_nodes.Alloc(sizeof(Node), "CIGrRectangleSheet::Node"));
    *node = {Node::GUARD_VALUE, parent, {nullptr, nullptr}, false, x0, y0, x1, y1};
    return node;
}

void CIGrRectangleSheet::FreeTree(Node* node) {
    while (node) {
        if (node->child[0])
            FreeTree(node->child[0]);
        Node* next = node->child[1];
        m_nodes.Free(node);
        node = next;
    }
}

// Searches depth first for a leaf that holds w x h and cuts it down to the exact size. Cuts are
// made only in a leaf already known to be big enough, so a search that returns null leaves the
// tree as it was. With testOnly the cuts are still made, but the leaf stays unused and the caller
// has to pass it to Free.
CIGrRectangleSheet::Node* CIGrRectangleSheet::Find(uint32_t w, uint32_t h, Node* node, bool testOnly) {
    ASSERT(node);
    while (node->child[0]) {
        ASSERT(node->child[1]);
        // A first child of exactly the wanted height is tried before its sibling, so equal heights
        // gather in one strip; otherwise the strip is kept for last.
        const bool firstIsZero = h == node->child[0]->y1 - node->child[0]->y0;
        Node* first = node->child[firstIsZero ? 0 : 1];
        if (Node* found = Find(w, h, first, testOnly))
            return found;
        node = node->child[firstIsZero ? 1 : 0];
    }
    for (;;) {
        const uint32_t width = node->x1 - node->x0;
        const uint32_t height = node->y1 - node->y0;
        if (node->used || width < w || height < h)
            return nullptr;
        if (width == w && height == h) {
            if (!testOnly)
                node->used = true;
            return node;
        }
        const bool leftChild = node->parent && node->parent->child[0] == node;
        // In an empty 256 x 256 sheet a 64 x 32 request first cuts off a 256 x 32 strip, since the
        // root is no left child and the heights differ. The strip has the right height, so the
        // next cut is at x = 64 and leaves 192 x 32 for later requests of that height.
        if (h == height || (leftChild && w != width)) {
            node->child[0] = NewNode(node, node->x0, node->y0, node->x0 + w, node->y1);
            node->child[1] = NewNode(node, node->x0 + w, node->y0, node->x1, node->y1);
        } else {
            node->child[0] = NewNode(node, node->x0, node->y0, node->x1, node->y0 + h);
            node->child[1] = NewNode(node, node->x0, node->y0 + h, node->x1, node->y1);
        }
        node = node->child[0];
    }
}

// Gives a leaf back, joins it with its sibling if that is an unused leaf too, and repeats the step
// one level up.
void CIGrRectangleSheet::Free(Node* node) {
    for (;;) {
        ASSERT(node->guardValue == Node::GUARD_VALUE);
        ASSERT(!node->child[0] && !node->child[1]);
        // Leaves from a test search and parents that were just merged were not charged, so adding
        // their area would push the free total too high.
        if (node->used) {
            m_freeTexels += (node->x1 - node->x0) * (node->y1 - node->y0);
            ASSERT(m_freeTexels <= m_totalTexels);
        }
        node->used = false;
        Node* parent = node->parent;
        if (!parent)
            return;
        Node* sibling = parent->child[parent->child[0] == node ? 1 : 0];
        if (sibling->child[0] || sibling->used)
            return;
        m_nodes.Free(parent->child[0]);
        m_nodes.Free(parent->child[1]);
        parent->child[0] = nullptr;
        parent->child[1] = nullptr;
        node = parent;
    }
}

CIGrRectangleSheet::Node* CIGrRectangleSheet::Alloc(uint32_t w, uint32_t h) {
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the test.
    if (uint64_t(w) * h > m_freeTexels)
        return nullptr;
    Node* leaf = Find(w, h, m_root, false);
    if (leaf)
        m_freeTexels -= w * h;
    return leaf;
}

// The quarter rule speaks for the free area alone, so callers still have to handle a null from
// Alloc. In a 256 x 256 sheet it starts at 16384 texels, such as 128 x 128.
bool CIGrRectangleSheet::CanFit(uint32_t w, uint32_t h) {
    const uint64_t area = uint64_t(w) * h;
    if (area > m_freeTexels)
        return false;
    // A quarter of the sheet or more is answered without a search.
    if (area >= m_totalTexels / 4)
        return true;
    Node* leaf = Find(w, h, m_root, true);
    if (!leaf)
        return false;
    // Joins the cuts of the test search again; the leaf is unused, so the free total does not
    // move.
    Free(leaf);
    return true;
}

// ---- Sheets ----

struct GrTextureSheetRecord {
    // Points into the packer's tree, so it must not be followed once sheet is null.
    CIGrRectangleSheet::Node* leaf;
    // Set to null when the sheet dies first; OnRelease then deletes the record instead of
    // returning it.
    CIGrTextureSheet* sheet;
};

class CIGrTextureSheet : public CHandleObject {
public:
    CIGrTextureSheet(Coord2u dims, uint32_t format, uint32_t flags)
        : m_flags(flags), m_format(format), m_dims(dims), m_packer(dims.x, dims.y) {}
    ~CIGrTextureSheet() override;

    CIGrTexture* Alloc(Coord2u dims, ImgRect* rect);
    CIGrTexture2dData* SheetData();
    static void OnRelease(CIGrTexture* texture, void* user);

    // Records of rectangles now handed out; each one is also the user pointer of its texture's
    // release callback.
    TArray<GrTextureSheetRecord*> m_live{64};
    uint32_t m_flags;
    uint32_t m_format;
    Coord2u m_dims;
    CIGrRectangleSheet m_packer;
    // Records whose rectangle came back, kept for reuse and deleted with the sheet.
    TArray<GrTextureSheetRecord*> m_spare{64};
    CIGrTexture* m_texture = nullptr;
};

namespace GrTextureSheetDetail {

void RemoveRecord(TArray<GrTextureSheetRecord*>& list, GrTextureSheetRecord* record) {
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i] == record) {
            list.DeleteRange(i, 1);
            return;
        }
    }
}

CIGrTextureSheet* FromHandle(HGrTextureSheet sheet) {
    CIGrTextureSheet* ptr = static_cast<CIGrTextureSheet*>(
        HandleGetObject(reinterpret_cast<const HandleRec*>(sheet), GR_KEY_TEXTURE_SHEET));
    ASSERT(ptr);
    return ptr;
}

}  // namespace GrTextureSheetDetail

CIGrTextureSheet::~CIGrTextureSheet() {
    if (m_texture)
        m_texture->Release();
    for (GrTextureSheetRecord* record : m_spare)
        delete record;
    // Rectangles still handed out stay drawable; their records free themselves.
    for (GrTextureSheetRecord* record : m_live)
        record->sheet = nullptr;
    m_live.Destroy();
    m_spare.Destroy();
    ASSERT(!m_refCount);
}

CIGrTexture2dData* CIGrTextureSheet::SheetData() {
    // The data is made on first use and marked ready without pixels; IGrTextureSheetAllocData
    // allocates the levels later. The sheet holds one reference on the wrapping texture until its
    // destructor.
    if (!m_texture) {
        CIGrTexture2dData* data = new CIGrTexture2dData(m_flags | GR_TEXTURE_ENABLE_MODIFICATION);
        data->m_format = m_format;
        data->m_dims = m_dims;
        data->m_levels = (data->m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : ImgCalcLevelCount(m_dims);
        data->m_ready = true;
        IGrSceneChanged();
        data->MarkDirty();
        m_texture = IGrTextureWrap(data, false);
        m_texture->AddRef();
    }
    return static_cast<CIGrTexture2dData*>(m_texture->m_data);
}

// Runs when a handed-out texture is released. The record leaves the live list before it becomes
// spare, because the next Alloc may overwrite it.
void CIGrTextureSheet::OnRelease(CIGrTexture*, void* user) {
    GrTextureSheetRecord* record = static_cast<GrTextureSheetRecord*>(user);
    if (CIGrTextureSheet* sheet = record->sheet) {
        GrTextureSheetDetail::RemoveRecord(sheet->m_live, record);
        sheet->m_packer.Free(record->leaf);
        sheet->m_spare.Add(record);
    } else {
        delete record;
    }
}

// Returns null and leaves rect alone when nothing fits. No reference is added here: callers either
// call AddRef or make a handle.
CIGrTexture* CIGrTextureSheet::Alloc(Coord2u dims, ImgRect* rect) {
    CIGrRectangleSheet::Node* leaf = m_packer.Alloc(dims.x, dims.y);
    if (!leaf)
        return nullptr;
    ASSERT(rect);
    *rect = {leaf->x0, leaf->y0, leaf->x1, leaf->y1};
    CIGrTexture2dData* data = SheetData();
    GrTextureSheetRecord* record;
    if (m_spare.Count()) {
        record = m_spare.Top();
        m_spare.SetCount(m_spare.Count() - 1);
    } else {
        record = new GrTextureSheetRecord;
    }
    record->leaf = leaf;
    record->sheet = this;
    m_live.Add(record);
    CIGrTexture* texture = IGrTextureWrap(data, false);
    IGrTextureSetReleaseCallback(texture, OnRelease, record);
    return texture;
}

CIGrTextureSheet* IGrTextureSheetCreate(Coord2u dims, uint32_t format, uint32_t flags) {
    return new CIGrTextureSheet(dims, format, flags);
}

void IGrTextureSheetDestroy(CIGrTextureSheet* sheet) {
    delete sheet;
}

CIGrTexture* IGrTextureSheetAllocData(CIGrTextureSheet* sheet, Coord2u dataDims, const uint8_t* const* bits,
                                      uint32_t format, Coord2u dims, uint32_t levels, ImgRect* rect) {
    CIGrTexture* texture = sheet->Alloc(dataDims, rect);
    if (!texture)
        return nullptr;
    CIGrTexture2dData* data = static_cast<CIGrTexture2dData*>(texture->m_data);
    if (sheet->m_flags & GR_TEXTURE_NO_MIP_LEVELS)
        ASSERT(levels == 1);
    ASSERT(data->m_ready);
    // Has to be read before AllocLevels, which fills in m_bits; the choice of dirty area below
    // depends on it.
    const bool existed = data->m_bits != nullptr;
    // The rest of a new sheet is cleared: filtering and mip levels read past a rectangle's edge.
    if (!existed)
        data->AllocLevels(true);
    const ImgRect source{0, 0, dataDims.x, dataDims.y};
    ImgBlt(data->m_bits, nullptr, data->m_format, {rect->x0, rect->y0}, data->m_dims, nullptr, bits, nullptr,
           format, source, dims, nullptr, std::min(data->m_levels, levels), 0, nullptr);
    // On a sheet that already had pixels just the new rectangle changed. On a new one the cleared
    // surroundings are new as well, so the whole texture is marked.
    if (existed) {
        const uint32_t dirty[4] = {rect->x0, rect->y0, rect->x0 + dataDims.x, rect->y0 + dataDims.y};
        data->AddDirtyRect(dirty);
    } else {
        data->MarkDirty();
    }
    texture->AddRef();
    return texture;
}

HGrTextureSheet GrTextureSheetCreate(Coord2u dims) {
    ASSERT(PropIsInteractive());
    CIGrTextureSheet* sheet = IGrTextureSheetCreate(
        dims, GR_FORMAT_ARGB_8888,
        DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL);
    return reinterpret_cast<HGrTextureSheet>(
        HandleCreate(sheet, "HGrTextureSheet", GR_KEY_TEXTURE_SHEET, nullptr, nullptr));
}

HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheet, Coord2u dims, ImgRect* rect) {
    CIGrTexture* texture = GrTextureSheetDetail::FromHandle(sheet)->Alloc(dims, rect);
    return texture ? IGrTextureMakeHandle(texture) : nullptr;
}

bool GrTextureSheetCanFit(HGrTextureSheet sheet, Coord2u dims) {
    return GrTextureSheetDetail::FromHandle(sheet)->m_packer.CanFit(dims.x, dims.y);
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet) {
    CIGrTextureSheet* ptr = GrTextureSheetDetail::FromHandle(sheet);
    // Called for its side effect: m_texture is null until the first SheetData call.
    ptr->SheetData();
    return IGrTextureMakeHandle(ptr->m_texture);
}

bool GrTextureSheetIsFull(HGrTextureSheet sheet) {
    // True only when no texel is left, so a sheet with nothing but small scraps does not count as
    // full.
    return !GrTextureSheetDetail::FromHandle(sheet)->m_packer.FreeTexels();
}

void GrTextureSheetClose(HGrTextureSheet sheet) {
    // The result is dropped; the call checks that the handle names a sheet before it is closed.
    GrTextureSheetDetail::FromHandle(sheet);
    HandleClose(reinterpret_cast<HandleRec*>(sheet));
}

// The packer is a member of the sheet, so the pointer is good only while the sheet lives. Space
// taken through it gets no record and has to be freed through it too.
CIGrRectangleSheet* IGrTextureSheetPacker(HGrTextureSheet sheet) {
    return &GrTextureSheetDetail::FromHandle(sheet)->m_packer;
}
