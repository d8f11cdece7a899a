/*
 * Serves files to a client over a loopback TCP socket for tests, with faults that can be switched
 * on. The store holds the files, their versions and the dependency table; the core holds one
 * connection's protocol state, taking client bytes through Input and giving replies through
 * TakeOutput without touching a socket. One thread in Serve polls the sockets, feeds the cores and
 * sends what they produced, while test calls change the same sessions under m_lock. Fill the
 * store, publish its versions and then encode ahead before a peer serves from it, because its file
 * list and indexes are changed without a lock.
 */
#include "Testing/FilePeer.h"

#include "Base/Compress/Compress.h"
#include "Base/Crypt/Sha.h"
#include "Base/Os/Clock.h"
#include "Testing/LoopbackPeer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <unordered_map>

namespace Testing {
namespace FilePeerDetail {

constexpr uint8_t MSG_REQUEST = 3;
constexpr uint8_t MSG_ACK = 7;
constexpr uint8_t MSG_KEEPALIVE = 8;
constexpr uint8_t MSG_CANCEL = 15;
constexpr uint8_t MSG_OPTION = 16;
constexpr uint8_t SRV_HELLO = 2;
constexpr uint8_t SRV_FILE = 5;
constexpr uint8_t SRV_DATA = 6;
constexpr uint8_t SRV_TYPE9 = 9;  // carries nothing: a sign of life the client takes as a receipt
constexpr uint8_t SRV_CANCEL_DONE = 15;
constexpr uint32_t CONNECT_BYTES = 21;
constexpr uint32_t DATA_PIECE = 1456;  // payload of one DATA message: 1460 bytes in all
// The oversize fault announces one byte more than this, 0x3F00001.
constexpr uint32_t LARGEST_FILE = 0x3F00000;
// The serving thread's longest sleep with nothing to do, and its look while a greeting waits for
// a clock.
constexpr int IDLE_WAIT_MS = 100;
constexpr int HELLO_LOOK_MS = 2;

// Low byte first whatever the host: 0x01020304 is appended as 04 03 02 01.
void Put32(std::string* s, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s->push_back(char(uint8_t(v >> (8 * i))));
}

// Reads in the host's byte order, which matches Put32 on a little-endian machine. The copy is
// there because p may be unaligned inside a message.
uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

class TickClock : public IFilePeerClock {
public:
    uint32_t NowMs() override { return OsGetTickMs(); }
};

}  // namespace FilePeerDetail

// One clock for the whole process, built on the first call. Callers share it and must not delete
// it.
IFilePeerClock* FilePeerTickClock() {
    static FilePeerDetail::TickClock clock;
    return &clock;
}

FilePeerStore::FilePeerStore(uint32_t dependFileId, uint32_t programFileId)
    : m_dependFileId(dependFileId), m_programFileId(programFileId) {}

void FilePeerStore::Add(const FilePeerFile& file) {
    m_files.push_back(file);
}

void FilePeerStore::AddOld(uint32_t fileId, const std::string& bytes) {
    m_old[fileId] = bytes;
}

// Registers a file whose bytes come from a callback, run by Make when the file is first asked for.
// Until then only its ids and dependencies are known, which is enough for DependTable.
void FilePeerStore::AddMade(uint32_t fileId, Maker make, const std::vector<uint32_t>& dependencies) {
    auto made = std::make_unique<Made>();
    // The one id serves as both file id and base id until PublishVersions gives the file a version
    // of its own.
    made->file = {fileId, fileId, std::string(), dependencies};
    made->make = std::move(make);
    m_madeIndex[fileId] = m_made.size();
    // Entries are held by pointer, so a Made returned by MadeOf keeps its address while m_made
    // grows.
    m_made.push_back(std::move(made));
}

// Looks among the current files first, then the made ones. Old versions cannot be replaced, and an
// id found in neither list returns false.
bool FilePeerStore::Replace(uint32_t fileId, const std::string& bytes) {
    for (FilePeerFile& file : m_files) {
        if (file.fileId == fileId) {
            file.bytes = bytes;
            return true;
        }
    }
    Made* made = MadeOf(fileId);
    if (!made)
        return false;
    // Made already, as the bytes given.
    CCritSectScope scope(*m_madeLock);
    made->file.bytes = bytes;
    // The new encoding takes the place of an earlier one instead of being added behind it, since
    // FindEncoded hands out the front element.
    made->encoded.assign(1, FilePeerEncode(made->file.fileId, bytes, nullptr));
    made->done = true;
    return true;
}

bool FilePeerStore::AddDependency(uint32_t fileId, uint32_t dependency) {
    for (FilePeerFile& file : m_files) {
        if (file.fileId == fileId) {
            file.dependencies.push_back(dependency);
            return true;
        }
    }
    if (Made* made = MadeOf(fileId)) {
        made->file.dependencies.push_back(dependency);
        return true;
    }
    return false;
}

FilePeerStore::Made* FilePeerStore::MadeOf(uint32_t fileId) const {
    const auto found = m_madeIndex.find(fileId);
    return found == m_madeIndex.end() ? nullptr : m_made[found->second].get();
}

// Runs the maker on first use and encodes its result. The lock is held throughout, so a second
// thread asking for a made file waits and then finds done set; after that the maker is not run
// again.
FilePeerStore::Made& FilePeerStore::Make(Made& made) const {
    CCritSectScope scope(*m_madeLock);
    if (!made.done) {
        made.file.bytes = made.make();
        made.encoded.push_back(FilePeerEncode(made.file.fileId, made.file.bytes, nullptr));
        made.done = true;
    }
    return made;
}

// Answers without running a maker, unlike Find and FindFile, so WasMade stays false after this
// call.
bool FilePeerStore::Holds(uint32_t fileId) const {
    for (const FilePeerFile& file : m_files) {
        if (file.fileId == fileId)
            return true;
    }
    return MadeOf(fileId) || m_old.count(fileId);
}

bool FilePeerStore::WasMade(uint32_t fileId) const {
    Made* made = MadeOf(fileId);
    if (!made)
        return false;
    CCritSectScope scope(*m_madeLock);
    return made->done;
}

// May run a maker, as Find does, but leaves out old versions: those have bytes only, no base id or
// dependencies to return.
const FilePeerFile* FilePeerStore::FindFile(uint32_t fileId) const {
    for (const FilePeerFile& file : m_files) {
        if (file.fileId == fileId)
            return &file;
    }
    if (Made* made = MadeOf(fileId))
        return &Make(*made).file;
    return nullptr;
}

// Searches current files, then made ones, then old versions, so a current file hides an old one
// under the same id. The pointer is into the store's own string and stays good only while that
// string is left alone.
const std::string* FilePeerStore::Find(uint32_t fileId) const {
    for (const FilePeerFile& file : m_files) {
        if (file.fileId == fileId)
            return &file.bytes;
    }
    if (Made* made = MadeOf(fileId))
        return &Make(*made).file.bytes;
    const auto old = m_old.find(fileId);
    return old == m_old.end() ? nullptr : &old->second;
}

// The table is a zero word, then for each file its id, its base id, its dependencies and a closing
// zero. File 0x11 of base 0x10 that needs 0x20 gives the words 0, 0x11, 0x10, 0x20, 0. A
// dependency of 0 would end its list early. No maker runs here.
std::string FilePeerStore::DependTable() const {
    std::string table;
    FilePeerDetail::Put32(&table, 0);
    for (const FilePeerFile& file : m_files) {
        FilePeerDetail::Put32(&table, file.fileId);
        FilePeerDetail::Put32(&table, file.baseId);
        for (uint32_t dep : file.dependencies)
            FilePeerDetail::Put32(&table, dep);
        FilePeerDetail::Put32(&table, 0);
    }
    for (const std::unique_ptr<Made>& made : m_made) {
        FilePeerDetail::Put32(&table, made->file.fileId);
        FilePeerDetail::Put32(&table, made->file.baseId);
        for (uint32_t dep : made->file.dependencies)
            FilePeerDetail::Put32(&table, dep);
        FilePeerDetail::Put32(&table, 0);
    }
    return table;
}

// Encodes the current files whole, so that a request finds the work done; made files are still
// encoded on demand. Call it after PublishVersions, which changes the ids and drops these
// encodings.
void FilePeerStore::EncodeAhead() {
    m_encoded.clear();
    m_encodedIndex.clear();
    for (const FilePeerFile& file : m_files) {
        m_encodedIndex[file.fileId] = m_encoded.size();
        m_encoded.push_back(FilePeerEncode(file.fileId, file.bytes, nullptr));
    }
}

// Gives whole-file encodings only, never one against an old version. For a made file this runs the
// maker if need be; null means the caller has to encode.
const FilePeerEncoded* FilePeerStore::FindEncoded(uint32_t fileId) const {
    if (Made* made = MadeOf(fileId))
        return &Make(*made).encoded.front();
    const auto found = m_encodedIndex.find(fileId);
    return found == m_encodedIndex.end() ? nullptr : &m_encoded[found->second];
}

namespace FilePeerDetail {

// Version ids of base ids below LOW_BASES_END lie in the low band; those of higher base ids (the
// server's own extra files near the top of the id space) in the high band above them. Bit 31 is
// the archive's mark of an old version, so no id reaches it.
constexpr uint32_t LOW_BASES_END = 0x10000000;
constexpr uint32_t LOW_BAND_END = 0x7FF00000;
constexpr uint32_t HIGH_BAND_START = 0x7FFF8000;
constexpr uint32_t IDS_END = 0x80000000;

// The base id goes into the CRC ahead of the bytes, so two files with equal contents still start
// from different digests.
uint32_t Digest(uint32_t baseId, const void* bytes, size_t count) {
    uint8_t idBytes[4];
    memcpy(idBytes, &baseId, 4);
    uLong crc = crc32(0, idBytes, 4);
    const Bytef* at = static_cast<const Bytef*>(bytes);
    while (count) {
        // zlib takes a 32-bit length, so longer input goes in pieces of 1 GiB: 5 GiB takes five
        // rounds, the CRC carried from one to the next.
        const uInt piece = uInt(std::min<size_t>(count, 1u << 30));
        crc = crc32(crc, at, piece);
        at += piece;
        count -= piece;
    }
    return uint32_t(crc);
}

}  // namespace FilePeerDetail

// Gives each file an id derived from its contents, so that changed bytes lead to a new version id
// and unchanged ones normally keep theirs. Files are placed in list order and a clash moves the
// later one on, so the order of adding can affect the result. It takes no lock and must run before
// serving.
void FilePeerStore::PublishVersions(uint32_t madeStamp) {
    using namespace FilePeerDetail;
    // Ids no version may take: the table's and program's ids, the base ids of all files and the
    // ids of old versions. Each id handed out below joins them.
    std::set<uint32_t> taken = {DEPEND_BASE_ID, m_dependFileId, m_programFileId};
    uint32_t highestHighBase = 0;
    const auto noteBase = [&](uint32_t baseId) {
        taken.insert(baseId);
        if (baseId >= LOW_BASES_END)
            highestHighBase = std::max(highestHighBase, baseId);
    };
    for (const FilePeerFile& file : m_files)
        noteBase(file.baseId);
    for (const std::unique_ptr<Made>& made : m_made)
        noteBase(made->file.baseId);
    for (const auto& old : m_old)
        taken.insert(old.first);
    // High versions start above the highest high base id. With the highest at 0x7FFFFFF0 the band
    // runs from 0x7FFFFFF1 to 0x7FFFFFFF, 15 ids; with none above 0x7FFF7FFF it has its full
    // 32768.
    const uint32_t highStart = std::max(HIGH_BAND_START, highestHighBase + 1);
    // The digest's place in the base id's band, or the next free one after it; the base id itself
    // when the band is full (the file is then served under one version for good).
    const auto place = [&](uint32_t baseId, uint32_t digest) {
        const uint32_t start = baseId < LOW_BASES_END ? LOW_BASES_END : highStart;
        const uint32_t end = baseId < LOW_BASES_END ? LOW_BAND_END : IDS_END;
        // A base id at the very top, 0x7FFFFFFF, leaves no room above it; this also keeps the
        // modulo below from dividing by zero.
        if (start >= end)
            return baseId;
        const uint32_t span = end - start;
        // In the low band the span is 0x6FF00000, so a digest of 0x70000005 leaves 0x100005 and
        // lands on id 0x10100005.
        uint32_t id = start + digest % span;
        // Steps to the next id and wraps from the band's last to its first, so each id is tried
        // once before giving up.
        for (uint32_t tried = 0; tried < span; ++tried, id = id + 1 == end ? start : id + 1) {
            if (taken.insert(id).second)
                return id;
        }
        return baseId;
    };
    for (FilePeerFile& file : m_files)
        file.fileId = place(file.baseId, Digest(file.baseId, file.bytes.data(), file.bytes.size()));
    // The index is keyed by file id, and the loop below changes those ids, so it is built afresh.
    m_madeIndex.clear();
    for (size_t i = 0; i < m_made.size(); ++i) {
        Made& made = *m_made[i];
        FilePeerFile& file = made.file;
        // One made already (given its bytes) is versioned by them, as the current files are.
        file.fileId = made.done
                          ? place(file.baseId, Digest(file.baseId, file.bytes.data(), file.bytes.size()))
                          : place(file.baseId, Digest(file.baseId, &madeStamp, sizeof(madeStamp)));
        if (made.done)
            made.encoded.assign(1, FilePeerEncode(file.fileId, file.bytes, nullptr));
        // The position in m_made is unchanged; only the id leading to it is new.
        m_madeIndex[file.fileId] = i;
    }
    // The table contains the new ids of all files, so its own version can be worked out only after
    // they are placed. A change to one file or dependency thus changes the table's digest too.
    const std::string table = DependTable();
    m_dependFileId = place(DEPEND_BASE_ID, Digest(DEPEND_BASE_ID, table.data(), table.size()));
    // A file's id is part of its checksum, so encodings made under the earlier ids no longer fit.
    m_encoded.clear();
    m_encodedIndex.clear();
}

namespace FilePeerDetail {

FilePeerEncoded EncodeNow(uint32_t fileId, const std::string& bytes, const std::string* oldVersion);

// Tests serve the same files again and again (every start-up test serves all of manifest 0, each
// file to each connection), and the encoding of a file is fully determined by its id and bytes: a
// process keeps the first encoding of each small whole file and hands out copies. Encoding afresh
// each time cost most of those tests' time, the encoder's tables being allocated and cleared per
// file.
constexpr size_t KEPT_FILE_BYTES = 64 * 1024;
constexpr size_t KEPT_BYTES = 64 * 1024 * 1024;

// The lock guards both the map and the running total, which counts keys as well as streams.
// Nothing is evicted: once KEPT_BYTES would be passed, further files are encoded without being
// kept.
struct EncodedKeep {
    CCritSect lock;
    std::unordered_map<std::string, FilePeerEncoded> byKey;  // key: the id's four bytes, then the file
    size_t bytes = 0;
};

EncodedKeep& Kept() {
    static EncodedKeep keep;
    return keep;
}

// The folder of encoded files shared between processes (empty: none). Files smaller than this are
// cheaper to encode than to look up.
std::string s_keptFolder;
constexpr size_t FOLDER_MIN_FILE_BYTES = 512;

// An entry: the mark, the encoder's version, the file's size, the stream's size, the digests of
// the file and of the stream, then the stream.
constexpr char ENTRY_MARK[8] = {'H', 'V', 'P', 'A', 'C', 'K', 'E', 'D'};
constexpr size_t DIGEST_BYTES = 32;
// 8 bytes of mark, three 32-bit words and two digests make 84 bytes.
constexpr size_t ENTRY_HEADER_BYTES = sizeof ENTRY_MARK + 12 + 2 * DIGEST_BYTES;

void Sha256Of(const void* bytes, size_t count, uint8_t* digest) {
    Sha256Info info;
    Sha256Init(&info);
    const uint8_t* at = static_cast<const uint8_t*>(bytes);
    while (count) {
        const uint32_t piece = uint32_t(std::min<size_t>(count, 1u << 30));
        Sha256Update(&info, at, piece);
        at += piece;
        count -= piece;
    }
    Sha256Final(&info, digest);
}

uint32_t Get32(const char* at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(at[i])) << (8 * i);
    return v;
}

// The file's bytes first, then the id, the reverse of Digest. The same contents under another id
// have another checksum, which is why folder entries store none and EncodeWhole works it out each
// time.
uint32_t ChecksumOf(uint32_t fileId, const std::string& bytes) {
    uint8_t idBytes[4];
    memcpy(idBytes, &fileId, 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
    return uint32_t(crc32(crc, idBytes, 4));
}

// The stream of an entry that is whole and made by this encoder for exactly these bytes.
bool ReadEntry(const std::string& path, const std::string& bytes, const uint8_t* bytesDigest,
               std::string* data) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::string entry;
    // For a file of 1000 bytes at most 1085 are read: 84 of header, up to 1000 of stream and the
    // extra one.
    const size_t most = ENTRY_HEADER_BYTES + bytes.size() + 1;  // one more shows a longer file
    entry.resize(most);
    const size_t got = fread(entry.data(), 1, most, file);
    fclose(file);
    if (got < ENTRY_HEADER_BYTES || memcmp(entry.data(), ENTRY_MARK, sizeof ENTRY_MARK))
        return false;
    const char* at = entry.data() + sizeof ENTRY_MARK;
    const uint32_t version = Get32(at);
    const uint32_t sourceBytes = Get32(at + 4);
    const uint32_t dataBytes = Get32(at + 8);
    // The stream may not be longer than the file it stands for, and the bytes read must match the
    // header's sizes exactly, so an entry cut short or with something after it is turned away
    // before its stream is hashed.
    if (version != CMP_ENCODER_VERSION || sourceBytes != bytes.size() || dataBytes > sourceBytes ||
        got != ENTRY_HEADER_BYTES + dataBytes || memcmp(at + 12, bytesDigest, DIGEST_BYTES))
        return false;
    uint8_t dataDigest[DIGEST_BYTES];
    Sha256Of(entry.data() + ENTRY_HEADER_BYTES, dataBytes, dataDigest);
    if (memcmp(at + 12 + DIGEST_BYTES, dataDigest, DIGEST_BYTES))
        return false;
    // Written only once all checks have passed; on a false return the caller's string is
    // untouched.
    data->assign(entry, ENTRY_HEADER_BYTES, dataBytes);
    return true;
}

// Written beside under a name of its own and renamed into place: a reader finds the whole entry
// or none. A failure leaves the folder as it was; the stream is served all the same.
void WriteEntry(const std::string& path, const std::string& bytes, const uint8_t* bytesDigest,
                const std::string& data) {
    // With the process id, this counter keeps two threads or two processes that write the same
    // entry from sharing a temporary file.
    static std::atomic<uint32_t> s_written{0};
    const std::string part =
        path + ".part" + std::to_string(getpid()) + "-" + std::to_string(s_written.fetch_add(1));
    std::string entry(ENTRY_MARK, sizeof ENTRY_MARK);
    Put32(&entry, CMP_ENCODER_VERSION);
    Put32(&entry, uint32_t(bytes.size()));
    Put32(&entry, uint32_t(data.size()));
    entry.append(reinterpret_cast<const char*>(bytesDigest), DIGEST_BYTES);
    uint8_t dataDigest[DIGEST_BYTES];
    Sha256Of(data.data(), data.size(), dataDigest);
    entry.append(reinterpret_cast<const char*>(dataDigest), DIGEST_BYTES);
    entry += data;
    FILE* file = fopen(part.c_str(), "wb");
    if (!file)
        return;
    const bool written = fwrite(entry.data(), 1, entry.size(), file) == entry.size();
    // fclose flushes what is still buffered, so a full disk may show only here; the rename must
    // wait for its result.
    if (fclose(file) != 0 || !written || rename(part.c_str(), path.c_str()) != 0)
        unlink(part.c_str());
}

// A whole file's encoding, from the shared folder when an entry for its bytes is there.
FilePeerEncoded EncodeWhole(uint32_t fileId, const std::string& bytes) {
    if (s_keptFolder.empty() || bytes.size() < FOLDER_MIN_FILE_BYTES)
        return EncodeNow(fileId, bytes, nullptr);
    uint8_t digest[DIGEST_BYTES];
    Sha256Of(bytes.data(), bytes.size(), digest);
    static const char hex[] = "0123456789abcdef";
    // The name is the digest of the contents and the encoder's version, without the file id: equal
    // files under different ids share an entry, and entries of different encoder versions lie side
    // by side.
    std::string path = s_keptFolder + "/";
    for (uint8_t b : digest) {
        path.push_back(hex[b >> 4]);
        path.push_back(hex[b & 15]);
    }
    path += "-" + std::to_string(CMP_ENCODER_VERSION) + ".packed";
    FilePeerEncoded encoded;
    if (ReadEntry(path, bytes, digest, &encoded.data)) {
        encoded.outputBytes = uint32_t(bytes.size());
        encoded.checksum = ChecksumOf(fileId, bytes);
        return encoded;
    }
    // Also reached when an entry exists but fails its checks; the rename in WriteEntry then
    // replaces it.
    encoded = EncodeNow(fileId, bytes, nullptr);
    WriteEntry(path, bytes, digest, encoded.data);
    return encoded;
}

}  // namespace FilePeerDetail

