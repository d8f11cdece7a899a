/*
 * Drives the protocol code through an FcProtoLink without a socket: built server messages go into
 * FcProtoReceive, and a recording host keeps the reported events and written bytes as text for
 * comparison. The link points at the fixture's connection state, transfer and host, and carries
 * the clock that tests advance by hand. A connection reset leaves the transfer alone, so tests
 * that reuse both must discard or zero the transfer state themselves. Sequence bytes start at 0xF1
 * after a reset, and a request sent once the server has caught up moves the client on by one.
 */
#include "Net/FileCli/FcProto.h"

#include "Base/Os/Mem.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Low byte first, the order the messages use, so 0x1234 becomes 34 12 00 00.
void Add32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b->push_back(uint8_t(v >> (8 * i)));
}

// The header is sequence byte, type and a 16-bit length that counts the header too: a 4-byte body
// gives 08 00. A non-negative length replaces the computed one, which lets a case claim a size
// that does not match its body.
Bytes Msg(uint8_t seq, uint8_t type, const Bytes& body, int length = -1) {
    Bytes b = {seq, type};
    const uint32_t len = length < 0 ? uint32_t(body.size() + 4) : uint32_t(length);
    b.push_back(uint8_t(len));
    b.push_back(uint8_t(len >> 8));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Words(std::initializer_list<uint32_t> words) {
    Bytes b;
    for (uint32_t w : words)
        Add32(&b, w);
    return b;
}

// The last word lies at message offset 28, after the 4-byte header and six words. Left at 0 the
// earlier program id counts; otherwise this one replaces it.
Bytes Hello(uint8_t seq, uint32_t depend, uint32_t program, uint32_t program28 = 0) {
    return Msg(seq, FC_SRV_HELLO, Words({0, depend, program, 0, 0, 0, program28}));
}
// The size after unpacking comes before the size on the wire; it is the second that DATA payloads
// are counted against.
Bytes File(uint8_t seq, uint32_t fileId, uint32_t out, uint32_t comp, uint32_t crc = 0x1234) {
    return Msg(seq, FC_SRV_FILE, Words({fileId, out, comp, crc}));
}
// The count is payload only, so the message is 4 bytes longer: 1456 gives a message of 1460.
Bytes Data(uint8_t seq, uint32_t bytes, uint8_t fill = 0xAB) {
    return Msg(seq, FC_SRV_DATA, Bytes(bytes, fill));
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        snprintf(buf, sizeof buf, "%02X", p[i]);
        s += buf;
    }
    return s;
}

// Records what the parser reports, and everything written, as text.
class RecordingHost : public IFcProtoHost {
public:
    // One string per call, so the number of strings is the number of writes, even where one write
    // holds two messages.
    void ProtoWrite(const void* data, uint32_t bytes) override {
        writes.push_back(Hex(static_cast<const uint8_t*>(data), bytes));
    }
    // Accepts whatever arrives, so a hello that drops the server in these tests was refused by the
    // parser itself.
    bool ProtoHello(uint32_t dependFileId, uint32_t programFileId) override {
        events.push_back("hello " + std::to_string(dependFileId) + " " + std::to_string(programFileId));
        return true;
    }
    bool ProtoFileReceived(const FcFileDone& file) override {
        // Taking the last byte needs a wire size of at least 1, which holds because the parser
        // refuses a file header with size 0.
        const uint8_t* d = static_cast<const uint8_t*>(file.data);
        events.push_back("file " + std::to_string(file.fileId) + " " + std::to_string(file.outputBytes) +
                         " " + std::to_string(file.compressedBytes) + " " + std::to_string(file.checksum) +
                         " " + Hex(d, 1) + Hex(d + file.compressedBytes - 1, 1));
        files.emplace_back(d, d + file.compressedBytes);
        // The receiver owns the buffer and frees it whether or not it accepts the file, so the
        // copy has to be made first.
        MemFree(file.data);
        return acceptFiles;
    }
    void ProtoCancelDone(uint32_t fileId) override { events.push_back("cancel " + std::to_string(fileId)); }
    // Steers acknowledgement timing: with work outstanding a finished file waits for the window to
    // fill, without it the acknowledgement goes out at once.
    bool ProtoWorkOutstanding() override { return work; }

    std::vector<std::string> events;
    std::vector<std::string> writes;
    std::vector<Bytes> files;  // every received file's bytes, in order
    bool acceptFiles = true;
    bool work = false;
};

