// The bytes on a file-server connection: plain TCP, 4-byte message headers {sequence, type,
// 16-bit length}, little-endian fields. This layer builds the client's messages, parses and
// reassembles what the server sends, keeps the acknowledgement window and its adaptation, and
// checks keep-alive and receive time-outs. It owns no socket: its host writes the bytes and
// receives what the messages mean, so the same code serves the connections, the tests on byte
// buffers and the fuzz target.
#pragma once

#include <cstdint>

// Message types, client to server.
constexpr uint8_t FC_CLI_HELLO = 0;
constexpr uint8_t FC_CLI_REQUEST = 3;
constexpr uint8_t FC_CLI_ACK = 7;
constexpr uint8_t FC_CLI_KEEPALIVE = 8;
constexpr uint8_t FC_CLI_CANCEL = 15;
constexpr uint8_t FC_CLI_OPTION = 16;
// Server to client.
constexpr uint8_t FC_SRV_TYPE1 = 1;
constexpr uint8_t FC_SRV_HELLO = 2;
constexpr uint8_t FC_SRV_FILE = 5;
constexpr uint8_t FC_SRV_DATA = 6;
constexpr uint8_t FC_SRV_TYPE9 = 9;
constexpr uint8_t FC_SRV_CANCEL_DONE = 15;

constexpr uint32_t FC_HEADER_BYTES = 4;
constexpr uint32_t FC_CONNECT_DATA_BYTES = 21;
constexpr uint8_t FC_SEQUENCE_START = 0xF1;
constexpr uint32_t FC_MESSAGE_MAX = 32772;      // 0x8004, header included
constexpr uint32_t FC_MESSAGE_IN_PLACE = 1460;  // longer messages cut by a read are reassembled
constexpr uint32_t FC_REQUEST_MAX_PAIRS = 16;
constexpr uint32_t FC_FILE_MAX_BYTES = 0x3F00000;
constexpr uint32_t FC_OPTION_WINDOW = 4;

constexpr uint32_t FC_WINDOW_NORMAL = 16384;
constexpr uint32_t FC_WINDOW_LOW_BANDWIDTH = 512;
constexpr uint32_t FC_WINDOW_MIN = 512;
constexpr uint32_t FC_WINDOW_MAX = 32768;
constexpr uint32_t FC_CYCLE_NORMAL_MS = 10000;
constexpr uint32_t FC_CYCLE_LOW_BANDWIDTH_MS = 500;
constexpr uint32_t FC_CYCLES_TO_ADAPT = 4;

constexpr uint32_t FC_KEEPALIVE_MS = 300000;
constexpr uint32_t FC_TIMEOUT_WORK_MS = 30000;
constexpr uint32_t FC_TIMEOUT_IDLE_MS = 360000;

// A file the old-version mark (bit 31) names is a delta source, never a current file.
constexpr uint32_t FC_OLD_VERSION_BIT = 0x80000000;

// The protocol state of one connection, set afresh by FcConnReset whenever a connection stands.
struct FcConnState {
    uint32_t unacked;
    uint32_t lastReceipt;
    uint32_t lastKeepAlive;
    uint32_t programFileId;
    uint32_t dependFileId;
    uint8_t clientSeq;
    uint8_t serverSeq;
    uint32_t fastCycles;
    uint32_t slowCycles;
    uint32_t cycleStart;
    uint32_t announced;
    uint32_t window[2];   // normal, low-bandwidth
    uint8_t* reassembly;  // FC_MESSAGE_MAX bytes, made on first need
    uint32_t reassemblyPos;
    uint32_t reassemblyEnd;  // 0 while no message is being reassembled
};

// The file in transfer (one per client) and the client's byte total.
struct FcTransfer {
    bool active;
    uint32_t fileId;
    uint32_t outputBytes;
    uint32_t compressedBytes;
    uint32_t checksum;
    uint32_t received;
    uint8_t* data;
    uint32_t byteTotal;
};

// A whole received file; data is a MemAlloc block of compressedBytes that the receiver owns.
struct FcFileDone {
    uint32_t fileId;
    uint32_t checksum;
    uint32_t outputBytes;
    uint32_t compressedBytes;
    void* data;
};

class IFcProtoHost {
public:
    // Sends bytes on the connection.
    virtual void ProtoWrite(const void* data, uint32_t bytes) = 0;
    // FC_SRV_HELLO with checked ids; false drops the server.
    virtual bool ProtoHello(uint32_t dependFileId, uint32_t programFileId) = 0;
    // Takes file.data in every case; false (no request wants it) drops the server.
    virtual bool ProtoFileReceived(const FcFileDone& file) = 0;
    virtual void ProtoCancelDone(uint32_t fileId) = 0;
    virtual bool ProtoWorkOutstanding() = 0;

protected:
    ~IFcProtoHost() = default;
};

// One call's view of a connection.
struct FcProtoLink {
    FcConnState* conn;
    FcTransfer* transfer;
    IFcProtoHost* host;
    bool current;       // the client's current server: the only one that may send files
    bool lowBandwidth;  // the client's mode
    uint32_t now;
};

// The 21 bytes sent with the connect.
void FcProtoConnectData(uint8_t data[FC_CONNECT_DATA_BYTES], uint32_t programId);

void FcConnReset(FcConnState* conn, uint32_t now);
// Frees the reassembly buffer (when the connection closes).
void FcConnFree(FcConnState* conn);
// Forgets the file in transfer and its data.
void FcTransferDiscard(FcTransfer* transfer);

// Parses received bytes: *consumed is what was used (the rest comes again with the next bytes).
// False on a protocol error: the caller drops the server and closes the connection.
bool FcProtoReceive(const FcProtoLink& link, const uint8_t* data, uint32_t bytes, uint32_t* consumed);

// ACK (when bytes are unacknowledged) and REQUEST for 1..16 {file id, request value} pairs in one
// write, in a new cycle.
void FcProtoSendRequest(const FcProtoLink& link, const uint32_t (*pairs)[2], uint32_t count);
void FcProtoSendCancel(const FcProtoLink& link);
// Announces the window of the link's mode when it differs from the one announced last.
void FcProtoAnnounce(const FcProtoLink& link);
// Keep-alive when due; false when the connection has been silent too long.
bool FcProtoTick(const FcProtoLink& link, bool workOutstanding);