// Sets the shared folder, or switches it off when given an empty name. The old setting is dropped
// first, so after a failure no folder is in use. The name is read without a lock while encoding,
// so set it before any thread does that.
bool FilePeerKeepEncodedIn(const std::string& folder, std::string* error) {
    FilePeerDetail::s_keptFolder.clear();
    if (folder.empty())
        return true;
    std::error_code failed;
    std::filesystem::create_directories(folder, failed);
    if (failed || !std::filesystem::is_directory(folder, failed)) {
        *error = "cannot make the folder '" + folder + "'" + (failed ? ": " + failed.message() : "");
        return false;
    }
    FilePeerDetail::s_keptFolder = folder;
    return true;
}

// Encodings against an old version are made afresh each time. Whole files of up to 64 KiB go
// through the process's own keep, and behind it, as larger ones do directly, through the shared
// folder.
FilePeerEncoded FilePeerEncode(uint32_t fileId, const std::string& bytes, const std::string* oldVersion) {
    using namespace FilePeerDetail;
    if (oldVersion)
        return EncodeNow(fileId, bytes, oldVersion);
    if (bytes.size() > KEPT_FILE_BYTES)
        return EncodeWhole(fileId, bytes);
    std::string key(reinterpret_cast<const char*>(&fileId), sizeof fileId);
    key += bytes;
    EncodedKeep& keep = Kept();
    {
        // The lock is let go before encoding, so other files need not wait. Two threads may then
        // encode the same file, with equal results, and emplace leaves the first in place.
        CCritSectScope scope(keep.lock);
        const auto found = keep.byKey.find(key);
        if (found != keep.byKey.end())
            return found->second;
    }
    FilePeerEncoded encoded = EncodeWhole(fileId, bytes);
    CCritSectScope scope(keep.lock);
    if (keep.bytes + key.size() + encoded.data.size() <= KEPT_BYTES) {
        // The key's size has to be added before the key is moved from on the next line.
        keep.bytes += key.size() + encoded.data.size();
        keep.byKey.emplace(std::move(key), encoded);
    }
    return encoded;
}

