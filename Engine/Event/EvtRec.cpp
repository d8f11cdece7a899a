/*
 * Packs the events a context delivers into a compact byte stream and reads them back. EvtRecAppend
 * collects records in a list of nodes; EvtRecSaveFile writes them out as one file, while
 * EvtRecFlush hands them to a recorder object and empties the stream. For playback,
 * EvtPlaybackReader loads a file in Attach, checks its header and build number, and passes the
 * record bytes to the context in Feed. Writing and reading share one size table, so both must
 * agree on an id's payload size.
 */
#include "Engine/Event/EvtRec.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/EvtInt.h"
#include "Engine/Event/EvtQueue.h"

#include <cstring>
#include <new>

namespace {

constexpr uint32_t VAR = EVT_REC_VARIABLE;

// Payload bytes by event id. The on-screen keyboard's text (37) carries its text after 8 bytes,
// so its size is variable like the other events with data of their own.
const uint32_t s_sizeof[EVENT_IDS] = {
    4, 4,  4,  12, VAR, 4,  0, 16, 0,  0,  8, 4,   4,   16, 8, 8, VAR, 0, VAR, 12, 12, VAR, 0, 12, VAR,
    4, 12, 12, 0,  24,  24, 0, 24, 24, 24, 8, VAR, VAR, 8,  0, 8, 0,   8, 0,   20, 20, 20,  4, 8,
};

// Node and data share one block, with the data right behind the node, where Data() looks for it. A
// record of 65538 bytes gets a capacity of 66560, the next multiple of 1024.
EvtRecNode* RecNodeCreate(uint32_t need) {
    const uint32_t capacity = EvtNodeDataSize(need);
    auto* node = static_cast<EvtRecNode*>(ALLOC(sizeof(EvtRecNode) + capacity));
    new (node) EvtRecNode();
    node->used = 0;
    node->capacity = capacity;
    return node;
}

// The node was built by placement new inside an ALLOC block, so it is destroyed by hand before
// FREE.
void NodeFree(EvtRecNode* node) {
    node->~EvtRecNode();
    FREE(node);
}

}  // namespace

uint32_t EvtRecSizeOf(uint32_t id) {
    if (id >= arrsize(s_sizeof))
        AssertFailed("id < arrsize(s_sizeof)", __FILE__, __LINE__);
    return s_sizeof[id];
}

void EvtRecInit(EvtRecStream* stream) {
    stream->headerWritten = 0;
    stream->total = 0;
    stream->limit = EVT_REC_NO_LIMIT;
}

void EvtRecSetLimit(EvtRecStream* stream, uint32_t limit) {
    stream->limit = limit;
}

// Leaves headerWritten as it is, so a recorder that already got the header is not sent another
// after a flush.
void EvtRecClear(EvtRecStream* stream) {
    while (EvtRecNode* node = stream->nodes.Head()) {
        stream->nodes.Unlink(node);
        NodeFree(node);
    }
    stream->total = 0;
}

void EvtRecDestroy(EvtRecStream* stream) {
    EvtRecClear(stream);
}

uint32_t EvtRecAppend(EvtRecStream* stream, uint32_t id, uint32_t bytes, const void* payload, bool source) {
    if (id >= arrsize(s_sizeof))
        AssertFailed("id < arrsize(s_sizeof)", __FILE__, __LINE__);
    const bool variable = s_sizeof[id] == VAR;
    if (!variable && s_sizeof[id] != bytes)
        AssertFailed("s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes", __FILE__, __LINE__);
    if (id >= HDR_ID_FLAG_SOURCE)
        AssertFailed("id < HDR_ID_FLAG_SOURCE", __FILE__, __LINE__);
    ASSERT(!bytes || payload);
    ASSERT(bytes <= 0xFFFF);

    // Event 36 with 5 payload bytes takes 1 + 2 + 5 = 8; an id whose size is fixed at 4 takes 1 +
    // 4 = 5.
    const uint32_t size = 1 + (variable ? 2 : 0) + bytes;
    // Summed in 64 bits because a total near 0xFFFFFFFF would wrap and slip under the limit.
    // Landing exactly on the limit is accepted, and a refusal leaves the stream unchanged.
    if (uint64_t(stream->total) + size > stream->limit)
        return 0;
    EvtRecNode* node = stream->nodes.Tail();
    // A record never straddles two nodes; the rest of the tail stays unused. This lets a flush
    // pass each node on as whole records.
    if (!node || node->capacity - node->used < size) {
        node = RecNodeCreate(size);
        stream->nodes.LinkTail(node);
    }
    uint8_t* out = node->Data() + node->used;
    *out++ = uint8_t(id | (source ? HDR_ID_FLAG_SOURCE : 0));
    if (variable) {
        *out++ = uint8_t(bytes);
        *out++ = uint8_t(bytes >> 8);
    }
    if (bytes)
        memcpy(out, payload, bytes);
    node->used += size;
    stream->total += size;
    return 1;
}

// Low byte first on any machine: the magic 0x65767472 comes out as 72 74 76 65, and i = 5 takes
// bits 8 to 15 of the build number.
void EvtRecWriteHeader(uint8_t (&header)[EVT_REC_HEADER_BYTES], uint32_t buildId) {
    const uint32_t words[2] = {EVT_REC_MAGIC, buildId};
    for (uint32_t i = 0; i < 8; ++i)
        header[i] = uint8_t(words[i / 4] >> (8 * (i % 4)));
}

