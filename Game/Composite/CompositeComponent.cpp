/*
 * Loads and shares component textures through a cache, and holds the geometry, textures and dyes
 * of one body or item part. Set looks a composite up in the catalogue and fetches its textures;
 * where a full-size file is still absent, the cache may supply an enlarged half-size one.
 * ReloadPending later swaps such placeholders for the real textures, and Paint hands the results
 * to the blit functions. Cache entries own one handle each and every lookup returns a further one,
 * so users close theirs independently of the cache.
 */
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/GrImage.h"
#include "Game/Composite/CompositeInt.h"
#include "Game/Const/Const.h"

namespace {

// The key is a file id, with CACHE_KEY_HALF for half size, or a class id in the skin cache. The
// enlarged field marks a placeholder, and the entry owns its texture handle until it is replaced
// or flushed.
struct CompositeCacheEntry {
    uint32_t key;
    uint32_t enlarged;
    HGrTexture texture;
};

// Both caches stay small (the textures of the parts on screen), so a list is searched.
TArray<CompositeCacheEntry> s_textureCache;
TArray<CompositeCacheEntry> s_skinCache;

// Keeps the two sizes of one texture apart: file 0x1234 is cached under 0x1234 and 0x80001234.
// Catalogue parsing rejects file ids with this bit, so the keys cannot collide.
constexpr uint32_t CACHE_KEY_HALF = 0x80000000;

// The result is a separate handle to the same texture, which the receiver must close.
HGrTexture NewHandle(HGrTexture texture) {
    return reinterpret_cast<HGrTexture>(HandleDuplicate(reinterpret_cast<HandleRec*>(texture)));
}

int32_t Find(const TArray<CompositeCacheEntry>& cache, uint32_t key) {
    for (uint32_t i = 0; i < cache.Count(); ++i)
        if (cache[i].key == key)
            return int32_t(i);
    return -1;
}

void Empty(TArray<CompositeCacheEntry>* cache) {
    for (CompositeCacheEntry& entry : *cache)
        GrTextureClose(entry.texture);
    cache->Destroy();
}

// The half-size file doubled: its top level scaled up, its own levels kept below, so that a part
// shows at once while its full-size file is on its way. Null when the half file cannot be read.
HGrTexture MakePlaceholder(const char16_t* halfPath) {
    uint8_t** src = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{0, 0};
    if (!GrImageLoadFile(halfPath, &src, nullptr, &format, &dims, &levels))
        return nullptr;
    if (!src)
        AssertFailed("srcBits", __FILE__, __LINE__);
    const Coord2u big{dims.x * 2, dims.y * 2};
    // One more level than the half file has: 64x64 with 7 levels becomes 128x128 with 8. Level 0
    // is the enlarged picture, and the original levels move down by one, where their sizes fit
    // exactly.
    uint8_t** dest = GrImageAlloc(format, big, levels + 1, nullptr);
    if (!dest)
        AssertFailed("imgBits", __FILE__, __LINE__);
    GrImageScale(dest[0], nullptr, format, big, src[0], nullptr, format, dims, 1.0f);
    GrImageBlt(dest + 1, nullptr, format, src, nullptr, format, dims, levels, 0);
    HGrTexture texture = GrTextureCreate(dest, format, big, levels + 1, GR_TEXTURE_ENABLE_MODIFICATION);
    if (!texture)
        AssertFailed("texture", __FILE__, __LINE__);
    GrImageFree(dest);
    GrImageFree(src);
    return texture;
}

}  // namespace

HGrTexture CompositeCacheGetTexture(uint32_t fileId, uint32_t flags, uint32_t* enlarged) {
    if (!fileId)
        AssertFailed("fileId", __FILE__, __LINE__);
    // Both half-size modes use the same key, so whichever is loaded first serves later requests of
    // either kind.
    const uint32_t key = (flags & COMPOSITE_CACHE_HALF) ? fileId | CACHE_KEY_HALF : fileId;
    const uint32_t loadId = (flags & 3) == COMPOSITE_CACHE_HALF ? fileId + 1 : fileId;
    char16_t path[3];
    MakeArchiveFilePath(loadId, path);
    const bool present = ArchiveFileExistsPath(nullptr, path);

    const int32_t found = Find(s_textureCache, key);
    if (found >= 0) {
        CompositeCacheEntry& entry = s_textureCache[uint32_t(found)];
        // A cached entry is reused unless it is a placeholder, full size is wanted and the full
        // file is now present. In that one case it is dropped and loaded again below.
        if (!(entry.enlarged && !(flags & COMPOSITE_CACHE_HALF) && present)) {
            if (enlarged)
                *enlarged = entry.enlarged;
            return NewHandle(entry.texture);
        }
        // The full file has arrived: the placeholder gives way.
        GrTextureClose(entry.texture);
        s_textureCache.DeleteUnordered(uint32_t(found));
    }

    HGrTexture texture = nullptr;
    uint32_t isEnlarged = 0;
    if ((flags & 3) == 3) {
        texture = GrTextureCreateFromFile(path, GR_TEXTURE_ENABLE_MODIFICATION);
        if (!texture)
            AssertFailed("texture", __FILE__, __LINE__);
        GrTextureRemoveLevel(texture, true);
    } else {
        if ((flags & 3) == COMPOSITE_CACHE_PLACEHOLDER && !present) {
            char16_t halfPath[3];
            MakeArchiveFilePath(fileId + 1, halfPath);
            texture = MakePlaceholder(halfPath);
            // Set only when a placeholder was really built; if the half file could not be read,
            // the full path is tried below like an ordinary load.
            isEnlarged = texture != nullptr;
        }
        if (!texture) {
            texture = GrTextureCreateFromFile(path, GR_TEXTURE_ENABLE_MODIFICATION);
            if (!texture)
                AssertFailed("texture", __FILE__, __LINE__);
        }
    }
    // The cache keeps the created handle itself, and the caller gets a duplicate.
    s_textureCache.Add({key, isEnlarged, texture});
    if (enlarged)
        *enlarged = isEnlarged;
    return NewHandle(texture);
}

