// Effects files from any bytes: the header, every offset, count, index, kind and name are checked
// when the table is parsed, so that the lookups the material builders make afterwards stay inside
// the tables.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/ModelTex.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzAmetLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    ModelEffectTable t;
    if (!AmetParse(data, uint32_t(size), &t))
        return 0;
    uint32_t texCount, colorCount;
    memcpy(&texCount, data + 52, 4);
    memcpy(&colorCount, data + 60, 4);
    FuzzCheck(t.layerEffects.Count() == t.ids.Count());
    for (const ModelLayerEffect& e : t.layerEffects) {
        FuzzCheck(e.ops.Count() == e.kinds.Count() && e.arrays.Count() == e.kinds.Count());
        for (uint32_t k = 0; k < e.kinds.Count(); ++k) {
            FuzzCheck(e.kinds[k] <= 2 && e.arrays[k] >= -3);
            FuzzCheck(e.kinds[k] != 0 || e.indexes[k] < colorCount);
            FuzzCheck(e.kinds[k] != 1 || e.indexes[k] < texCount);
        }
    }
    const uint32_t keys = (t.fileFlags & 1) ? t.keyIds.Count() : t.keyPaths.count;
    FuzzCheck(t.entries.Count() == t.ids.Count() * keys);
    for (const ModelMtlEntry& e : t.entries) {
        for (uint32_t k = 0; k < e.texKinds.Count(); ++k)
            FuzzCheck(e.texKinds[k] != 1 || e.texIndexes[k] < texCount);
        for (uint32_t k = 0; k < e.itemKinds.Count(); ++k)
            if (e.itemKinds[k] == 3) {
                FuzzCheck(uint64_t(e.itemValues[k]) * 4 + 4 <= t.constValues.Count());
                FuzzCheck(e.itemNames[k] < e.names.Count());
                FuzzCheck(memchr(e.names.Ptr() + e.itemNames[k], 0, e.names.Count() - e.itemNames[k]));
            }
    }
    // Every material-entry lookup of a binary material named by the first key.
    t.loaded = true;
    CModelGeometry g;
    ModelBinaryMtl row;
    g.m_binaryMtls.Add(row);
    g.m_name = u"C:\\art\\m\\model.mdl";
    g.m_amatPaths.count = 1;
    g.m_amatPaths.offsets.Add(0);
    if (t.fileFlags & 1) {
        char16_t path[3];
        MakeArchiveFilePath(keys && t.keyIds[0] ? t.keyIds[0] : 1, path);
        g.m_amatPaths.text.Append(path, 3);
    } else {
        const char16_t* key = keys ? t.keyPaths.Get(0) : u"x.amat";
        g.m_amatPaths.text.Append(key, StrLen(key) + 1);
        g.m_name = u"C:\\art\\model.mdl";
    }
    for (uint32_t id : t.ids)
        if (const ModelMtlEntry* entry = ModelEffectFindEntry(&g, &t, id, 0))
            FuzzCheck(entry->Present());
    return 0;
}

}  // namespace FuzzAmetLocal
