/*
 * Tests the client side of the login server protocol at two levels. The lower one plays the
 * connection layer: it calls GcAuthCmdProtocolProc with link events and hands records made by
 * CRecordBuilder straight to the handlers of the receive table. The upper one, GcAuthLinkTest,
 * runs the client's link against a loopback message peer and checks what arrives there through
 * CRecordReader. Both share the GcAuthCmdTest fixture, whose environment runs client code and
 * pumps its events, and whose archive holds the stored records and the data file. Records cached
 * in memory have to be forgotten before an archive change is seen.
 */
#include "Base/Compress/Compress.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Input/OsName.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Str.h"
#include "Game/Net/Cli/GcEvents.h"
#include "Game/Net/Cli/Tests/GcLoginLink.h"
#include "Game/Net/Cli/Tests/GcTestEnv.h"
#include "Net/Msg/Msg.h"
#include "Net/Msg/RandomPool.h"
#include "Testing/LogCapture.h"
#include "Testing/MsgPeer.h"
#include "Testing/Testing.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace GcAuthCmdTestLocal {

namespace {

using Bytes = std::vector<uint8_t>;
using GcTesting::Posted;

// The start of 1970 on the FILETIME scale, which counts units of 100 ns from 1601: 11644473600
// seconds times 10000000.
constexpr uint64_t FILETIME_1970 = 116444736000000000ull;

// Whole seconds since 1970, rounded down, the form in which the cached address record keeps its
// time. Tests compare exact values, such as start + 5 after Advance(5000), so they rely on the
// environment's clock moving only when told to.
uint32_t NowSeconds() {
    return uint32_t((OsGetFileTime() - FILETIME_1970) / 10000000u);
}

// Appends the value low byte first, as the records store it: 0x11223344 becomes 44 33 22 11.
void Put32(Bytes* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(value >> (8 * i)));
}

// The peer's Send takes a list of integer words; strings, structures and byte arrays go into it as
// their address, so the data has to be alive during the call.
uintptr_t Ptr(const void* data) {
    return reinterpret_cast<uintptr_t>(data);
}

uint32_t Get32(const Bytes& data, size_t offset) {
    return GcTesting::Dword(data, offset);
}

// Data that compresses well.
Bytes Compressible(uint32_t bytes) {
    // Repeats an 18-character text and shifts every character by one more after each 700 bytes,
    // starting over after five steps. Byte 0 is 'l'; byte 700 falls on index 16, an 'a', and
    // becomes 'b'. The content depends only on the position, so a test can build the same file
    // again to compare.
    Bytes data(bytes);
    for (uint32_t i = 0; i < bytes; ++i)
        data[i] = uint8_t("login server data "[i % 18] + (i / 700) % 5);
    return data;
}

// What the login server sends for a data file: size, CRC, compressed bytes.
Bytes DataFileTransfer(const Bytes& file) {
    // compressedBytes goes in as the room in the buffer and comes back as the length used, which
    // is why only that part is appended. For a file of 20000 bytes the stream starts with 20 4E 00
    // 00, then four CRC bytes taken over the uncompressed file.
    Bytes compressed(file.size() + 1);
    uint32_t compressedBytes = uint32_t(compressed.size());
    CmpCompress(compressed.data(), &compressedBytes, file.data(), uint32_t(file.size()), nullptr, 0, 0);
    Bytes out;
    Put32(&out, uint32_t(file.size()));
    Put32(&out, Crc32(0, file.data(), file.size()));
    out.insert(out.end(), compressed.begin(), compressed.begin() + compressedBytes);
    return out;
}

// Finds a receive row by its message id, the first word of its field list; null when the table has
// none. The table comes from the client code itself, so records built here follow its real layout.
const MsgRecvDef* RecvRow(uint32_t id) {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    GcAuthCmdGetTables(&send, &sendCount, &recv, &recvCount);
    for (uint32_t i = 0; i < recvCount; ++i)
        if (recv[i].cmds[0] == id)
            return &recv[i];
    return nullptr;
}

// An unpacked record of a receive row, filled slot by slot.
class CRecordBuilder {
public:
    // The record starts zeroed at the row's full unpacked size, so slots a test does not fill read
    // as zero. An unknown id fails the test and leaves only room for the id itself.
    explicit CRecordBuilder(uint32_t id) : m_row(RecvRow(id)) {
        EXPECT_TRUE(m_row) << id;
        m_data.assign(m_row ? MsgDefRecordBytes(m_row->cmds, m_row->count) : 4, 0);
        std::memcpy(m_data.data(), &id, 4);
    }
    CRecordBuilder& Dword(uint32_t value) { return Put(&value, 4, 4); }
    // Fills one slot and moves on by the slot's full width, whatever the data's length, because
    // unpacked records have fixed offsets. Longer data is cut to the slot. With no bytes the copy
    // is skipped, since an empty vector may give a null pointer.
    CRecordBuilder& Put(const void* data, uint32_t bytes, uint32_t slot) {
        EXPECT_LE(m_offset + slot, m_data.size());
        if (bytes)
            std::memcpy(m_data.data() + m_offset, data, std::min(bytes, slot));
        m_offset += slot;
        return *this;
    }
    // A counted array: its length as a dword, then a slot of the largest size. Var with 3 bytes
    // and a slot of 4096 moves the offset on by 4100.
    CRecordBuilder& Var(const Bytes& data, uint32_t slot) {
        Dword(uint32_t(data.size()));
        return Put(data.data(), uint32_t(data.size()), slot);
    }
    CRecordBuilder& Str(const std::u16string& text, uint32_t chars) {
        return Put(text.c_str(), uint32_t(text.size() * 2), chars * 2);
    }
    // Calls the row's handler directly, without socket, cipher or unpacking. The result tells
    // whether the handler accepts the record; the fixture's Dispatch expects true.
    bool Dispatch(void* link) { return m_row->dispatch(m_data.data(), link); }

private:
    const MsgRecvDef* m_row;
    Bytes m_data;
    // Starts behind the id, which the constructor has already written.
    uint32_t m_offset = 4;
};

// Swaps the port into network order: 6112 is 0x17E0, stored as 0xE017, so memory holds 17 E0. The
// host is taken as it stands, already in memory order; 0x0100007F lies there as 7F 00 00 01, the
// loopback address.
NetAddr Address(uint32_t host, uint16_t port) {
    NetAddr address = {};
    address.family = NET_AF_INET;
    address.port = uint16_t(port >> 8 | port << 8);
    address.address = host;
    return address;
}

// The 24-byte form used in the cached address record: family, port, address, then 16 more bytes.
// An address that was never set gives 24 zero bytes, which the tests compare with Bytes(24).
Bytes AddressBytes(const NetAddr& address) {
    Bytes out(24);
    std::memcpy(out.data(), &address.family, 2);
    std::memcpy(out.data() + 2, &address.port, 2);
    std::memcpy(out.data() + 4, &address.address, 4);
    std::memcpy(out.data() + 8, address.zero, 16);
    return out;
}

