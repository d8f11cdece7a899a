/*
 * Turns the packed riff of a model into two run-time riffs, one for the model and one for its
 * collision data, each saved to its own stream. MdlBloat opens both streams, lets CBloat::Convert
 * fill the riffs chunk by chunk, then saves and writes them. A rejected chunk is logged and marks
 * the conversion failed, but the chunks after it are still converted. A type-5 file also carries
 * embedded files, which CopyEmbedded writes in the same call or, when the caller passes a state
 * pointer, in a second one.
 */
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelBloatInt.h"
#include "Engine/Model/ModelCollision.h"
#include "Engine/Model/ModelFile.h"

#include <cstring>

namespace ModelBloatDetail {

using namespace ModelBloatShared;

// What a call with a state pointer keeps for the second call of a type-5 file.
struct BloatState {
    uint32_t type;
    // Set when the first call rejected a chunk; the second call then returns 0 even if its own
    // copies succeed.
    bool failed;
};

class CBloat {
public:
    // Keeps the handle without owning it: MdlBloat opens and closes the riff.
    CBloat(uint32_t fileId, HRiff in) : m_in(in) {
        char16_t path[3];
        MakeArchiveFilePath(fileId, path);
        m_name[0] = path[0];
        m_name[1] = path[1];
        m_name[2] = 0;
    }
    void Convert(HRiff out, HRiff collision);
    bool Failed() const { return m_failed; }

private:
    void Report(uint32_t chunk, const uint8_t* data, uint32_t bytes, uint32_t classFlags);
    void Write(HRiff riff, uint32_t id, const void* data, uint32_t bytes);
    // A versioned chunk copied whole or without its version word.
    void CopyVersioned(HRiff out, uint32_t from, uint32_t to, bool keepVersion);

    HRiff m_in;
    char16_t m_name[3];
    bool m_failed = false;
};

// Only logs and sets the flag, and Convert carries on. The checksum reads data, so call this
// before the chunk is released.
void CBloat::Report(uint32_t chunk, const uint8_t* data, uint32_t bytes, uint32_t classFlags) {
    CFileDisplayName display(m_name);
    LogMsgW(LOG_ERROR, u"Model Decomp failed on '%s' chunk %u size %u flags %x", display.Str(), chunk, bytes,
            classFlags);
    LogMsg(LOG_ERROR, "checksum %x", MdlChunkChecksum(data, bytes));
    m_failed = true;
}

void CBloat::Write(HRiff riff, uint32_t id, const void* data, uint32_t bytes) {
    TArray<uint8_t>* buffer = RiffChunkWriteBegin(riff, id);
    buffer->Append(static_cast<const uint8_t*>(data), bytes);
    RiffChunkWriteEnd(riff, id);
}

// An absent chunk is no failure. With keepVersion false a 20-byte chunk of version 1 goes out as
// 16 bytes, and one of just 4 bytes as an empty chunk.
void CBloat::CopyVersioned(HRiff out, uint32_t from, uint32_t to, bool keepVersion) {
    uint32_t bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffChunkRead(m_in, from, &bytes));
    if (!data)
        return;
    if (bytes < 4 || Read32(data) != 1)
        Report(from, data, bytes, 0);
    else if (keepVersion)
        Write(out, to, data, bytes);
    else
        Write(out, to, data + 4, bytes - 4);
    RiffChunkRelease(m_in, from);
}