class FcProtoTest : public ::testing::Test {
protected:
    FcProtoTest() {
        // The connection's clock and the link's time both start at 1000, so no silence has built
        // up when a test begins.
        FcConnReset(&conn, 1000);
        link = {&conn, &transfer, &host, true, false, 1000};
    }
    // Some tests end in the middle of a file or with a reassembly buffer allocated; both are
    // released here.
    ~FcProtoTest() override {
        FcConnFree(&conn);
        FcTransferDiscard(&transfer);
    }
    // Feeds bytes in pieces, keeping what the parser leaves as a socket layer does.
    bool Feed(const Bytes& bytes, size_t piece = 0) {
        // A piece of 0 means everything in one read; the 1 for empty input only keeps the step
        // from being 0.
        if (!piece)
            piece = bytes.size() ? bytes.size() : 1;
        Bytes pending;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            pending.insert(pending.end(), bytes.begin() + at,
                           bytes.begin() + std::min(bytes.size(), at + piece));
            uint32_t consumed = 0;
            if (!FcProtoReceive(link, pending.data(), uint32_t(pending.size()), &consumed))
                return false;
            EXPECT_LE(consumed, pending.size());
            // Unconsumed bytes stay in front of the next piece, so a cut message is offered again
            // from its first byte.
            pending.erase(pending.begin(), pending.begin() + consumed);
        }
        // Only the count outlives the call, the bytes do not: a test that goes on with a partial
        // message must feed it again from its start.
        leftover = pending.size();
        return true;
    }

    FcConnState conn = {};
    FcTransfer transfer = {};
    RecordingHost host;
    FcProtoLink link;
    size_t leftover = 0;
};

TEST_F(FcProtoTest, ClientMessagesAsGoldenBytes) {
    uint8_t connect[FC_CONNECT_DATA_BYTES];
    FcProtoConnectData(connect, 1);
    EXPECT_EQ("0100000000F1001000010000000000000000000000", Hex(connect, sizeof connect));

    const uint32_t pairs[16][2] = {{0x11223344, 0}, {5, 0x80000004}};
    FcProtoSendRequest(link, pairs, 2);  // first cycle: F1 -> F2
    conn.unacked = 0x1234;
    // Makes the server look caught up, so the next request opens a new cycle, F3, instead of
    // staying in F2.
    conn.serverSeq = conn.clientSeq;
    FcProtoSendRequest(link, pairs, 1);
    uint32_t many[16][2] = {};
    for (uint32_t i = 0; i < 16; ++i)
        many[i][0] = i + 1;
    FcProtoSendRequest(link, many, 16);  // the server has not caught up: same cycle
    FcProtoSendCancel(link);
    link.now += FC_KEEPALIVE_MS;
    EXPECT_TRUE(FcProtoTick(link, false));
    link.lowBandwidth = true;
    FcProtoAnnounce(link);
    FcProtoAnnounce(link);  // unchanged: nothing more
    ASSERT_EQ(6u, host.writes.size());
    EXPECT_EQ(
        "F2031400443322110000000005000000040000"
        "80",
        host.writes[0]);
    // A single write holds both messages: the 0x1234 unacknowledged bytes are reported first, then
    // the request with its one pair, 4 + 8 = 0x0C bytes long.
    EXPECT_EQ("F307080034120000F3030C004433221100000000", host.writes[1]);
    // Sixteen pairs of 8 bytes and the header make 132 bytes, 0x84 in the length field, and two
    // hex digits each.
    EXPECT_EQ(2u * (8 * 16 + 4), host.writes[2].size());
    EXPECT_EQ("F3038400010000000000000002000000", host.writes[2].substr(0, 32));
    EXPECT_EQ("F30F0400", host.writes[3]);
    EXPECT_EQ("F3080400", host.writes[4]);
    // The last word is the low-bandwidth window, 0x200 or 512 bytes; the second announcement added
    // no write because that value had not changed.
    EXPECT_EQ("F3100C000400000000020000", host.writes[5]);
    EXPECT_EQ(0u, conn.unacked);
}

