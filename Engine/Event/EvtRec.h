// Recording and playback of the events a context delivers. A record is an id byte (bits 0-6 the
// event id, bit 7 the source mark), a 16-bit payload size only for ids of variable size, and the
// payload. A record file is an 8-byte header ("rtve" and the program's build number) followed by
// records; a recorder object receives the same stream after every pump.
#pragma once

#include "Base/Rtl/List.h"
#include "Engine/Event/Event.h"

#include <cstdint>

constexpr uint32_t EVT_REC_MAGIC = 0x65767472;  // the bytes "rtve"
constexpr uint32_t EVT_REC_HEADER_BYTES = 8;
constexpr uint32_t EVT_REC_FILE_LIMIT = 0x500000;
constexpr uint32_t EVT_REC_NO_LIMIT = 0xFFFFFFFF;
constexpr uint8_t HDR_ID_FLAG_SOURCE = 0x80;
constexpr uint32_t EVT_REC_VARIABLE = 0xFFFFFFFF;

// Payload bytes of each id, or EVT_REC_VARIABLE.
uint32_t EvtRecSizeOf(uint32_t id);

struct EvtRecNode {
    TLink<EvtRecNode> link;
    uint32_t used;
    uint32_t capacity;
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct EvtRecStream {
    uint32_t headerWritten = 0;
    uint32_t total = 0;  // record bytes
    uint32_t limit = EVT_REC_NO_LIMIT;
    TList<EvtRecNode> nodes{&EvtRecNode::link};
};

void EvtRecInit(EvtRecStream* stream);
void EvtRecSetLimit(EvtRecStream* stream, uint32_t limit);
void EvtRecClear(EvtRecStream* stream);
void EvtRecDestroy(EvtRecStream* stream);
// 1 appended, 0 refused because the limit would be passed.
uint32_t EvtRecAppend(EvtRecStream* stream, uint32_t id, uint32_t bytes, const void* payload, bool source);
// Writes the header and every record; 1 when the file was written completely.
uint32_t EvtRecSaveFile(EvtRecStream* stream, const char16_t* path);
// The header once, then each node's bytes; keeps one empty node for the next pump.
void EvtRecFlush(EvtRecStream* stream, EvtStreamSource* recorder);

void EvtRecWriteHeader(uint8_t (&header)[EVT_REC_HEADER_BYTES], uint32_t buildId);
// 1 when valid, with the header's build number; the cursor moves past the header.
uint32_t EvtRecReadHeader(const uint8_t** cursor, const uint8_t* end, uint32_t* buildId);
// The next record's payload (never null for a record, even of 0 bytes), or null at the end, for
// a record that runs past the end, or for a damaged one (logged); the cursor moves past it.
const void* EvtRecReadRecord(const uint8_t** cursor, const uint8_t* end, uint32_t* id, uint32_t* bytes,
                             bool* source);

// Plays a record file back into its context: reads it whole at attach and hands it to the
// context's stream queue.
class EvtPlaybackReader : public EvtStreamSource {
public:
    explicit EvtPlaybackReader(const char16_t* path);
    ~EvtPlaybackReader() override;
    void Attach(CEvtContext* context) override;
    bool Feed() override;

private:
    CEvtContext* m_context = nullptr;
    uint32_t m_readPos = 0;
    uint8_t* m_data = nullptr;
    uint32_t m_end = 0;
    char16_t m_path[260];
};
EvtStreamSource* EvtPlaybackReaderInit(const char16_t* path);
