// Model files: the run-time (bloated) model container and the loader that turns it into the
// shared geometry and skeleton objects that model instances are built from. Objects live in one
// cache keyed by kind and name; each is entered before it is read, so a name is read at most once
// (a stale skeleton is expanded and read once more).
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Services/Riff.h"
#include "Engine/Gr/GrModel.h"

#include <cstdint>

constexpr uint32_t MODEL_CHUNK_GEOMETRY = 4000;
constexpr uint32_t MODEL_CHUNK_SKELETON = 4001;
constexpr uint32_t MODEL_CHUNK_TEX_PATHS = 4005;
constexpr uint32_t MODEL_CHUNK_SOUND_PATHS = 4006;
constexpr uint32_t MODEL_CHUNK_ANIM_SOURCES = 4008;
constexpr uint32_t MODEL_CHUNK_CAMERAS = 4009;
constexpr uint32_t MODEL_CHUNK_AMAT_PATHS = 4013;
constexpr uint32_t MODEL_CHUNK_SPAWN_PATHS = 4014;

constexpr uint32_t MODEL_FILE_VERSION = 38;
constexpr uint32_t MODEL_STREAM_PACKED = 0;
constexpr uint32_t MODEL_STREAM_BLOATED = 2;

constexpr uint32_t MODEL_GEOMETRY_FLAG_STATIC_TRANSFORM = 0x01;
constexpr uint32_t MODEL_GEOMETRY_FLAG_UPDATE = 0x02;
constexpr uint32_t MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM = 0x04;
constexpr uint32_t MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM = 0x08;
constexpr uint32_t MODEL_GEOMETRY_FLAG_CLASS_1000 = 0x20;
constexpr uint32_t MODEL_GEOMETRY_FLAG_PLAIN_PATH = 0x40;

// Cloth records: a fixed header, then the blocks its counts size.
constexpr uint32_t MODEL_CLOTH_HEADER = 46;
constexpr uint32_t MODEL_CLOTH_TWO_SIDED = 0x01;
constexpr uint32_t MODEL_CLOTH_NO_COARSE = 0x02;
constexpr uint32_t MODEL_CLOTH_SOFT_LOCK = 0x40;

// Field offsets of the effect records of the geometry chunk, as the instance build hands them to
// the graphics core's effects.
// Emitter group (88 bytes): 0 cloud flags, 4 combine selector (negative: the default), 8 material,
// 12 scale, 16 scale animation hash, 20 force (3 floats), 32 acceleration (3), 44 drag, 48 lifetime
// {min, max}, 56 rebirth probability, 60 rebirth group (1-based, an earlier group; 0 none),
// 64 flipbook cells x (0: no flipbook), 68 cells y, 72 start, 76 count, 80 emitter count, 84 fps.
// Emitter (80 bytes): 0 kind, 4 period, 8 size {min, max}, 16 action point byte, 20 velocity (3),
// 32 inherit, 40 radial, 48 random, 56 particle mass (each {min, max}).
// Obstacle (20 bytes): a plane (4 floats) and a factor; its kind follows all the records.
// Lightning (48 bytes): 0 flags (0x4 random offsets), 4 material, 8 lifetime {min, max},
// 16 flicker rate, 20 segments, 24 scroll rate, 28 texture length, 32 half width, 36 amplitude,
// 40 source count, 44 target count. Bolt source (24 bytes): 0 action point, 4 kind, 8 period,
// 12 range {min, max}, 20 target mask. Bolt target (16 bytes): 0 action point, 4 kind, 8 range.
// Streak group (16 bytes): 0 material, 8 combine index (-1: the default). Streak (84 bytes): 0 flags
// byte, 1 group, 2 index in the group, 4 and 8 action points, 12 and 24 directions, 36 life time,
// 40 period, 44 texture scale, 48 colour track hash.

constexpr uint32_t MODEL_SKELETON_FLAG_IMPOSTORS = 0x01;
constexpr uint32_t MODEL_SKELETON_FLAG_ANIMATED = 0x02;
constexpr uint32_t MODEL_SKELETON_FLAG_COMPOSITED = 0x04;

// A string list of a model file: count strings in one block.
struct ModelStringList {
    uint32_t count = 0;
    TArray<uint32_t> offsets;  // into text
    TArray<char16_t> text;
    const char16_t* Get(uint32_t index) const { return text.Ptr() + offsets[index]; }
    void Clear() {
        count = 0;
        offsets.Clear();
        text.Clear();
    }
};