TEST_F(FcProtoTest, ServerMessagesReachTheirHandlers) {
    const uint32_t size = 3000;
    Bytes stream = Cat({Hello(0xF1, 4097, 77), Hello(0xF2, 4097, 77, 78), Msg(0xF2, FC_SRV_TYPE1, Words({9})),
                        Msg(0xF2, FC_SRV_TYPE9, {}), File(0xF2, 42, 5000, size, 0xCAFE)});
    // DATA of 1460 bytes (parsed in place), 1461 bytes (reassembled) and the rest.
    stream = Cat({stream, Data(0xF2, 1456, 0x01), Data(0xF2, 1457, 0x02),
                  Data(0xF2, size - 1456 - 1457, 0x03), Msg(0xF2, FC_SRV_CANCEL_DONE, Words({42}))});
    // 51966 is 0xCAFE, and 0103 joins the file's first and last bytes, so the three DATA parts
    // were put together in order. Types 1 and 9 are accepted without an event.
    const std::vector<std::string> expected = {"hello 4097 77", "hello 4097 78",
                                               "file 42 5000 3000 51966 0103", "cancel 42"};
    for (size_t piece :
         {size_t(0), size_t(1), size_t(3), size_t(1459), size_t(1460), size_t(1461), size_t(4096)}) {
        // Each run starts again at sequence 0xF1, which would count as behind after the previous
        // run ended at 0xF2.
        FcConnReset(&conn, 1000);
        host.events.clear();
        ASSERT_TRUE(Feed(stream, piece)) << piece;
        EXPECT_EQ(expected, host.events) << "pieces of " << piece;
        EXPECT_EQ(0u, leftover);
    }
    // Seven runs of one 3000-byte file: the total counts payload without headers and survives the
    // connection resets.
    EXPECT_EQ(7u * size, transfer.byteTotal);
    EXPECT_EQ(78u, conn.programFileId);
}

TEST_F(FcProtoTest, LongMessagesGoThroughTheReassemblyBuffer) {
    // With its header this message is exactly FC_MESSAGE_IN_PLACE bytes, the longest that leaves
    // the reassembly buffer unallocated; the next one is a byte longer and allocates it.
    ASSERT_TRUE(Feed(Cat({File(0xF2, 1, 40000, 40000), Data(0xF2, FC_MESSAGE_IN_PLACE - 4)})));
    EXPECT_EQ(nullptr, conn.reassembly);
    ASSERT_TRUE(Feed(Data(0xF2, FC_MESSAGE_IN_PLACE - 3)));
    EXPECT_NE(nullptr, conn.reassembly);
    ASSERT_TRUE(Feed(Data(0xF2, FC_MESSAGE_MAX - 4)));
    EXPECT_EQ(FC_MESSAGE_IN_PLACE * 2 - 7 + FC_MESSAGE_MAX - 4, transfer.received);
    // Fewer than 4 bytes wait; a partial message waits.
    ASSERT_TRUE(Feed(Bytes{0xF2, 6, 9}));
    EXPECT_EQ(3u, leftover);
    // The header promises 9 bytes and 6 have come, so a short message stays whole with the caller
    // until the rest arrives.
    ASSERT_TRUE(Feed(Bytes{0xF2, 6, 9, 0, 1, 2}));
    EXPECT_EQ(6u, leftover);
}