// Base of the fixtures here. It keeps the links it opened in m_links, so that a test that ends
// early still has them closed in TearDown.
class GcAuthCmdTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_archive);
        // The client keeps the machine id and the cached address in memory after the first read.
        // Without this a test would see values left by an earlier one instead of its own archive.
        GcAuthCmdForgetRecords();
    }
    void TearDown() override {
        // Links are closed before the channel is unregistered. Close passes the stored slot itself
        // and not a copy, so what the callback writes to it is seen here, and slots without a link
        // are skipped.
        for (void*& slot : m_links)
            if (slot)
                m_env.Run([&] { GcAuthCmdProtocolProc(GC_LINK_CLOSED, nullptr, 0, nullptr, &slot); });
        if (m_registered)
            GcAuthCmdUnregister();
        GcAuthCmdForgetRecords();
    }

    void Register() {
        // The flag makes TearDown undo the registration. That matters because registering twice
        // asserts, so a leftover registration would break the next test that calls this.
        GcAuthCmdRegister();
        m_registered = true;
    }

    // A login socket as the connection layer hands it over (no socket: nothing leaves).
    void* Connect(uint32_t serial, const NetAddr& address, bool* accepted = nullptr) {
        GcConnected connected = {};
        connected.address = address;
        connected.protocol = GC_PROTOCOL_LOGIN;
        connected.serial = serial;
        // The protocol callback stores its link object in the slot, which stays null when it
        // refuses the socket. The null is kept in m_links as well; TearDown passes over it.
        void* slot = nullptr;
        bool result = false;
        m_env.Run([&] {
            result = GcAuthCmdProtocolProc(GC_LINK_CONNECTED, nullptr, sizeof(connected), &connected, &slot);
        });
        if (accepted)
            *accepted = result;
        m_links.push_back(slot);
        return slot;
    }
    void Close(void* link) {
        // Looks the link up by its pointer so that the callback gets the address of the stored
        // slot.
        for (void*& slot : m_links)
            if (slot == link)
                m_env.Run([&] { GcAuthCmdProtocolProc(GC_LINK_CLOSED, nullptr, 0, nullptr, &slot); });
    }
    void Dispatch(CRecordBuilder& record, void* link) {
        bool kept = false;
        // The pump lets events posted by the handler arrive before the test looks at them. A
        // handler that returned false would be asking for the link to end, which no test using
        // this helper expects.
        m_env.Run([&] { kept = record.Dispatch(link); });
        m_env.Pump();
        EXPECT_TRUE(kept);
    }

    void WriteMember(FileId fileId, uint8_t stream, const Bytes& data) {
        // A member is a file id plus a stream number. Under id 2 the tests use stream 1 for the
        // machine id and stream 2 for the cached address; the data file is stream 0 of its own id.
        HFile file = ArchiveFileOpen(m_archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, data.data(), uint32_t(data.size()));
        HandleClose(file);
    }
    // The member's bytes, or "missing".
    Bytes ReadMember(FileId fileId, uint8_t stream = 0) {
        // An absent member gives a marker text, so a test can tell it from a member that exists
        // but is empty. The bytes are copied out before FileFreeData takes the buffer back.
        HFile file = ArchiveFileOpen(m_archive, fileId, stream, FILE_OPEN_READ, nullptr);
        if (!file)
            return Bytes{'m', 'i', 's', 's', 'i', 'n', 'g'};
        uint32_t bytes = 0;
        const uint8_t* data = static_cast<const uint8_t*>(FileReadAll(file, &bytes));
        Bytes out(data, data + bytes);
        FileFreeData(file, data);
        HandleClose(file);
        return out;
    }

    // The order of these members matters. The environment is built first and destroyed last,
    // around the archive, and m_archive is initialised from m_files, so it has to follow it.
    GcTesting::GcTestEnv m_env;
    GcTesting::GcTestArchive m_files;
    const HArchive m_archive = m_files.Archive();
    bool m_registered = false;
    std::vector<void*> m_links;
};

TEST(GcAuthTablesTest, RowsAreValidDefinitionsWithTheProtocolsIds) {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    GcAuthCmdGetTables(&send, &sendCount, &recv, &recvCount);
    // A set refuses a second insert of the same value, so the checks on .second below prove that
    // no id has two rows in one table. The sets are then compared whole, which catches a missing
    // id as well as an extra one, whatever the order of the rows.
    std::set<uint32_t> sendIds, recvIds;
    for (uint32_t i = 0; i < sendCount; ++i) {
        // Validation gives the size the row can need, which has to fit one message buffer. Send
        // rows are checked against the small field limit and receive rows against the large one.
        EXPECT_LE(MsgDefValidate(send[i].cmds, send[i].count, MSG_FIELD_LIMIT_SMALL), MSG_MAX_BUFFER_SIZE);
        EXPECT_TRUE(sendIds.insert(send[i].cmds[0]).second) << send[i].cmds[0];
    }
    for (uint32_t i = 0; i < recvCount; ++i) {
        EXPECT_LE(MsgDefValidate(recv[i].cmds, recv[i].count, MSG_FIELD_LIMIT_LARGE), MSG_MAX_BUFFER_SIZE);
        EXPECT_TRUE(recv[i].dispatch);
        EXPECT_TRUE(recvIds.insert(recv[i].cmds[0]).second) << recv[i].cmds[0];
    }
    const std::set<uint32_t> sent = {0,  1,  2,  56, 5,  23, 24, 25, 33, 32, 6,  38, 40, 34, 7,  8,  9, 10,
                                     42, 55, 49, 11, 37, 41, 12, 26, 27, 46, 13, 14, 17, 22, 35, 16, 20};
    const std::set<uint32_t> received = {0,  1,  3, 4,  17, 20, 22, 24, 7, 10, 11, 32,
                                         33, 26, 9, 12, 13, 16, 19, 18, 8, 27, 23, 2};
    EXPECT_EQ(sent, sendIds);
    EXPECT_EQ(received, recvIds);

    // Record sizes the handlers read by: a few rows with every kind of slot.
    struct Case {
        // The sums start with the 4-byte id. Row 26 has a dword, a count and room for 11 entries
        // of 8 bytes, 100 in all; row 23 has a count and 4096 bytes, 4104 in all. If a field
        // changes width, handlers that read by these offsets would read the wrong slots.
        const MsgField* cmds;
        uint32_t count;
        uint32_t bytes;
    } cases[] = {
        {RecvRow(17)->cmds, RecvRow(17)->count, 4 + 12 + 16 + 32 + 8 + 200 + 8},
        {RecvRow(26)->cmds, RecvRow(26)->count, 4 + 4 + 4 + 11 * 8},
        {RecvRow(23)->cmds, RecvRow(23)->count, 4 + 4 + 4096},
        {RecvRow(16)->cmds, RecvRow(16)->count, 4 + 8 + 16 + 80 + 512},
        {RecvRow(4)->cmds, RecvRow(4)->count, 4 + 4 + 4096},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, MsgDefRecordBytes(c.cmds, c.count)) << c.cmds[0];

    // Registered as one channel; a second registration of the same ids is a programming error.
    GcAuthCmdRegister();
    EXPECT_ASSERT(GcAuthCmdRegister(), "!dst->count");
    // Leaves the channel free for the tests that register it themselves.
    GcAuthCmdUnregister();
}

TEST_F(GcAuthCmdTest, CachedAddressIsUsedUntilItIsTooOld) {
    const NetAddr address = Address(0x0100007F, 6112);
    // The record is 24 address bytes plus a 4-byte time, 28 in all, and holds for less than 43200
    // seconds, or 12 hours: age 43199 is used and 43200 is not. A time in the future or a record
    // one byte short counts as no record.
    struct Case {
        const char* name;
        int64_t age;  // seconds; none: no record
        uint32_t bytes;
        bool used;
    } cases[] = {
        {"fresh", 0, 28, true},         {"at the limit", 43199, 28, true},
        {"too old", 43200, 28, false},  {"from the future", -5, 28, false},
        {"short record", 0, 27, false}, {"no record", -1000000, 0, false},
    };
    for (const Case& c : cases) {
        // Zero bytes means no record at all, so the whole file goes; otherwise the previous case's
        // record would still be there.
        if (c.bytes) {
            Bytes record = AddressBytes(address);
            Put32(&record, uint32_t(NowSeconds() - c.age));
            record.resize(c.bytes);
            WriteMember(2, 2, record);
        } else {
            ArchiveFileDelete(m_archive, 2);
        }
        // Each case needs a fresh read, because the first lookup is kept in memory.
        GcAuthCmdForgetRecords();
        const Bytes cached = AddressBytes(GcAuthCmdGetCachedAddress());
        // A record that is not used gives the zero address, not an error.
        EXPECT_EQ(c.used ? AddressBytes(address) : Bytes(24), cached) << c.name;
    }
}