FilePeerEncoded FilePeerDetail::EncodeNow(uint32_t fileId, const std::string& bytes,
                                          const std::string* oldVersion) {
    FilePeerEncoded encoded;
    encoded.outputBytes = uint32_t(bytes.size());
    encoded.checksum = ChecksumOf(fileId, bytes);
    // The encoder writes only what the stream takes: a buffer of the file's size left uncleared
    // costs no pass over it, and its untouched pages are never faulted in.
    const std::unique_ptr<char[]> out =
        std::make_unique_for_overwrite<char[]>(std::max<size_t>(bytes.size(), 1));
    // Goes in as the room in the buffer and comes back as the length of the stream. An empty file
    // still gets a buffer of one byte.
    uint32_t size = uint32_t(bytes.size());
    CmpCompress(out.get(), &size, bytes.data(), uint32_t(bytes.size()),
                oldVersion ? oldVersion->data() : nullptr, oldVersion ? uint32_t(oldVersion->size()) : 0, 0);
    encoded.data.assign(out.get(), size);
    return encoded;
}

FilePeerCore::FilePeerCore(const FilePeerStore* store) : m_store(store) {}

// Appends one message to the output: sequence, type, 16-bit length with the low byte first, body.
// The length counts the four header bytes, so a DATA body of 1456 gives 1460, sent as B4 05. The
// sequence is the one of the client's last message.
void FilePeerCore::Message(uint8_t type, const std::string& body) {
    if (m_fault == FILEPEER_SILENCE)
        return;
    uint32_t length = uint32_t(body.size() + 4);
    uint8_t seq = m_seq;
    if (m_fault == FILEPEER_WRONG_SEQUENCE) {
        // Both faults here spoil one message and then clear themselves, unlike silence, which
        // drops messages until another fault is set. The sum wraps in a byte: 255 becomes 1.
        seq = uint8_t(seq + 2);
        m_fault = FILEPEER_NONE;
    } else if (m_fault == FILEPEER_BAD_LENGTH) {
        length = 3;
        m_fault = FILEPEER_NONE;
    }
    m_out.push_back(char(seq));
    m_out.push_back(char(type));
    m_out.push_back(char(uint8_t(length)));
    m_out.push_back(char(uint8_t(length >> 8)));
    m_out += body;
}