uint32_t EvtRecSaveFile(EvtRecStream* stream, const char16_t* path) {
    ASSERT(path);
    const uint32_t bytes = EVT_REC_HEADER_BYTES + stream->total;
    auto* data = static_cast<uint8_t*>(ALLOC(bytes));
    uint8_t header[EVT_REC_HEADER_BYTES];
    EvtRecWriteHeader(header, AppGetBuildId());
    memcpy(data, header, sizeof(header));
    uint32_t pos = sizeof(header);
    for (EvtRecNode* node = stream->nodes.Head(); node; node = stream->nodes.Next(node)) {
        memcpy(data + pos, node->Data(), node->used);
        pos += node->used;
    }
    const bool written = FileSaveAll(path, data, bytes);
    FREE(data);
    return written ? 1 : 0;
}

void EvtRecFlush(EvtRecStream* stream, EvtStreamSource* recorder) {
    ASSERT(recorder);
    if (!stream->headerWritten) {
        uint8_t header[EVT_REC_HEADER_BYTES];
        EvtRecWriteHeader(header, AppGetBuildId());
        recorder->Write(sizeof(header), header);
        stream->headerWritten = 1;
    }
    for (EvtRecNode* node = stream->nodes.Head(); node; node = stream->nodes.Next(node)) {
        if (node->used)
            recorder->Write(node->used, node->Data());
    }
    // The first node is taken out before the clear, which frees the others and zeroes total, and
    // goes back with used at 0. The limit therefore counts only what was appended since the last
    // flush.
    EvtRecNode* keep = stream->nodes.Head();
    if (keep)
        stream->nodes.Unlink(keep);
    EvtRecClear(stream);
    if (keep) {
        keep->used = 0;
        stream->nodes.LinkTail(keep);
    }
}

// The cursor moves only on success, but buildId is already overwritten when the magic turns out
// wrong.
uint32_t EvtRecReadHeader(const uint8_t** cursor, const uint8_t* end, uint32_t* buildId) {
    if (!buildId)
        AssertFailed("buildId", __FILE__, __LINE__);
    const uint8_t* p = *cursor;
    if (end - p < ptrdiff_t(EVT_REC_HEADER_BYTES))
        return 0;
    uint32_t magic;
    memcpy(&magic, p, 4);
    memcpy(buildId, p + 4, 4);
    if (magic != EVT_REC_MAGIC)
        return 0;
    *cursor = p + EVT_REC_HEADER_BYTES;
    return 1;
}

// On null the cursor and the outputs keep their values, so the caller still knows where the unread
// bytes start. The payload points into the caller's buffer, at any alignment, and is valid only as
// long as that buffer.
const void* EvtRecReadRecord(const uint8_t** cursor, const uint8_t* end, uint32_t* id, uint32_t* bytes,
                             bool* source) {
    const uint8_t* p = *cursor;
    if (p >= end)
        return nullptr;
    const uint8_t idByte = *p++;
    const uint32_t eventId = idByte & ~HDR_ID_FLAG_SOURCE;
    if (eventId >= arrsize(s_sizeof)) {
        LogMsg(LOG_ERROR, "Event log file invalid");
        return nullptr;
    }
    uint32_t size = s_sizeof[eventId];
    if (size == VAR) {
        if (end - p < 2)
            return nullptr;
        size = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
        p += 2;
    }
    if (uint64_t(end - p) < size)
        return nullptr;
    *id = eventId;
    *bytes = size;
    *source = (idByte & HDR_ID_FLAG_SOURCE) != 0;
    *cursor = p + size;
    return p;
}

// ---- Playback reader ----

void EvtStreamSource::Attach(CEvtContext*) {}

EvtPlaybackReader::EvtPlaybackReader(const char16_t* path) {
    StrCopy(m_path, path ? path : u"", arrsize(m_path));
}

EvtPlaybackReader::~EvtPlaybackReader() {
    FileLoadFree(m_data);
}

void EvtPlaybackReader::Attach(CEvtContext* context) {
    m_context = context;
    uint32_t bytes = 0;
    m_data = static_cast<uint8_t*>(FileLoadAll(m_path, &bytes));
    if (!m_data) {
        LogMsg(LOG_ERROR, "Failed to open playback file '%S'", m_path);
        return;
    }
    const uint8_t* cursor = m_data;
    uint32_t buildId = 0;
    const char* failure = nullptr;
    if (!EvtRecReadHeader(&cursor, m_data + bytes, &buildId)) {
        LogMsg(LOG_ERROR, "Invalid playback file '%S'", m_path);
        failure = "header";
    } else if (buildId != AppGetBuildId()) {
        LogMsg(LOG_ERROR, "Incorrect build id for playback file '%S': found %u, expected %u", m_path, buildId,
               AppGetBuildId());
        failure = "build";
    }
    if (failure) {
        // Nothing is played: the first feed finds no data and the context ends as a run-out playback.
        FileLoadFree(m_data);
        m_data = nullptr;
        return;
    }
    m_readPos = uint32_t(cursor - m_data);
    m_end = bytes;
    EvtContextSetFlags(context, EVT_CONTEXT_NO_TICK_WAIT, 0);
}

bool EvtPlaybackReader::Feed() {
    if (!m_data || m_readPos >= m_end)
        return false;
    // Goes in as the amount left and is then taken as the amount consumed. Zero means no progress
    // and returns false, so an unfinished last record is not offered as new data.
    uint32_t bytes = m_end - m_readPos;
    EvtPostStream(m_context, m_data + m_readPos, &bytes);
    m_readPos += bytes;
    return bytes != 0;
}

EvtStreamSource* EvtPlaybackReaderInit(const char16_t* path) {
    return NEW(EvtPlaybackReader, path);
}
