// Texture internals shared by the texture modules of the core: data objects (the id objects the
// back ends know), texture objects behind handles, file-load objects and queued modifications.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/FixedAlloc.h"
#include "Engine/Gr/GrInt.h"
#include "Engine/Gr/GrTexture.h"

class CIGrTexture;
class CIGrTextureFile;
class CIGrTexture2dData;
struct CIGrTextureMod;

constexpr uint32_t GR_KEY_TEXTURE_CUBE = HandleKey("grtx");
constexpr uint32_t GR_KEY_TEXTURE_SHEET = HandleKey("grts");

// The transparent stand-in for a texture without pixels: one DXT1 block of 0xFF bytes.
extern const uint8_t g_grTexturePlaceholder[8];

// What 2-D and cube data have in common; the virtual operations keep their order.
class CIGrTextureData : public CGrIdObject {
public:
    explicit CIGrTextureData(uint32_t flags);
    ~CIGrTextureData() override;

    static uint32_t ProcessFlags(uint32_t flags);
    virtual void AddOwner(CIGrTexture* texture, bool readOnly);
    virtual void RemoveOwner(CIGrTexture* texture);
    virtual void ReleaseBits() = 0;
    virtual CIGrTexture2dData* Duplicate(uint32_t flags) = 0;
    virtual void Finish() = 0;
    virtual void GetInfo(GrDims* dims, uint32_t* levels, uint32_t* flags) = 0;
    uint32_t GetFlags() const { return m_flags; }
    virtual uint32_t GetFormat() const = 0;
    virtual uint32_t GetType() const = 0;
    virtual bool IsComplete() const = 0;
    virtual bool MakeExclusive() = 0;
    virtual bool SaveFile(const char16_t* path) = 0;
    virtual bool HasBits() const = 0;
    virtual void Reload(bool force) = 0;
    // The placeholder after a failed load.
    virtual void SetPlaceholder() = 0;
    // Takes a decoded file image (ownership passes); false when its dims do not suit.
    virtual bool SetFileBits(void* image, uint32_t format, Coord2u dims, uint32_t levels) = 0;

    bool IsRenderTarget() const { return (m_flags & DDI_TEXTURE_RENDER_TARGET) != 0; }
    // Tells the devices to drop their copy, once until a back end asks again.
    void MarkWholeDirty();
    uint32_t LevelCountFor(uint32_t requested, Coord2u dims) const;

    Coord2u m_dims{0, 0};
    CIGrTextureFile* m_file = nullptr;
    uint32_t m_flags;
    uint32_t m_format = GR_FORMATS;
    uint32_t m_levels = 0;
    uint32_t m_ownerCount = 0;
    CIGrTexture* m_readOnlyTexture = nullptr;
    bool m_ready = false;
    bool m_wholeDirty = false;
    bool m_valid = true;
};

class CIGrTexture2dData : public CIGrTextureData {
public:
    explicit CIGrTexture2dData(uint32_t flags);
    ~CIGrTexture2dData() override;

    void RemoveOwner(CIGrTexture* texture) override;
    void ReleaseBits() override;
    CIGrTexture2dData* Duplicate(uint32_t flags) override;
    void Finish() override;
    void GetInfo(GrDims* dims, uint32_t* levels, uint32_t* flags) override;
    uint32_t GetFormat() const override;
    uint32_t GetType() const override { return DDI_TEXTURE_2D; }
    bool IsComplete() const override { return m_ready && !m_modHead; }
    bool MakeExclusive() override;
    bool SaveFile(const char16_t* path) override;
    bool HasBits() const override { return m_bits != nullptr; }
    void Reload(bool force) override;
    void SetPlaceholder() override;
    bool SetFileBits(void* image, uint32_t format, Coord2u dims, uint32_t levels) override;

