#include "Base/Compress/Compress.h"
#include "Base/Os/Clock.h"
#include "Base/Os/Input/OsName.h"
#include "Base/Os/OsPath.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/File.h"
#include "Base/Rtl/Str.h"
#include "Game/Net/Cli/Tests/GcTestEnv.h"
#include "Net/Msg/Msg.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using GcTesting::Posted;

constexpr uint64_t FILETIME_1970 = 116444736000000000ull;

uint32_t NowSeconds() {
    return uint32_t((OsGetFileTime() - FILETIME_1970) / 10000000u);
}

void Put32(Bytes* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(value >> (8 * i)));
}

uint32_t Get32(const Bytes& data, size_t offset) {
    return GcTesting::Dword(data, offset);
}

// Data that compresses well.
Bytes Compressible(uint32_t bytes) {
    Bytes data(bytes);
    for (uint32_t i = 0; i < bytes; ++i)
        data[i] = uint8_t("login server data "[i % 18] + (i / 700) % 5);
    return data;
}

// What the login server sends for a data file: size, CRC, compressed bytes.
Bytes DataFileTransfer(const Bytes& file) {
    Bytes compressed(file.size() + 1);
    uint32_t compressedBytes = uint32_t(compressed.size());
    CmpCompress(compressed.data(), &compressedBytes, file.data(), uint32_t(file.size()), nullptr, 0, 0);
    Bytes out;
    Put32(&out, uint32_t(file.size()));
    Put32(&out, Crc32(0, file.data(), file.size()));
    out.insert(out.end(), compressed.begin(), compressed.begin() + compressedBytes);
    return out;
}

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
    explicit CRecordBuilder(uint32_t id) : m_row(RecvRow(id)) {
        EXPECT_TRUE(m_row) << id;
        m_data.assign(m_row ? MsgDefRecordBytes(m_row->cmds, m_row->count) : 4, 0);
        std::memcpy(m_data.data(), &id, 4);
    }
    CRecordBuilder& Dword(uint32_t value) { return Put(&value, 4, 4); }
    CRecordBuilder& Put(const void* data, uint32_t bytes, uint32_t slot) {
        EXPECT_LE(m_offset + slot, m_data.size());
        if (bytes)
            std::memcpy(m_data.data() + m_offset, data, std::min(bytes, slot));
        m_offset += slot;
        return *this;
    }
    CRecordBuilder& Var(const Bytes& data, uint32_t slot) {
        Dword(uint32_t(data.size()));
        return Put(data.data(), uint32_t(data.size()), slot);
    }
    CRecordBuilder& Str(const std::u16string& text, uint32_t chars) {
        return Put(text.c_str(), uint32_t(text.size() * 2), chars * 2);
    }
    bool Dispatch(void* link) { return m_row->dispatch(m_data.data(), link); }

private:
    const MsgRecvDef* m_row;
    Bytes m_data;
    uint32_t m_offset = 4;
};

NetAddr Address(uint32_t host, uint16_t port) {
    NetAddr address = {};
    address.family = NET_AF_INET;
    address.port = uint16_t(port >> 8 | port << 8);
    address.address = host;
    return address;
}

Bytes AddressBytes(const NetAddr& address) {
    Bytes out(24);
    std::memcpy(out.data(), &address.family, 2);
    std::memcpy(out.data() + 2, &address.port, 2);
    std::memcpy(out.data() + 4, &address.address, 4);
    std::memcpy(out.data() + 8, address.zero, 16);
    return out;
}

class GcAuthCmdTest : public ::testing::Test {
protected:
    void SetUp() override {
        char16_t path[MAX_PATH];
        ASSERT_TRUE(OsPathFromNative(m_dir.File("client.dat").c_str(), path, MAX_PATH));
        uint32_t error = 0;
        m_archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(m_archive);
        ArchiveSetDefault(m_archive);
        GcAuthCmdForgetRecords();
    }
    void TearDown() override {
        for (void*& slot : m_links)
            if (slot)
                m_env.Run([&] { GcAuthCmdProtocolProc(GC_LINK_CLOSED, nullptr, 0, nullptr, &slot); });
        if (m_registered)
            GcAuthCmdUnregister();
        GcAuthCmdForgetRecords();
        if (m_archive)
            HandleClose(m_archive);
    }