struct ModelLayeredMtl {
    uint32_t flags = 0;   // graphics material flags
    uint32_t flags2 = 0;  // model material bits
    uint32_t blend = 0;
    uint32_t value = 0;
    uint32_t pixelShader = 0;
    uint32_t texStart = 0;
    uint32_t texCount = 0;
};

struct ModelMtlTexture {
    uint32_t flags = 0;  // graphics texture flags
    int32_t array = 0;
    uint32_t transformHash = 0;
    uint32_t op = 0;
    uint32_t fileIndex = 0;  // the file byte: low 7 bits an index into the texture names, 0x80 cube
    uint32_t mode = 6;
};

struct ModelBinaryMtl {
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    uint32_t amatIndex = 0;
    uint32_t value = 0;
    uint32_t texStart = 0, texEnd = 0;
    uint32_t constStart = 0, constEnd = 0;
    uint32_t transformStart = 0, transformEnd = 0;
};

struct ModelBinaryTexture {
    uint32_t flags = 0;
    uint32_t reference = 0;
    uint32_t mode = 6;
};

struct ModelBinaryConst {
    uint32_t value0 = 0;
    uint32_t value1 = 0;
    uint32_t constantId = 0;
};

struct ModelGeoset {
    uint32_t material = 0;
    uint32_t packedFlag = 0;
    uint32_t indexCount[3] = {};
    uint32_t vertexCount = 0;
    uint32_t modelFvf = 0;
    uint32_t grFvf = 0;
    uint32_t vertexSize = 0;
    TArray<uint16_t> indices[3];  // a level whose count matches the level above holds nothing
    TArray<uint8_t> vertices;
    TArray<uint32_t> groupSizes;
    TArray<uint32_t> transforms;
    TArray<uint32_t> seams;  // three words per record
};

// What geometry and skeleton objects share: their cache kind and name, the count of instances
// (and derived skeletons) using them, and their place in the list of unused objects.
struct CModelData {
    uint32_t m_kind = 0;
    const char16_t* m_name = u"";  // owned by the cache
    uint32_t m_instanceCount = 0;
    uint32_t m_expiry = 0;
    bool m_unusedLinked = false;
    bool m_private = false;  // an instance's own, outside the cache: destroyed with its last user
};

// The geometry part of a model file, shared by every instance of it.
struct CModelGeometry : CModelData {
    uint32_t m_geometryFlags = 0;
    uint32_t m_transformCount = 0;
    uint32_t m_skeletonId = 0;
    uint32_t m_visibilityId = 0;
    uint32_t m_classFlags = 0;
    uint32_t m_texModes = 0;  // nonzero when the material layers carry texture modes
    ModelStringList m_texPaths;
    ModelStringList m_amatPaths;
    uint32_t m_lightCount = 0;
    TArray<uint8_t> m_lights;      // 28-byte records
    TArray<uint8_t> m_lightAnims;  // records with key times in model units
    uint32_t m_lightAnimCount = 0;
    TArray<ModelLayeredMtl> m_layeredMtls;
    TArray<ModelMtlTexture> m_layeredTextures;
    TArray<ModelBinaryMtl> m_binaryMtls;
    TArray<ModelBinaryTexture> m_binaryTextures;
    TArray<ModelBinaryConst> m_binaryConsts;
    TArray<uint32_t> m_binaryTransforms;  // two words each
    uint32_t m_clothCount = 0;
    TArray<uint8_t> m_cloth;
    TArray<uint32_t> m_clothOffsets;  // where each record starts in m_cloth
    uint32_t m_lightningCount = 0;
    TArray<uint8_t> m_lightnings;
    TArray<ModelGeoset> m_geosets;
    TArray<HGrGeoset> m_collision;
    uint32_t m_streakGroupCount = 0;
    uint32_t m_streakCount = 0;
    TArray<uint8_t> m_streaks;
    uint32_t m_visListCount = 0;
    TArray<uint8_t> m_visLists;
    uint32_t m_emitterGroupCount = 0;
    uint32_t m_emitterCount = 0;
    TArray<uint8_t> m_emitterGroups;  // 88 bytes each
    TArray<uint8_t> m_emitters;       // 80 bytes each, in file order
    TArray<uint32_t> m_emitterOrder;  // emitter indexes sorted by action point
    TArray<uint32_t> m_emitterGroup;  // per sorted emitter
    TArray<uint32_t> m_emitterOrdinal;
    TArray<uint8_t> m_emitterRecords;  // 20 bytes each
    TArray<uint32_t> m_emitterKinds;
    // Made by the first build that uses the geometry: one draw geoset per mesh.
    TArray<HGrGeoset> m_drawGeosets;
    TArray<HGrGeoset> m_lodGeosets;  // levels 1 and 2 of each mesh
    // By blit id: the texture copied back over an instance's blit texture, and the one handed out.
    // Loaded by the model materials as instances need them.
    HGrTexture m_blitSources[6] = {};   // the slot default textures
    HGrTexture m_blitTextures[6] = {};  // the slot secondary textures
    TArray<HGrTexture> m_baseTexs;      // one per texture path, null until loaded
    TArray<HGrTexture> m_plainTexs;     // mip-tinted, loaded for texture mode 1
    // Per layered texture: the texture transform it reads, resolved by the first build.
    TArray<int32_t> m_layerTransforms;
    TArray<struct CModelMtls*> m_lMtls;  // most recently used last