// Long messages that a read delivers whole are read in place, cut ones are reassembled: the files,
// acknowledgements and counts are the same whichever way the stream is cut, byte by byte (every
// long message reassembled) included.
TEST_F(FcProtoTest, LongMessagesGiveTheSameFilesWholeOrCut) {
    // The salt tells messages apart, and the i >> 9 term breaks the 256-byte period of the
    // product, so a chunk that is shifted, swapped or repeated changes the file's bytes.
    auto data = [](uint8_t seq, uint32_t bytes, uint32_t salt) {
        Bytes body(bytes);
        for (uint32_t i = 0; i < bytes; ++i)
            body[i] = uint8_t(i * 131 + salt * 7 + (i >> 9));
        return Msg(seq, FC_SRV_DATA, body);
    };
    // These are the exact payload sums of the DATA messages below, so each file completes on its
    // last message and the header that follows it is legal.
    const uint32_t first = 3 * (FC_MESSAGE_MAX - 4) + 1457 + 10, second = 2 * (FC_MESSAGE_MAX - 4) + 5000;
    const Bytes stream =
        Cat({File(0xF2, 1, 90000, first), data(0xF2, FC_MESSAGE_MAX - 4, 1), data(0xF2, 10, 2),
             data(0xF2, FC_MESSAGE_MAX - 4, 3), data(0xF2, 1457, 4), data(0xF2, FC_MESSAGE_MAX - 4, 5),
             File(0xF2, 2, 70000, second), data(0xF2, 5000, 6), data(0xF2, FC_MESSAGE_MAX - 4, 7),
             data(0xF2, FC_MESSAGE_MAX - 4, 8), Msg(0xF2, FC_SRV_CANCEL_DONE, Words({2}))});
    struct Outcome {
        std::vector<std::string> events, writes;
        std::vector<Bytes> files;
        uint64_t byteTotal;
        uint32_t unacked, window;
    };
    auto run = [&](size_t piece) {
        FcConnReset(&conn, 1000);
        // With work outstanding, acknowledgements go out when this window fills partway through
        // the stream; the points where that happens must not depend on how the reads are cut.
        conn.window[0] = 40000;
        host.events.clear();
        host.writes.clear();
        host.files.clear();
        host.work = true;
        transfer.byteTotal = 0;
        EXPECT_TRUE(Feed(stream, piece)) << piece;
        EXPECT_EQ(0u, leftover) << piece;
        return Outcome{host.events,        host.writes,  host.files,
                       transfer.byteTotal, conn.unacked, conn.window[0]};
    };
    const Outcome plain = run(1);
    ASSERT_EQ(2u, plain.files.size());
    EXPECT_EQ(first, plain.files[0].size());
    EXPECT_EQ(second, plain.files[1].size());
    // Without at least one acknowledgement, comparing the writes below would prove nothing.
    EXPECT_FALSE(plain.writes.empty());
    // The sizes around FC_MESSAGE_MAX put cuts just before, at and just after the end of a longest
    // message.
    for (size_t piece : {size_t(0), size_t(7), size_t(1461), size_t(FC_MESSAGE_MAX - 1),
                         size_t(FC_MESSAGE_MAX), size_t(FC_MESSAGE_MAX + 1), size_t(40000), size_t(65536)}) {
        const Outcome o = run(piece);
        EXPECT_EQ(plain.events, o.events) << piece;
        EXPECT_EQ(plain.writes, o.writes) << piece;
        EXPECT_TRUE(plain.files == o.files) << piece;
        EXPECT_EQ(plain.byteTotal, o.byteTotal) << piece;
        EXPECT_EQ(plain.unacked, o.unacked) << piece;
        EXPECT_EQ(plain.window, o.window) << piece;
    }
}

