// The reconnect record: the last game-server connect of a player that arrived at a map, kept for
// ten minutes so that a restarted client of the same build can rejoin its game server.
#include "Base/Os/Assert.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/FileLoad.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Game/Mission/MissionCliInt.h"

#include <cstring>

namespace MissionReconnectDetail {

// One version byte, seven dwords and the two byte blocks: 1 + 28 + 40 = 69, so the server block
// and the player key must together stay 40 bytes. The CRC itself follows at offset 69.
constexpr uint32_t CRC_BYTES = 69;  // the CRC covers everything before it

// The call matters, not the value: initialising this constant runs MissionCliAddPart for the part
// that MissionCliTravel fetches.
[[maybe_unused]] const unsigned s_travelPart = MissionCliAddPart<MissionTravel, MISSION_PART_TRAVEL>();

// Appends to a buffer whose size it does not know, so the caller must supply room for the whole
// record.
class CWriter {
public:
    explicit CWriter(uint8_t* out) : m_out(out) {}
    void Byte(uint8_t value) { m_out[m_at++] = value; }
    // Low byte first whatever the host's byte order: 0x11223344 is stored as 44 33 22 11.
    void Dword(uint32_t value) {
        for (uint32_t i = 0; i < 4; ++i)
            m_out[m_at++] = uint8_t(value >> (8 * i));
    }
    void Bytes(const uint8_t* data, uint32_t bytes) {
        std::memcpy(m_out + m_at, data, bytes);
        m_at += bytes;
    }
    uint32_t At() const { return m_at; }

private:
    uint8_t* m_out;
    uint32_t m_at = 0;
};

// The mirror of CWriter. It has no end check either; the decoder tests the exact length before it
// makes one.
class CReader {
public:
    explicit CReader(const uint8_t* in) : m_in(in) {}
    uint8_t Byte() { return m_in[m_at++]; }
    uint32_t Dword() {
        uint32_t value = 0;
        // The byte is widened before the shift, since a promoted int could not hold a top byte of
        // 0x80 or more shifted by 24.
        for (uint32_t i = 0; i < 4; ++i)
            value |= uint32_t(m_in[m_at++]) << (8 * i);
        return value;
    }
    void Bytes(uint8_t* data, uint32_t bytes) {
        std::memcpy(data, m_in + m_at, bytes);
        m_at += bytes;
    }

private:
    const uint8_t* m_in;
    uint32_t m_at = 0;
};

// Write, read and delete take their path from here, so they name the same file.
void Path(char16_t (&path)[3]) {
    MakeArchiveFilePath(MISSION_RECONNECT_FILE_ID, path);
}

}  // namespace MissionReconnectDetail

MissionTravel& MissionCliTravel() {
    return MissionCliPart<MissionTravel, MISSION_PART_TRAVEL>();
}

// The order of these writes is the file format, and the decoder reads in the same order. A changed
// field means changing both functions, CRC_BYTES and the version.
void MissionCliEncodeReconnectRecord(const MissionReconnectRecord& record, uint32_t buildId, uint32_t minutes,
                                     uint8_t (&out)[MISSION_RECONNECT_BYTES]) {
    MissionReconnectDetail::CWriter writer(out);
    writer.Byte(MISSION_RECONNECT_VERSION);
    writer.Dword(buildId);
    writer.Dword(record.connect.gameTypeWord);
    writer.Dword(record.connect.mapId);
    writer.Dword(record.connect.arrivalFlag);
    writer.Bytes(record.connect.serverBlock, MISSION_SERVER_BLOCK_BYTES);
    writer.Dword(record.connect.value);
    writer.Dword(record.connect.entryFlag);
    writer.Bytes(record.playerKey, MISSION_PLAYER_KEY_BYTES);
    writer.Dword(minutes);
    ASSERT(writer.At() == MissionReconnectDetail::CRC_BYTES);
    writer.Dword(Crc32(0, out, MissionReconnectDetail::CRC_BYTES));
}