// Null means the class has no cached skin yet; otherwise the caller receives its own handle to
// close.
HGrTexture CompositeSkinCacheGet(uint32_t classId) {
    const int32_t found = Find(s_skinCache, classId);
    return found >= 0 ? NewHandle(s_skinCache[uint32_t(found)].texture) : nullptr;
}

// Stores its own duplicate, so the caller's handle stays the caller's. Nothing checks for an
// existing entry, and Find stops at the first match, so a second texture for the same class would
// not be returned.
void CompositeSkinCacheAdd(uint32_t classId, HGrTexture texture) {
    s_skinCache.Add({classId, 0, NewHandle(texture)});
}

// Only the caches' own handles are closed; components that still hold textures must close theirs.
void CompositeCacheFlush() {
    Empty(&s_textureCache);
    Empty(&s_skinCache);
}

uint32_t CompositeCacheCount() {
    return s_textureCache.Count() + s_skinCache.Count();
}

// ---- Dyes ----

CompositeDye::CompositeDye(float brightness, float contrast, float hue, float saturation, float value)
    : m_values{brightness, contrast, hue, saturation, value} {}

CompositeDye::CompositeDye(const uint8_t color[5]) {
    ConstColor c;
    ConstItemColorToFloats(color, &c);
    m_values[0] = c.f0;
    m_values[1] = c.f1;
    m_values[2] = c.f2;
    m_values[3] = c.f3;
    m_values[4] = c.f4;
}

void CompositeDye::Apply(HGrTexture texture) const {
    GrTextureAdjustColor(texture, m_values[0], m_values[1], m_values[2], m_values[3], m_values[4]);
}

// ---- Components ----

CompositeComponent::~CompositeComponent() {
    Clear();
}

// Returns the component to an empty state in which Set can be used again; nulling the pointers
// keeps a second call, such as the destructor's, from releasing anything twice.
void CompositeComponent::Clear() {
    m_flags = 0;
    m_fileBase = 0;
    m_id = 0;
    m_geometry = 0;
    for (HGrTexture& texture : m_texture) {
        if (texture)
            GrTextureClose(texture);
        texture = nullptr;
    }
    delete m_dye1;
    delete m_dye2;
    m_dye1 = m_dye2 = nullptr;
}

// Replaces the composite but leaves the dyes as they are. On return, pending tells whether a
// texture is still a placeholder and ReloadPending has to be called later.
void CompositeComponent::Set(CompositeId id, uint32_t sex, uint32_t resolution, uint32_t* pending) {
    if (!id)
        AssertFailed("id", __FILE__, __LINE__);
    const CompositeEntry* entry = CompositeDataGetEntry(id);
    const uint32_t base = sex == 1 ? COMPOSITE_FILE_SEX1_BASE : 0;
    m_fileBase = base;
    // A plain assignment, so placeholder bits left from the previous composite are cleared before
    // new ones are set.
    m_flags = (entry->info & COMPOSITE_INFO_OVERLAY) ? COMPOSITE_COMPONENT_OVERLAY : 0;
    if (resolution == 1)
        m_flags += COMPOSITE_COMPONENT_HALF;
    // Items are dyed only where the entry has a mask file, or a skin tint for the skin texture.
    // Other kinds can be dyed in both textures, and with no mask the whole texture takes the dye.
    if ((entry->info >> COMPOSITE_INFO_KIND_SHIFT) >= COMPOSITE_KIND_ITEM) {
        if (entry->file[base + 2])
            m_flags += COMPOSITE_COMPONENT_MASK1;
        if (entry->file[base + 4] || (entry->info & COMPOSITE_INFO_SKIN_TINT))
            m_flags += COMPOSITE_COMPONENT_DYE_SKIN;
    } else {
        m_flags += COMPOSITE_COMPONENT_MASK1 | COMPOSITE_COMPONENT_DYE_SKIN;
    }
    m_id = id;
    m_geometry = entry->file[base];
    // Half size reads its own file directly; only full size can end up with placeholders.
    const uint32_t cacheFlags = resolution == 1 ? COMPOSITE_CACHE_HALF : COMPOSITE_CACHE_PLACEHOLDER;
    for (uint32_t i = 0; i < 4; ++i) {
        if (m_texture[i])
            GrTextureClose(m_texture[i]);
        m_texture[i] = nullptr;
        // The slot at base is geometry and the next four are textures: colour, its mask, skin, its
        // mask. Bits 5 to 8 of m_flags mark those that are placeholders, so texture 2 uses bit 7.
        if (const uint32_t file = entry->file[base + 1 + i]) {
            uint32_t enlarged = 0;
            m_texture[i] = CompositeCacheGetTexture(file, cacheFlags, &enlarged);
            if (enlarged)
                m_flags |= 1u << (5 + i);
        }
    }
    if (pending)
        *pending = (m_flags & COMPOSITE_COMPONENT_PLACEHOLDERS) != 0;
}