TEST_F(FcProtoTest, ProtocolErrorsDropTheServer) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool current = true;
        bool acceptFiles = true;
    };
    const Bytes file = File(0xF2, 7, 10, 10);
    // After a reset the server may send 0xF1 or 0xF2, so most rows use 0xF2 to reach the check
    // they name. Size cases sit just past a limit: 27 of 28 hello bytes, 15 of 16 file bytes, and
    // 11 payload bytes, whole or as 6 + 5, for a 10-byte file.
    const std::vector<Case> cases = {
        {"sequence byte behind", Hello(0xF0, 1, 1)},
        {"sequence byte two ahead", Hello(0xF3, 1, 1)},
        {"length 3", Msg(0xF2, FC_SRV_TYPE9, {}, 3)},
        {"length 0x8005", Msg(0xF2, FC_SRV_TYPE9, {}, 0x8005)},
        {"type 16", Msg(0xF2, 16, Words({0}))},
        {"type 3 has no handler", Msg(0xF2, 3, Words({0}))},
        {"type 0 has no handler", Msg(0xF2, 0, Words({0}))},
        {"short type 1", Msg(0xF2, FC_SRV_TYPE1, {1, 2, 3})},
        {"short hello", Msg(0xF2, FC_SRV_HELLO, Bytes(27))},
        {"short file", Msg(0xF2, FC_SRV_FILE, Bytes(15))},
        {"empty data", Cat({file, Msg(0xF2, FC_SRV_DATA, {})})},
        {"short cancel done", Msg(0xF2, FC_SRV_CANCEL_DONE, {1, 2, 3})},
        {"file from a server that is not current", file, false},
        {"data from a server that is not current", Data(0xF2, 1), false},
        {"type 9 from a server that is not current", Msg(0xF2, FC_SRV_TYPE9, {}), false},
        {"cancel done from a server that is not current", Msg(0xF2, FC_SRV_CANCEL_DONE, Words({1})), false},
        {"second file header", Cat({file, Data(0xF2, 3), file})},
        {"compressed size 0", File(0xF2, 7, 10, 0)},
        {"compressed size above the limit", File(0xF2, 7, 10, FC_FILE_MAX_BYTES + 1)},
        {"file size 0", File(0xF2, 7, 0, 10)},
        {"file size above the limit", File(0xF2, 7, FC_FILE_MAX_BYTES + 1, 10)},
        {"data without a file", Data(0xF2, 1)},
        {"data past the size", Cat({file, Data(0xF2, 11)})},
        {"data past the size in two", Cat({file, Data(0xF2, 6), Data(0xF2, 5)})},
        {"file nobody wants", Cat({file, Data(0xF2, 10)}), true, false},
        {"hello with depend-table id 0", Hello(0xF2, 0, 5)},
        {"hello with an old-version depend-table id", Hello(0xF2, 0x80001001, 5)},
        {"hello with an old-version program id", Hello(0xF2, 4097, 0x80000005)},
        {"hello with an old-version program id at 28", Hello(0xF2, 4097, 5, 0x80000005)},
    };
    for (const Case& c : cases) {
        Testing::LogCapture log;
        FcConnReset(&conn, 1000);
        // A file left half received by one case would make the next case's file header fail as a
        // second one, hiding the error that case is about.
        FcTransferDiscard(&transfer);
        link.current = c.current;
        host.acceptFiles = c.acceptFiles;
        EXPECT_FALSE(Feed(c.bytes)) << c.name;
        EXPECT_TRUE(log.Contains("protocol error")) << c.name;
    }
    // The sequence byte wraps.
    FcConnReset(&conn, 1000);
    conn.serverSeq = 0xFF;
    EXPECT_TRUE(Feed(Cat({Msg(0xFF, FC_SRV_TYPE9, {}), Msg(0x00, FC_SRV_TYPE9, {})})));
    EXPECT_EQ(0u, conn.serverSeq);
    // The limits themselves are accepted.
    FcConnReset(&conn, 1000);
    FcTransferDiscard(&transfer);
    link.current = true;
    // Only the header needs to claim the largest sizes; the single byte shows that the transfer is
    // open, and the fixture discards it at the end.
    EXPECT_TRUE(Feed(Cat({File(0xF2, 7, FC_FILE_MAX_BYTES, FC_FILE_MAX_BYTES), Data(0xF2, 1)})));
    EXPECT_TRUE(Feed(Cat({Msg(0xF2, FC_SRV_TYPE1, Words({0})), Msg(0xF3, FC_SRV_TYPE9, {}),
                          Msg(0xF3, FC_SRV_TYPE9, Bytes(FC_MESSAGE_MAX - 4))})));
}

// Every cycle: one request, answered after ms by a message with the next sequence byte.
void RunCycles(FcProtoLink* link, FcConnState* conn, std::initializer_list<uint32_t> ms) {
    const uint32_t pair[1][2] = {{1, 0}};
    for (uint32_t elapsed : ms) {
        FcProtoSendRequest(*link, pair, 1);
        link->now += elapsed;
        uint32_t consumed;
        const Bytes reply = Msg(conn->clientSeq, FC_SRV_TYPE9, {});
        ASSERT_TRUE(FcProtoReceive(*link, reply.data(), uint32_t(reply.size()), &consumed));
    }
}

TEST_F(FcProtoTest, CycleTimesAdaptTheWindow) {
    link.lowBandwidth = true;
    // Keeps only type 0x10 messages and, from hex digit 16 on, the window word after the header
    // and first word: 00040000 is 0x400, or 1024.
    auto options = [&] {
        std::vector<std::string> o;
        for (const std::string& w : host.writes) {
            if (w.substr(2, 2) == "10")
                o.push_back(w.substr(16));
        }
        return o;
    };
    // Four fast cycles: 512 -> 1024, announced.
    RunCycles(&link, &conn, {500, 10, 0, 500});
    EXPECT_EQ(std::vector<std::string>{"00040000"}, options());
    EXPECT_EQ(1024u, conn.window[1]);
    // A cycle between T and 2T in the middle resets the counts.
    RunCycles(&link, &conn, {1, 1, 1, 501, 1, 1, 1});
    EXPECT_EQ(1024u, conn.window[1]);
    RunCycles(&link, &conn, {1});
    EXPECT_EQ(2048u, conn.window[1]);
    // A slow cycle after fast ones resets; four slow ones halve.
    RunCycles(&link, &conn, {1, 1000, 1000, 1000, 1000});
    EXPECT_EQ(2048u, conn.window[1]);
    RunCycles(&link, &conn, {1000});
    EXPECT_EQ(1024u, conn.window[1]);
    // Four of these halve 1024 to 512, and the other four find the minimum reached, so they
    // neither change nor announce anything.
    RunCycles(&link, &conn, {5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000});
    EXPECT_EQ(FC_WINDOW_MIN, conn.window[1]);
    EXPECT_EQ((std::vector<std::string>{"00040000", "00080000", "00040000", "00020000"}), options());
    // The normal window grows to its limit and no further.
    link.lowBandwidth = false;
    // The normal window has its own timing: cycles of 10000 ms still let it grow, though 1000 ms
    // was slow for the low-bandwidth one.
    for (int i = 0; i < 12; ++i)
        RunCycles(&link, &conn, {10000});
    EXPECT_EQ(FC_WINDOW_MAX, conn.window[0]);
}