// Greets once per connection, whether called by the peer's timer or by a test's release, so both
// may call it freely.
void FilePeerCore::Hello() {
    if (m_greeted)
        return;
    m_greeted = true;
    std::string body;
    FilePeerDetail::Put32(&body, 0);
    FilePeerDetail::Put32(&body, m_store->DependFileId());
    FilePeerDetail::Put32(&body, m_store->ProgramFileId());
    body.append(16, '\0');
    Message(FilePeerDetail::SRV_HELLO, body);
}

// Most faults wait in m_fault for the next message or file they apply to; the two handled here
// queue their messages at once. m_fault is cleared before Message is called, so these go out
// unaltered.
void FilePeerCore::SetFault(FilePeerFault fault) {
    m_fault = fault;
    if (fault == FILEPEER_UNKNOWN_TYPE) {
        m_fault = FILEPEER_NONE;
        Message(16, std::string(4, '\0'));
    } else if (fault == FILEPEER_UNREQUESTED_FILE) {
        m_fault = FILEPEER_NONE;
        const FilePeerEncoded encoded = FilePeerEncode(0x7FFFFFF0, "unrequested", nullptr);
        std::string header;
        FilePeerDetail::Put32(&header, 0x7FFFFFF0);
        FilePeerDetail::Put32(&header, encoded.outputBytes);
        FilePeerDetail::Put32(&header, uint32_t(encoded.data.size()));
        FilePeerDetail::Put32(&header, encoded.checksum);
        Message(FilePeerDetail::SRV_FILE, header);
        Message(FilePeerDetail::SRV_DATA, encoded.data);
    }
}