TEST_F(GcAuthCmdTest, ConnectsRewriteTheCachedAddressOnlyWhenItChanges) {
    Register();
    const NetAddr first = Address(0x0100007F, 6112);
    const NetAddr second = Address(0x0200007F, 6113);
    // Read once, before the first connect. The stored time serves as the sign of a rewrite: a
    // record that still carries start was not written again.
    const uint32_t start = NowSeconds();

    Close(Connect(5, first));
    Bytes expected = AddressBytes(first);
    Put32(&expected, start);
    EXPECT_EQ(expected, ReadMember(2, 2));

    // The same address later: the record keeps its time.
    m_env.Advance(5000);
    Close(Connect(6, first));
    EXPECT_EQ(expected, ReadMember(2, 2));

    Close(Connect(7, second));
    expected = AddressBytes(second);
    Put32(&expected, start + 5);
    EXPECT_EQ(expected, ReadMember(2, 2));

    // The last connect failure forgets it.
    void* none = nullptr;
    m_env.Run([&] { GcAuthCmdProtocolProc(GC_LINK_CONNECT_FAILED, nullptr, 0, nullptr, &none); });
    // The failure clears the address bytes in the archive and in memory. The clock has not moved
    // since the last connect, so the time still reads start + 5.
    expected = Bytes(24);
    Put32(&expected, start + 5);
    EXPECT_EQ(expected, ReadMember(2, 2));
    EXPECT_EQ(Bytes(24), AddressBytes(GcAuthCmdGetCachedAddress()));
}

TEST_F(GcAuthCmdTest, MachineIdIsRegeneratedForANewComputerNameAtMostThreeTimes) {
    char16_t name[256] = {};
    OsGetComputerName(256, name);
    // The stored record ties the id to a hash of the computer's name. Using hash + 1 in a record
    // makes it look as if it came from a machine with another name.
    const uint32_t hash = StrHashI(name, 256);
    const Bytes storedId = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The record is 16 id bytes, a count of regenerations and the name hash, 24 in all. The id is
    // kept when the hash matches or the count has reached 3; otherwise a new one is made and the
    // count goes up, as from 2 to 3. A short record counts as none, so its 3 is ignored and the
    // count after is 1.
    struct Case {
        const char* name;
        uint32_t bytes;  // 0: no record
        uint32_t count;
        uint32_t hash;
        bool kept;
        uint32_t countAfter;
    } cases[] = {
        {"no record", 0, 0, 0, false, 1},
        {"same computer", 24, 0, hash, true, 0},
        {"same computer, count 5", 24, 5, hash, true, 5},
        {"renamed", 24, 0, hash + 1, false, 1},
        {"renamed a third time", 24, 2, hash + 1, false, 3},
        {"renamed after three", 24, 3, hash + 1, true, 3},
        {"short record", 20, 3, hash, false, 1},
    };
    for (const Case& c : cases) {
        // Removes every stream of the file, so that the case without a record does not find the
        // one of the case before.
        ArchiveFileDelete(m_archive, 2);
        if (c.bytes) {
            Bytes record = storedId;
            Put32(&record, c.count);
            Put32(&record, c.hash);
            record.resize(c.bytes);
            WriteMember(2, 1, record);
        }
        GcAuthCmdForgetRecords();
        uint8_t id[16];
        GcGetMachineId(id);
        const Bytes got(id, id + 16);
        // Once per run: a second call gives the same id without reading again.
        uint8_t again[16];
        GcGetMachineId(again);
        EXPECT_EQ(got, Bytes(again, again + 16)) << c.name;

        const Bytes record = ReadMember(2, 1);
        // When the stored id is kept, only the id is compared; the record's contents are checked
        // for the cases that write a new one.
        if (c.kept) {
            EXPECT_EQ(storedId, got) << c.name;
            continue;
        }
        // A new id has to differ from the stored one and also from all zeros, which would mean
        // that none was generated.
        EXPECT_NE(storedId, got) << c.name;
        EXPECT_NE(Bytes(16), got) << c.name;
        ASSERT_EQ(24u, record.size()) << c.name;
        EXPECT_EQ(got, Bytes(record.begin(), record.begin() + 16)) << c.name;
        // The new record carries the current name's hash, so the next run on the same machine
        // keeps this id.
        EXPECT_EQ(c.countAfter, Get32(record, 16)) << c.name;
        EXPECT_EQ(hash, Get32(record, 20)) << c.name;
    }
}

// A data-file transfer from the login server: its chunks of at most 4096 bytes, then the empty
// chunk that ends it.
class GcAuthDataFileTest : public GcAuthCmdTest {
protected:
    void SetUp() override {
        // The base has to run first, as it clears the cached records before the link comes up.
        GcAuthCmdTest::SetUp();
        Register();
        m_link = Connect(9, Address(0x0100007F, 6112));
        ASSERT_TRUE(m_link);
    }
    void Transfer(const Bytes& stream, uint32_t chunkBytes = 4096) {
        // Cuts the stream into records of message 23. A stream of 10000 bytes goes as 4096, 4096
        // and 1808. An empty stream sends no data records at all, only the closing one.
        for (size_t at = 0; at < stream.size(); at += chunkBytes) {
            const size_t n = std::min<size_t>(chunkBytes, stream.size() - at);
            CRecordBuilder chunk(23);
            chunk.Var(Bytes(stream.begin() + at, stream.begin() + at + n), 4096);
            Dispatch(chunk, m_link);
        }
        // A count of zero marks the end; it is what makes the client check and store the file, so
        // it is sent for broken streams too.
        CRecordBuilder end(23);
        end.Var({}, 4096);
        Dispatch(end, m_link);
    }

    void* m_link = nullptr;
};

TEST_F(GcAuthDataFileTest, TransfersAreStoredOnlyWhenWholeAndEveryOneEndsWithCode51) {
    const Bytes old = {'o', 'l', 'd'};
    const Bytes file = Compressible(20000);
    const Bytes good = DataFileTransfer(file);
    // The stream starts with the size in bytes 0 to 3 and the CRC in bytes 4 to 7. Flipping a bit
    // of byte 4 therefore spoils the checksum and leaves size and data whole.
    Bytes badCrc = good;
    badCrc[4] ^= 1;
    Bytes corrupt = good;
    // Keeps the 8 header bytes and only 32 of the compressed ones, so decompression cannot yield
    // the promised size.
    corrupt.resize(40);
    // One byte over the largest file accepted, 0x8000 or 32768 bytes.
    Bytes tooLarge = DataFileTransfer(Compressible(0x8001));
    // A valid header that announces a file of no bytes. It removes the stored member, unlike a
    // transfer without any data, which leaves the old file alone and is not an error.
    Bytes empty;
    Put32(&empty, 0);
    Put32(&empty, 0);
    const Bytes missing = {'m', 'i', 's', 's', 'i', 'n', 'g'};
    // The flood sends 40 chunks of 4096 bytes, 163840 in all, and is refused for its total length.
    // The other refusals depend on the header or the data, which is why each has its own log text.
    struct Case {
        const char* name;
        Bytes stream;
        uint32_t repeat;  // the stream sent this many times before the end
        Bytes after;
        const char* log;
    } cases[] = {
        {"file", good, 1, file, nullptr},
        {"largest file", DataFileTransfer(Compressible(0x8000)), 1, Compressible(0x8000), nullptr},
        {"nothing new", {}, 1, old, nullptr},
        {"empty file", empty, 1, missing, nullptr},
        {"CRC mismatch", badCrc, 1, old, "Login server data file rejected: CRC mismatch"},
        {"corrupt", corrupt, 1, old, "Login server data file rejected: corrupt data"},
        {"too large", tooLarge, 1, old, "Login server data file rejected: size too large"},
        {"short header", {1, 2, 3, 4, 5}, 1, old, "Login server data file rejected: short header"},
        {"flood", Bytes(4096, 0x55), 40, old, "Login server data file rejected: too large"},
    };
    for (const Case& c : cases) {
        // Puts the old contents back before each case, as an accepted transfer has replaced or
        // removed them. A refused one must leave exactly these bytes.
        WriteMember(GC_AUTH_DATA_FILE_ID, 0, old);
        Testing::LogCapture log;
        Bytes stream;
        for (uint32_t i = 0; i < c.repeat; ++i)
            stream.insert(stream.end(), c.stream.begin(), c.stream.end());
        Transfer(stream);
        EXPECT_EQ(c.after, ReadMember(GC_AUTH_DATA_FILE_ID)) << c.name;
        // One event for each transfer, whether it was stored or refused; the file status tells the
        // two apart. The list is cleared afterwards, so the count stays one per case.
        EXPECT_EQ(1u, m_env.CountPosted(GC_EVT_DATA_FILE)) << c.name;
        EXPECT_EQ(c.log ? GC_AUTH_ERR_DATA_FILE : 0u, GcGetFileStatus()) << c.name;
        m_env.PostedEvents().clear();
        if (c.log)
            EXPECT_TRUE(log.Contains(c.log)) << c.name;
        else
            EXPECT_FALSE(log.Contains("rejected")) << c.name;
    }
}

