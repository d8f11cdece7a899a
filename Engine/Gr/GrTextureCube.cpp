// Cube textures: six square faces from memory or from DDS cube files, with their own file cache
// and frame poll; no modifications, no copies, no saving.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTextureInt.h"

#include <algorithm>
#include <bit>

namespace GrTextureCubeDetail {

uint32_t s_textureCubeCount = 0;

// Fills in the shared data interface for cubes. Since MakeExclusive refuses and Duplicate asserts,
// this data must not be passed to IGrTextureMakeExclusive.
class CIGrTextureCubeData : public CIGrTextureData {
public:
    explicit CIGrTextureCubeData(uint32_t flags) : CIGrTextureData(flags) { ++s_textureCubeCount; }
    ~CIGrTextureCubeData() override {
        MemFree(m_bits);
        ASSERT(s_textureCubeCount);
        --s_textureCubeCount;
    }

    static bool CheckDimsError(Coord2u dims) {
        return dims.x < 4 || dims.y < 4 || !std::has_single_bit(dims.x) || !std::has_single_bit(dims.y);
    }

    // Pixels stay in memory even after a device has copied them, which is why Reload has nothing
    // to do either.
    void ReleaseBits() override {}
    CIGrTexture2dData* Duplicate(uint32_t) override {
        AssertFailed("cube data is never copied", __FILE__, __LINE__);
    }
    // Does not force a load. A file that is open but not yet read is loaded by GetInfo instead.
    void Finish() override {}
    void GetInfo(GrDims* dims, uint32_t* levels, uint32_t* flags) override {
        if (!m_ready && m_file && m_file->m_file)
            m_file->Load(true, nullptr);
        // Re-arms MarkWholeDirty, which stays silent as long as an earlier invalidation has not
        // been answered by this query.
        m_wholeDirty = false;
        if (m_bits || IsRenderTarget()) {
            *dims = {m_dims.x, m_dims.y};
            *levels = m_levels;
        } else {
            *dims = {4, 4};
            *levels = 1;
        }
        *flags = m_flags;
    }
    uint32_t GetFormat() const override { return (m_bits || IsRenderTarget()) ? m_format : GR_FORMAT_DXT1; }
    uint32_t GetType() const override { return DDI_TEXTURE_CUBE; }
    bool IsComplete() const override { return m_ready; }
    bool MakeExclusive() override { return false; }
    bool SaveFile(const char16_t*) override { return false; }
    bool HasBits() const override { return m_bits != nullptr; }
    void Reload(bool) override {}

    // Adopts the caller's faces if they were transferred and pass validation, and otherwise copies
    // them face by face. The rejected result is set when a transfer was requested but adoption
    // failed. The data must have no pixels yet, so this cannot replace existing content.
    void SetBits(uint8_t*** faces, uint32_t format, Coord2u dims, uint32_t provided, uint32_t requested,
                 bool transfer, bool* rejected) {
        ASSERT(!m_bits);
        const bool adoptable = transfer && faces && ImgMemValidateCube(faces, format, dims, 0);
        *rejected = transfer && faces && !adoptable;
        const uint32_t levels = LevelCountFor(requested, dims);
        m_format = format;
        m_dims = dims;
        m_levels = levels;
        if (adoptable) {
            m_bits = faces;
        } else if (faces && !IsRenderTarget()) {
            m_bits = ImgMemAllocCube(format, dims, levels);
            for (uint32_t face = 0; face < IMG_CUBE_FACES; ++face)
                ImgConvert(m_bits[face], nullptr, format, nullptr, faces[face], nullptr, format, nullptr,
                           dims, std::min(levels, provided), 0, nullptr);
            if (transfer)
                MemFree(faces);
        }
        // Each face gets its own chain. With 1 level provided and 4 wanted, levels 1 to 3 are
        // generated six times, once per face.
        if (m_bits && provided < levels)
            for (uint32_t face = 0; face < IMG_CUBE_FACES; ++face)
                GrImageGenerateMips(m_bits[face], nullptr, format, dims.x, dims.y, provided, levels, 1.0f);
        m_ready = true;
        IGrSceneChanged();
        MarkWholeDirty();
    }