    void Register() {
        GcAuthCmdRegister();
        m_registered = true;
    }

    // A login socket as the connection layer hands it over (no socket: nothing leaves).
    void* Connect(uint32_t serial, const NetAddr& address, bool* accepted = nullptr) {
        GcConnected connected = {};
        connected.address = address;
        connected.protocol = GC_PROTOCOL_LOGIN;
        connected.serial = serial;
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
        for (void*& slot : m_links)
            if (slot == link)
                m_env.Run([&] { GcAuthCmdProtocolProc(GC_LINK_CLOSED, nullptr, 0, nullptr, &slot); });
    }
    void Dispatch(CRecordBuilder& record, void* link) {
        bool kept = false;
        m_env.Run([&] { kept = record.Dispatch(link); });
        m_env.Pump();
        EXPECT_TRUE(kept);
    }

    void WriteMember(FileId fileId, uint8_t stream, const Bytes& data) {
        HFile file = ArchiveFileOpen(m_archive, fileId, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, data.data(), uint32_t(data.size()));
        HandleClose(file);
    }
    // The member's bytes, or "missing".
    Bytes ReadMember(FileId fileId, uint8_t stream = 0) {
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

    GcTesting::GcTestEnv m_env;
    Testing::TempDir m_dir;
    HArchive m_archive = nullptr;
    bool m_registered = false;
    std::vector<void*> m_links;
};

TEST(GcAuthTablesTest, RowsAreValidDefinitionsWithTheProtocolsIds) {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    GcAuthCmdGetTables(&send, &sendCount, &recv, &recvCount);
    std::set<uint32_t> sendIds, recvIds;
    for (uint32_t i = 0; i < sendCount; ++i) {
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
    GcAuthCmdUnregister();
}

TEST_F(GcAuthCmdTest, CachedAddressIsUsedUntilItIsTooOld) {
    const NetAddr address = Address(0x0100007F, 6112);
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
        if (c.bytes) {
            Bytes record = AddressBytes(address);
            Put32(&record, uint32_t(NowSeconds() - c.age));
            record.resize(c.bytes);
            WriteMember(2, 2, record);
        } else {
            ArchiveFileDelete(m_archive, 2);
        }
        GcAuthCmdForgetRecords();
        const Bytes cached = AddressBytes(GcAuthCmdGetCachedAddress());
        EXPECT_EQ(c.used ? AddressBytes(address) : Bytes(24), cached) << c.name;
    }
}

TEST_F(GcAuthCmdTest, ConnectsRewriteTheCachedAddressOnlyWhenItChanges) {
    Register();
    const NetAddr first = Address(0x0100007F, 6112);
    const NetAddr second = Address(0x0200007F, 6113);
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
    expected = Bytes(24);
    Put32(&expected, start + 5);
    EXPECT_EQ(expected, ReadMember(2, 2));
    EXPECT_EQ(Bytes(24), AddressBytes(GcAuthCmdGetCachedAddress()));
}

TEST_F(GcAuthCmdTest, MachineIdIsRegeneratedForANewComputerNameAtMostThreeTimes) {
    char16_t name[256] = {};
    OsGetComputerName(256, name);
    const uint32_t hash = StrHashI(name, 256);
    const Bytes storedId = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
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
        if (c.kept) {
            EXPECT_EQ(storedId, got) << c.name;
            continue;
        }
        EXPECT_NE(storedId, got) << c.name;
        EXPECT_NE(Bytes(16), got) << c.name;
        ASSERT_EQ(24u, record.size()) << c.name;
        EXPECT_EQ(got, Bytes(record.begin(), record.begin() + 16)) << c.name;
        EXPECT_EQ(c.countAfter, Get32(record, 16)) << c.name;
        EXPECT_EQ(hash, Get32(record, 20)) << c.name;
    }
}

