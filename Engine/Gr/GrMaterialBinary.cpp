// Binary materials: materials made from material-file data, bound to their file's header on first
// use, drawn from the file's fallback layers where a back end cannot run its shaders.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrInt.h"
#include "Engine/Gr/GrMaterialInt.h"
#include "Engine/Gr/GrMaterialObjInt.h"
#include "Engine/Gr/GrTextureInt.h"

#include <cstring>

namespace GrMaterialObjDetail {

// Files made from memory, found by their bytes.
TGrShareSet<CIGrMaterialFile>& MaterialFiles() {
    // Made on first use and never deleted, so a file released while the program exits can still
    // take itself out of the set.
    static auto* s_files = new TGrShareSet<CIGrMaterialFile>(&CIGrMaterialFile::m_hashLink);
    return *s_files;
}

// A material file being loaded by name: pending until a read step finishes it. Files loaded by
// name are found through their load record, so a name that was not found is looked for again.
class CIGrMaterialFileLoad {
public:
    ~CIGrMaterialFileLoad();
    // The record's own copy, freed by its destructor apart from the file's m_name.
    char16_t* m_name = nullptr;
    // Null before the first read step opens the file, and null again once the read has finished.
    HFile m_handle = nullptr;
    // Not counted as a reference: the file owns this record through m_file and deletes it, so a
    // counted pointer back would keep both alive for good.
    CIGrMaterialFile* m_owner = nullptr;
    // True exactly while the record is linked in Pending(). The constructor does not link it, so
    // whoever makes a record must add it to the list at once.
    bool m_pending = true;
    THashLink<CIGrMaterialFileLoad> m_hashLink;  // under StrHash of the name
    TLink<CIGrMaterialFileLoad> m_pendingLink;
};

TGrShareSet<CIGrMaterialFileLoad>& Loads() {
    static auto* s_loads = new TGrShareSet<CIGrMaterialFileLoad>(&CIGrMaterialFileLoad::m_hashLink);
    return *s_loads;
}
// The loads still to finish, in the order their files were opened.
TList<CIGrMaterialFileLoad>& Pending() {
    static auto* s_pending = new TList<CIGrMaterialFileLoad>(&CIGrMaterialFileLoad::m_pendingLink);
    return *s_pending;
}

// Deleting a record whose read is unfinished cancels the read: it leaves both containers and
// closes the handle, so no later poll can write to an owner that is gone.
CIGrMaterialFileLoad::~CIGrMaterialFileLoad() {
    Loads().Remove(this);
    if (m_pending)
        Pending().Unlink(this);
    if (m_handle)
        HandleClose(m_handle);
    MemFree(m_name);
}

// Unlinks at most once. The flag changes together with the list, because the destructor relies on
// it to decide whether to unlink.
void LeavePending(CIGrMaterialFileLoad* load) {
    if (load->m_pending) {
        Pending().Unlink(load);
        load->m_pending = false;
    }
}

// One read step; false when the file does not exist.
bool ReadStep(CIGrMaterialFileLoad* load, bool blocking) {
    // A finished load answers true whether or not its bytes were usable; a failed one shows only
    // as an owner with empty m_data.
    if (!load->m_pending)
        return true;
    if (!load->m_handle) {
        uint32_t error = 0;
        load->m_handle = FileOpen(load->m_name, FILE_OPEN_READ, &error);
        if (!load->m_handle) {
            LeavePending(load);
            // A name that carries an archive file id is not reported as missing: the record stays,
            // no longer pending, so later requests for the name share the empty file instead of
            // opening it again.
            if (ExtractArchiveFileId(load->m_name))
                return true;
            LogMsgW(LOG_ERROR, u"Material '%s' file not found", CFileDisplayName(load->m_name).Str());
            return false;
        }
        // Moving the record to the tail on opening is what keeps the list in the order the files
        // were opened.
        Pending().Unlink(load);
        Pending().LinkTail(load);
    }
    // Polling leaves here with the load still pending and its handle open; a blocking call goes on
    // and reads whether or not the data is ready.
    if (!blocking && !FileIsReady(load->m_handle))
        return true;
    uint32_t bytes = 0;
    void* data = FileReadAll(load->m_handle, &bytes);
    const uint8_t* fileBytes = static_cast<const uint8_t*>(data);
    // A failed read is passed on as zero bytes, so it takes the same error path as a bad header.
    const char* reason = GrMaterialFileCheckHeader(fileBytes, data ? bytes : 0);
    if (reason) {
        LogMsg(LOG_ERROR, "Failed to load material from '%S': %s", CFileDisplayName(load->m_name).Str(),
               reason);
    } else {
        // Only bytes whose header passed are copied. After a failure the owner's data stays empty,
        // and MaterialBind later marks its materials invalid.
        load->m_owner->m_data.SetCount(bytes);
        std::memcpy(load->m_owner->m_data.Ptr(), fileBytes, bytes);
    }
    // The buffer is given back through the handle it was read with, so this has to come before
    // HandleClose.
    if (data)
        FileFreeData(load->m_handle, data);
    HandleClose(load->m_handle);
    load->m_handle = nullptr;
    LeavePending(load);
    return true;
}

// Deleting m_file also stops a load that is still pending, since that record points back at this
// file.
CIGrMaterialFile::~CIGrMaterialFile() {
    MaterialFiles().Remove(this);
    delete m_file;
    MemFree(m_name);
}

// Finishes an unfinished load on the spot, waiting for the disk if need be. The result can be
// ignored: m_file is set only after the first step succeeded, so the "not found" answer has
// already been ruled out.
void MaterialFileNeedData(CIGrMaterialFile* file) {
    if (file->m_file && file->m_file->m_pending)
        ReadStep(file->m_file, true);
}

void CIGrMaterialFile::Release() {
    // fetch_sub returns the count before the decrement, so 1 means that this was the last
    // reference; 0 would mean one release too many.
    const int32_t prevCount = m_refCount.fetch_sub(1);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete this;
}

// Shares one file object between equal byte blocks. Both the found and the new file come back with
// a reference added, which the caller must release.
CIGrMaterialFile* MaterialFileFromBytes(uint32_t bytes, const void* data) {
    const uint32_t hash = HashBytes(data, bytes);
    // The hash only narrows the search; size and content are compared too, so two blocks with the
    // same hash stay separate files.
    CIGrMaterialFile* file = MaterialFiles().Find(hash, [&](const CIGrMaterialFile* existing) {
        return existing->m_data.Count() == bytes && !std::memcmp(existing->m_data.Ptr(), data, bytes);
    });
    if (file) {
        file->AddRef();
        return file;
    }
    file = new CIGrMaterialFile;
    // The bytes are copied, so the caller may free its buffer after the call.
    file->m_data.SetCount(bytes);
    std::memcpy(file->m_data.Ptr(), data, bytes);
    file->AddRef();
    MaterialFiles().Add(file, hash);
    return file;
}

CIGrShaderBinary::~CIGrShaderBinary() {
    delete m_fallback;
    // Gives back the reference that BinaryShaderFind took for this shader.
    m_file->Release();
}

// Files are compared by pointer, which is enough because equal bytes, or equal names, already lead
// to one file object. The same content given once as bytes and once by name counts as different.
// The cast needs other to be a binary shader as well.
bool CIGrShaderBinary::SameData(const CIGrMaterialShader* other) const {
    const CIGrShaderBinary* binary = static_cast<const CIGrShaderBinary*>(other);
    return binary->m_file == m_file && binary->m_textureCount == m_textureCount &&
           binary->m_transforms.Count() == m_transforms.Count() &&
           (!m_transforms.Count() ||
            !std::memcmp(binary->m_transforms.Ptr(), m_transforms.Ptr(), m_transforms.Bytes()));
}

uint32_t CIGrShaderBinary::GetTextureMask(uint32_t quality) {
    ASSERT(quality < 4);
    MaterialFileNeedData(m_file);
    // The masks are copied from the header by MaterialBind, one for each quality from 0 to 3.
    return m_file->m_textureMask[quality];
}

bool CIGrShaderBinary::GetPass(uint32_t pass, uint32_t* stageCount, GrMaterialStage* out, bool* lastPass) {
    MaterialFileNeedData(m_file);
    if (!m_fallbackRead) {
        // Set before the read, so a file with unusable layers is parsed once and not again for
        // each pass.
        m_fallbackRead = true;
        m_fallback = new GrMaterialFallback;
        const char* reason =
            GrMaterialFileReadFallback(m_file->m_data.Ptr(), m_file->m_data.Count(), m_textureCount,
                                       m_transforms.Count(), m_transforms.Ptr(), m_fallback);
        // A file without this chunk just has no fallback layers, which is no error; only a chunk
        // that is there but cannot be used is logged.
        if (reason &&
            GrMaterialFileFindChunk(m_file->m_data.Ptr(), m_file->m_data.Count(), AMAT_CHUNK_GRSN, nullptr))
            LOG_THROTTLED(LOG_ERROR, "Material fallback layers unusable: %s", reason);
    }
    if (!GrMaterialFallbackGetPass(*m_fallback, pass, stageCount, out, lastPass)) {
        // With no layers the false answer is expected, or was reported when they were read, so
        // only a failure among existing layers is logged.
        if (m_fallback->layerCount)
            LOG_THROTTLED(LOG_ERROR, "Material fallback pass %u cannot be built", pass);
        return false;
    }
    return true;
}

// Translates public material flags to pass flags bit by bit; bits not tested here are dropped. For
// example 0x21 gives 0x2 | 0x80 = 0x82.
uint32_t MapBinaryFlags(uint32_t flags) {
    uint32_t pass = 0;
    if (flags & 0x1)
        pass |= 0x2;
    if (flags & 0x20)
        pass |= 0x80;
    if (flags & 0x40)
        pass |= 0x100;
    if (flags & GR_MATERIAL_DISABLE_CULLING)
        pass |= 0x10;
    if (flags & 0x4000)
        pass |= 0x1000;
    return pass;
}

// Builds a candidate with its own file reference and passes it to ShaderFind. Callers must go on
// with the returned shader, which may already be shared and bound.
CIGrShaderBinary* BinaryShaderFind(CIGrMaterialFile* file, uint32_t textureCount, uint32_t transformCount,
                                   const uint32_t* transforms, uint32_t passFlags,
                                   uint32_t renderTargetMask) {
    CIGrShaderBinary* shader = new CIGrShaderBinary;
    file->AddRef();
    shader->m_file = file;
    shader->m_textureCount = textureCount;
    uint32_t range = 0;
    for (uint32_t index = 0; index < transformCount; ++index) {
        shader->m_transforms.Add(transforms[index]);
        // The range is the highest transform index plus one, not the number of entries: indices 0,
        // 2, 1, 2 give 3, and an empty list gives 0.
        if (transforms[index] + 1 > range)
            range = transforms[index] + 1;
    }
    shader->m_texTransformRange = range;
    shader->m_passFlags = passFlags;
    shader->m_renderTargetMask = renderTargetMask;
    return static_cast<CIGrShaderBinary*>(ShaderFind(shader));
}

// Reads the file's header into the material; logs and marks it invalid where the header does
// not fit the textures and transforms it was made with.
void MaterialBind(CIGrMaterial* material) {
    if (material->m_ready)
        return;
    CIGrShaderBinary* shader = static_cast<CIGrShaderBinary*>(material->m_shader);
    CIGrMaterialFile* file = shader->m_file;
    MaterialFileNeedData(file);
    // Set before the checks, so a material that fails is not tried again and its messages are
    // logged once.
    material->m_ready = true;
    IGrSceneChanged();
    GrMaterialFileHeader header{};
    if (!GrMaterialFileReadHeader(file->m_data.Ptr(), file->m_data.Count(), &header)) {
        material->m_valid = false;
        return;
    }
    if (header.texArrayRange > AMAT_MAX_RANGE) {
        LOG_THROTTLED(LOG_DEBUG, "Material texArrayRange %u invalid.", header.texArrayRange);
        material->m_valid = false;
        return;
    }
    if (header.texTransformRange > AMAT_MAX_RANGE) {
        LOG_THROTTLED(LOG_DEBUG, "Material texTransformRange %u invalid.", header.texTransformRange);
        material->m_valid = false;
        return;
    }
    // A shader bound before with other flags is not changed under its other materials: this
    // material gets its own, carrying the header's flags too so it keeps its translucency.
    const uint32_t wanted = MapBinaryFlags(material->m_flags) | GrMaterialFileHeaderPassFlags(header.flags);
    // The first material to bind a shader may add flags to it in place. Once bound, a shader is
    // left alone, and a material wanting other flags moves to another one.
    if (shader->m_bound && shader->m_passFlags != wanted) {
        CIGrShaderBinary* rebound =
            BinaryShaderFind(file, shader->m_textureCount, shader->m_transforms.Count(),
                             shader->m_transforms.Ptr(), wanted, shader->m_renderTargetMask);
        // Released only after the new shader is built, since that one was made from the old
        // shader's file and transform list.
        shader->Release();
        material->m_shader = shader = rebound;
        MaterialRekey(material);
    }
    // For a rebound shader this adds nothing, because wanted already held the header's flags.
    shader->m_passFlags |= GrMaterialFileHeaderPassFlags(header.flags);
    shader->m_texArrayRange = header.texArrayRange;
    shader->m_bound = true;
    // Kept on the file, not the shader: all shaders of a file read the same header and so share
    // the masks.
    std::memcpy(file->m_textureMask, header.textureMask, sizeof(file->m_textureMask));
    const uint32_t textureCount = material->m_textures->m_textures.Count();
    if (header.textureCount != textureCount) {
        LogMsg(LOG_DEBUG, "Material expected %u textures but got %u.", header.textureCount, textureCount);
        // Spare textures are only logged, missing ones make the material invalid: with 3 expected,
        // 4 still draws and 2 does not.
        if (textureCount < header.textureCount)
            material->m_valid = false;
    }
    // A mismatch in texture types is logged as an error but leaves the material valid.
    if (header.textureTypes != material->m_textures->m_cubeMask)
        LogMsg(LOG_ERROR, "Embedded material texture types 0x%x don't match collage 0x%x!",
               header.textureTypes, material->m_textures->m_cubeMask);
    const uint32_t transformCount = shader->m_transforms.Count();
    if (transformCount != header.texTransformRange) {
        LogMsg(LOG_DEBUG, "Material %S expected %u texture transform indices but got %u.",
               file->m_name ? CFileDisplayName(file->m_name).Str() : u"(embedded)", header.texTransformRange,
               transformCount);
        // The same rule as for textures: too many indices are tolerated, too few are not.
        if (transformCount < header.texTransformRange)
            material->m_valid = false;
    }
    material->m_sortOrder = GrMaterialFileSortOrder(header.sortCode);
}

// Binary materials take only the public flags that their shaders can carry.
void BinaryCheckFlags(uint32_t materialFlags) {
    // The mask leaves out 0x1, 0x20, 0x40 and 0x4000, which MapBinaryFlags translates.
    constexpr uint32_t INVALID_FLAGS = 0x718418;
    const uint32_t invalidFlags = INVALID_FLAGS;
    ASSERT(!(materialFlags & invalidFlags));
}

// The texture set of a binary material's textures, with the mask of those that are render targets.
CIGrMaterialTextures* BinaryTextures(uint32_t textureCount, const HGrTexture* texture,
                                     uint32_t* renderTargetMask) {
    TArray<CIGrTexture*> textures;
    for (uint32_t index = 0; index < textureCount; ++index) {
        CIGrTexture* tex = IGrTextureFromHandle(texture[index]);
        // Bits are only added, so the caller must start with a zero mask. Texture 2 sets 0x4; the
        // index wraps at 32, so texture 34 sets that bit too.
        if (tex->m_data->IsRenderTarget())
            *renderTargetMask |= 1u << (index & 31);
        textures.Add(tex);
    }
    return TexturesFind(textureCount, textures.Ptr());
}

}  // namespace GrMaterialObjDetail