    static bool CheckDimsError(Coord2u dims);
    // Fills an empty data object; false when the transfer was asked for and could not adopt.
    bool SetBits(uint8_t** bits, uint32_t format, Coord2u dims, uint32_t levelsProvided,
                 uint32_t levelsRequested, bool transfer);
    void MarkDirty();
    void AddDirtyRect(const uint32_t rect[4]);
    void LeaveDirtyList();
    // Level pixels for a pull: null bits, format GR_FORMATS and placeholder dims without pixels.
    void GetLevel(uint32_t level, uint8_t** bits, uint32_t* format, Coord2u* dims);
    void ReloadIfReleased();
    void ProcessCopy(CIGrTexture2dData* source);
    void AllocLevels(bool zero);

    uint8_t** m_bits = nullptr;
    uint32_t m_dirtyRect[4] = {};
    bool m_inDirtyList = false;
    CIGrTextureMod* m_modHead = nullptr;
    CIGrTextureMod* m_modTail = nullptr;
    bool m_inPending = false;
};

// The object behind an HGrTexture (and HGrTextureCube).
class CIGrTexture : public CHandleObject {
public:
    using ReleaseProc = void (*)(CIGrTexture* texture, void* user);
    explicit CIGrTexture(CIGrTextureData* data) : m_data(data) {}
    ~CIGrTexture() override;
    void AddRef() { m_refCount.fetch_add(1); }
    void Release();

    CIGrTextureData* m_data;
    ReleaseProc m_releaseCallback = nullptr;
    void* m_releaseUser = nullptr;
};

CIGrTexture* IGrTextureWrap(CIGrTextureData* data, bool readOnly);
CIGrTexture* IGrTextureCreate(uint8_t** bits, uint32_t format, Coord2u dims, uint32_t levels, uint32_t flags);
uint32_t IGrTextureGetType(const CIGrTexture* texture);
uint32_t IGrTextureGetId(const CIGrTexture* texture);
void IGrTextureFinish(CIGrTexture* texture);
bool IGrTextureIsComplete(const CIGrTexture* texture);
void IGrTextureMakeExclusive(CIGrTexture* texture);
uint32_t IGrTextureGetDataChangeCount();
void IGrTextureSetReleaseCallback(CIGrTexture* texture, CIGrTexture::ReleaseProc callback, void* user);
// The texture object of a handle (asserting "texturePtr"), and the handle made on an object.
CIGrTexture* IGrTextureFromHandle(HGrTexture texture);
HGrTexture IGrTextureMakeHandle(CIGrTexture* texture);

// ---- Files ----

class CIGrTextureFile {
public:
    CIGrTextureFile(const char16_t* name, uint32_t mipsKey, CIGrTextureData* data, bool cube);
    ~CIGrTextureFile();
    // One load attempt; false when a plain file does not exist.
    bool Load(bool force, uint32_t* byteCounter);
    void LoadFailed(const char* message);
    void LeaveCache();
    bool IsWaiting() const;
    void MoveToWaitingTail();

    char16_t* m_name;
    uint32_t m_mipsKey;
    uint32_t m_lastPoll;
    CIGrTextureData* m_data;
    HFile m_file = nullptr;
    uint32_t m_hash;
    bool m_cube;
    bool m_inCache = true;
};

// The cache entry for a name, or null.
CIGrTextureFile* IGrTextureFileFind(const char16_t* name, uint32_t mipsKey, bool cube);
CIGrTextureFile* IGrTextureFileAdd(const char16_t* name, uint32_t mipsKey, CIGrTextureData* data, bool cube);
// The attempt that follows a new cache entry: the entry becomes the data's file-load object, or
// goes when its file does not exist.
void IGrTextureFileFirstLoad(CIGrTextureFile* file, CIGrTextureData* data);
// One step of a cache's file poll (2-D or cube).
void IGrTextureFilePoll(bool cube);

// Converts one level of a texture into a back end's buffer.
void IGrTextureBltLevel(void* destBits, uint32_t destFormat, uint32_t destPitch, const uint8_t* bits,
                        uint32_t format, Coord2u dims);

// ---- Modifications ----

struct CIGrTextureModLink {
    CIGrTexture2dData* data = nullptr;
    CIGrTextureMod* prev = nullptr;
    CIGrTextureMod* next = nullptr;
};