// A data-file transfer from the login server: its chunks of at most 4096 bytes, then the empty
// chunk that ends it.
class GcAuthDataFileTest : public GcAuthCmdTest {
protected:
    void SetUp() override {
        GcAuthCmdTest::SetUp();
        Register();
        m_link = Connect(9, Address(0x0100007F, 6112));
        ASSERT_TRUE(m_link);
    }
    void Transfer(const Bytes& stream, uint32_t chunkBytes = 4096) {
        for (size_t at = 0; at < stream.size(); at += chunkBytes) {
            const size_t n = std::min<size_t>(chunkBytes, stream.size() - at);
            CRecordBuilder chunk(23);
            chunk.Var(Bytes(stream.begin() + at, stream.begin() + at + n), 4096);
            Dispatch(chunk, m_link);
        }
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
    Bytes badCrc = good;
    badCrc[4] ^= 1;
    Bytes corrupt = good;
    corrupt.resize(40);
    Bytes tooLarge = DataFileTransfer(Compressible(0x8001));
    Bytes empty;
    Put32(&empty, 0);
    Put32(&empty, 0);
    const Bytes missing = {'m', 'i', 's', 's', 'i', 'n', 'g'};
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
        WriteMember(GC_AUTH_DATA_FILE_ID, 0, old);
        Testing::LogCapture log;
        Bytes stream;
        for (uint32_t i = 0; i < c.repeat; ++i)
            stream.insert(stream.end(), c.stream.begin(), c.stream.end());
        Transfer(stream);
        EXPECT_EQ(c.after, ReadMember(GC_AUTH_DATA_FILE_ID)) << c.name;
        EXPECT_EQ(1u, m_env.CountPosted(GC_AUTH_EVT_DATA_FILE)) << c.name;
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
    stray.Var(Bytes(100, 7), 4096);
    Dispatch(stray, other);
    Transfer(stream, 1);
    EXPECT_EQ(file, ReadMember(GC_AUTH_DATA_FILE_ID));
}

TEST_F(GcAuthCmdTest, TheFirstHelloMakesTheLoginLinkAndASecondSocketIsRefused) {
    Register();
    void* first = Connect(21, Address(0x0100007F, 6112));
    void* second = Connect(22, Address(0x0100007F, 6112));
    ASSERT_TRUE(first && second);
    uint32_t linkId = 99;
    EXPECT_EQ(NET_PENDING, GcAuthCmdQueryServerError(&linkId));
    EXPECT_EQ(0u, linkId);

    CRecordBuilder hello(1);
    hello.Dword(0x1234).Dword(7);
    Dispatch(hello, second);
    EXPECT_EQ(0u, GcAuthCmdQueryServerError(&linkId));
    EXPECT_EQ(22u, linkId);
    Posted posted;
    ASSERT_TRUE(m_env.WaitPosted(GC_AUTH_EVT_HELLO, &posted, 0));
    EXPECT_EQ(Bytes({7, 0, 0, 0}), posted.data);
    // A repeated hello, or one on the other link, changes nothing.
    Dispatch(hello, second);
    Dispatch(hello, first);
    EXPECT_EQ(0u, GcAuthCmdQueryServerError(&linkId));
    EXPECT_EQ(22u, linkId);

    bool accepted = true;
    EXPECT_FALSE(Connect(23, Address(0x0100007F, 6112), &accepted));
    EXPECT_FALSE(accepted);

    EXPECT_FALSE(GcAuthCmdIsLoggedIn());
    CRecordBuilder account(17);
    account.Dword(0);
    Dispatch(account, second);
    EXPECT_TRUE(GcAuthCmdIsLoggedIn());

    Testing::LogCapture log;
    void* slot = second;
    m_env.Run([&] { GcAuthCmdProtocolProc(GC_LINK_DISCONNECTED, nullptr, 0, nullptr, &slot); });
    EXPECT_FALSE(GcAuthCmdIsLoggedIn());
    EXPECT_TRUE(log.Contains("Login server connection lost"));
    // The first link still waits for its hello.
    EXPECT_EQ(NET_PENDING, GcAuthCmdQueryServerError(&linkId));
}

}  // namespace
