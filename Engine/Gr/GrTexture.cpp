// 2-D texture data and texture objects: creation from memory, empty and as render targets, copy
// on write, and the reporting of changes to the devices that hold a copy.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTextureInt.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Keeps the pixels of 2-D textures in shared, reference-counted data objects, with light texture
// objects on top that handles point to. The creation functions build a data object, fill it
// through SetBits, wrap it with an owner and return a handle. Modifiable data may have several
// owners, and IGrTextureMakeExclusive splits one of them off with a copy of its own. Changes reach
// the devices either as an invalidation of the whole texture or as one merged rectangle per
// texture, which waits in a global list until GrTextureFlushDirtyRects runs. Devices call in
// through step hooks installed during static initialisation.
const uint8_t g_grTexturePlaceholder[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

namespace GrTextureDetail {

uint32_t s_textureCount = 0;
// Rises whenever IGrTextureMakeExclusive gives a texture a new data object, so a data pointer
// taken before the rise may no longer be the texture's own.
uint32_t s_dataChangeCount = 0;
// Holds plain pointers without references. An entry must be taken out before its data dies, which
// the data's destructor does through LeaveDirtyList.
TArray<CIGrTexture2dData*> s_dirtyList{64};

// Yields null when the object behind the handle is not a texture, where IGrTextureFromHandle
// asserts instead.
CIGrTextureData* DataFromHandleObject(HGrTexture texture) {
    CHandleObject* object = HandleGetObject(reinterpret_cast<const HandleRec*>(texture), GR_KEY_TEXTURE);
    CIGrTexture* tex = dynamic_cast<CIGrTexture*>(object);
    return tex ? tex->m_data : nullptr;
}

CGrIdObject* DeviceLookup(HGrTexture texture) {
    return DataFromHandleObject(texture);
}

void DeviceFinish(CGrIdObject* object) {
    if (CIGrTextureData* data = dynamic_cast<CIGrTextureData*>(object))
        data->Finish();
}

void DeviceFlush(uint32_t) {
    GrTextureFlushDirtyRects();
}

bool Register() {
    GrDeviceModuleSteps* steps = IGrDeviceSteps();
    steps->textureFromHandle = DeviceLookup;
    steps->textureFinish = DeviceFinish;
    steps->textureFlushDirtyRects = DeviceFlush;
    steps->textureResetBudget = GrTextureResetBudget;
    steps->textureProcessFrame = GrTextureProcessFrame;
    steps->cubeFrameStep = GrTextureCubeProcessFrame;
    return true;
}

// Initialising this constant is what runs Register, so the hooks are in place without an explicit
// call from elsewhere.
const bool s_registered = Register();

CIGrTexture2dData* Data2d(CIGrTexture* texture) {
    ASSERT(IGrTextureGetType(texture) == DDI_TEXTURE_2D);
    return static_cast<CIGrTexture2dData*>(texture->m_data);
}

HGrTexture MakeHandle(CIGrTexture* texture) {
    ASSERT(PropIsInteractive());
    return IGrTextureMakeHandle(texture);
}

}  // namespace GrTextureDetail

// ---- Shared data ----

CIGrTextureData::CIGrTextureData(uint32_t flags)
    : CGrIdObject(DDI_ID_TEXTURE), m_flags(ProcessFlags(flags)) {}

// The data owns its file entry. MakeExclusive may have deleted the entry earlier, and it then
// leaves m_file null so that this delete does nothing.
CIGrTextureData::~CIGrTextureData() {
    delete m_file;
    m_file = nullptr;
}

// The order of the tests matters, because each may set a flag that the next one reads. A cursor
// (0x4) gains NO_MIP_LEVELS (0x20) and through it FULL_DETAIL (0x10), which makes 0x34. Ownership
// transfer concerns only the creating call and is stripped, so creators must read it from their
// own flags argument.
uint32_t CIGrTextureData::ProcessFlags(uint32_t flags) {
    flags &= ~GR_TEXTURE_TRANSFER_OWNERSHIP;
    if (flags & (GR_TEXTURE_CURSOR | DDI_TEXTURE_RENDER_TARGET))
        flags |= GR_TEXTURE_NO_MIP_LEVELS;
    if (flags & GR_TEXTURE_NO_MIP_LEVELS)
        flags |= GR_TEXTURE_FULL_DETAIL;
    if (flags & GR_TEXTURE_ENABLE_MODIFICATION)
        flags |= GR_TEXTURE_BLIT_SOURCE;
    return flags;
}

// Each owner holds one reference. Data that cannot be modified accepts a single owner, while
// modifiable data may be shared until a texture needs its own copy. The read-only texture is
// remembered without a further reference, so RemoveOwner has to clear the pointer when that
// texture goes.
void CIGrTextureData::AddOwner(CIGrTexture* texture, bool readOnly) {
    if (!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION))
        ASSERT(!m_ownerCount);
    AddRef();
    ++m_ownerCount;
    if (readOnly) {
        ASSERT(!m_readOnlyTexture);
        m_readOnlyTexture = texture;
    }
}