constexpr uint32_t GR_TEXTURE_MOD_ADJUST = 1;
constexpr uint32_t GR_TEXTURE_MOD_BLT = 3;
constexpr uint32_t GR_TEXTURE_MOD_COPY = 4;
constexpr uint32_t GR_TEXTURE_MOD_REMOVE_LEVEL = 7;
constexpr uint32_t GR_TEXTURE_MOD_UNPACK = 8;

struct CIGrTextureMod {
    CIGrTexture2dData* source = nullptr;  // holds a reference
    CIGrTextureModLink linkSource;
    CIGrTextureModLink linkTarget;
    uint32_t modType = 0;
    float adjust[5] = {};
    GrPoint destPos{0, 0};
    ImgRect sourceRect{};
    uint32_t sourceLevel = 0;
    uint32_t bltFlags = 0;
    bool notify = false;
    uint32_t variant = 0;
};

void IGrTextureProcessModifications(CIGrTexture2dData* data, bool force);
void IGrTextureQueueMod(CIGrTexture2dData* target, CIGrTexture2dData* source, CIGrTextureMod* mod);
void IGrTextureDiscardMods(CIGrTexture2dData* data);
// Drops trailing records that only fed a data object whose last owner left.
void IGrTextureDropOrphanMods(CIGrTexture2dData* data);
void IGrTextureLeavePending(CIGrTexture2dData* data);
void IGrTextureEnterPending(CIGrTexture2dData* data);

// Test hooks: the cache and list sizes, the frame number, and live data counts.
uint32_t IGrTextureFileCacheCount(bool cube);
uint32_t IGrTextureWaitingCount(bool cube);
uint32_t IGrTextureLiveCount(bool cube);
uint32_t IGrTexture2dLiveCount();
uint32_t IGrTextureWorkCounter();
CIGrTextureData* IGrTextureDataOf(HGrTexture texture);

// ---- Sheets ----

// Places rectangles in a sheet by splitting free leaves in two; a freed leaf merges with a free
// sibling back into its parent.
class CIGrRectangleSheet {
public:
    struct Node {
        static constexpr uint32_t GUARD_VALUE = 0xC4EE1C4E;
        uint32_t guardValue;
        Node* parent;
        Node* child[2];
        bool used;
        uint32_t x0, y0, x1, y1;
    };

    CIGrRectangleSheet(uint32_t width, uint32_t height);
    ~CIGrRectangleSheet();
    CIGrRectangleSheet(const CIGrRectangleSheet&) = delete;
    CIGrRectangleSheet& operator=(const CIGrRectangleSheet&) = delete;

    // A free leaf of exactly w x h (marked used unless testOnly), or null.
    Node* Find(uint32_t w, uint32_t h, Node* node, bool testOnly);
    void Free(Node* node);
    // Hands out a rectangle: the leaf, or null when nothing fits.
    Node* Alloc(uint32_t w, uint32_t h);
    bool CanFit(uint32_t w, uint32_t h);

    Node* Root() { return m_root; }
    uint32_t FreeTexels() const { return m_freeTexels; }
    uint32_t TotalTexels() const { return m_totalTexels; }

private:
    Node* NewNode(Node* parent, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);
    void FreeTree(Node* node);

    uint32_t m_totalTexels;
    uint32_t m_freeTexels;
    Node* m_root;
    CFixedAlloc m_nodes;
};

class CIGrTextureSheet;
CIGrTextureSheet* IGrTextureSheetCreate(Coord2u dims, uint32_t format, uint32_t flags);
CIGrTexture* IGrTextureSheetAllocData(CIGrTextureSheet* sheet, Coord2u dataDims, const uint8_t* const* bits,
                                      uint32_t format, Coord2u dims, uint32_t levels, ImgRect* rect);
void IGrTextureSheetDestroy(CIGrTextureSheet* sheet);
CIGrRectangleSheet* IGrTextureSheetPacker(HGrTextureSheet sheet);