    // Releases everything read; the cache entry and the reference count stay.
    void Empty();
    bool HasParts() const {
        return m_geosets.Count() || m_streakGroupCount || m_lightningCount || m_clothCount ||
               m_emitterGroupCount;
    }
};

struct ModelSequence {
    uint32_t id = 0;
    uint32_t lineage = 0;
    int32_t start = 0;
    int32_t end = 0;
    float value = 0;
    int32_t loopOffset = 0;
    uint32_t markerCount = 0;
    uint32_t firstMarker = 0;
};

struct ModelCamera {
    uint32_t id = 0;
    float position[3] = {};
    float orientation[4] = {};
    float fov = 0;
    TArray<int32_t> times[3];
    TArray<float> values[3];  // 3, 4 and 1 floats per key
};

// The skeleton part of a model file, shared by every instance of it.
struct CModelSkeleton : CModelData {
    uint32_t m_skeletonFlags = 0;
    uint32_t m_skeletonId = 0;
    uint32_t m_visibilityId = 0;
    uint32_t m_classFlags = 0;
    uint32_t m_value24 = 0;
    float m_scale = 0;  // 0 when the file stores none
    int32_t m_value30 = 0;
    uint32_t m_value4C = 0;
    float m_impostorDistance = 0;
    float m_cylinders[3][3] = {{36.0f, 72.0f, 0.0f}, {36.0f, 72.0f, 0.0f}, {36.0f, 72.0f, 0.0f}};
    ModelStringList m_soundPaths;
    ModelStringList m_sourcePaths;
    ModelStringList m_spawnPaths;
    TArray<CModelSkeleton*> m_sources;  // one slot per source name, referenced while loaded
    // A derived skeleton (a composite's own) copies its parent's settings and tables and holds a
    // reference of it; its lineage is a derived copy of each of the parent's animation sources.
    CModelSkeleton* m_parent = nullptr;
    TArray<CModelSkeleton*> m_lineage;
    uint32_t m_linkPointCount = 0;
    TArray<uint32_t> m_linkPoints;  // six words each
    uint32_t m_boneCount = 0;
    TArray<uint8_t> m_bones;
    // A combined skeleton's matrix stack depth after its last transform.
    uint32_t m_lastPopCount = 0;
    uint32_t m_visTrackCount = 0;
    TArray<uint8_t> m_visTracks;
    TArray<float> m_eventTimes;  // seconds
    TArray<uint8_t> m_eventIds;
    uint32_t m_seqCount = 0;
    TArray<ModelSequence> m_sequences;
    TArray<uint8_t> m_records16;
    uint32_t m_soundEventCount = 0;
    TArray<uint8_t> m_sounds;
    uint32_t m_texTransformCount = 0;
    TArray<uint8_t> m_texTransforms;
    TArray<uint8_t> m_keyTracks;  // the 8-, 5- and 20-byte-key tables as read
    uint32_t m_keyTableCounts[5] = {};
    TArray<uint8_t> m_paired;  // spawn events: the key times, then {done, model name index} rows
    uint32_t m_spawnCount = 0;
    bool m_camerasRead = false;
    TArray<ModelCamera> m_cameras;
    // The bones as the pose reads them, parsed once from m_bones (which they point into); valid
    // while m_bones keeps the storage and size they were parsed from.
    mutable TArray<uint8_t> m_poseBones;
    mutable const uint8_t* m_poseBonesOf = nullptr;
    mutable uint32_t m_poseBonesBytes = 0;

    void Empty();
};