void CIGrTextureData::RemoveOwner(CIGrTexture* texture) {
    if (m_readOnlyTexture == texture)
        m_readOnlyTexture = nullptr;
    ASSERT(m_ownerCount);
    --m_ownerCount;
    Release();
}

// Sends one invalidation and then stays silent until GetInfo clears the flag, so repeated changes
// before a device asks again cost nothing.
void CIGrTextureData::MarkWholeDirty() {
    if (m_wholeDirty)
        return;
    m_wholeDirty = true;
    IGrSceneChanged();
    IGrIdInvalidate(DDI_ID_TEXTURE, m_id);
}

// A requested count wins only when it is nonzero and FORCE_MIP_LEVELS is set, and it then
// overrides even NO_MIP_LEVELS. Otherwise the count is 1 or the one computed from the dims.
uint32_t CIGrTextureData::LevelCountFor(uint32_t requested, Coord2u dims) const {
    if (requested && (m_flags & GR_TEXTURE_FORCE_MIP_LEVELS))
        return requested;
    if (m_flags & GR_TEXTURE_NO_MIP_LEVELS)
        return 1;
    return ImgCalcLevelCount(dims);
}

// ---- 2-D data ----

CIGrTexture2dData::CIGrTexture2dData(uint32_t flags) : CIGrTextureData(flags) {
    ++GrTextureDetail::s_textureCount;
}

// Queued modifications are discarded before the pixels are freed. Leaving the dirty list is
// essential, since the next flush would otherwise follow a pointer to the destroyed object.
CIGrTexture2dData::~CIGrTexture2dData() {
    IGrTextureDiscardMods(this);
    MemFree(m_bits);
    m_bits = nullptr;
    ASSERT(GrTextureDetail::s_textureCount);
    --GrTextureDetail::s_textureCount;
    IGrTextureLeavePending(this);
    LeaveDirtyList();
}

// True means the dims are unusable. Both sides must be powers of two of at least 4, but they need
// not be equal: 64 x 4 passes, 12 x 8 and 2 x 2 fail.
bool CIGrTexture2dData::CheckDimsError(Coord2u dims) {
    return dims.x < 4 || dims.y < 4 || !std::has_single_bit(dims.x) || !std::has_single_bit(dims.y);
}

// Unlike the base version, this one drops orphaned modifications when the last owner leaves. That
// happens before Release, which may destroy the data.
void CIGrTexture2dData::RemoveOwner(CIGrTexture* texture) {
    if (m_readOnlyTexture == texture)
        m_readOnlyTexture = nullptr;
    ASSERT(m_ownerCount);
    if (!--m_ownerCount)
        IGrTextureDropOrphanMods(this);
    Release();
}