std::string FilePeerCore::TakeOutput() {
    std::string out;
    out.swap(m_out);
    return out;
}

// Takes bytes in whatever pieces the socket gives. The first 21 form the connect block, and
// messages follow: after 10 bytes, a call with 30 completes the block with 11 and leaves 19 to
// parse. Returns false for a bad block or length, and for every later call.
bool FilePeerCore::Input(const void* data, uint32_t bytes) {
    if (m_failed)
        return false;
    m_in.append(static_cast<const char*>(data), bytes);
    if (m_connect.size() < FilePeerDetail::CONNECT_BYTES) {
        const size_t take = std::min(m_in.size(), FilePeerDetail::CONNECT_BYTES - m_connect.size());
        m_connect += m_in.substr(0, take);
        m_in.erase(0, take);
        if (m_connect.size() < FilePeerDetail::CONNECT_BYTES)
            return true;
        // The block is the log's first entry, ahead of all messages; WaitClientMessage counts on
        // that.
        m_log.push_back(m_connect);
        if (m_connect[0] != 1 || uint8_t(m_connect[5]) != 0xF1 || m_connect[7] != 16) {
            m_failed = true;
            return false;
        }
    }
    while (m_in.size() >= 4) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(m_in.data());
        const uint32_t length = uint32_t(p[2]) | uint32_t(p[3]) << 8;
        // A length below the header's own four bytes cannot be right, and 0 would erase nothing
        // and loop forever.
        if (length < 4) {
            m_failed = true;
            return false;
        }
        if (m_in.size() < length)
            break;
        m_log.push_back(m_in.substr(0, length));
        OnClientMessage(p, length);
        // Erased only after handling, since p points into m_in.
        m_in.erase(0, length);
    }
    Pump();
    return true;
}