// Geometry and skeleton must come before the collision chunks, because their class flags and the
// skeleton's cylinders go into the collision riff.
void CBloat::Convert(HRiff out, HRiff collision) {
    uint32_t bytes = 0;
    TArray<uint8_t> converted;
    uint32_t geometryClass = 0;
    if (const uint8_t* data =
            static_cast<const uint8_t*>(RiffChunkRead(m_in, MDL_CHUNK_PACKED_GEOMETRY, &bytes))) {
        if (MdlBloatGeometry(data, bytes, &converted, &geometryClass))
            Write(out, MODEL_CHUNK_GEOMETRY, converted.Ptr(), converted.Count());
        else
            Report(MDL_CHUNK_PACKED_GEOMETRY, data, bytes, geometryClass);
        RiffChunkRelease(m_in, MDL_CHUNK_PACKED_GEOMETRY);
    }
    CopyVersioned(out, MDL_CHUNK_PACKED_TEX_PATHS, MODEL_CHUNK_TEX_PATHS, false);
    CopyVersioned(out, MDL_CHUNK_PACKED_SOUND_PATHS, MODEL_CHUNK_SOUND_PATHS, false);
    CopyVersioned(out, MDL_CHUNK_PACKED_AMAT_PATHS, MODEL_CHUNK_AMAT_PATHS, false);
    CopyVersioned(out, MDL_CHUNK_PACKED_SPAWN_PATHS, MODEL_CHUNK_SPAWN_PATHS, false);
    CopyVersioned(out, MDL_CHUNK_PACKED_CAMERAS, MODEL_CHUNK_CAMERAS, true);

    MdlSkeletonOutput skeleton;
    MdlAnimFileSource anims{m_name, nullptr, 0};
    // This chunk stays held across MdlBloatSkeleton, since anims points into it. Its length is
    // copied out at once, as the skeleton read reuses bytes.
    anims.animChunk = static_cast<const uint8_t*>(RiffChunkRead(m_in, MDL_CHUNK_PACKED_ANIM_FILES, &bytes));
    anims.animChunkBytes = anims.animChunk ? bytes : 0;
    if (const uint8_t* data =
            static_cast<const uint8_t*>(RiffChunkRead(m_in, MDL_CHUNK_PACKED_SKELETON, &bytes))) {
        if (MdlBloatSkeleton(data, bytes, anims, &skeleton)) {
            Write(out, MODEL_CHUNK_SKELETON, skeleton.skeleton.Ptr(), skeleton.skeleton.Count());
            if (skeleton.animNames.Count())
                Write(out, MODEL_CHUNK_ANIM_SOURCES, skeleton.animNames.Ptr(), skeleton.animNames.Count());
        } else {
            // Zero keeps the cylinder chunk below from being written for a skeleton that was
            // rejected.
            skeleton.cylinderCount = 0;
            Report(MDL_CHUNK_PACKED_SKELETON, data, bytes, skeleton.classFlags);
        }
        RiffChunkRelease(m_in, MDL_CHUNK_PACKED_SKELETON);
    }
    if (anims.animChunk)
        RiffChunkRelease(m_in, MDL_CHUNK_PACKED_ANIM_FILES);

    // Written on every conversion; geometryClass is still 0 if the file has no geometry chunk.
    const uint32_t classes[3] = {1, geometryClass, skeleton.classFlags};
    Write(collision, MODEL_CHUNK_COLLISION_CLASS, classes, sizeof(classes));

    if (const uint8_t* data =
            static_cast<const uint8_t*>(RiffChunkRead(m_in, MDL_CHUNK_PACKED_COLLISION, &bytes))) {
        // The sum is done in 64 bits because 0x10000000 records of 16 bytes would wrap to 0 in 32.
        // Only the counted part is copied: 3 records give 56 bytes, and anything after them is
        // dropped.
        if (bytes >= 8 && Read32(data) == 2 && 8 + uint64_t(Read32(data + 4)) * 16 <= bytes)
            Write(collision, MODEL_CHUNK_COLLISION_RECORDS, data, 8 + Read32(data + 4) * 16);
        else
            Report(MDL_CHUNK_PACKED_COLLISION, data, bytes, 0);
        RiffChunkRelease(m_in, MDL_CHUNK_PACKED_COLLISION);
    }
    if (skeleton.cylinderCount) {
        TArray<uint8_t> chunk;
        const uint32_t head[2] = {1, skeleton.cylinderCount};
        chunk.Append(reinterpret_cast<const uint8_t*>(head), 8);
        chunk.Append(skeleton.cylinders.Ptr(), skeleton.cylinders.Count());
        Write(collision, MODEL_CHUNK_COLLISION_CYLINDERS, chunk.Ptr(), chunk.Count());
    }
    if (const uint8_t* data =
            static_cast<const uint8_t*>(RiffChunkRead(m_in, MDL_CHUNK_PACKED_PLANES, &bytes))) {
        if (bytes > 4) {
            bool ok = bytes >= 8 && Read32(data) == 1 && Read32(data + 4) != 0;
            uint64_t at = 8;
            // Walks the variable-length records to prove that they fit. Each has an 8-byte head
            // with its count of 16-byte items at offset 4, so a first record with 2 items moves at
            // from 8 to 48. Testing ok first keeps Read32 off a chunk shorter than 8 bytes.
            for (uint32_t i = 0; ok && i < Read32(data + 4); ++i) {
                ok = at + 8 <= bytes && at + 8 + uint64_t(Read32(data + at + 4)) * 16 <= bytes;
                if (ok)
                    at += 8 + uint64_t(Read32(data + at + 4)) * 16;
            }
            if (ok)
                Write(collision, MODEL_CHUNK_COLLISION_PLANES, data, bytes);
            else
                Report(MDL_CHUNK_PACKED_PLANES, data, bytes, 0);
        }
        RiffChunkRelease(m_in, MDL_CHUNK_PACKED_PLANES);
    }
}