    // Frees the old pixels itself, so unlike SetBits it may be called on data that is already
    // filled. The same single block is copied to all six faces, and the smaller levels are
    // generated from it. A render target only gets the description.
    void SetPlaceholder() override {
        MemFree(m_bits);
        m_bits = nullptr;
        m_format = GR_FORMAT_DXT1;
        m_dims = {4, 4};
        m_levels = (m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : ImgCalcLevelCount(m_dims);
        if (!IsRenderTarget()) {
            m_bits = ImgMemAllocCube(m_format, m_dims, m_levels);
            const uint8_t* level[1] = {g_grTexturePlaceholder};
            for (uint32_t face = 0; face < IMG_CUBE_FACES; ++face) {
                ImgConvert(m_bits[face], nullptr, m_format, nullptr, level, nullptr, m_format, nullptr,
                           m_dims, 1, 0, nullptr);
                GrImageGenerateMips(m_bits[face], nullptr, m_format, 4, 4, 1, m_levels, 1.0f);
            }
        }
        m_ready = true;
        IGrSceneChanged();
        MarkWholeDirty();
    }

    // The file's image is always handed over, never shared. The assert demands that it could be
    // adopted as it is, without a copy.
    bool SetFileBits(void* image, uint32_t format, Coord2u dims, uint32_t levels) override {
        bool rejected = false;
        SetBits(static_cast<uint8_t***>(image), format, dims, levels, levels, true, &rejected);
        ASSERT(!rejected);
        return true;
    }

    // Indexed by face, then by level. Null until pixels are set, and for a render target.
    uint8_t*** m_bits = nullptr;
};

HGrTextureCube MakeHandle(CIGrTexture* texture) {
    return reinterpret_cast<HGrTextureCube>(
        HandleCreate(texture, "HGrTextureCube", GR_KEY_TEXTURE_CUBE, nullptr, nullptr));
}

}  // namespace GrTextureCubeDetail

// The faces must be square with a power-of-two side of at least 4. If the flags transfer
// ownership, the caller may not use the faces afterwards: they are either adopted or copied and
// freed. The transfer bit is read from the argument because the data object strips it from its own
// flags.
HGrTextureCube GrTextureCubeCreate(uint8_t*** faces, uint32_t format, Coord2u dims, uint32_t levels,
                                   uint32_t flags) {
    using GrTextureCubeDetail::CIGrTextureCubeData;
    ASSERT(PropIsInteractive());
    ASSERT(faces);
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(!CIGrTextureCubeData::CheckDimsError(dims));
    ASSERT(dims.x == dims.y);
    ASSERT(levels);
    ASSERT(!(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    CIGrTextureCubeData* data = new CIGrTextureCubeData(flags);
    bool rejected = false;
    data->SetBits(faces, format, dims, levels, levels, (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0,
                  &rejected);
    return GrTextureCubeDetail::MakeHandle(IGrTextureWrap(data, true));
}

HGrTextureCube GrTextureCubeCreateFromFile(const char16_t* fileName, uint32_t flags) {
    using GrTextureCubeDetail::CIGrTextureCubeData;
    ASSERT(PropIsInteractive());
    ASSERT(fileName);
    ASSERT(!(flags & GR_TEXTURE_CURSOR));
    ASSERT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP));
    ASSERT(!(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    // The level choice is part of the cache key, so one file opened with and without NO_MIP_LEVELS
    // gives two separate data objects.
    const uint32_t mipsKey = (flags & GR_TEXTURE_NO_MIP_LEVELS) ? 0 : 1;
    CIGrTextureFile* file = IGrTextureFileFind(fileName, mipsKey, true);
    CIGrTextureData* data;
    bool created = false;
    if (file) {
        data = file->m_data;
        // A cache hit adds the new caller's flags to those already set. Flags accumulate across
        // callers and none is removed here.
        data->m_flags |= CIGrTextureData::ProcessFlags(flags);
    } else {
        data = new CIGrTextureCubeData(flags);
        file = IGrTextureFileAdd(fileName, mipsKey, data, true);
        created = true;
    }
    // Read-only data accepts one owner, so an existing texture object has to be reused. A new one
    // is made only when the cached data has none at the moment.
    CIGrTexture* texture = data->m_readOnlyTexture ? data->m_readOnlyTexture : IGrTextureWrap(data, true);
    HGrTextureCube handle = GrTextureCubeDetail::MakeHandle(texture);
    // The first load comes last, when the data already has an owner and a handle. A cache hit
    // skips it, because the call that created the entry has started it.
    if (created)
        IGrTextureFileFirstLoad(file, data);
    return handle;
}

void GrTextureCubeClose(HGrTextureCube texture) {
    HandleGetObject(reinterpret_cast<const HandleRec*>(texture), GR_KEY_TEXTURE_CUBE);
    HandleClose(reinterpret_cast<HandleRec*>(texture));
}

void GrTextureCubeProcessFrame() {
    IGrTextureFilePoll(true);
}

void DdiTextureCubeBlt(uint32_t id, uint32_t face, void* destBits, uint32_t destFormat, uint32_t destPitch,
                       uint32_t level) {
    using GrTextureCubeDetail::CIGrTextureCubeData;
    CIGrTextureData* base = IGrIdLookupAs<CIGrTextureData>(DDI_ID_TEXTURE, id);
    ASSERT(base->GetType() == DDI_TEXTURE_CUBE);
    ASSERT(!base->IsRenderTarget());
    ASSERT(face < IMG_CUBE_FACES);
    CIGrTextureCubeData* data = static_cast<CIGrTextureCubeData*>(base);
    const uint8_t* bits = nullptr;
    uint32_t format = GR_FORMAT_DXT1;
    Coord2u dims{std::max(4u >> level, 1u), std::max(4u >> level, 1u)};
    if (data->m_bits) {
        ASSERT(level < data->m_levels);
        bits = data->m_bits[face][level];
        format = data->m_format;
        dims = {std::max(data->m_dims.x >> level, 1u), std::max(data->m_dims.y >> level, 1u)};
        if (!bits) {
            format = GR_FORMAT_DXT1;
            dims = {std::min(dims.x, 4u), std::min(dims.y, 4u)};
        }
    }
    if (!bits)
        bits = g_grTexturePlaceholder;
    IGrTextureBltLevel(destBits, destFormat, destPitch, bits, format, dims);
}

uint32_t IGrTextureLiveCount(bool cube) {
    return cube ? GrTextureCubeDetail::s_textureCubeCount : IGrTexture2dLiveCount();
}