HGrMaterial GrMaterialCreateFromData(uint32_t bytes, const void* data, uint32_t textureCount,
                                     const HGrTexture* texture, uint32_t texTransformCount,
                                     const uint32_t* texTransform, uint32_t flags) {
    using namespace GrMaterialObjDetail;
    ASSERT(PropIsInteractive());
    ASSERT(bytes && data);
    ASSERT(!textureCount || texture);
    ASSERT(!texTransformCount || texTransform);
    BinaryCheckFlags(flags);
    if (!bytes || !data || (textureCount && !texture) || (texTransformCount && !texTransform))
        return nullptr;
    uint32_t renderTargetMask = 0;
    CIGrMaterialTextures* set = BinaryTextures(textureCount, texture, &renderTargetMask);
    CIGrMaterialFile* file = MaterialFileFromBytes(bytes, data);
    CIGrShaderBinary* shader = BinaryShaderFind(file, textureCount, texTransformCount, texTransform,
                                                MapBinaryFlags(flags), renderTargetMask);
    // Drops the reference from MaterialFileFromBytes; the shader now holds its own.
    file->Release();
    CIGrMaterial* material = MaterialFind(set, shader, flags, 2);
    material->m_fromData = true;
    // The bytes are already here, so binding needs no wait. A bad header still yields a handle,
    // and IGrMaterialIsValid tells the difference.
    MaterialBind(material);
    return MakeHandle(material);
}

