// The loopback file server: speaks the file servers' protocol on 127.0.0.N (one address per
// server, an ephemeral port or a given one). Given files {file id, base id, bytes, dependencies}
// it writes the depend table, greets the client when told to, answers requests with the file
// header and its data compressed by the program's own encoder (a delta when the request names an
// older version it holds), keeps at most one window unacknowledged, answers cancels, and logs
// every client message as bytes. Tests script faults: split or coalesced output, wrong sequence
// bytes, bad lengths, unknown types, oversized or unrequested files, bad checksums, corrupt data,
// a reset in the middle of a file, silence and refused connections.
//
// FilePeerCore is the serving logic of one connection on byte buffers, free of test libraries, so
// that the local server program serves files with it too.
#pragma once

#include "Base/Os/Thread.h"
#include "Testing/Waits.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Testing {

class IFilePeerClock {
public:
    virtual uint32_t NowMs() = 0;

protected:
    ~IFilePeerClock() = default;
};

// The platform layer's tick (which a test's fake clock drives).
IFilePeerClock* FilePeerTickClock();

struct FilePeerEncoded;

struct FilePeerFile {
    uint32_t fileId;
    uint32_t baseId;
    std::string bytes;
    std::vector<uint32_t> dependencies;  // base ids
};

// What the server holds: files by id (older versions too, under their own ids) and the depend
// table made from the current ones.
class FilePeerStore {
public:
    static constexpr uint32_t DEPEND_BASE_ID = 4097;

    FilePeerStore(uint32_t dependFileId = 0x1001, uint32_t programFileId = 0x1006);
    void Add(const FilePeerFile& file);
    // A file served on request but left out of the depend table (old versions).
    void AddOld(uint32_t fileId, const std::string& bytes);
    // A current file made the first time it is asked for (by a client's request, Find or
    // FindEncoded), for files too costly to make at start that a run seldom needs. It stands in
    // the depend table like the others, but not in Files(), and EncodeAhead leaves it to then.
    // Made once, under a lock, whichever thread asks.
    using Maker = std::function<std::string()>;
    void AddMade(uint32_t fileId, Maker make, const std::vector<uint32_t>& dependencies = {});
    bool IsMadeOnRequest(uint32_t fileId) const { return m_madeIndex.count(fileId) != 0; }
    // Whether the store serves the id, as a current, made or old file (nothing is made to answer).
    bool Holds(uint32_t fileId) const;
    bool WasMade(uint32_t fileId) const;
    // Serves other bytes as a current file (made or not); false when the store lacks it.
    bool Replace(uint32_t fileId, const std::string& bytes);
    // Adds a dependency to a current file (made or not); false when the store lacks it.
    bool AddDependency(uint32_t fileId, uint32_t dependency);
    const std::string* Find(uint32_t fileId) const;
    // A current file with its dependencies; null for an old version or an id not held.
    const FilePeerFile* FindFile(uint32_t fileId) const;
    // The depend table of the files added so far, in the order they were added.
    std::string DependTable() const;
    // Compresses every current file once, as a server that keeps its files packed; the files
    // are then sent from these bytes unless a delta against an old version is asked for. Call
    // before any server thread uses the store, and add no file afterwards.
    void EncodeAhead();
    const FilePeerEncoded* FindEncoded(uint32_t fileId) const;
    // Gives every current file, and the depend table, a file id of its own version, as a server
    // that publishes new versions does: the id follows the file's bytes (a made file's follows
    // madeStamp, its maker's version, since making it costs too much to learn its bytes at start),
    // so a client that keeps the files of an earlier run fetches exactly the files whose bytes
    // changed since. Each version id lies above its base id and clear of every base id and old
    // version the store holds. Call once, after the last file is added and before any server
    // thread uses the store; files are then found by their version ids.
    void PublishVersions(uint32_t madeStamp);
    uint32_t DependFileId() const { return m_dependFileId; }
    uint32_t ProgramFileId() const { return m_programFileId; }
    // The current files in the order they were added.
    const std::vector<FilePeerFile>& Files() const { return m_files; }

private:
    struct Made {
        FilePeerFile file;
        Maker make;
        bool done = false;
        std::vector<FilePeerEncoded> encoded;  // once made
    };
    Made* MadeOf(uint32_t fileId) const;
    Made& Make(Made& made) const;

    uint32_t m_dependFileId;
    uint32_t m_programFileId;
    std::vector<FilePeerFile> m_files;
    std::vector<std::unique_ptr<Made>> m_made;
    std::map<uint32_t, size_t> m_madeIndex;
    std::unique_ptr<CCritSect> m_madeLock = std::make_unique<CCritSect>();
    std::map<uint32_t, std::string> m_old;
    std::vector<FilePeerEncoded> m_encoded;  // in the order of m_files
    std::map<uint32_t, size_t> m_encodedIndex;
};

// A file header and the data that follows, as the server would send them.
struct FilePeerEncoded {
    uint32_t outputBytes;
    uint32_t checksum;
    std::string data;  // compressed, or raw when that is no smaller
};
FilePeerEncoded FilePeerEncode(uint32_t fileId, const std::string& bytes, const std::string* oldVersion);
// Keeps the encoded form of whole files in a folder from now on, so that the servers started one
// after another by a run (each serving the same start-up download) encode each content once: an
// entry is named by a digest of the file's bytes and the encoder's version, is written whole or
// not at all, and is checked against its own digest when read (a damaged or cut entry is made
// again, never served). Empty: no folder. Call before any server thread encodes. False, with the
// reason in *error, when the folder cannot be made.
bool FilePeerKeepEncodedIn(const std::string& folder, std::string* error);