void FilePeerCore::OnClientMessage(const uint8_t* msg, uint32_t length) {
    // Kept for replies: Message puts the client's latest sequence number in each header.
    m_seq = msg[0];
    switch (msg[1]) {
        case FilePeerDetail::MSG_REQUEST:
            // The body is pairs of words, file id and old version id, the latter 0 for a whole
            // file. A length of 20 holds two pairs; an incomplete pair at the end is ignored.
            for (uint32_t at = 4; at + 8 <= length; at += 8)
                m_queue.emplace_back(FilePeerDetail::Get32(msg + at), FilePeerDetail::Get32(msg + at + 4));
            break;
        case FilePeerDetail::MSG_ACK: {
            const uint32_t acked = length >= 8 ? FilePeerDetail::Get32(msg + 4) : 0;
            // Held at zero when more is acknowledged than is outstanding, as the subtraction would
            // otherwise wrap and close the window. A message too short to hold a count
            // acknowledges nothing.
            m_unacked = acked > m_unacked ? 0 : m_unacked - acked;
            break;
        }
        case FilePeerDetail::MSG_OPTION:
            // Option 4 sets the window that Pump compares with the unacknowledged bytes; other
            // options are ignored.
            if (length >= 12 && FilePeerDetail::Get32(msg + 4) == 4)
                m_window = FilePeerDetail::Get32(msg + 8);
            break;
        case FilePeerDetail::MSG_KEEPALIVE:
            // A client that hears nothing for six minutes drops the server: an idle connection is
            // kept by answering its keep-alive.
            Message(FilePeerDetail::SRV_TYPE9, std::string());
            break;
        case FilePeerDetail::MSG_CANCEL: {
            // Drops the waiting requests only. A file already being sent goes on to its end, and
            // the reply names it, or the last one finished when none is under way.
            m_queue.clear();
            std::string body;
            FilePeerDetail::Put32(&body, m_sendingId ? m_sendingId : m_lastSentId);
            Message(FilePeerDetail::SRV_CANCEL_DONE, body);
            break;
        }
        default:
            break;
    }
}

void FilePeerCore::Pump() {
    // The window is tested before a piece, not against its size: with a window of 2000, pieces
    // leave at 0 and at 1456 unacknowledged bytes, then sending stops at 2912 until an ACK arrives
    // and Input calls this again.
    while (m_unacked < m_window && m_fault != FILEPEER_SILENCE && !m_wantsReset) {
        if (!m_sendingId) {
            if (m_queue.empty())
                return;
            const auto [fileId, requestValue] = m_queue.front();
            m_queue.pop_front();
            const std::string* bytes = m_store->Find(fileId);
            // The dependency table's id is answered from DependTable even if a stored file bears
            // the same id.
            if (fileId == m_store->DependFileId())
                bytes = nullptr;
            const std::string table =
                fileId == m_store->DependFileId() ? m_store->DependTable() : std::string();
            // A table has at least its leading zero word, so an empty one here means another file
            // was asked for. A stored file of no bytes has a non-null pointer and is still sent.
            if (!bytes && table.empty())
                continue;  // a file this server lacks: nothing is sent
            const std::string* old = requestValue ? m_store->Find(requestValue) : nullptr;
            // The request may carry bit 31 on the old version's id while the store holds it
            // without. If neither form is found the file is sent whole.
            if (!old && requestValue)
                old = m_store->Find(requestValue & 0x7FFFFFFF);
            // Encodings made ahead are whole files, so they are of no use against an old version.
            const FilePeerEncoded* ahead = bytes && !old ? m_store->FindEncoded(fileId) : nullptr;
            FilePeerEncoded encoded = ahead ? *ahead : FilePeerEncode(fileId, bytes ? *bytes : table, old);
            if (m_fault == FILEPEER_BAD_CRC) {
                encoded.checksum ^= 1;
                m_fault = FILEPEER_NONE;
            } else if (m_fault == FILEPEER_CORRUPT_DATA) {
                for (size_t i = 0; i < encoded.data.size(); i += 7)
                    encoded.data[i] = char(encoded.data[i] ^ 0x5A);
                m_fault = FILEPEER_NONE;
            }
            std::string header;
            FilePeerDetail::Put32(&header, fileId);
            // Only the announced size is false; the stream's length and checksum stay those of the
            // real file.
            FilePeerDetail::Put32(&header, m_fault == FILEPEER_OVERSIZE ? FilePeerDetail::LARGEST_FILE + 1
                                                                        : encoded.outputBytes);
            FilePeerDetail::Put32(&header, uint32_t(encoded.data.size()));
            FilePeerDetail::Put32(&header, encoded.checksum);
            if (m_fault == FILEPEER_OVERSIZE)
                m_fault = FILEPEER_NONE;
            Message(FilePeerDetail::SRV_FILE, header);
            m_sendingId = fileId;
            m_sending = std::move(encoded.data);
            m_sendingPos = 0;
        }
        // A stream of 4000 bytes is cut off after two pieces, at 2912, as 1456 is still short of
        // 2000. One of 2 to 1456 bytes is finished by its first piece, so the fault stays for a
        // later file.
        if (m_fault == FILEPEER_RESET_MID_FILE && m_sendingPos >= m_sending.size() / 2) {
            m_wantsReset = true;
            return;
        }
        const size_t piece = std::min<size_t>(FilePeerDetail::DATA_PIECE, m_sending.size() - m_sendingPos);
        Message(FilePeerDetail::SRV_DATA, m_sending.substr(m_sendingPos, piece));
        m_sendingPos += piece;
        // Payload alone counts against the window; message headers and FILE messages do not.
        m_unacked += uint32_t(piece);
        if (m_sendingPos == m_sending.size()) {
            m_lastSentId = m_sendingId;
            m_sendingId = 0;
            m_sending.clear();
        }
    }
}