const uint8_t* IGrMaterialGetBinary(uint32_t materialId, uint32_t chunkId, uint32_t* passFlags,
                                    uint32_t* renderTargetMask, uint32_t* texTransformCount,
                                    const uint32_t** texTransform) {
    using namespace GrMaterialObjDetail;
    CIGrMaterialShader* shader = IGrIdLookupAs<CIGrMaterialShader>(DDI_ID_MATERIAL_SHADER, materialId);
    // Callers must ask IGrMaterialIsBinary first, as the cast below is not checked otherwise. The
    // transform list handed out is the shader's own array, not a copy.
    ASSERT(shader->IsBinary());
    CIGrShaderBinary* binary = static_cast<CIGrShaderBinary*>(shader);
    *passFlags = binary->m_passFlags;
    *renderTargetMask = binary->m_renderTargetMask;
    *texTransformCount = binary->m_transforms.Count();
    *texTransform = binary->m_transforms.Ptr();
    // May block until a file loaded by name has been read.
    MaterialFileNeedData(binary->m_file);
    return GrMaterialFileFindChunk(binary->m_file->m_data.Ptr(), binary->m_file->m_data.Count(), chunkId,
                                   nullptr);
}

bool IGrMaterialIsBinary(uint32_t materialId) {
    using namespace GrMaterialObjDetail;
    return IGrIdLookupAs<CIGrMaterialShader>(DDI_ID_MATERIAL_SHADER, materialId)->IsBinary();
}