TEST_F(GcAuthDataFileTest, ChunksOfOneTransferMayBeSmallAndLinksKeepTheirOwn) {
    const Bytes file = Compressible(9000);
    const Bytes stream = DataFileTransfer(file);
    void* other = Connect(10, Address(0x0100007F, 6112));
    ASSERT_TRUE(other);
    // Half a transfer on the other link does not mix with this one.
    CRecordBuilder stray(23);
    // These 100 bytes stay without an end on the other link. Were the buffers shared, they would
    // stand in front of the real header and spoil the transfer.
    stray.Var(Bytes(100, 7), 4096);
    Dispatch(stray, other);
    // Chunks of one byte make even the 8 header bytes arrive in pieces, so the header has to be
    // put together across records.
    Transfer(stream, 1);
    EXPECT_EQ(file, ReadMember(GC_AUTH_DATA_FILE_ID));
}

TEST_F(GcAuthCmdTest, TheFirstHelloMakesTheLoginLinkAndASecondSocketIsRefused) {
    Register();
    void* first = Connect(21, Address(0x0100007F, 6112));
    void* second = Connect(22, Address(0x0100007F, 6112));
    ASSERT_TRUE(first && second);
    // A value that is not zero, to show that the query resets the id while no login link exists.
    uint32_t linkId = 99;
    EXPECT_EQ(NET_PENDING, GcAuthCmdQueryServerError(&linkId));
    EXPECT_EQ(0u, linkId);

    CRecordBuilder hello(1);
    // The first dword is the server's challenge, the second the value that the posted event
    // carries on as its four bytes.
    hello.Dword(0x1234).Dword(7);
    // Sent on the second socket on purpose: what decides is which link gets its hello first, not
    // which one connected first.
    Dispatch(hello, second);
    EXPECT_EQ(0u, GcAuthCmdQueryServerError(&linkId));
    EXPECT_EQ(22u, linkId);
    Posted posted;
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_HELLO, &posted, 0));
    EXPECT_EQ(Bytes({7, 0, 0, 0}), posted.data);
    // A repeated hello, or one on the other link, changes nothing.
    Dispatch(hello, second);
    Dispatch(hello, first);
    EXPECT_EQ(0u, GcAuthCmdQueryServerError(&linkId));
    EXPECT_EQ(22u, linkId);

    bool accepted = true;
    // With a login link in place the callback turns the new socket down and leaves its slot null.
    EXPECT_FALSE(Connect(23, Address(0x0100007F, 6112), &accepted));
    EXPECT_FALSE(accepted);

    EXPECT_FALSE(GcAuthCmdIsLoggedIn());
    CRecordBuilder account(17);
    // Only the first dword is set and the rest of the record stays zero, which is enough for the
    // client to count as logged in. The hello alone is not.
    account.Dword(0);
    Dispatch(account, second);
    EXPECT_TRUE(GcAuthCmdIsLoggedIn());

    Testing::LogCapture log;
    // A copy of the pointer: the disconnect is not the final close, and the link stays in m_links
    // for TearDown to close.
    void* slot = second;
    m_env.Run([&] { GcAuthCmdProtocolProc(GC_LINK_DISCONNECTED, nullptr, 0, nullptr, &slot); });
    EXPECT_FALSE(GcAuthCmdIsLoggedIn());
    EXPECT_TRUE(log.Contains("Login server connection lost"));
    // The first link still waits for its hello.
    EXPECT_EQ(NET_PENDING, GcAuthCmdQueryServerError(&linkId));
}

}  // namespace

TEST_F(GcAuthCmdTest, ALoginLinkForgottenForANewLookupIsNeverTheLoginLinkAgain) {
    Register();
    void* old = Connect(31, Address(0x0100007F, 6112));
    CRecordBuilder hello(1);
    hello.Dword(1).Dword(2);
    Dispatch(hello, old);
    EXPECT_EQ(0u, GcAuthCmdQueryServerError(nullptr));
    m_env.Run([] { GcAuthCmdForgetLoginLink(); });
    // After the forget the query gives a real error, neither success nor pending, although the old
    // socket has not been closed. The hello that follows on it must not bring it back.
    EXPECT_NE(0u, GcAuthCmdQueryServerError(nullptr));
    EXPECT_NE(NET_PENDING, GcAuthCmdQueryServerError(nullptr));
    // A late hello on the old socket.
    Dispatch(hello, old);
    EXPECT_NE(0u, GcAuthCmdQueryServerError(nullptr));
    // Without a login link the direct sends report the link's error and requests send nothing.
    const uint32_t error = GcAuthCmdQueryServerError(nullptr);
    // Direct sends return the link's error to the caller, while request sends have no result to
    // return and leave a log line instead.
    EXPECT_EQ(error, GcSendClientOption(1));
    EXPECT_EQ(error, GcSendReport(u"report"));
    Testing::LogCapture log;
    m_env.Run([] { GcAuthCmdSendCharacterPlay(1, u"Hero"); });
    EXPECT_TRUE(log.Contains("GcAuthCmdSendCharacterPlay: no login link"));

    // Forgetting the old link also makes room for a new socket, which a login link in place would
    // have kept out.
    void* fresh = Connect(32, Address(0x0100007F, 6112));
    ASSERT_TRUE(fresh);
    Dispatch(hello, fresh);
    uint32_t linkId = 0;
    EXPECT_EQ(0u, GcAuthCmdQueryServerError(&linkId));
    EXPECT_EQ(32u, linkId);
}

// ---- End to end: the loopback message server as the login server ----

// Reads the slots of a received record in field order.
class CRecordReader {
public:
    // Keeps a reference to the message's record, not a copy. A reader is therefore finished once
    // its message is destroyed or filled again by the next wait.
    explicit CRecordReader(const Testing::MsgPeerMessage& message) : m_data(message.record) {}
    uint32_t Dword() {
        const uint32_t value = Get32(m_data, m_offset);
        m_offset += 4;
        return value;
    }
    Bytes Take(uint32_t bytes) {
        // Both ends are limited to the record's size, so a record that is too short gives fewer
        // bytes and fails the comparison instead of reading past the end.
        Bytes out(m_data.begin() + std::min(m_offset, m_data.size()),
                  m_data.begin() + std::min(m_offset + bytes, m_data.size()));
        m_offset += bytes;
        return out;
    }
    std::u16string Str(uint32_t chars) {
        // Collects characters up to the first zero, then skips the whole slot: Str(20) moves on by
        // 40 bytes even for a short name, which brings the offset to the next field.
        std::u16string text;
        for (uint32_t i = 0; i < chars && m_offset + i * 2 + 1 < m_data.size(); ++i) {
            const char16_t c = char16_t(m_data[m_offset + i * 2] | m_data[m_offset + i * 2 + 1] << 8);
            if (!c)
                break;
            text += c;
        }
        m_offset += chars * 2;
        return text;
    }

private:
    const Bytes& m_data;
    size_t m_offset = 4;
};

