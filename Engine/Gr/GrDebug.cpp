// Debug materials: per debug mode, the flat materials drawn in place of every submodel's own.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrMaterialObjInt.h"
#include "Engine/Gr/Img/Img.h"

namespace GrDebugDetail {

// Keeps a material together with the draw ids copied out of it, so that a lookup hands back plain
// words without going through the material. The struct has no destructor, so copying an entry
// leaves the reference count alone; the destructor of CIGrDebugMaterials drops the reference.
struct Entry {
    GrMaterialObjDetail::CIGrMaterial* m_material = nullptr;
    uint32_t shaderId = 0;
    uint32_t passFlags = 0;
    uint32_t texturesId = 0;
    uint32_t flags = 0;
};

class CIGrDebugMaterials : public CGrIdObject {
public:
    ~CIGrDebugMaterials() override {
        for (Entry& entry : m_entries) {
            ASSERT(entry.m_material);
            entry.m_material->Release();
        }
    }
    bool m_forceClear = false;
    // Ordered in pairs: the even index was built with flags 0x100, the odd one with 0x180 for
    // materials that disable culling. Mode 5 has three pairs, the other modes one.
    TArray<Entry> m_entries;
};

struct Layer {
    uint32_t color;
    uint32_t op;
    uint32_t flags;
};

// A 4 x 4 DXT1 texture of one colour.
CIGrTexture* ColorTexture(uint32_t color) {
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_DXT1, {4, 4}, 1, nullptr);
    // A 4 x 4 image is exactly one DXT1 block, so one solid block fills it. The layer colours
    // carry no alpha, hence the forced 0xFF.
    ImgDxtSolidColorBlock(bits[0], 0xFF000000 | color, false);
    CIGrTexture* texture = IGrTextureCreate(bits, GR_FORMAT_DXT1, {4, 4}, 1, 0);
    MemFree(bits);
    return texture;
}

// Two layers is the limit because the local arrays below have two elements.
void AddEntry(CIGrDebugMaterials* debug, uint32_t layerCount, const Layer* layers, uint32_t flags) {
    ASSERT(layerCount <= 2);
    CIGrTexture* textures[2] = {};
    uint32_t ops[2] = {};
    uint32_t texFlags[2] = {};
    const int32_t arrays[2] = {-1, -1};
    for (uint32_t layer = 0; layer < layerCount; ++layer) {
        textures[layer] = ColorTexture(layers[layer].color);
        ops[layer] = layers[layer].op;
        texFlags[layer] = layers[layer].flags;
    }
    GrMaterialObjDetail::CIGrMaterial* material =
        IGrMaterialCreateLayers(layerCount, textures, ops, texFlags, arrays, nullptr, flags, 0, 0);
    ASSERT(material);
    // Drops the references that ColorTexture returned; they were needed here only to build the
    // material.
    for (uint32_t layer = 0; layer < layerCount; ++layer)
        textures[layer]->Release();
    Entry entry;
    // The entry takes over the reference that came with the new material, so there is no AddRef.
    entry.m_material = material;
    entry.shaderId = material->m_shader->m_id;
    entry.passFlags = material->m_shader->m_passFlags;
    entry.texturesId = material->m_textures->m_id;
    entry.flags = material->m_flags;
    debug->m_entries.Add(entry);
}

void AdjustClear(CGrIdObject* debug, uint32_t* flags, uint32_t* color) {
    GrDebugAdjustClear(debug, flags, color);
}

}  // namespace GrDebugDetail

// Modes 0 and 1 need no materials and give null. Otherwise the result carries one reference, which
// the caller must release.
CGrIdObject* GrDebugCreate(uint32_t debugMode) {
    using namespace GrDebugDetail;
    uint8_t* record = IGrDeviceAllocCommand(GrDeviceGetCurrentId(), 1, 12);
    DdiWriteWord(record, 4, DDI_CMD_DEBUG_OVERLAY);
    // Written for every mode, ahead of the early return, so that choosing another mode switches
    // off the overlay that mode 1 switched on.
    DdiWriteWord(record, 8, debugMode == 1 ? 1 : 0);
    if (debugMode < 2 || debugMode >= GR_DEBUGS)
        return nullptr;
    CIGrDebugMaterials* debug = new CIGrDebugMaterials;
    debug->AddRef();
    debug->m_forceClear = debugMode == 2 || debugMode == 3;
    if (debugMode == 5) {
        const uint32_t colors[6] = {0xE0E0E0, 0x00A0FF, 0xFF0000, 0xFF0000, 0xE000E0, 0xE000E0};
        for (uint32_t index = 0; index < 6; ++index) {
            const Layer layer = {colors[index], 0, 0x22};
            AddEntry(debug, 1, &layer, (index & 1) ? 0x180 : 0x100);
        }
        return debug;
    }
    Layer layers[2];
    uint32_t layerCount = 1;
    if (debugMode == 2) {
        layers[0] = {0x202020, 3, 0};
    } else if (debugMode == 3) {
        layers[0] = {0x202020, 3, 0};
        layers[1] = {0x202020, 3, GR_TEXFLAG_NEW_PASS};
        layerCount = 2;
    } else {
        layers[0] = {0xE0E0FF, 0, 0x22};
        layers[1] = {0x303040, 0, GR_TEXFLAG_NEW_PASS};
        layerCount = 2;
    }
    AddEntry(debug, layerCount, layers, 0x100);
    AddEntry(debug, layerCount, layers, 0x180);
    return debug;
}

void GrDebugGetMaterial(CGrIdObject* debugObject, uint32_t* shaderId, uint32_t* passFlags,
                        uint32_t* texturesId, uint32_t* flags) {
    GrDebugDetail::CIGrDebugMaterials* debug = static_cast<GrDebugDetail::CIGrDebugMaterials*>(debugObject);
    // Six entries mean mode 5, where the incoming flags also choose the pair. With a bit of
    // 0xE0000 set and culling disabled the index is 4 + 1 = 5; the 0xE0000 test wins over the pass
    // flag. The arguments are read here before they are overwritten below.
    uint32_t index = 0;
    if (debug->m_entries.Count() == 6) {
        if (*flags & 0xE0000)
            index = 4;
        else if (*passFlags & 0x4000000)
            index = 2;
    }
    if (*flags & GR_MATERIAL_DISABLE_CULLING)
        index += 1;
    ASSERT(index < debug->m_entries.Count());
    const GrDebugDetail::Entry& entry = debug->m_entries[index];
    ASSERT(entry.m_material);
    *shaderId = entry.shaderId;
    *passFlags = entry.passFlags;
    *texturesId = entry.texturesId;
    *flags = entry.flags;
}

void GrDebugAdjustClear(CGrIdObject* debugObject, uint32_t* clearFlags, uint32_t* color) {
    if (static_cast<GrDebugDetail::CIGrDebugMaterials*>(debugObject)->m_forceClear) {
        *clearFlags |= 1;
        *color = 0x80;
    }
}

namespace GrDebugDetail {

// The value itself is unimportant: the comma chain in the initializer installs the module's
// functions in the device's step table during static initialization.
const bool s_debugStepsSet =
    (IGrDeviceSteps()->debugCreate = GrDebugCreate, IGrDeviceSteps()->debugAdjustClear = AdjustClear,
     IGrDeviceSteps()->materialPollFiles = GrMaterialPollFiles, true);

}  // namespace GrDebugDetail
