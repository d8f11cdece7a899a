// The cache of file textures: one data object per (name, mips key), files read in the
// background and polled slowly from the end-of-frame step, placeholders for files that fail.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrTextureInt.h"

#include <bit>

namespace GrTextureFileDetail {

constexpr uint32_t POLL_FRAMES = 10;
constexpr uint32_t POLL_BYTES = 0x10000;

struct Cache {
    TArray<CIGrTextureFile*> entries{64};
    TArray<CIGrTextureFile*> waiting{64};  // oldest poll first
    uint32_t frame = 0;
};

Cache s_caches[2];

Cache& CacheOf(bool cube) {
    return s_caches[cube ? 1 : 0];
}

bool Remove(TArray<CIGrTextureFile*>& list, CIGrTextureFile* file) {
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i] == file) {
            list.DeleteRange(i, 1);
            return true;
        }
    }
    return false;
}

}  // namespace GrTextureFileDetail

CIGrTextureFile::CIGrTextureFile(const char16_t* name, uint32_t mipsKey, CIGrTextureData* data, bool cube)
    : m_name(StrDup(name)),
      m_mipsKey(mipsKey),
      m_lastPoll(GrTextureFileDetail::CacheOf(cube).frame),
      m_data(data),
      m_hash(StrHash(name, 0xFFFFFFFF) ^ mipsKey),
      m_cube(cube) {
    GrTextureFileDetail::Cache& cache = GrTextureFileDetail::CacheOf(cube);
    cache.entries.Add(this);
    cache.waiting.Add(this);
}

CIGrTextureFile::~CIGrTextureFile() {
    if (m_file)
        HandleClose(m_file);
    LeaveCache();
    GrTextureFileDetail::Remove(GrTextureFileDetail::CacheOf(m_cube).waiting, this);
    MemFree(m_name);
}

void CIGrTextureFile::LeaveCache() {
    if (m_inCache)
        GrTextureFileDetail::Remove(GrTextureFileDetail::CacheOf(m_cube).entries, this);
    m_inCache = false;
}

bool CIGrTextureFile::IsWaiting() const {
    for (CIGrTextureFile* file : GrTextureFileDetail::CacheOf(m_cube).waiting)
        if (file == this)
            return true;
    return false;
}

void CIGrTextureFile::MoveToWaitingTail() {
    TArray<CIGrTextureFile*>& waiting = GrTextureFileDetail::CacheOf(m_cube).waiting;
    GrTextureFileDetail::Remove(waiting, this);
    waiting.Add(this);
}

void CIGrTextureFile::LoadFailed(const char* message) {
    GrTextureFileDetail::Remove(GrTextureFileDetail::CacheOf(m_cube).waiting, this);
    const char* prefix = m_cube ? "Cube texture" : "Texture";
    if (const FileId id = ExtractArchiveFileId(m_name))
        LogMsg(LOG_ERROR, "%s '%#08x' %s", prefix, id, message);
    else
        LogMsgW(LOG_ERROR, u"%S '%s' %S", prefix, m_name, message);
    m_data->m_valid = false;
    m_data->SetPlaceholder();
}

bool CIGrTextureFile::Load(bool force, uint32_t* byteCounter) {
    if (!IsWaiting())
        return true;
    if (!m_file) {
        uint32_t error = 0;
        m_file = FileOpen(m_name, FILE_OPEN_READ, &error);
        if (!m_file) {
            // An archive file may still be on its way, and a file the platform could not open
            // for another reason than its absence may open at a later poll: both wait.
            if (ExtractArchiveFileId(m_name) || (error != FILE_ERROR_MISSING && error != FILE_ERROR_BAD_PATH))
                return true;
            LoadFailed("file not found");
            return false;
        }
        MoveToWaitingTail();
    }
    if (!force && !FileIsReady(m_file))
        return true;
    uint32_t bytes = 0;
    void* fileData = FileReadAll(m_file, &bytes);
    if (byteCounter)
        *byteCounter += bytes;
    uint8_t** bits = nullptr;
    uint8_t*** faces = nullptr;
    uint32_t format = GR_FORMATS;
    Coord2u dims{0, 0};
    uint32_t levels = 0;
    bool result;
    if (m_cube)
        result = GrImageLoadCube(bytes, fileData, &faces, &format, &dims, &levels);
    else
        result = GrImageLoad(bytes, fileData, &bits, nullptr, &format, &dims, &levels);
    void* image = m_cube ? static_cast<void*>(faces) : static_cast<void*>(bits);
    ASSERT(result == (image != nullptr));
    if (fileData)
        FileFreeData(m_file, fileData);
    HandleClose(m_file);
    m_file = nullptr;
    GrTextureFileDetail::Remove(GrTextureFileDetail::CacheOf(m_cube).waiting, this);
    if (!image) {
        LoadFailed("format unrecognized");
    } else if (dims.x < 4 || dims.y < 4) {
        MemFree(image);
        LoadFailed("dimensions too small");
    } else if (!std::has_single_bit(dims.x) || !std::has_single_bit(dims.y) || (m_cube && dims.x != dims.y)) {
        // Cube faces must be square as well: a back end makes its cube from the edge length.
        MemFree(image);
        LoadFailed("dimensions not a power of two");
    } else {
        m_data->SetFileBits(image, format, dims, levels);
    }
    return true;
}