class GcAuthLinkTest : public GcAuthCmdTest {
protected:
    void SetUp() override {
        GcAuthCmdTest::SetUp();
        // The peer has to know the login protocol before it listens, so that no connection meets
        // it without its tables.
        GcTesting::ServeLoginProtocol(m_peer);
        m_port = m_peer.Listen();
    }
    void TearDown() override {
        // The client's link side is stopped while the environment and the peer are still in place;
        // the base then clears the cached records.
        Stop();
        GcAuthCmdTest::TearDown();
    }
    void Stop() {
        // The flag makes a second call harmless. A test that starts several sessions calls this
        // between them, and TearDown calls it once more.
        if (m_started)
            m_env.Run([] { GcTesting::StopLoginLink(); });
        m_started = false;
    }

    // The client's link side as the program starts it, connecting to the peer.
    Testing::MsgPeerSession* Start() {
        // Set before the start, so that TearDown stops the link side even when no session ever
        // appears.
        m_started = true;
        const std::string text = "127.0.0.1:" + std::to_string(m_port);
        const std::u16string server(text.begin(), text.end());
        m_env.Run([&] { GcTesting::StartLoginLink(server.c_str()); });
        Testing::MsgPeerSession* session = nullptr;
        // Asks the peer without waiting, once per pass, so the client's own loop keeps running and
        // can finish the connect. Null when no session comes in time.
        m_env.PumpUntil([&] { return (session = m_peer.WaitSession(0)) != nullptr; });
        return session;
    }
    // Started, keyed and past the hello.
    Testing::MsgPeerSession* StartLoggedIn(uint32_t challenge = 0x5EED) {
        // Message 2 shows that the client has introduced itself; the hello answers it with the
        // challenge that password proofs are built from. Despite the name no account record is
        // sent, so GcAuthCmdIsLoggedIn is still false after this.
        Testing::MsgPeerSession* session = Start();
        if (!session || !WaitMessage(session, 2))
            return nullptr;
        session->Send({1, challenge, 3});
        if (!m_env.WaitPosted(GC_EVT_HELLO))
            return nullptr;
        Flush();
        // Message 35, the data file's CRC, follows the first heartbeat and is the last of the
        // greeting. Once it is here the loop takes everything received so far, so that ReceivedIds
        // in a test sees only what the test sent.
        WaitMessage(session, 35);
        for (const Testing::MsgPeerMessage& m : session->Messages())
            session->WaitMessage(m.id, nullptr, 0);
        return session;
    }
    void Flush() {
        // Client messages gather in a queue; the flush hands them to the socket now instead of at
        // some later time.
        m_env.Run([] { MsgQueueFlush(GcGetMsgQueue()); });
    }
    // Pumps until the peer has a message with that id; the oldest is taken.
    bool WaitMessage(Testing::MsgPeerSession* session, uint32_t id,
                     Testing::MsgPeerMessage* message = nullptr, uint32_t ms = 5000) {
        // Only looks through the messages while pumping and takes one at the end. On a timeout the
        // message passed in is left as it was.
        const bool found = m_env.PumpUntil(
            [&] {
                for (const Testing::MsgPeerMessage& m : session->Messages())
                    if (m.id == id)
                        return true;
                return false;
            },
            ms);
        // Receives the message when the caller only wants it gone.
        Testing::MsgPeerMessage taken;
        if (found)
            session->WaitMessage(id, message ? message : &taken, 0);
        return found;
    }
    // Ids of everything the peer received and nobody took, in order, after a flush: once count
    // have come (then a moment for any surplus), or after a moment when none is expected.
    std::vector<uint32_t> ReceivedIds(Testing::MsgPeerSession* session, size_t count) {
        Flush();
        // With count 0 the condition is never true, so the pump runs its full 30 ms and gives an
        // unwanted message time to show up.
        m_env.PumpUntil([&] { return count && session->Messages().size() >= count; }, count ? 5000 : 30);
        m_env.PumpUntil([] { return false; }, 5);
        // Lists the ids and leaves the messages with the peer. The caller has to take them before
        // the next call, or they are listed again.
        std::vector<uint32_t> ids;
        for (const Testing::MsgPeerMessage& m : session->Messages())
            ids.push_back(m.id);
        return ids;
    }
    // The client's end of the socket connected to the peer: whether it sends without delay.
    int ClientNoDelay() {
        // The client does not hand out its socket, so the process's descriptors are searched, from
        // 3 on because 0 to 2 are the standard streams. The remote port picks the client's end:
        // the peer's end of the same connection has the client's own port as its remote one. The
        // result is -1 when nothing matches.
        for (int fd = 3; fd < 1024; ++fd) {
            sockaddr_in peer = {};
            socklen_t bytes = sizeof(peer);
            if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &bytes) || peer.sin_family != AF_INET ||
                ntohs(peer.sin_port) != m_port)
                continue;
            int value = -1;
            socklen_t valueBytes = sizeof(value);
            getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &valueBytes);
            return value;
        }
        return -1;
    }

    Testing::MsgPeer m_peer;
    uint16_t m_port = 0;
    bool m_started = false;
};

TEST_F(GcAuthLinkTest, ReadyLinkIntroducesItselfAndTheHelloStartsTheHeartbeat) {
    const Bytes dataFile = {'c', 'r', 'c', ' ', 'm', 'e'};
    // Its CRC is expected in message 35 once the hello has come.
    WriteMember(GC_AUTH_DATA_FILE_ID, 0, dataFile);
    m_env.Run([] { GcSetLanguage(3); });
    Testing::MsgPeerSession* session = Start();
    ASSERT_TRUE(session);

    // Ready: names, build and machine id, language, all flushed at once, Nagle off.
    Testing::MsgPeerMessage message;
    ASSERT_TRUE(WaitMessage(session, 1, &message));
    // The explicit length 16 is needed because the bytes contain zeros; without it the string
    // would end at the first one.
    EXPECT_EQ(std::string("\x00\x04\x0C\x00\x4E\x95\x00\x00\x01\x00\x00\x00\x04\x00\x00\x00", 16),
              session->Header());
    char16_t user[32] = {}, computer[32] = {};
    OsGetUserName(32, user);
    OsGetComputerName(32, computer);
    CRecordReader names(message);
    EXPECT_EQ(std::u16string(user), names.Str(32));
    EXPECT_EQ(std::u16string(computer), names.Str(32));
    // No waiting here or for message 22: they left in the same flush as message 1, so they have to
    // be at the peer already.
    ASSERT_TRUE(WaitMessage(session, 2, &message, 0));
    uint8_t machineId[16];
    GcGetMachineId(machineId);
    CRecordReader build(message);
    EXPECT_EQ(GC_BUILD_ID, build.Dword());
    EXPECT_EQ(Bytes(machineId, machineId + 16), build.Take(16));
    ASSERT_TRUE(WaitMessage(session, 22, &message, 0));
    EXPECT_EQ(3u, CRecordReader(message).Dword());
    EXPECT_EQ(1, ClientNoDelay());
    // The link is keyed and has sent its greeting, yet it is not the login link before the
    // server's hello.
    EXPECT_EQ(NET_PENDING, GcAuthCmdQueryServerError(nullptr));

    // Hello: heartbeat (an odd tick), then the data file's CRC.
    session->Send({1, 0x5EED, 77});
    Posted hello;
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_HELLO, &hello));
    EXPECT_EQ(77u, Get32(hello.data, 0));
    // The order counts: the heartbeat comes before the CRC.
    EXPECT_EQ((std::vector<uint32_t>{0, 35}), ReceivedIds(session, 2));
    ASSERT_TRUE(WaitMessage(session, 0, &message, 0));
    // The lowest bit is forced on, so a tick of 1000 goes out as 1001 and the value is never zero.
    // The exact comparison works because the environment's clock has not moved since the hello.
    EXPECT_EQ(OsGetTickMs() | 1, CRecordReader(message).Dword());
    ASSERT_TRUE(WaitMessage(session, 35, &message, 0));
    EXPECT_EQ(Crc32(0, dataFile.data(), dataFile.size()), CRecordReader(message).Dword());
    uint32_t linkId = 0;
    EXPECT_EQ(0u, GcAuthCmdQueryServerError(&linkId));
    EXPECT_NE(0u, linkId);

    // Every 120 s (the timers count whole milliseconds).
    for (int beat = 0; beat < 2; ++beat) {
        // Nothing may leave one millisecond before the 120000 are full. The beat is taken from the
        // peer at the end, so the second round again starts with no messages.
        m_env.Advance(119999);
        EXPECT_EQ(std::vector<uint32_t>{}, ReceivedIds(session, 0)) << beat;
        m_env.Advance(1);
        EXPECT_EQ(std::vector<uint32_t>{0}, ReceivedIds(session, 1)) << beat;
        session->WaitMessage(0, &message, 0);
    }
    // A repeated hello posts its value again and starts nothing new.
    session->Send({1, 0x5EED, 78});
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_HELLO, &hello));
    EXPECT_EQ(78u, Get32(hello.data, 0));
    // Neither a second heartbeat nor another CRC, so the repeated hello has not run the start of
    // the link again.
    EXPECT_EQ(std::vector<uint32_t>{}, ReceivedIds(session, 0));
    // The language outlives this test, so it is put back for the ones that follow.
    m_env.Run([] { GcSetLanguage(0); });
}