// Takes over or copies the caller's pixels, fills in missing levels and announces the change. With
// transfer set, the caller's memory is gone after the call on every path, whether kept or freed.
// The result is false only when a transfer was asked for but the memory had to be copied or
// dropped; the texture is set up even then.
bool CIGrTexture2dData::SetBits(uint8_t** bits, uint32_t format, Coord2u dims, uint32_t levelsProvided,
                                uint32_t levelsRequested, bool transfer) {
    ASSERT(!m_bits);
    if ((m_flags & GR_TEXTURE_CURSOR) && (dims.x != 32 || dims.y != 32)) {
        LogMsg(LOG_ERROR, "Cursor dimensions must be %ux%u", 32u, 32u);
        if (transfer)
            MemFree(bits);
        return true;
    }
    // Memory is taken over only if it passes validation for this format and size. A render target
    // never keeps pixels here, so its bits are not adopted either.
    const bool adoptable =
        transfer && bits && ImgMemValidate(bits, format, dims, 0, false) && !IsRenderTarget();
    const bool rejected = transfer && bits && !adoptable;
    const uint32_t levels = LevelCountFor(levelsRequested, dims);
    m_format = format;
    m_dims = dims;
    m_levels = levels;
    if (adoptable) {
        m_bits = bits;
    } else if (bits && !IsRenderTarget()) {
        m_bits = ImgMemAlloc(format, dims, levels, nullptr);
        ImgConvert(m_bits, nullptr, format, nullptr, bits, nullptr, format, nullptr, dims,
                   std::min(levels, levelsProvided), 0, nullptr);
        if (transfer)
            MemFree(bits);
    } else if (transfer) {
        MemFree(bits);
    }
    // With 1 level provided and 5 wanted, levels 1 to 4 are generated from the first. An empty
    // texture provides 0 levels and has no pixels, so it skips this.
    if (m_bits && levelsProvided && levelsProvided < levels)
        GrImageGenerateMips(m_bits, nullptr, format, dims.x, dims.y, levelsProvided, levels, 1.0f);
    // The data has to count as ready before the queued modifications get their turn, since they
    // may have been waiting for these pixels.
    m_ready = true;
    IGrSceneChanged();
    MarkDirty();
    IGrTextureProcessModifications(this, false);
    return !rejected;
}

void CIGrTexture2dData::MarkDirty() {
    if (m_wholeDirty)
        return;
    // A pending rectangle is pointless once the whole texture is invalidated, so it is withdrawn
    // first.
    LeaveDirtyList();
    MarkWholeDirty();
}

// Grows a single bounding rectangle per texture instead of keeping a list. After {0, 0, 8, 8},
// adding {16, 4, 32, 8} gives {0, 0, 32, 8}, which also covers untouched texels between the two.
// Nothing is recorded while a whole-texture change is still pending.
void CIGrTexture2dData::AddDirtyRect(const uint32_t rect[4]) {
    IGrSceneChanged();
    if (m_wholeDirty)
        return;
    if (!m_inDirtyList) {
        std::memcpy(m_dirtyRect, rect, sizeof(m_dirtyRect));
        m_inDirtyList = true;
        GrTextureDetail::s_dirtyList.Add(this);
        return;
    }
    m_dirtyRect[0] = std::min(m_dirtyRect[0], rect[0]);
    m_dirtyRect[1] = std::min(m_dirtyRect[1], rect[1]);
    m_dirtyRect[2] = std::max(m_dirtyRect[2], rect[2]);
    m_dirtyRect[3] = std::max(m_dirtyRect[3], rect[3]);
}

void CIGrTexture2dData::LeaveDirtyList() {
    if (!m_inDirtyList)
        return;
    TArray<CIGrTexture2dData*>& list = GrTextureDetail::s_dirtyList;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i] == this) {
            list.DeleteRange(i, 1);
            break;
        }
    }
    m_inDirtyList = false;
}