// Listens on 127.0.0.x, where x is the given address, so several peers can use the same port. On a
// failure to bind or listen no thread is started and m_listenFd is left at -1.
FilePeer::FilePeer(const FilePeerStore* store, uint8_t address, uint16_t port)
    : m_store(store), m_address(htonl(0x7F000000u | address)) {
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = m_address;
    addr.sin_port = htons(port);
    const int reuse = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) || listen(m_listenFd, 16)) {
        close(m_listenFd);
        m_listenFd = -1;
        return;
    }
    socklen_t length = sizeof(addr);
    // With port 0 the system picks a free one, and this reads back which.
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &length);
    m_port = ntohs(addr.sin_port);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, because the thread uses both descriptors from its first round.
    m_thread = ThreadCreate(&ThreadProc, reinterpret_cast<uintptr_t>(this), u"FilePeer");
}

FilePeer::~FilePeer() {
    {
        CCritSectScope scope(m_lock);
        m_stop = true;
    }
    Wake();
    // The thread must be gone before the descriptors it polls are closed below.
    if (m_thread)
        ThreadWait(m_thread);
    if (m_wakeFd >= 0)
        close(m_wakeFd);
    for (Session& session : m_sessions) {
        if (session.fd >= 0)
            close(session.fd);
    }
    if (m_listenFd >= 0)
        close(m_listenFd);
}

uint32_t FilePeer::AddressWord() const {
    return m_address;
}

// Without a clock the delay is ignored and a new connection is greeted at once. The clock is not
// owned and must outlive its use by the serving thread.
void FilePeer::SetAutoHello(bool automatic, uint32_t delayMs, IFilePeerClock* clock) {
    CCritSectScope scope(m_lock);
    m_autoHello = automatic;
    m_helloDelayMs = delayMs;
    m_clock = clock;
}