enum FilePeerFault : uint32_t {
    FILEPEER_NONE,
    FILEPEER_WRONG_SEQUENCE,    // the next message's sequence byte is two ahead
    FILEPEER_BAD_LENGTH,        // the next message claims 3 bytes
    FILEPEER_UNKNOWN_TYPE,      // a message of type 16 goes out now
    FILEPEER_OVERSIZE,          // the next file header claims more than the largest file
    FILEPEER_UNREQUESTED_FILE,  // a whole file nobody asked for goes out now
    FILEPEER_BAD_CRC,           // the next file's checksum is wrong
    FILEPEER_CORRUPT_DATA,      // the next file's data is damaged
    FILEPEER_RESET_MID_FILE,    // the connection is reset halfway through the next file
    FILEPEER_SILENCE,           // nothing more is sent
};

class FilePeerCore {
public:
    explicit FilePeerCore(const FilePeerStore* store);

    // Bytes from the client; false when they break the protocol (the connection should close).
    bool Input(const void* data, uint32_t bytes);
    // Output made since the last call.
    std::string TakeOutput();
    // Sends the greeting (once).
    void Hello();
    void SetFault(FilePeerFault fault);
    // Set when a fault asks for the connection to be reset.
    bool WantsReset() const { return m_wantsReset; }

    // Every client message (the connect data first), as received.
    const std::vector<std::string>& Log() const { return m_log; }
    const std::string& ConnectData() const { return m_connect; }
    uint32_t Window() const { return m_window; }
    bool Greeted() const { return m_greeted; }

private:
    void Message(uint8_t type, const std::string& body);
    void OnClientMessage(const uint8_t* msg, uint32_t length);
    // Sends data while the window allows and work is queued.
    void Pump();

    const FilePeerStore* m_store;
    std::string m_in;
    std::string m_connect;
    std::string m_out;
    std::vector<std::string> m_log;
    uint8_t m_seq = 0xF1;
    bool m_greeted = false;
    bool m_failed = false;
    bool m_wantsReset = false;
    FilePeerFault m_fault = FILEPEER_NONE;
    uint32_t m_window = 16384;
    uint32_t m_unacked = 0;
    std::deque<std::pair<uint32_t, uint32_t>> m_queue;  // {file id, request value}
    uint32_t m_sendingId = 0;
    uint32_t m_lastSentId = 0;
    std::string m_sending;
    size_t m_sendingPos = 0;
};

// The server on a socket: every accepted connection gets a core.
class FilePeer {
public:
    // address: the last byte N of 127.0.0.N; port 0 takes an ephemeral one.
    explicit FilePeer(const FilePeerStore* store, uint8_t address = 1, uint16_t port = 0);
    ~FilePeer();
    FilePeer(const FilePeer&) = delete;
    FilePeer& operator=(const FilePeer&) = delete;

    // 0 when the address and port cannot be had.
    uint16_t Port() const { return m_port; }
    uint32_t AddressWord() const;  // the IPv4 address in network order

    // Greet new connections: at once, after delayMs of the clock, or only on ReleaseHello.
    void SetAutoHello(bool automatic, uint32_t delayMs = 0, IFilePeerClock* clock = nullptr);
    void ReleaseHello();
    // Faults for the newest connection (and, for output splitting and refusals, every later one).
    void SetFault(FilePeerFault fault);
    void SetSplit(uint32_t pieceBytes);
    void SetCoalesce(bool coalesce);
    void Flush();
    void SetRefuse(bool refuse);
    void ResetAll();

    uint32_t Connections();
    bool WaitConnections(uint32_t count, uint32_t ms = PEER_WAIT_MS);
    // The newest connection's client messages, in order; messages of a type are waited for.
    std::vector<std::string> ClientLog();
    bool WaitClientMessage(uint8_t type, uint32_t count = 1, uint32_t ms = PEER_WAIT_MS);
    // Waits for the newest connection's connect data (the client may be ready before the peer
    // has logged it).
    bool WaitConnectData(uint32_t ms = PEER_WAIT_MS);
    bool WaitClosed(uint32_t ms = PEER_WAIT_MS);

private:
    struct Session {
        int fd;
        std::unique_ptr<FilePeerCore> core;
        uint32_t acceptMs;
        std::string held;  // output kept back while coalescing
        bool closed;
    };
    static uint32_t ThreadProc(HExeThread* thread);
    void Serve();
    void Pump(Session& session);
    // Wakes the serving thread: a session has new output, or the peer stops.
    void Wake();
    template <class Cond>
    bool WaitFor(uint32_t ms, Cond cond);

    const FilePeerStore* m_store;
    CCritSect m_lock;
    std::vector<Session> m_sessions;
    uint32_t m_address;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    uint16_t m_port = 0;
    HThread m_thread = nullptr;
    bool m_stop = false;
    bool m_autoHello = true;
    uint32_t m_helloDelayMs = 0;
    IFilePeerClock* m_clock = nullptr;
    bool m_refuse = false;
    uint32_t m_split = 0;
    bool m_coalesce = false;
};

}  // namespace Testing