void GrTextureFlushDirtyRects() {
    TArray<CIGrTexture2dData*>& list = GrTextureDetail::s_dirtyList;
    while (list.Count()) {
        CIGrTexture2dData* data = list[0];
        list.DeleteRange(0, 1);
        // Entry and flag are both cleared before the devices are told, so a change made during the
        // notification can enter the list again.
        data->m_inDirtyList = false;
        IGrIdTextureChanged(data->m_id, data->m_dirtyRect);
    }
}

// Frees the memory copy once a device holds the pixels. The asserts limit this to textures whose
// pixels can be fetched again from their file and that no blit or modification needs in memory.
void CIGrTexture2dData::ReleaseBits() {
    ASSERT(!m_modHead);
    ASSERT(m_flags & DDI_TEXTURE_TRANSFER_DEVICE);
    ASSERT(!(m_flags & GR_TEXTURE_BLIT_SOURCE));
    ASSERT(!(m_flags & GR_TEXTURE_ENABLE_MODIFICATION));
    ASSERT(m_file);
    MemFree(m_bits);
    m_bits = nullptr;
}

void CIGrTexture2dData::AllocLevels(bool zero) {
    ASSERT(!m_bits);
    m_bits = ImgMemAlloc(m_format, m_dims, m_levels, nullptr);
    if (zero)
        for (uint32_t level = 0; level < m_levels; ++level)
            std::memset(m_bits[level], 0, size_t(ImgFmtCalcLevelSize(m_format, m_dims, level)));
}

// Replaces this data's content with the source's. The level count comes from this object's own
// flags, not from the source: if 5 levels are wanted and the source has 1, one is copied and four
// are generated. A source without pixels passes on only its format, dims and validity.
void CIGrTexture2dData::ProcessCopy(CIGrTexture2dData* source) {
    MemFree(m_bits);
    m_bits = nullptr;
    m_format = source->m_format;
    m_dims = source->m_dims;
    m_levels = (m_flags & GR_TEXTURE_NO_MIP_LEVELS) ? 1 : ImgCalcLevelCount(m_dims);
    m_valid = source->m_valid;
    if (source->m_bits) {
        AllocLevels(false);
        const uint32_t count = std::min(m_levels, source->m_levels);
        ImgConvert(m_bits, nullptr, m_format, nullptr, source->m_bits, nullptr, m_format, nullptr, m_dims,
                   count, 0, nullptr);
        if (count < m_levels)
            GrImageGenerateMips(m_bits, nullptr, m_format, m_dims.x, m_dims.y, count, m_levels, 1.0f);
    }
    m_ready = true;
    IGrSceneChanged();
    MarkDirty();
}

// Copies at once only if the pixels are ready and no modification is queued. Otherwise a copy step
// is queued on the new object, so the caller may receive data that has no pixels yet. The assert
// bars data whose pixels may have been released to the device.
CIGrTexture2dData* CIGrTexture2dData::Duplicate(uint32_t flags) {
    ASSERT(!(m_flags & DDI_TEXTURE_TRANSFER_DEVICE));
    CIGrTexture2dData* copy = new CIGrTexture2dData(flags);
    copy->m_valid = m_valid;
    if (!m_modHead && m_ready) {
        copy->ProcessCopy(this);
    } else {
        CIGrTextureMod* mod = new CIGrTextureMod;
        mod->modType = GR_TEXTURE_MOD_COPY;
        IGrTextureQueueMod(copy, this, mod);
    }
    return copy;
}

// Loading comes first, because the queued modifications need the pixels it brings.
void CIGrTexture2dData::Finish() {
    if (m_file && m_file->m_file && !m_ready)
        m_file->Load(true, nullptr);
    if (m_modHead)
        IGrTextureProcessModifications(this, true);
}

void CIGrTexture2dData::ReloadIfReleased() {
    if (!m_bits && m_valid && (m_flags & DDI_TEXTURE_TRANSFER_DEVICE) && m_file)
        Reload(true);
}