bool IGrMaterialIsValid(HGrMaterial material) {
    GrMaterialObjDetail::CIGrMaterial* ptr = GrMaterialObjDetail::FromHandle(material);
    // Validity is known only after binding, so this can wait for the file to be read.
    GrMaterialObjDetail::MaterialBind(ptr);
    return ptr->m_valid;
}

void GrMaterialPollFiles() {
    using namespace GrMaterialObjDetail;
    // A step may move its record to the end of the list or take it out; walk a copy.
    TArray<CIGrMaterialFileLoad*> pending;
    for (CIGrMaterialFileLoad* load = Pending().Head(); load; load = Pending().Next(load))
        pending.Add(load);
    // GrMaterialCreateFromFile takes the first step of each new load itself, so the loads met here
    // are already open and the result needs no check.
    for (CIGrMaterialFileLoad* load : pending)
        ReadStep(load, false);
}

HGrMaterial GrMaterialCreateFromFile(const char16_t* filename, uint32_t textureCount,
                                     const HGrTexture* texture, uint32_t texTransformCount,
                                     const uint32_t* texTransform, uint32_t flags) {
    using namespace GrMaterialObjDetail;
    ASSERT(PropIsInteractive());
    ASSERT(filename);
    ASSERT(!textureCount || texture);
    ASSERT(!texTransformCount || texTransform);
    BinaryCheckFlags(flags);
    if (!filename || (textureCount && !texture) || (texTransformCount && !texTransform))
        return nullptr;
    // The device advances the loads once a frame.
    IGrDeviceSteps()->materialPollFiles = GrMaterialPollFiles;
    uint32_t renderTargetMask = 0;
    CIGrMaterialTextures* set = BinaryTextures(textureCount, texture, &renderTargetMask);
    CIGrMaterialFile* file = nullptr;
    const uint32_t nameHash = StrHash(filename, 0xFFFFFFFF);
    if (CIGrMaterialFileLoad* load =
            Loads().Find(nameHash, [filename](const CIGrMaterialFileLoad* candidate) {
                return !StrCmp(candidate->m_name, filename, 0xFFFFFFFF);
            })) {
        // Finished loads stay in the set as well, so a name that was read before is shared without
        // touching the disk.
        file = load->m_owner;
        file->AddRef();
    }
    CIGrMaterialFileLoad* newLoad = nullptr;
    if (!file) {
        file = new CIGrMaterialFile;
        file->m_name = StrDup(filename);
        file->AddRef();
        newLoad = new CIGrMaterialFileLoad;
        newLoad->m_name = StrDup(filename);
        newLoad->m_owner = file;
        Loads().Add(newLoad, nameHash);
        Pending().LinkTail(newLoad);
    }
    CIGrShaderBinary* shader = BinaryShaderFind(file, textureCount, texTransformCount, texTransform,
                                                MapBinaryFlags(flags), renderTargetMask);
    // The shader's own reference keeps the file alive from here on, so it can still be used below.
    file->Release();
    CIGrMaterial* material = MaterialFind(set, shader, flags, 2);
    if (newLoad) {
        if (!ReadStep(newLoad, false)) {
            // Deleting the record takes the name out of Loads(), so the next request tries to open
            // the file again. This material keeps a file without data and turns invalid when
            // bound.
            delete newLoad;
        } else {
            ASSERT(!file->m_file);
            // From here the file owns the record. The material is returned unbound, which gives
            // the polls time to finish the read before first use has to wait for it.
            file->m_file = newLoad;
        }
    }
    return MakeHandle(material);
}