uint32_t CompositeComponent::GetGeometry(uint32_t* overlay) const {
    if (!m_id)
        AssertFailed("m_id", __FILE__, __LINE__);
    if (!overlay)
        AssertFailed("overlay", __FILE__, __LINE__);
    *overlay = (m_flags & COMPOSITE_COMPONENT_OVERLAY) ? 1 : 0;
    return m_geometry;
}

void CompositeComponent::SetDye1(const uint8_t color[5]) {
    delete m_dye1;
    m_dye1 = new CompositeDye(color);
}

void CompositeComponent::SetDye2(const uint8_t color[5]) {
    delete m_dye2;
    m_dye2 = new CompositeDye(color);
}

// Each pointer gets its own object because the component deletes the two separately.
void CompositeComponent::SetDye(float brightness, float contrast, float hue, float saturation, float value) {
    delete m_dye1;
    delete m_dye2;
    m_dye1 = new CompositeDye(brightness, contrast, hue, saturation, value);
    m_dye2 = new CompositeDye(brightness, contrast, hue, saturation, value);
}

void CompositeComponent::ReloadPending(uint32_t* stillPending) {
    if (!stillPending)
        AssertFailed("scaled", __FILE__, __LINE__);
    if (!(m_flags & COMPOSITE_COMPONENT_PLACEHOLDERS)) {
        *stillPending = 0;
        return;
    }
    const CompositeEntry* entry = CompositeDataGetEntry(m_id);
    // The placeholder flag is left out here, so the request is for the real texture; a cached
    // placeholder still comes back, marked as enlarged, while the full file is absent.
    const uint32_t cacheFlags = (m_flags & COMPOSITE_COMPONENT_HALF) ? COMPOSITE_CACHE_HALF : 0;
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(m_flags & (1u << (5 + i))))
            continue;
        const uint32_t file = entry->file[m_fileBase + 1 + i];
        if (!file)
            AssertFailed("fileId", __FILE__, __LINE__);
        uint32_t enlarged = 0;
        HGrTexture texture = CompositeCacheGetTexture(file, cacheFlags, &enlarged);
        // Still a placeholder: the extra handle is closed, and the flag bit stays set so the next
        // call tries again.
        if (enlarged) {
            GrTextureClose(texture);
            continue;
        }
        if (!m_texture[i])
            AssertFailed("m_texture[index]", __FILE__, __LINE__);
        // The old texture is released only once its replacement is in hand, so the component has
        // something to paint throughout.
        GrTextureClose(m_texture[i]);
        m_texture[i] = texture;
        m_flags &= ~(1u << (5 + i));
    }
    *stillPending = (m_flags & COMPOSITE_COMPONENT_PLACEHOLDERS) != 0;
}

// Uses the dyeing blit only when the component allows the dye and one has been set; otherwise the
// texture is copied unchanged. The skin and the colour texture go to different blit textures, and
// either may be missing.
void CompositeComponent::Paint(HModel model, uint32_t profession, uint32_t sex, uint32_t component,
                               uint32_t resolution) const {
    if (!model)
        AssertFailed("model", __FILE__, __LINE__);
    if (m_texture[2]) {
        if ((m_flags & COMPOSITE_COMPONENT_DYE_SKIN) && m_dye2)
            Composite::ITextureBlit(model, m_texture[2], profession, sex, MODEL_TEX_BLITID_SKIN, component,
                                    resolution, 1, m_dye2, m_texture[3]);
        else
            Composite::ITextureBlitPlain(model, m_texture[2], profession, sex, MODEL_TEX_BLITID_SKIN,
                                         component, resolution, 1);
    }
    if (m_texture[0]) {
        if ((m_flags & COMPOSITE_COMPONENT_MASK1) && m_dye1)
            Composite::ITextureBlit(model, m_texture[0], profession, sex, 1, component, resolution, 0, m_dye1,
                                    m_texture[1]);
        else
            Composite::ITextureBlitPlain(model, m_texture[0], profession, sex, 1, component, resolution, 0);
    }
}