bool WriteStream(uint32_t fileId, uint8_t stream, const uint8_t* data, uint32_t bytes) {
    HFile file = ArchiveFileOpen(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    const bool wrote = FileWrite(file, data, bytes);
    HandleClose(file);
    return wrote;
}

// Chunks 4003 and 4010 of a type-5 file become streams 1 and 12.
bool CopyEmbedded(uint32_t fileId, HRiff in) {
    bool ok = true;
    const std::pair<uint32_t, uint8_t> copies[] = {{MDL_CHUNK_EMBEDDED_IMAGE, MDL_STREAM_EMBEDDED_IMAGE},
                                                   {MDL_CHUNK_EMBEDDED_FILE, MDL_STREAM_EMBEDDED_FILE}};
    for (const auto& [chunk, stream] : copies) {
        uint32_t bytes = 0;
        const uint8_t* data = static_cast<const uint8_t*>(RiffChunkRead(in, chunk, &bytes));
        if (!data)
            continue;
        // WriteStream stands before ok so that a failure on the first chunk does not skip the
        // second.
        ok = WriteStream(fileId, stream, data, bytes) && ok;
        RiffChunkRelease(in, chunk);
    }
    return ok;
}

}  // namespace ModelBloatDetail

using namespace ModelBloatDetail;

// Returns 1 on success and 0 on failure. With a state pointer, *state must be null on the first
// call; a type-5 file whose streams were written sets it, and the second call writes the embedded
// files and frees it. With state null everything is done in one call.
uint32_t MdlBloat(uint32_t fileId, uint32_t bytes, const void* data, void** state) {
    BloatState* s = state ? static_cast<BloatState*>(*state) : nullptr;
    const uint32_t type = RiffGetType(bytes, data);
    if (type != 2 && type != 5) {
        if (s) {
            delete s;
            *state = nullptr;
        }
        return 0;
    }
    HRiff in = RiffOpen(RIFF_OPEN_KEEP_DATA, bytes, data);
    if (!in)
        return 0;
    if (s) {
        // The second call of a type-5 file: the embedded files.
        const bool ok = CopyEmbedded(fileId, in) && !s->failed;
        RiffClose(in);
        delete s;
        *state = nullptr;
        return ok ? 1 : 0;
    }
    // Both streams open before anything is converted: a stream that cannot be written leaves the
    // other untouched.
    HFile files[2] = {ArchiveFileOpen(nullptr, fileId, MODEL_STREAM_BLOATED, FILE_OPEN_WRITE, nullptr),
                      ArchiveFileOpen(nullptr, fileId, MODEL_STREAM_COLLISION, FILE_OPEN_WRITE, nullptr)};
    bool written = files[0] && files[1];
    CBloat bloat(fileId, in);
    if (written) {
        // The main riff keeps the input's type, 2 or 5; the collision riff is type 2 in either
        // case.
        HRiff out = RiffCreate(type);
        HRiff collision = RiffCreate(2);
        bloat.Convert(out, collision);
        TArray<uint8_t> saved[2];
        RiffSave(out, &saved[0]);
        RiffSave(collision, &saved[1]);
        RiffClose(out);
        RiffClose(collision);
        // A stream the disk refused fails the bloat: the model is not taken as ready.
        for (uint32_t i = 0; i < 2; ++i)
            written = FileWrite(files[i], saved[i].Ptr(), saved[i].Count()) && written;
    }
    for (HFile file : files)
        if (file)
            HandleClose(file);
    bool ok = written && !bloat.Failed();
    if (written && type == 5) {
        // The state is set even if chunks were rejected: the second call still copies the embedded
        // files and reports the failure again.
        if (state) {
            RiffClose(in);
            *state = new BloatState{type, bloat.Failed()};
            return ok ? 1 : 0;
        }
        ok = CopyEmbedded(fileId, in) && ok;
    }
    RiffClose(in);
    return ok ? 1 : 0;
}

// Writes just the embedded files of the packed stream and converts nothing. A riff with neither
// chunk returns true.
bool IMdlDecompUnpackUiImpostor(uint32_t fileId) {
    HFile file = ArchiveFileOpen(nullptr, fileId, MODEL_STREAM_PACKED, FILE_OPEN_READ, nullptr);
    uint32_t bytes = 0;
    void* data = file ? FileReadAll(file, &bytes) : nullptr;
    bool ok = false;
    HRiff in = data ? RiffOpen(RIFF_OPEN_KEEP_DATA, bytes, data) : nullptr;
    if (in) {
        ok = CopyEmbedded(fileId, in);
        RiffClose(in);
    } else {
        LogMsg(LOG_ERROR, "IMdlDecompUnpackUiImpostor: unable to lock file %x", fileId);
    }
    // The data is given back through the file handle, so this comes before the handle is closed
    // and after the riff opened on that data is closed.
    if (data)
        FileFreeData(file, data);
    if (file)
        HandleClose(file);
    return ok;
}