// Brings the texture up to date before describing it. If it still has no pixels, it reports 4 x 4
// with one level, matching the DXT1 that GetFormat gives in the same state.
void CIGrTexture2dData::GetInfo(GrDims* dims, uint32_t* levels, uint32_t* flags) {
    if (m_modHead || !m_ready) {
        if (m_file && m_file->m_file && !m_ready)
            m_file->Load(true, nullptr);
        IGrTextureProcessModifications(this, true);
    }
    // From here on a new change is reported again; until now it was covered by the invalidation
    // already sent.
    m_wholeDirty = false;
    ReloadIfReleased();
    if (m_bits || IsRenderTarget()) {
        *dims = {m_dims.x, m_dims.y};
        *levels = m_levels;
    } else {
        *dims = {4, 4};
        *levels = 1;
    }
    *flags = m_flags;
}

uint32_t CIGrTexture2dData::GetFormat() const {
    return (m_bits || IsRenderTarget()) ? m_format : GR_FORMAT_DXT1;
}

// False tells the caller that others share the data and a copy is needed. A sole owner keeps the
// data but cuts it off from the file cache, so later users of the file do not get the modified
// pixels. An entry still waiting or open only leaves the cache; otherwise it is deleted.
bool CIGrTexture2dData::MakeExclusive() {
    if (m_ownerCount > 1)
        return false;
    if (m_file) {
        if (m_file->IsWaiting() || m_file->m_file) {
            m_file->LeaveCache();
        } else {
            delete m_file;
            m_file = nullptr;
        }
    }
    return true;
}

bool CIGrTexture2dData::SaveFile(const char16_t* path) {
    ASSERT(m_bits);
    return GrImageSaveFile(path, m_bits, nullptr, m_format, m_dims, m_levels);
}

void CIGrTexture2dData::SetPlaceholder() {
    MemFree(m_bits);
    m_bits = nullptr;
    // SetBits copies this because transfer is false, so the constant is neither written to nor
    // freed despite the cast below.
    const uint8_t* level[1] = {g_grTexturePlaceholder};
    SetBits(const_cast<uint8_t**>(level), GR_FORMAT_DXT1, {4, 4}, 1, 0, false);
}

bool CIGrTexture2dData::SetFileBits(void* image, uint32_t format, Coord2u dims, uint32_t levels) {
    const bool adopted = SetBits(static_cast<uint8_t**>(image), format, dims, levels, levels, true);
    ASSERT(adopted);
    return true;
}

// Each side is halved per level and stops at 1, so level 3 of a 64 x 4 texture is 8 x 1. Without
// pixels the result is null bits and GR_FORMATS, and the caller must supply a substitute.
void CIGrTexture2dData::GetLevel(uint32_t level, uint8_t** bits, uint32_t* format, Coord2u* dims) {
    ASSERT(!IsRenderTarget());
    ReloadIfReleased();
    if (m_bits) {
        ASSERT(level < m_levels);
        *bits = m_bits[level];
        *format = m_format;
        *dims = {std::max(m_dims.x >> level, 1u), std::max(m_dims.y >> level, 1u)};
    } else {
        *bits = nullptr;
        *format = GR_FORMATS;
        *dims = {std::max(4u >> level, 1u), std::max(4u >> level, 1u)};
    }
}

// ---- Texture objects ----

CIGrTexture::~CIGrTexture() {
    // The callback runs while the data is still attached, so it can still use the texture's
    // content.
    if (m_releaseCallback)
        m_releaseCallback(this, m_releaseUser);
    m_data->RemoveOwner(this);
    ASSERT(!m_refCount);
}

void CIGrTexture::Release() {
    // fetch_sub returns the count before the decrement, so exactly one caller sees 1 and deletes
    // the object.
    const int32_t prev = m_refCount.fetch_sub(1);
    ASSERT(prev);
    if (prev == 1)
        delete this;
}