CIGrTextureFile* IGrTextureFileFind(const char16_t* name, uint32_t mipsKey, bool cube) {
    // Names compare exactly: file names on this platform are case-sensitive, and case variants
    // must not share a texture just because their hashes collide.
    const uint32_t hash = StrHash(name, 0xFFFFFFFF) ^ mipsKey;
    for (CIGrTextureFile* file : GrTextureFileDetail::CacheOf(cube).entries)
        if (file->m_hash == hash && file->m_mipsKey == mipsKey && !StrCmp(file->m_name, name, 0xFFFFFFFF))
            return file;
    return nullptr;
}

CIGrTextureFile* IGrTextureFileAdd(const char16_t* name, uint32_t mipsKey, CIGrTextureData* data, bool cube) {
    return new CIGrTextureFile(name, mipsKey, data, cube);
}

void IGrTextureFileFirstLoad(CIGrTextureFile* file, CIGrTextureData* data) {
    // The caller's handle keeps the data alive while the attempt runs.
    if (file->Load(false, nullptr)) {
        ASSERT(!data->m_file);
        data->m_file = file;
    } else {
        delete file;  // the file does not exist: the entry leaves the cache
    }
}

void IGrTextureFilePoll(bool cube) {
    GrTextureFileDetail::Cache& cache = GrTextureFileDetail::CacheOf(cube);
    ++cache.frame;
    uint32_t bytes = 0;
    // Each file is looked at once per poll at most: a file moved to the tail is not due again.
    for (uint32_t visited = cache.waiting.Count(); visited && cache.waiting.Count(); --visited) {
        CIGrTextureFile* file = cache.waiting[0];
        if (cache.frame - file->m_lastPoll < GrTextureFileDetail::POLL_FRAMES)
            break;
        file->m_lastPoll = cache.frame;
        file->MoveToWaitingTail();
        // A file gone before its reload fails here: the placeholder shows and the object stays
        // with its data.
        file->Load(false, &bytes);
        if (bytes >= GrTextureFileDetail::POLL_BYTES)
            break;
    }
}

uint32_t IGrTextureFileCacheCount(bool cube) {
    return GrTextureFileDetail::CacheOf(cube).entries.Count();
}

uint32_t IGrTextureWaitingCount(bool cube) {
    return GrTextureFileDetail::CacheOf(cube).waiting.Count();
}

void CIGrTexture2dData::Reload(bool force) {
    ASSERT(m_file);
    m_ready = false;
    m_file->MoveToWaitingTail();
    if (force && m_file->m_file && !m_ready)
        m_file->Load(true, nullptr);
}

HGrTexture GrTextureCreateFromFile(const char16_t* fileName, uint32_t flags) {
    ASSERT(fileName);
    ASSERT(!(flags & GR_TEXTURE_TRANSFER_OWNERSHIP));
    ASSERT(PropIsInteractive());
    const uint32_t mipsKey = (flags & GR_TEXTURE_NO_MIP_LEVELS) ? 0 : 1;
    CIGrTextureFile* file = IGrTextureFileFind(fileName, mipsKey, false);
    CIGrTexture2dData* data;
    bool created = false;
    if (file) {
        data = static_cast<CIGrTexture2dData*>(file->m_data);
        if ((data->m_flags & DDI_TEXTURE_TRANSFER_DEVICE) &&
            (flags & (GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION))) {
            if (!data->m_bits && data->m_file)
                data->Reload(false);
            data->m_flags &= ~DDI_TEXTURE_TRANSFER_DEVICE;
        }
        data->m_flags |= CIGrTextureData::ProcessFlags(flags);
    } else {
        data = new CIGrTexture2dData(flags);
        file = IGrTextureFileAdd(fileName, mipsKey, data, false);
        created = true;
    }
    CIGrTexture* texture = data->m_readOnlyTexture;
    const bool modifiable = (flags & GR_TEXTURE_ENABLE_MODIFICATION) != 0;
    if (modifiable || !texture)
        texture = IGrTextureWrap(data, !modifiable);
    HGrTexture handle = IGrTextureMakeHandle(texture);
    if (created)
        IGrTextureFileFirstLoad(file, data);
    return handle;
}