// Fills a local record and copies it out after the last check, so a refused record leaves the
// output zeroed.
bool MissionCliDecodeReconnectRecord(const void* data, uint32_t bytes, uint32_t buildId, uint32_t nowMinutes,
                                     MissionReconnectRecord* record) {
    ASSERT(record);
    std::memset(record, 0, sizeof(*record));
    // The exact length keeps the reads below in bounds, and the null test covers a file that did
    // not load.
    if (!data || bytes != MISSION_RECONNECT_BYTES)
        return false;
    const auto* in = static_cast<const uint8_t*>(data);
    MissionReconnectDetail::CReader reader(in);
    // The version byte must be read before the build id, which the left-to-right evaluation
    // ensures.
    if (reader.Byte() != MISSION_RECONNECT_VERSION || reader.Dword() != buildId)
        return false;
    MissionReconnectRecord read = {};
    read.connect.gameTypeWord = reader.Dword();
    read.connect.mapId = reader.Dword();
    read.connect.arrivalFlag = reader.Dword();
    reader.Bytes(read.connect.serverBlock, MISSION_SERVER_BLOCK_BYTES);
    read.connect.value = reader.Dword();
    read.connect.entryFlag = reader.Dword();
    reader.Bytes(read.playerKey, MISSION_PLAYER_KEY_BYTES);
    const uint32_t minutes = reader.Dword();
    const uint32_t crc = reader.Dword();
    if (crc != Crc32(0, in, MissionReconnectDetail::CRC_BYTES))
        return false;
    // A record from the future, as after the clock was set back, is refused before the subtraction
    // could wrap. The limit is inclusive: with ten minutes, a record of minute 100 passes at 110
    // and fails at 111.
    if (nowMinutes < minutes || nowMinutes - minutes > MISSION_RECONNECT_VALID_MINUTES)
        return false;
    *record = read;
    return true;
}

void MissionCliWriteReconnectRecord() {
    const MissionConnect& connect = MissionCliTravel().connect;
    // Without an arrival, or in an alt session, an earlier record is deleted too, so that it
    // cannot be offered later.
    if (!connect.arrivalFlag || MissionCliIsAltSession()) {
        MissionCliDeleteReconnectRecord();
        return;
    }
    MissionReconnectRecord record = {};
    record.connect = connect;
    // The encoder does not store this field, so it reads back as 0 as well.
    record.connect.guildValue = 0;
    std::memcpy(record.playerKey, MissionCliGetPlayerKey(), MISSION_PLAYER_KEY_BYTES);
    uint8_t bytes[MISSION_RECONNECT_BYTES];
    MissionCliEncodeReconnectRecord(record, AppGetBuildId(), TimeGetMinutes2001(), bytes);
    char16_t path[3];
    MissionReconnectDetail::Path(path);
    if (!FileSaveAll(path, bytes, sizeof(bytes)))
        LogMsg(LOG_ERROR, "Reconnect record not written");
}

bool MissionCliReadReconnectRecord(MissionReconnectRecord* record) {
    char16_t path[3];
    MissionReconnectDetail::Path(path);
    uint32_t bytes = 0;
    void* data = FileLoadAll(path, &bytes);
    const bool valid =
        MissionCliDecodeReconnectRecord(data, bytes, AppGetBuildId(), TimeGetMinutes2001(), record);
    if (data)
        FileLoadFree(data);
    return valid;
}

// True when the stored record passes the decoder's checks and belongs to this player key.
bool MissionCliReconnectRecordMatches(const uint8_t (&key)[MISSION_PLAYER_KEY_BYTES]) {
    MissionReconnectRecord record;
    return MissionCliReadReconnectRecord(&record) && !std::memcmp(record.playerKey, key, sizeof(key));
}

// By path: without an archive there is nothing to delete.
void MissionCliDeleteReconnectRecord() {
    char16_t path[3];
    MissionReconnectDetail::Path(path);
    uint32_t error = 0;
    FileDelete(path, &error);
}

void MissionCliGetConnectInfo(uint8_t (&out)[24]) {
    std::memcpy(out, MissionCliTravel().connect.serverBlock, sizeof(out));
}

// The result can be ignored because the decoder zeroes the record first: without a valid record
// the caller gets 24 zero bytes.
void MissionCliGetReconnectInfo(uint8_t (&out)[24]) {
    MissionReconnectRecord record;
    MissionCliReadReconnectRecord(&record);
    std::memcpy(out, record.connect.serverBlock, sizeof(out));
}