CIGrTexture* IGrTextureWrap(CIGrTextureData* data, bool readOnly) {
    ASSERT(data);
    CIGrTexture* texture = new CIGrTexture(data);
    data->AddOwner(texture, readOnly);
    return texture;
}

HGrTexture IGrTextureMakeHandle(CIGrTexture* texture) {
    return reinterpret_cast<HGrTexture>(
        HandleCreate(texture, "HGrTexture", GR_KEY_TEXTURE, nullptr, nullptr));
}

CIGrTexture* IGrTextureFromHandle(HGrTexture texture) {
    CIGrTexture* texturePtr = dynamic_cast<CIGrTexture*>(
        HandleGetObject(reinterpret_cast<const HandleRec*>(texture), GR_KEY_TEXTURE));
    ASSERT(texturePtr);
    return texturePtr;
}

CIGrTextureData* IGrTextureDataOf(HGrTexture texture) {
    return IGrTextureFromHandle(texture)->m_data;
}

uint32_t IGrTextureGetType(const CIGrTexture* texture) {
    return texture->m_data->GetType();
}
uint32_t IGrTextureGetId(const CIGrTexture* texture) {
    return texture->m_data->m_id;
}
void IGrTextureFinish(CIGrTexture* texture) {
    texture->m_data->Finish();
}
bool IGrTextureIsComplete(const CIGrTexture* texture) {
    return texture->m_data->IsComplete();
}
uint32_t IGrTextureGetDataChangeCount() {
    return GrTextureDetail::s_dataChangeCount;
}
void IGrTextureSetReleaseCallback(CIGrTexture* texture, CIGrTexture::ReleaseProc callback, void* user) {
    texture->m_releaseCallback = callback;
    texture->m_releaseUser = user;
}

// Makes sure the texture shares its data with no other owner. With two owners, the old data keeps
// one and this texture moves to a duplicate with the same flags.
void IGrTextureMakeExclusive(CIGrTexture* texture) {
    CIGrTextureData* old = texture->m_data;
    if (old->MakeExclusive())
        return;
    // The old data must outlive the copy's queuing even when this was its last owner place.
    old->AddRef();
    old->RemoveOwner(texture);
    CIGrTexture2dData* copy = old->Duplicate(old->GetFlags());
    old->Release();
    texture->m_data = copy;
    copy->AddOwner(texture, false);
    ++GrTextureDetail::s_dataChangeCount;
}

// The returned texture carries one reference that the caller must give back with Release.
CIGrTexture* IGrTextureCreate(uint8_t** bits, uint32_t format, Coord2u dims, uint32_t levels,
                              uint32_t flags) {
    ASSERT(bits);
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(!CIGrTexture2dData::CheckDimsError(dims));
    ASSERT(levels != 0);
    CIGrTexture2dData* data = new CIGrTexture2dData(flags);
    data->SetBits(bits, format, dims, levels, levels, (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) != 0);
    CIGrTexture* texture = IGrTextureWrap(data, !(flags & GR_TEXTURE_ENABLE_MODIFICATION));
    texture->AddRef();
    return texture;
}

HGrTexture GrTextureCreate(uint8_t** bits, uint32_t format, Coord2u dims, uint32_t levels, uint32_t flags) {
    ASSERT(PropIsInteractive());
    CIGrTexture* texture = IGrTextureCreate(bits, format, dims, levels, flags);
    HGrTexture handle = IGrTextureMakeHandle(texture);
    // Gives up the creation reference only after the handle exists, so the texture is not deleted
    // in between.
    texture->Release();
    return handle;
}

