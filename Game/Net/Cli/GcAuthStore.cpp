// The client records the login-server protocol keeps in the data archive: the cached
// login-server address, the machine id, and the data file the login server keeps current.
#include "Base/Compress/Compress.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Input/OsName.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsGuid.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Game/Net/Cli/GcAuthInt.h"

#include <cstring>

namespace {

// The archive file with both small records, one stream for each. The data file is kept apart from
// them, under GC_AUTH_DATA_FILE_ID.
constexpr FileId RECORD_FILE_ID = 2;
constexpr uint8_t STREAM_MACHINE_ID = 1;
constexpr uint8_t STREAM_ADDRESS = 2;
// The address in 24 bytes, then at offset 24 the time it was saved, in seconds since 1970.
constexpr uint32_t ADDRESS_RECORD_BYTES = 28;
// The id in 16 bytes, at offset 16 how many ids were made so far, at offset 20 the hash of the
// computer name the id was made for.
constexpr uint32_t MACHINE_ID_RECORD_BYTES = 24;
constexpr uint32_t MACHINE_ID_MAX_REGENERATIONS = 3;
constexpr uint32_t COMPUTER_NAME_CHARS = 256;
// 100 ns units from 1601 to 1970.
constexpr uint64_t FILETIME_1970 = 116444736000000000ull;

NetAddr s_cachedAddress;
// Says that loading was tried, not that an address was found: without a usable record
// s_cachedAddress is all zero.
bool s_addressLoaded;
uint8_t s_machineId[16];
bool s_machineIdMade;
// Open from GcAuthDataFileOpen until the first CRC request, a stored transfer or the shut-down
// closes it.
HFile s_dataFile;
uint32_t s_dataCrc;

uint32_t Load32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

void Store32(uint8_t* p, uint32_t value) {
    std::memcpy(p, &value, 4);
}

// File time counts 100 ns units, 10,000,000 to the second: a time 20,000,000 units after 1970
// gives 2. A clock before 1970 gives 0 instead of wrapping.
uint32_t NowSeconds() {
    const uint64_t fileTime = OsGetFileTime();
    return fileTime > FILETIME_1970 ? uint32_t((fileTime - FILETIME_1970) / 10000000u) : 0;
}

// The whole stream of the record file, or false when there is none.
bool ReadRecord(uint8_t stream, uint8_t* out, uint32_t bytes) {
    HFile file = ArchiveFileOpen(nullptr, RECORD_FILE_ID, stream, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    uint32_t read = 0;
    void* data = FileReadAll(file, &read);
    // Only a stream of exactly the expected size counts; a shorter or longer one is treated as
    // absent and `out` stays as it was.
    const bool whole = data && read == bytes;
    if (whole)
        std::memcpy(out, data, bytes);
    FileFreeData(file, data);
    HandleClose(file);
    return whole;
}

void WriteRecord(uint8_t stream, const uint8_t* data, uint32_t bytes) {
    uint32_t error = 0;
    HFile file = ArchiveFileOpen(nullptr, RECORD_FILE_ID, stream, FILE_OPEN_WRITE, &error);
    if (!file) {
        LogMsg(LOG_ERROR, "Client record %u could not be written (error %u)", stream, error);
        return;
    }
    FileWrite(file, data, bytes);
    HandleClose(file);
}

// Reads the record once per run; later calls return at once, even when the first found nothing,
// until GcAuthCmdForgetRecords clears the flag.
void LoadAddress() {
    if (s_addressLoaded)
        return;
    s_addressLoaded = true;
    s_cachedAddress = {};
    uint8_t record[ADDRESS_RECORD_BYTES];
    if (!ReadRecord(STREAM_ADDRESS, record, sizeof(record)))
        return;
    // A clock set back makes the record's age wrap to a huge value: too old as well.
    if (NowSeconds() - Load32(record + 24) > GC_AUTH_ADDRESS_MAX_AGE)
        return;
    std::memcpy(&s_cachedAddress.family, record, 2);
    std::memcpy(&s_cachedAddress.port, record + 2, 2);
    std::memcpy(&s_cachedAddress.address, record + 4, 4);
    std::memcpy(s_cachedAddress.zero, record + 8, 16);
}

void AddressToBytes(const NetAddr& address, uint8_t* out) {
    std::memcpy(out, &address.family, 2);
    std::memcpy(out + 2, &address.port, 2);
    std::memcpy(out + 4, &address.address, 4);
    std::memcpy(out + 8, address.zero, 16);
}

// Keeps the stored id while the computer name is the same and makes a new one when it changed, up
// to a limit. The flag is set first, so a failed attempt leaves an all-zero id that is not tried
// again until the records are forgotten.
void MakeMachineId() {
    s_machineIdMade = true;
    char16_t name[COMPUTER_NAME_CHARS] = {};
    OsGetComputerName(COMPUTER_NAME_CHARS, name);
    const uint32_t hash = StrHashI(name, COMPUTER_NAME_CHARS);

    uint8_t record[MACHINE_ID_RECORD_BYTES] = {};
    const bool stored = ReadRecord(STREAM_MACHINE_ID, record, sizeof(record));
    const uint32_t count = stored ? Load32(record + 16) : 0;
    // The first id is stored with count 1, and two changes of name bring it to 2 and 3. From then
    // on the stored id is kept whatever the name is.
    if (stored && (Load32(record + 20) == hash || count >= MACHINE_ID_MAX_REGENERATIONS)) {
        std::memcpy(s_machineId, record, 16);
        return;
    }
    Guid guid;
    if (!OsCreateGuid(&guid)) {
        std::memset(s_machineId, 0, sizeof(s_machineId));
        LogMsg(LOG_ERROR, "No machine id could be made");
        return;
    }
    GuidToBytes(guid, s_machineId);
    std::memcpy(record, s_machineId, 16);
    Store32(record + 16, count + 1);
    Store32(record + 20, hash);
    WriteRecord(STREAM_MACHINE_ID, record, sizeof(record));
}

// Why a finished transfer was not stored, or null when it was.
const char* StoreDataFile(const TArray<uint8_t>& buffer) {
    // The buffer starts with two 4-byte values, the unpacked size and the CRC-32 of the unpacked
    // data; the compressed data follows from byte 8.
    if (buffer.Count() < 8)
        return "short header";
    const uint32_t bytes = Load32(buffer.Ptr());
    const uint32_t crc = Load32(buffer.Ptr() + 4);
    if (bytes > GC_AUTH_DATA_FILE_MAX_BYTES)
        return "size too large";
    // The size was checked against the maximum before this allocation. A size of 0 still gets one
    // byte, so there is a real buffer to pass on.
    uint8_t* data = static_cast<uint8_t*>(ALLOC(bytes ? bytes : 1));
    const bool decoded = CmpDecompress(data, bytes, buffer.Ptr() + 8, buffer.Count() - 8, nullptr, 0);
    // The CRC is taken over the unpacked bytes, and only after unpacking succeeded. Nothing stored
    // is touched until both checks have passed.
    const char* failure = !decoded ? "corrupt data" : Crc32(0, data, bytes) != crc ? "CRC mismatch" : nullptr;
    if (!failure) {
        // The file read for the hello is no longer what is stored.
        GcAuthDataFileClose();
        char16_t path[3];
        MakeArchiveFilePath(GC_AUTH_DATA_FILE_ID, path);
        // A transfer with size 0 tells the client to have no data file, so the stored one is
        // deleted.
        if (!bytes) {
            FileDelete(path, nullptr);
        } else if (HFile file = FileOpenById(GC_AUTH_DATA_FILE_ID, FILE_OPEN_WRITE, nullptr)) {
            FileWrite(file, data, bytes);
            HandleClose(file);
        } else {
            failure = "not writable";
        }
        if (!failure)
            s_dataCrc = crc;
    }
    FREE(data);
    return failure;
}

}  // namespace

const NetAddr& GcAuthCmdGetCachedAddress() {
    LoadAddress();
    return s_cachedAddress;
}

// Loads first, so that the comparison is with the stored address even when nobody has asked for it
// yet.
void GcAuthCacheAddress(const NetAddr& address) {
    LoadAddress();
    uint8_t record[ADDRESS_RECORD_BYTES];
    uint8_t cached[24];
    AddressToBytes(address, record);
    AddressToBytes(s_cachedAddress, cached);
    // An unchanged address is not written again, so its record keeps the time of its first save
    // and ages from there.
    if (!std::memcmp(record, cached, sizeof(cached)))
        return;
    s_cachedAddress = address;
    Store32(record + 24, NowSeconds());
    WriteRecord(STREAM_ADDRESS, record, sizeof(record));
}

void GcGetMachineId(uint8_t* guid) {
    ASSERT(guid);
    if (!s_machineIdMade)
        MakeMachineId();
    std::memcpy(guid, s_machineId, sizeof(s_machineId));
}

// The next use reads the address and the machine id from the archive again. The data file's CRC
// stays 0 until an opened file is read or a transfer is stored.
void GcAuthCmdForgetRecords() {
    s_addressLoaded = false;
    s_cachedAddress = {};
    s_machineIdMade = false;
    std::memset(s_machineId, 0, sizeof(s_machineId));
    s_dataCrc = 0;
}

void GcAuthDataFileOpen() {
    if (!s_dataFile)
        s_dataFile = FileOpenById(GC_AUTH_DATA_FILE_ID, FILE_OPEN_READ, nullptr);
}

void GcAuthDataFileClose() {
    if (s_dataFile) {
        HandleClose(s_dataFile);
        s_dataFile = nullptr;
    }
}

// Reading closes the file, so later calls return the kept value, which a stored transfer replaces.
// A file that cannot be read counts as empty.
uint32_t GcAuthDataFileCrc() {
    if (s_dataFile) {
        uint32_t bytes = 0;
        void* data = FileReadAll(s_dataFile, &bytes);
        s_dataCrc = Crc32(0, data, data ? bytes : 0);
        FileFreeData(s_dataFile, data);
        GcAuthDataFileClose();
    }
    return s_dataCrc;
}

// Collects the chunks on the link and, at the empty one, unpacks and stores the whole, then
// reports the outcome.
void GcAuthDataFileChunk(GcAuthLink* link, uint32_t bytes, const uint8_t* data) {
    if (bytes) {
        if (link->chunkOverflow)
            return;
        if (link->chunks.Count() + bytes > GC_AUTH_DATA_CHUNK_MAX_BYTES) {
            // The rest of this transfer is dropped unread: it cannot be a valid file.
            link->chunkOverflow = true;
            // Gives the collected bytes back at once and keeps the array's growth step. The flag,
            // not the empty array, remembers the failure until the transfer ends.
            link->chunks = TArray<uint8_t>(link->chunks.Chunk());
            return;
        }
        link->chunks.Append(data, bytes);
        return;
    }
    uint32_t status = 0;
    // An end without any chunk before it leaves the stored file alone and reports status 0.
    if (link->chunkOverflow || link->chunks.Count()) {
        const char* failure = link->chunkOverflow ? "too large" : StoreDataFile(link->chunks);
        if (failure) {
            LogMsg(LOG_ERROR, "Login server data file rejected: %s", failure);
            status = GC_AUTH_ERR_DATA_FILE;
        }
    }
    link->chunkOverflow = false;
    link->chunks.Clear();
    // The event carries no data, so the status must be in place before it is posted.
    GcApiSetFileStatus(status);
    GcPost(GC_EVT_DATA_FILE, nullptr, 0);
}