TEST_F(GcAuthLinkTest, RequestMessagesCarryTheirFieldsInOrder) {
    Testing::MsgPeerSession* session = StartLoggedIn(0xC0FFEE);
    ASSERT_TRUE(session);
    const uint8_t id1[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t id2[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    const Bytes id1Bytes(id1, id1 + 16), id2Bytes(id2, id2 + 16);
    // Each case makes one call and expects exactly one message with that id. Requests carry their
    // sequence id as the first field, each with its own number, so a mix-up of fields would show.
    // A case without a check only proves which message was chosen.
    struct Case {
        const char* name;
        std::function<void()> send;
        uint32_t id;
        std::function<void(CRecordReader&)> check;
    } cases[] = {
        {"login", [&] { GcAuthCmdSendLogin(11, id1, id2, u"Hero", u"Portal"); }, 56,
         [&](CRecordReader& r) {
             EXPECT_EQ(11u, r.Dword());
             EXPECT_EQ(id1Bytes, r.Take(16));
             EXPECT_EQ(id2Bytes, r.Take(16));
             EXPECT_EQ(u"Hero", r.Str(20));
             EXPECT_EQ(u"Portal", r.Str(32));
         }},
        {"resend e-mail", [] { GcAuthCmdSendAccountResendEmail(12); }, 23,
         [](CRecordReader& r) { EXPECT_EQ(12u, r.Dword()); }},
        {"reset password", [] { GcAuthCmdSendAccountResetPass(13, u"someone"); }, 24,
         [](CRecordReader& r) {
             EXPECT_EQ(13u, r.Dword());
             EXPECT_EQ(u"someone", r.Str(64));
         }},
        {"delete", [] { GcAuthCmdSendCharacterDelete(14, u"Old One"); }, 7,
         [](CRecordReader& r) {
             EXPECT_EQ(14u, r.Dword());
             EXPECT_EQ(u"Old One", r.Str(20));
         }},
        {"create", [&] { GcAuthCmdSendCharacterCreate(15, u"New One", 3, id1); }, 9,
         [](CRecordReader& r) {
             EXPECT_EQ(15u, r.Dword());
             EXPECT_EQ(u"New One", r.Str(20));
             // A counted field: the length 3, then just the first three bytes of id1.
             EXPECT_EQ(3u, r.Dword());
             EXPECT_EQ(Bytes({1, 2, 3}), r.Take(3));
         }},
        {"play", [] { GcAuthCmdSendCharacterPlay(16, u"Hero"); }, 10,
         [](CRecordReader& r) {
             EXPECT_EQ(16u, r.Dword());
             EXPECT_EQ(u"Hero", r.Str(20));
         }},
        {"rename", [] { GcAuthCmdSendCharacterRename(17, u"Old", u"New"); }, 42,
         [](CRecordReader& r) {
             EXPECT_EQ(17u, r.Dword());
             EXPECT_EQ(u"Old", r.Str(20));
             EXPECT_EQ(u"New", r.Str(20));
         }},
        {"paid rename", [] { GcAuthCmdSendCharacterPaidRename(18, u"Old", u"New"); }, 55,
         [](CRecordReader& r) {
             EXPECT_EQ(18u, r.Dword());
             EXPECT_EQ(u"Old", r.Str(20));
         }},
        {"district counts a, c, b", [] { GcAuthCmdSendDistrictCounts(19, 1, 2, 3); }, 11,
         [](CRecordReader& r) {
             EXPECT_EQ(19u, r.Dword());
             // The second and third argument change places on the wire: the call passes 1, 2, 3
             // and the message holds 1, 3, 2.
             EXPECT_EQ(1u, r.Dword());
             EXPECT_EQ(3u, r.Dword());
             EXPECT_EQ(2u, r.Dword());
         }},
        {"game server a = 2", [&] { GcAuthCmdSendGameServer(20, 2, 5, 6, 7, id2, 8); }, 37,
         [&](CRecordReader& r) {
             // The first argument picks the message: 2 and 34 go out as 37, while 3 and 0xFFFFFFFE
             // go out as 41. Message 37 ends with the 16-byte id and has no place for the last
             // argument, 8.
             EXPECT_EQ(20u, r.Dword());
             EXPECT_EQ(2u, r.Dword());
             EXPECT_EQ(5u, r.Dword());
             EXPECT_EQ(6u, r.Dword());
             EXPECT_EQ(7u, r.Dword());
             EXPECT_EQ(id2Bytes, r.Take(16));
         }},
        {"game server a = 34", [&] { GcAuthCmdSendGameServer(21, 34, 0, 0, 0, id2, 0); }, 37, nullptr},
        {"game server a = 3", [&] { GcAuthCmdSendGameServer(22, 3, 5, 6, 7, id2, 8); }, 41,
         [](CRecordReader& r) {
             EXPECT_EQ(22u, r.Dword());
             EXPECT_EQ(3u, r.Dword());
             // Skips the three dwords that message 41 shares with 37; behind them it has the last
             // argument where 37 has the id.
             r.Take(12);
             EXPECT_EQ(8u, r.Dword());
         }},
        {"game server a = -2", [&] { GcAuthCmdSendGameServer(23, 0xFFFFFFFE, 0, 0, 0, id2, 0); }, 41,
         nullptr},
        {"friend by id", [&] { GcAuthCmdSendFriendUpdate(24, 2, id1); }, 12,
         [&](CRecordReader& r) {
             EXPECT_EQ(24u, r.Dword());
             EXPECT_EQ(2u, r.Dword());
             EXPECT_EQ(id1Bytes, r.Take(16));
         }},
        {"friend by name", [] { GcAuthCmdSendFriendAdd(25, 1, u"Me", u"You"); }, 26,
         [](CRecordReader& r) {
             EXPECT_EQ(25u, r.Dword());
             EXPECT_EQ(1u, r.Dword());
             EXPECT_EQ(u"Me", r.Str(20));
             EXPECT_EQ(u"You", r.Str(20));
         }},
        {"friend name", [&] { GcAuthCmdSendFriendGetName(26, id1, u"You"); }, 27,
         [&](CRecordReader& r) {
             EXPECT_EQ(26u, r.Dword());
             EXPECT_EQ(id1Bytes, r.Take(16));
             EXPECT_EQ(u"You", r.Str(20));
         }},
        {"player status", [] { GcSetPlayerStatus(1); }, 14,
         [](CRecordReader& r) { EXPECT_EQ(1u, r.Dword()); }},
        {"client option", [] { EXPECT_EQ(0u, GcSendClientOption(0xA5)); }, 38,
         [](CRecordReader& r) { EXPECT_EQ(0xA5u, r.Dword()); }},
        // Texts longer than their field are cut, never refused.
        {"report", [] { GcSendReport(std::u16string(300, u'r').c_str()); }, 17,
         [](CRecordReader& r) { EXPECT_EQ(std::u16string(255, u'r'), r.Str(256)); }},
        {"language", [] { GcSetLanguage(4); }, 22, [](CRecordReader& r) { EXPECT_EQ(4u, r.Dword()); }},
        {"logout", [] { GcAuthCmdSendLogout(); }, 13, [](CRecordReader& r) { EXPECT_EQ(0u, r.Dword()); }},
    };
    for (const Case& c : cases) {
        m_env.Run(c.send);
        // Also catches a call that sends a second message besides the expected one.
        EXPECT_EQ(std::vector<uint32_t>{c.id}, ReceivedIds(session, 1)) << c.name;
        Testing::MsgPeerMessage message;
        if (session->WaitMessage(c.id, &message, 0) && c.check) {
            CRecordReader reader(message);
            c.check(reader);
        }
    }
    m_env.Run([] { GcSetLanguage(0); });
}

TEST_F(GcAuthLinkTest, PasswordProofsAnswerTheServersChallenge) {
    // The challenge given here is the one the client has to use in its proofs; another value would
    // make every proof below differ.
    Testing::MsgPeerSession* session = StartLoggedIn(0xC0FFEE);
    ASSERT_TRUE(session);
    uint8_t oldDigest[20], newDigest[20];
    // The digest covers the account name as well as the password, so both are made for the same
    // account.
    PasswordDigest(u"someone", u"old secret", oldDigest);
    PasswordDigest(u"someone", u"new secret", newDigest);
    Testing::LogCapture log;
    m_env.Run([&] {
        GcAuthCmdSendAccountChangeName(30, oldDigest, newDigest, u"someone else");
        GcAuthCmdSendAccountChangePass(31, oldDigest, newDigest);
    });
    Flush();
    Testing::MsgPeerMessage message;
    ASSERT_TRUE(WaitMessage(session, 5, &message));
    CRecordReader name(message);
    EXPECT_EQ(30u, name.Dword());
    // The client picks this number for each message and sends it in front of the proof, so the
    // test can compute the same proof from it, the challenge and the old digest.
    const uint32_t nonce = name.Dword();
    uint8_t proof[20];
    PasswordProof(nonce, 0xC0FFEE, oldDigest, proof);
    EXPECT_EQ(Bytes(proof, proof + 20), name.Take(20));
    // The new digest goes out as it is; only the old one is turned into a proof.
    EXPECT_EQ(Bytes(newDigest, newDigest + 20), name.Take(20));
    EXPECT_EQ(u"someone else", name.Str(64));

    // Fills the same message again, so the reader called name must not be used after this.
    ASSERT_TRUE(WaitMessage(session, 25, &message));
    CRecordReader pass(message);
    EXPECT_EQ(31u, pass.Dword());
    const uint32_t nonce2 = pass.Dword();
    // A number used twice would give the same proof for the same challenge and digest.
    EXPECT_NE(nonce, nonce2);
    PasswordProof(nonce2, 0xC0FFEE, oldDigest, proof);
    EXPECT_EQ(Bytes(proof, proof + 20), pass.Take(20));
    EXPECT_TRUE(log.Contains("Gc::GcAuthCmdSendAccountChangeName"));
    EXPECT_TRUE(log.Contains("Gc::GcAuthCmdSendAccountChangePass"));
}

TEST_F(GcAuthLinkTest, AccountDataLeavesAsItsTotalThenChunksOf512) {
    Testing::MsgPeerSession* session = StartLoggedIn();
    ASSERT_TRUE(session);
    // Full chunks of 512 and then the rest: 1300 bytes go as 512, 512 and 276. An exact multiple
    // has no empty chunk behind it, and no data at all sends only the total.
    struct Case {
        uint32_t bytes;
        std::vector<uint32_t> chunks;
    } cases[] = {{1300, {512, 512, 276}}, {512, {512}}, {1, {1}}, {0, {}}, {2048, {512, 512, 512, 512}}};
    for (const Case& c : cases) {
        Bytes data(c.bytes);
        for (uint32_t i = 0; i < c.bytes; ++i)
            data[i] = uint8_t(i * 7);
        m_env.Run([&] { GcAuthCmdSendAccountData(40, c.bytes, data.data()); });
        // Message 33 announces the total and comes first, followed by one message 32 for each
        // chunk.
        std::vector<uint32_t> expected = {33};
        expected.insert(expected.end(), c.chunks.size(), 32);
        ASSERT_EQ(expected, ReceivedIds(session, expected.size())) << c.bytes;
        Testing::MsgPeerMessage message;
        session->WaitMessage(33, &message, 0);
        CRecordReader total(message);
        EXPECT_EQ(40u, total.Dword());
        EXPECT_EQ(c.bytes, total.Dword());
        Bytes joined;
        for (uint32_t chunk : c.chunks) {
            // The peer gives out the oldest message with that id, so the parts join in the order
            // they were sent.
            session->WaitMessage(32, &message, 0);
            CRecordReader r(message);
            EXPECT_EQ(40u, r.Dword());
            EXPECT_EQ(chunk, r.Dword());
            // Reads only as many bytes as the count says; the slot behind it may be wider.
            const Bytes part = r.Take(chunk);
            joined.insert(joined.end(), part.begin(), part.end());
        }
        EXPECT_EQ(data, joined) << c.bytes;
    }
}

TEST_F(GcAuthLinkTest, DataFileTransfersOverTheLinkSetTheStatus) {
    Testing::MsgPeerSession* session = StartLoggedIn();
    ASSERT_TRUE(session);
    const Bytes file = Compressible(30000);
    const Bytes good = DataFileTransfer(file);
    Bytes badCrc = good;
    badCrc[5] ^= 0x10;
    // The status belongs to the last transfer: a refused one sets the error, and the good one at
    // the end clears it again. The stored file is the same after every case, because refused
    // transfers leave it alone.
    struct Case {
        const char* name;
        Bytes stream;
        uint32_t repeat;
        uint32_t status;
    } cases[] = {
        {"good", good, 1, 0},
        {"CRC mismatch", badCrc, 1, GC_AUTH_ERR_DATA_FILE},
        {"flood", Bytes(4096, 1), 100, GC_AUTH_ERR_DATA_FILE},
        {"good again", good, 1, 0},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < c.repeat; ++i)
            for (size_t at = 0; at < c.stream.size(); at += 4096) {
                const uint32_t n = uint32_t(std::min<size_t>(4096, c.stream.size() - at));
                session->Send({23, n, Ptr(c.stream.data() + at)});
            }
        // The pointer only fills the field's place in the list; with a count of 0 no byte is taken
        // from it.
        session->Send({23, 0, Ptr(c.stream.data())});
        ASSERT_TRUE(m_env.WaitPosted(GC_EVT_DATA_FILE)) << c.name;
        EXPECT_EQ(c.status, GcGetFileStatus()) << c.name;
        EXPECT_EQ(file, ReadMember(GC_AUTH_DATA_FILE_ID)) << c.name;
    }
}

TEST_F(GcAuthLinkTest, NoticesFromTheServerArePostedWithTheirPayloads) {
    Testing::MsgPeerSession* session = StartLoggedIn();
    ASSERT_TRUE(session);
    const uint8_t friendId[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    // A text as it lies in a payload: a fixed number of characters, filled up with zeros and cut
    // so that at least one zero remains.
    auto wide = [](const std::u16string& text, uint32_t chars) {
        Bytes out(chars * 2);
        std::memcpy(out.data(), text.data(), std::min<size_t>(text.size(), chars - 1) * 2);
        return out;
    };
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    auto dword = [](uint32_t value) {
        Bytes out;
        Put32(&out, value);
        return out;
    };
    const std::u16string name = u"Pal", other = u"Other", text = u"hello there", text2 = u"second";
    // The payload is the event's own layout, not a copy of the message. Friend status, for one,
    // arrives with its number first and is posted with that number last, behind the id and both
    // names.
    struct Case {
        const char* name;
        std::function<void()> send;
        uint32_t code;
        Bytes payload;
    } cases[] = {
        {"rights",
         [&] {
             session->Send({24, 1, Ptr(friendId), Ptr(friendId), 0, Ptr(friendId)});
         },
         26,
         {}},
        {"friend status",
         [&] {
             session->Send({11, 3, Ptr(friendId), Ptr(name.c_str()), Ptr(other.c_str())});
         },
         44, join({Bytes(friendId, friendId + 16), wide(name, 20), wide(other, 20), dword(3)})},
        {"friend notice",
         [&] {
             session->Send({32, 0x11223344, 0xBEEF, 0xAB, 0xCD, Ptr(name.c_str())});
         },
         40, join({wide(name, 20), dword(0x11223344), dword(0xBEEF), dword(0xAB), dword(0xCD)})},
        {"friend notice 2",
         [&] {
             session->Send({33, 1, 2, 3, 4, Ptr(name.c_str())});
         },
         41, join({wide(name, 20), dword(1), dword(2), dword(3), dword(4)})},
        {"friend message",
         [&] {
             session->Send({12, 9, Ptr(name.c_str()), Ptr(text.c_str())});
         },
         45, join({dword(9), wide(name, 20), wide(text, uint32_t(text.size() + 1)), Bytes(2)})},
        {"server message",
         [&] {
             session->Send({13, 5, 6, Ptr(text.c_str()), Ptr(text2.c_str())});
         },
         46, join({dword(5), dword(6), wide(text, 512), wide(text2, 512)})},
    };
    for (const Case& c : cases) {
        c.send();
        Posted posted;
        ASSERT_TRUE(m_env.WaitPosted(c.code, &posted)) << c.name;
        EXPECT_EQ(c.payload, posted.data) << c.name;
        uint32_t bytes = 0;
        ASSERT_TRUE(GcEventPayloadBytes(c.code, &bytes));
        // The friend message, code 45, is the only one here whose payload grows with its text. Its
        // fixed part is 46 bytes: 4 for the number, 40 for the name and 2 at the end. The 11
        // characters of the text and their zero add 24, which makes 70.
        EXPECT_EQ(bytes + (c.code == 45 ? (text.size() + 1) * 2 : 0), posted.data.size()) << c.name;
    }
}

TEST_F(GcAuthLinkTest, RepliesForRequestsThatDoNotWaitChangeNothing) {
    Testing::MsgPeerSession* session = StartLoggedIn();
    ASSERT_TRUE(session);
    const uint8_t address[24] = {2, 0, 0x17, 0xE0, 127, 0, 0, 1};
    // No request with sequence id 999 was ever queued, so each of these replies has nobody to go
    // to and has to be dropped without ending the link.
    session->Send({3, 999, 5});
    session->Send({4, 999, Ptr(u"text for nobody")});
    session->Send({8, 999, 1, Ptr(address), 0});
    session->Send({27, 999, 1, 2, 0});
    session->Send({26, 999, 2, 0, 5, 1, 6});
    session->Send({9, 999, 1, 2, Ptr(address), 3});
    session->Send({2, 999, 4});
    // The link is still there: a hello still answers.
    session->Send({1, 1, 2});
    ASSERT_TRUE(m_env.WaitPosted(GC_EVT_HELLO));
    // Messages are handled in order, so once the hello has been posted the replies before it are
    // done. Any result event for one of them would show up here with another code.
    for (const Posted& posted : m_env.PostedEvents())
        EXPECT_TRUE(posted.code == 43 || posted.code == 10) << posted.code;
    EXPECT_EQ(0u, GcAuthCmdQueryServerError(nullptr));
}

// Every way a login server can break its stream ends the link cleanly: the peer sees the socket
// closed, the client has no login link, and shuts down without waiting.
TEST_F(GcAuthLinkTest, BrokenStreamsEndTheLinkCleanly) {
    // The bytes go through the cipher but not through the peer's packer, which keeps to the
    // tables. The explicit lengths are needed because the bytes contain zeros.
    struct Case {
        const char* name;
        std::string plain;  // enciphered as if packed
        bool reset;
    } cases[] = {
        {"unknown id", std::string("\x05\x00\x01\x00\x00\x00", 6), false},
        {"id beyond the table", std::string("\xFF\x7F", 2), false},
        {"string too long", std::string("\x04\x00\x01\x00\x00\x00\x00\x08", 8), false},
        {"count too large", std::string("\x17\x00\x01\x10", 4), false},
        {"structure too large", std::string("\x1A\x00\x01\x00\x00\x00\x0C", 7), false},
        {"reset mid-message", std::string("\x0D\x00\x01\x00", 4), true},
    };
    for (const Case& c : cases) {
        // The case before left a broken link, so each case begins with a new session. On the first
        // round this does nothing.
        Stop();
        Testing::MsgPeerSession* session = StartLoggedIn();
        ASSERT_TRUE(session) << c.name;
        session->SendCiphered(c.plain);
        if (c.reset)
            session->Reset();
        // The peer has to see its socket close first; after that the client's own state is given
        // time to follow.
        EXPECT_TRUE(m_env.PumpUntil([&] { return session->Closed(); })) << c.name;
        EXPECT_TRUE(m_env.PumpUntil([&] { return GcAuthCmdQueryServerError(nullptr) != 0; })) << c.name;
        EXPECT_FALSE(GcAuthCmdIsLoggedIn()) << c.name;
    }
}

TEST_F(GcAuthLinkTest, ARefusedKeyExchangeSendsNothing) {
    m_peer.SetRefusal(17);
    Testing::MsgPeerSession* session = Start();
    // The session exists because the connection itself succeeds. The refusal comes in the key
    // exchange, before any message could be sent.
    ASSERT_TRUE(session);
    EXPECT_TRUE(m_env.PumpUntil([&] { return session->Closed(); }));
    EXPECT_TRUE(session->Messages().empty());
    EXPECT_NE(0u, GcAuthCmdQueryServerError(nullptr));
}

TEST_F(GcAuthLinkTest, LosingALoggedInLinkPostsTheRequestEnd) {
    Testing::MsgPeerSession* session = StartLoggedIn();
    ASSERT_TRUE(session);
    const uint8_t blob[16] = {};
    // The account record is what turns a greeted link into a logged-in one. The pointer fields all
    // share one zero block, since their contents do not matter here.
    session->Send({17, 0, 1, 2, Ptr(blob), Ptr(blob), Ptr(blob), Ptr(blob), 0, 0, Ptr(blob), 1, 0});
    ASSERT_TRUE(m_env.PumpUntil([] { return GcAuthCmdIsLoggedIn(); }));
    // Drops the events of the login, so the 43 found below comes from the lost link.
    m_env.PostedEvents().clear();
    Testing::LogCapture log;
    session->Reset();
    Posted posted;
    ASSERT_TRUE(m_env.WaitPosted(43, &posted));
    EXPECT_EQ(4u, posted.data.size());
    EXPECT_TRUE(log.Contains("Login server connection lost"));
    EXPECT_FALSE(GcAuthCmdIsLoggedIn());
    EXPECT_TRUE(m_env.PumpUntil([] { return GcAuthCmdQueryServerError(nullptr) != 0; }));
}

}  // namespace GcAuthCmdTestLocal