// Modification is forced on because the texture starts without pixels and can only be filled
// later. A nonzero level count needs FORCE_MIP_LEVELS, since LevelCountFor would ignore it
// otherwise.
HGrTexture GrTextureCreateEmpty(uint32_t format, Coord2u dims, uint32_t levels, uint32_t flags) {
    ASSERT(PropIsInteractive());
    ASSERT(format < GR_FORMATS);
    ASSERT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    ASSERT(!CIGrTexture2dData::CheckDimsError(dims));
    ASSERT(!levels || (flags & GR_TEXTURE_FORCE_MIP_LEVELS));
    CIGrTexture2dData* data = new CIGrTexture2dData(flags | GR_TEXTURE_ENABLE_MODIFICATION);
    data->SetBits(nullptr, format, dims, 0, levels, false);
    return IGrTextureMakeHandle(IGrTextureWrap(data, false));
}

HGrTexture GrTextureCreateRenderTargetEx(Coord2u dims, uint32_t format, bool preload) {
    ASSERT(PropIsInteractive());
    uint32_t flags = DDI_TEXTURE_RENDER_TARGET | GR_TEXTURE_FORCE_MIP_LEVELS | GR_TEXTURE_FULL_DETAIL;
    if (preload)
        flags |= GR_TEXTURE_PRELOAD;
    CIGrTexture2dData* data = new CIGrTexture2dData(flags);
    data->SetBits(nullptr, format, dims, 0, 1, false);
    return IGrTextureMakeHandle(IGrTextureWrap(data, true));
}

HGrTexture GrTextureCreateRenderTarget(Coord2u dims, bool withAlpha) {
    return GrTextureCreateRenderTargetEx(dims, withAlpha ? GR_FORMAT_ARGB_8888 : GR_FORMAT_XRGB_8888, false);
}

// Only the description changes, as no pixels are held in memory. The invalidation is sent directly
// rather than through MarkDirty, so it goes out even when an earlier one is still pending.
void GrTextureResizeRenderTarget(HGrTexture texture, Coord2u dims, uint32_t format) {
    CIGrTexture2dData* data = GrTextureDetail::Data2d(IGrTextureFromHandle(texture));
    ASSERT(data->GetFlags() & DDI_TEXTURE_RENDER_TARGET);
    data->m_dims = dims;
    data->m_format = format;
    IGrIdInvalidate(DDI_ID_TEXTURE, data->m_id);
}

// Modifiable data gets a second texture object, and the pixels stay shared until one side is made
// exclusive. Otherwise the new handle simply points to the same texture object.
HGrTexture GrTextureDuplicate(HGrTexture texture) {
    ASSERT(PropIsInteractive());
    CIGrTexture* texturePtr = IGrTextureFromHandle(texture);
    CIGrTextureData* data = texturePtr->m_data;
    if (data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION)
        return IGrTextureMakeHandle(IGrTextureWrap(data, false));
    return IGrTextureMakeHandle(texturePtr);
}

uint32_t GrTextureSampleAlpha(HGrTexture texture, float u, float v, uint32_t level) {
    CIGrTexture2dData* data = GrTextureDetail::Data2d(IGrTextureFromHandle(texture));
    data->ReloadIfReleased();
    if (!data->m_ready || data->m_modHead)
        data->Finish();
    // Without pixels (released and its file not open yet) there is nothing to sample: the
    // texture shows its transparent placeholder, so transparent is the answer.
    if (!data->m_bits)
        return 0;
    // A level beyond the chain falls back to the smallest one: with 5 levels, asking for 9 samples
    // level 4.
    const uint32_t at = std::min(level, data->m_levels - 1);
    uint8_t* bits = nullptr;
    uint32_t format = 0;
    Coord2u dims{};
    data->GetLevel(at, &bits, &format, &dims);
    const Vec2 uv{u, v};
    return ImgSample(bits, format, dims, uv);
}

bool GrTextureSaveFile(HGrTexture texture, const char16_t* path) {
    return IGrTextureFromHandle(texture)->m_data->SaveFile(path);
}

void GrTextureClose(HGrTexture texture) {
    IGrTextureFromHandle(texture);
    HandleClose(reinterpret_cast<HandleRec*>(texture));
}

uint32_t IGrTexture2dLiveCount() {
    return GrTextureDetail::s_textureCount;
}