TEST_F(FcProtoTest, AcknowledgementWindow) {
    // Work outstanding: acknowledge when the window fills, in a new cycle.
    host.work = true;
    conn.window[0] = 2048;
    const uint32_t pair[1][2] = {{1, 0}};
    FcProtoSendRequest(link, pair, 1);
    host.writes.clear();
    // 2000 bytes stay under the window of 2048; the next 100 pass it, and the acknowledgement
    // covers all 2100. It goes out as F3 because the server's F2 has answered the request.
    ASSERT_TRUE(Feed(Cat({File(0xF2, 1, 4000, 4000), Data(0xF2, 1000), Data(0xF2, 1000)})));
    EXPECT_TRUE(host.writes.empty());
    ASSERT_TRUE(Feed(Data(0xF2, 100)));
    ASSERT_EQ(1u, host.writes.size());
    EXPECT_EQ("F3070800" + Hex(Words({2100}).data(), 4), host.writes[0]);
    // The file completes with work outstanding and the window not full: nothing.
    ASSERT_TRUE(Feed(Data(0xF2, 1900)));
    EXPECT_EQ(1u, host.writes.size());
    // Without work outstanding a completed file is acknowledged at once, in the same cycle.
    host.work = false;
    ASSERT_TRUE(Feed(Cat({File(0xF2, 2, 10, 10), Data(0xF2, 10)})));
    ASSERT_EQ(2u, host.writes.size());
    // The 1900 bytes left waiting by the first file are acknowledged together with the 10 of this
    // one.
    EXPECT_EQ("F3070800" + Hex(Words({1910}).data(), 4), host.writes[1]);
    EXPECT_EQ(0u, conn.unacked);
}

TEST_F(FcProtoTest, KeepAliveAndTimeOuts) {
    struct Case {
        uint32_t silentMs;
        bool work;
        bool alive;
        size_t keepAlives;
    };
    // Reaching a limit exactly already counts: silence of FC_TIMEOUT_WORK_MS or FC_TIMEOUT_IDLE_MS
    // drops the server, one millisecond less does not. Without work a keep-alive is due too, and
    // it is written even on the tick that gives up.
    const Case cases[] = {
        {FC_TIMEOUT_WORK_MS - 1, true, true, 0},  {FC_TIMEOUT_WORK_MS, true, false, 0},
        {FC_TIMEOUT_IDLE_MS - 1, false, true, 1}, {FC_TIMEOUT_IDLE_MS, false, false, 1},
        {FC_KEEPALIVE_MS - 1, false, true, 0},
    };
    for (const Case& c : cases) {
        Testing::LogCapture log;
        FcConnReset(&conn, 1000);
        host.writes.clear();
        link.now = 1000 + c.silentMs;
        EXPECT_EQ(c.alive, FcProtoTick(link, c.work)) << c.silentMs;
        EXPECT_EQ(c.keepAlives, host.writes.size()) << c.silentMs;
    }
    // A receipt restarts both clocks.
    FcConnReset(&conn, 1000);
    // The clock ends 2 * (FC_TIMEOUT_WORK_MS - 1) after the reset, well past the limit, but one
    // millisecond short of it since the message arrived.
    link.now = 1000 + FC_TIMEOUT_WORK_MS - 1;
    ASSERT_TRUE(Feed(Msg(0xF1, FC_SRV_TYPE9, {})));
    link.now += FC_TIMEOUT_WORK_MS - 1;
    EXPECT_TRUE(FcProtoTick(link, true));
}

}  // namespace