// Key tables of the skeleton, in file order: three of 8-byte keys, one of 5-byte keys, one of
// 20-byte keys. A track's header holds its hash, then its key count.
constexpr uint32_t MODEL_KEYS_SCALE = 0;    // {time, float}: cloud scale animations, scalar tracks
constexpr uint32_t MODEL_KEYS_COLOR = 1;    // {time, R, G, B, A}: colour tracks
constexpr uint32_t MODEL_KEYS_BYTE = 3;     // {time, byte}
constexpr uint32_t MODEL_KEYS_VECTOR4 = 4;  // {time, four floats}

struct ModelKeyTrack {
    const uint8_t* keys = nullptr;  // null when no track has the hash
    uint32_t count = 0;
    uint32_t index = 0;  // within its table
};
ModelKeyTrack ModelFindKeyTrack(const CModelSkeleton* skeleton, uint32_t table, uint32_t hash);

// Cache kinds.
constexpr uint32_t MODEL_KIND_SKELETON = 0;
constexpr uint32_t MODEL_KIND_GEOMETRY = 1;

void ModelLoadFile(const char16_t* name, CModelGeometry** geometry, CModelSkeleton** skeleton, HFile* file);
HFile ModelOpenFile(const char16_t* name, uint32_t flags);
// Loads count geometries, their reads started together; a slot is null for a file that did not
// open or a geometry with nothing to draw. Each non-null slot holds a reference.
void ModelLoadGeometries(uint32_t count, const char16_t* const* names, CModelGeometry** geometries);
bool ModelIsGeometryLoaded(const char16_t* name);
uint32_t ModelReadCameras(CModelSkeleton* skeleton, HRiff riff);
// False (count 0, list empty) when the chunk is absent or its strings run past its end.
bool ModelReadStringList(HRiff riff, uint32_t chunkId, ModelStringList* list);
uint32_t ModelConvertTexFlags(uint32_t fileFlags);
// A texture operation of the file's numbering as the graphics core numbers it (13 and above: 0).
uint32_t ModelConvertTexOp(uint32_t fileOp);

// A file a model names (a sound, a spawned model): an archive id or an absolute path as it stands,
// a relative path joined to the model file's directory with its "." and ".." segments folded, so
// that one file has one name. False (logged, out empty) when a ".." leads above the root.
bool ModelResolvePath(const char16_t* modelName, const char16_t* path, TArray<char16_t>* out);
// path with its "." and ".." segments (and empty ones) folded; the root (leading separators, a drive)
// stays. False (out empty) when a ".." leads above the root.
bool ModelFoldPath(const char16_t* path, TArray<char16_t>* out);
// The transform that parts of the default combine selector (-1) hang on.
constexpr uint32_t MODEL_DEFAULT_TRANSFORM = 0;
// Transform indexes of a geometry stay below this: far more bones than a skeleton has.
constexpr uint32_t MODEL_MAX_TRANSFORMS = 4096;

// A private skeleton derived from a cached one (which may not be derived itself), counted by none.
CModelSkeleton* ModelDeriveSkeleton(CModelSkeleton* source);
// Takes the parent's settings and tables again, the lineage made afresh.
void ModelRederiveSkeleton(CModelSkeleton* derived);

// Counts one more user of a data object, taking it off the unused list.
void ModelDataAddRef(CModelData* data);
// Counts one user less; at none the object is destroyed at once (destroyNow) or listed as unused,
// to expire 1000 ms from now.
void ModelDataRelease(CModelData* data, bool destroyNow);
// Destroys the unused objects whose expiry has passed, oldest first.
void ModelExpireUnused();
// Destroys every unused object, and every cached object that no instance uses.
void ModelDestroyUnused();
// Destroys every cached object, used or not; for the end of the program, once no instance lives.
void ModelDestroyAll();
// The number of objects in the cache and on the unused list.
uint32_t ModelCacheCount();
uint32_t ModelUnusedCount();
// The parsers over one chunk's bytes; 0 or an error code.
uint32_t ModelReadGeometry(CModelGeometry* geometry, const uint8_t* data, uint64_t bytes);
// Bone scale keys with a factor of zero, below zero or not a finite number are read as no scale
// (1, 1, 1): a bone cannot be posed with them. The first such key and their number, for the
// caller's log.
struct ModelScaleKeyFix {
    uint32_t count = 0;
    uint32_t bone = 0;
    uint32_t key = 0;
};
uint32_t ModelReadSkeleton(CModelSkeleton* skeleton, const uint8_t* data, uint64_t bytes,
                           ModelScaleKeyFix* fixed = nullptr);