// Ends the thread's poll early through the eventfd, so a change made by a test takes effect
// without waiting for the idle time.
void FilePeer::Wake() {
    if (m_wakeFd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(m_wakeFd, &one, sizeof(one));
}

// Hello only queues the greeting in each core; the woken thread sends it in its Pump.
void FilePeer::ReleaseHello() {
    CCritSectScope scope(m_lock);
    for (Session& session : m_sessions)
        session.core->Hello();
    Wake();
}

// Applies to the newest connection alone. With no connection yet there is no core to hold the
// fault, and the call changes nothing.
void FilePeer::SetFault(FilePeerFault fault) {
    CCritSectScope scope(m_lock);
    if (!m_sessions.empty())
        m_sessions.back().core->SetFault(fault);
    Wake();
}

// 0 turns splitting off. Coalescing, when on, takes precedence over it.
void FilePeer::SetSplit(uint32_t pieceBytes) {
    CCritSectScope scope(m_lock);
    m_split = pieceBytes;
}

void FilePeer::SetCoalesce(bool coalesce) {
    CCritSectScope scope(m_lock);
    m_coalesce = coalesce;
}

void FilePeer::Flush() {
    CCritSectScope scope(m_lock);
    for (Session& session : m_sessions) {
        if (session.fd >= 0 && !session.held.empty())
            SendAll(session.fd, session.held);
        session.held.clear();
    }
}

void FilePeer::SetRefuse(bool refuse) {
    CCritSectScope scope(m_lock);
    m_refuse = refuse;
}

void FilePeer::ResetAll() {
    CCritSectScope scope(m_lock);
    for (Session& session : m_sessions) {
        if (session.fd >= 0)
            CloseReset(session.fd);
        session.fd = -1;
        session.closed = true;
    }
}

// Counts all connections accepted so far, closed ones too, as their sessions stay in the list;
// refused ones are not included.
uint32_t FilePeer::Connections() {
    CCritSectScope scope(m_lock);
    return uint32_t(m_sessions.size());
}

template <class Cond>
bool FilePeer::WaitFor(uint32_t ms, Cond cond) {
    return LoopbackWaitFor(m_lock, ms, cond);
}

bool FilePeer::WaitConnections(uint32_t count, uint32_t ms) {
    return WaitFor(ms, [&] { return m_sessions.size() >= count; });
}

// Returns a copy, so the caller can read it while the serving thread goes on adding to the log.
std::vector<std::string> FilePeer::ClientLog() {
    CCritSectScope scope(m_lock);
    return m_sessions.empty() ? std::vector<std::string>() : m_sessions.back().core->Log();
}

// Counts from the start of the newest connection, not from this call: after one such message, a
// count of 2 waits for one more.
bool FilePeer::WaitClientMessage(uint8_t type, uint32_t count, uint32_t ms) {
    return WaitFor(ms, [&] {
        if (m_sessions.empty())
            return false;
        uint32_t seen = 0;
        const std::vector<std::string>& log = m_sessions.back().core->Log();
        // Entry 0 is the connect block, which has no type byte at this place.
        for (size_t i = 1; i < log.size(); ++i)
            seen += uint8_t(log[i][1]) == type;
        return seen >= count;
    });
}

bool FilePeer::WaitConnectData(uint32_t ms) {
    return WaitFor(ms, [&] { return !m_sessions.empty() && !m_sessions.back().core->Log().empty(); });
}

bool FilePeer::WaitClosed(uint32_t ms) {
    return WaitFor(ms, [&] { return !m_sessions.empty() && m_sessions.back().closed; });
}

uint32_t FilePeer::ThreadProc(HExeThread* thread) {
    FilePeer* peer = reinterpret_cast<FilePeer*>(thread->param);
    LoopbackServeInOwnContext([peer] { peer->Serve(); });
    return 0;
}

// Called by Serve with m_lock held. Greets if it is time, then sends, holds back or splits what
// the core has queued.
void FilePeer::Pump(Session& session) {
    if (session.fd < 0)
        return;
    if (!session.core->Greeted() && m_autoHello) {
        const uint32_t now = m_clock ? m_clock->NowMs() : 0;
        // Unsigned subtraction stays right when the tick count wraps: accepted at 0xFFFFFFF0 and
        // seen at 0x10 makes 32 ms.
        if (!m_clock || now - session.acceptMs >= m_helloDelayMs)
            session.core->Hello();
    }
    const std::string out = session.core->TakeOutput();
    if (m_coalesce) {
        session.held += out;
    } else if (m_split) {
        // With a split of 3, eight bytes go out as 3, 3 and 2. The lock is held through the
        // pauses, so a test's call waits for the last piece.
        for (size_t at = 0; at < out.size(); at += m_split) {
            SendAll(session.fd, out.substr(at, m_split));
            ExeSleep(1);
        }
    } else if (!out.empty()) {
        SendAll(session.fd, out);
    }
    // Checked after sending, so the first half of the file goes out before the connection is
    // reset, unless it is being held back.
    if (session.core->WantsReset()) {
        CloseReset(session.fd);
        session.fd = -1;
        session.closed = true;
    }
}

void FilePeer::Serve() {
    std::vector<pollfd> fds;
    std::vector<size_t> polled;
    uint8_t buffer[4096];
    for (;;) {
        fds.clear();
        polled.clear();
        // The thread sleeps until a socket or a test's call wakes it: a peer that looked every few
        // milliseconds cost a test run's servers a good part of their time doing nothing. Only a
        // greeting held back for a delay of a clock (which a test's fake clock may move) is looked
        // for often; the idle bound is only a safety net.
        int waitMs = FilePeerDetail::IDLE_WAIT_MS;
        {
            // Held only while the poll list is built; poll itself runs without it, so tests can
            // call in meanwhile.
            CCritSectScope scope(m_lock);
            if (m_stop)
                return;
            for (const Session& session : m_sessions)
                if (session.fd >= 0 && m_autoHello && m_clock && !session.core->Greeted())
                    waitMs = FilePeerDetail::HELLO_LOOK_MS;
            fds.push_back({m_wakeFd, POLLIN, 0});
            fds.push_back({m_listenFd, POLLIN, 0});
            for (size_t i = 0; i < m_sessions.size(); ++i) {
                if (m_sessions[i].fd >= 0) {
                    fds.push_back({m_sessions[i].fd, POLLIN, 0});
                    polled.push_back(i);
                }
            }
        }
        poll(fds.data(), fds.size(), waitMs);
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            // Reading sets the eventfd's counter back to zero; otherwise each later poll would
            // return at once.
            [[maybe_unused]] ssize_t got = read(m_wakeFd, &count, sizeof(count));
        }
        CCritSectScope scope(m_lock);
        if (m_stop)
            return;
        if (fds[1].revents & POLLIN) {
            const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0 && m_refuse) {
                CloseReset(fd);
            } else if (fd >= 0) {
                LoopbackTuneAccepted(fd);
                // The new session was not in this round's poll list, but the loop at the end pumps
                // it, so a greeting without delay goes out in the same round.
                m_sessions.push_back(Session{fd, std::make_unique<FilePeerCore>(m_store),
                                             m_clock ? m_clock->NowMs() : 0, std::string(), false});
            }
        }
        for (size_t k = 0; k < polled.size(); ++k) {
            Session& session = m_sessions[polled[k]];
            // Slots 0 and 1 belong to the eventfd and the listener. The session's descriptor is
            // checked again because ResetAll may have closed it during poll.
            if (!(fds[k + 2].revents & (POLLIN | POLLHUP | POLLERR)) || session.fd < 0)
                continue;
            // One read per round is enough: if more is waiting, the next poll returns immediately.
            const ssize_t got = recv(session.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (got > 0) {
                if (!session.core->Input(buffer, uint32_t(got))) {
                    CloseReset(session.fd);
                    session.fd = -1;
                    session.closed = true;
                }
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The client has closed or the socket has failed. The session stays in the list
                // with no descriptor, so its log can still be read.
                close(session.fd);
                session.fd = -1;
                session.closed = true;
            }
        }
        // All sessions are pumped, not just those with input, since a test's call or a passed
        // delay can give output without any socket event.
        for (Session& session : m_sessions)
            Pump(session);
    }
}

}  // namespace Testing
