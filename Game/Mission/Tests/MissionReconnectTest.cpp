/*
 * Exercises the saved mission reconnect record at two levels. The first two tests work on bytes
 * alone: they encode a fixed sample, check its layout and checksum, then decode good and altered
 * copies under different builds and times. The fixture test goes through the archive file instead,
 * filling the shared travel state, writing the record, and asking the query functions what they
 * see as the clock, the arrival flag and the session state change. The sample ties both levels
 * together, since it is the source of the encoded bytes and of the travel state.
 */
#include "Base/Os/OsPath.h"
#include "Base/Rtl/App.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Time.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Mission/Tests/MissionTestFixture.h"
#include "Testing/FakeClock.h"
#include "Testing/PropScope.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

namespace missionreconnecttest {

// Starts from a zeroed record, so fields not set here, such as guildValue, stay 0 and whole-struct
// memcmp checks have a known value to match.
MissionReconnectRecord Sample() {
    MissionReconnectRecord record = {};
    record.connect.gameTypeWord = 0x21;
    record.connect.mapId = 248;
    record.connect.arrivalFlag = 1;
    // Each byte differs from its neighbours (0xA0 up to 0xB7), so a block stored one position off
    // would fail the offset checks.
    for (uint32_t i = 0; i < MISSION_SERVER_BLOCK_BYTES; ++i)
        record.connect.serverBlock[i] = uint8_t(0xA0 + i);
    record.connect.value = 0x11223344;
    record.connect.entryFlag = 1;
    for (uint32_t i = 0; i < MISSION_PLAYER_KEY_BYTES; ++i)
        record.playerKey[i] = uint8_t(i + 1);
    return record;
}

// Assembles a little-endian value byte by byte, so it works at unaligned offsets such as 1 or 5
// and on any host: 44 33 22 11 gives 0x11223344. The casts come before the shifts to keep the
// arithmetic unsigned.
uint32_t Dword(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

TEST(MissionReconnectRecord, LayoutAndChecksum) {
    uint8_t bytes[MISSION_RECONNECT_BYTES];
    MissionCliEncodeReconnectRecord(Sample(), 0xBEEF, 1000, bytes);
    EXPECT_EQ(1, bytes[0]);
    EXPECT_EQ(0xBEEFu, Dword(bytes + 1));
    EXPECT_EQ(0x21u, Dword(bytes + 5));
    EXPECT_EQ(248u, Dword(bytes + 9));
    EXPECT_EQ(1u, Dword(bytes + 13));
    EXPECT_EQ(0xA0, bytes[17]);
    // The server block is 24 bytes, at offsets 17 to 40, so the next field starts at 41.
    EXPECT_EQ(0xA0 + 23, bytes[40]);
    EXPECT_EQ(0x11223344u, Dword(bytes + 41));
    EXPECT_EQ(1u, Dword(bytes + 45));
    EXPECT_EQ(1, bytes[49]);
    // The key's 16 bytes run from offset 49 to 64, holding 1 to 16.
    EXPECT_EQ(16, bytes[64]);
    EXPECT_EQ(1000u, Dword(bytes + 65));
    // The CRC covers the 69 bytes before it, including the build and the time; its own 4 bytes
    // bring the record to 73.
    EXPECT_EQ(uint32_t(crc32(0, bytes, 69)), Dword(bytes + 69));
}

TEST(MissionReconnectRecord, ValidForTenMinutesOfTheSameBuildAndIntact) {
    uint8_t good[MISSION_RECONNECT_BYTES];
    MissionCliEncodeReconnectRecord(Sample(), 7, 1000, good);
    // Flips the lowest bit of one byte in a fresh copy, leaving the good record intact for the
    // other cases. Offset 30 lies in the server block, 70 inside the stored checksum.
    const auto corrupt = [&good](uint32_t at) {
        std::string bytes(reinterpret_cast<const char*>(good), sizeof(good));
        bytes[at] ^= 1;
        return bytes;
    };
    const std::string whole(reinterpret_cast<const char*>(good), sizeof(good));
    // Times are in minutes and the limit is inclusive: written at 1000, the record is accepted at
    // 1010 and refused at 1011. A time before the writing is refused too.
    const struct {
        const char* name;
        std::string bytes;
        uint32_t build, now;
        bool valid;
    } cases[] = {
        {"written this minute", whole, 7, 1000, true},
        {"ten minutes on", whole, 7, 1010, true},
        {"eleven minutes on", whole, 7, 1011, false},
        {"clock before the writing", whole, 7, 999, false},
        {"another build", whole, 8, 1000, false},
        {"a byte changed", corrupt(30), 7, 1000, false},
        {"checksum changed", corrupt(70), 7, 1000, false},
        {"one byte short", whole.substr(0, 72), 7, 1000, false},
        {"one byte long", whole + "x", 7, 1000, false},
        {"empty", "", 7, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MissionReconnectRecord record;
        // The non-zero fill shows that decoding sets the whole output: a refused record must come
        // back zeroed, not left as it was.
        std::memset(&record, 0x55, sizeof(record));
        EXPECT_EQ(c.valid, MissionCliDecodeReconnectRecord(c.bytes.data(), uint32_t(c.bytes.size()), c.build,
                                                           c.now, &record));
        if (c.valid) {
            const MissionReconnectRecord expected = Sample();
            EXPECT_EQ(0, std::memcmp(&expected, &record, sizeof(record)));
        } else {
            const MissionReconnectRecord zero = {};
            EXPECT_EQ(0, std::memcmp(&zero, &record, sizeof(record)));
        }
    }
}

class MissionReconnectFile : public ::testing::Test {
protected:
    void SetUp() override {
        const MissionReconnectRecord sample = Sample();
        MissionCliTravel().connect = sample.connect;
        MissionCliSetPlayerKey(sample.playerKey);
    }

    // Members are built in declaration order: m_archive takes its context from m_props, so it must
    // stay below it, and the clock is set before SetUp and the test body run.
    Testing::PropScope m_props;
    struct ContextTime {
        ContextTime() { TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000); }
    } m_time;
    MissionTest::CArchiveScope m_archive{m_props.Context()};
};

TEST_F(MissionReconnectFile, WrittenOnlyForAnArrivalOutsideAnAltSession) {
    const MissionReconnectRecord sample = Sample();
    MissionCliWriteReconnectRecord();
    EXPECT_TRUE(ArchiveFileExists(nullptr, MISSION_RECONNECT_FILE_ID, 0));
    EXPECT_TRUE(MissionCliReconnectRecordMatches(sample.playerKey));
    uint8_t block[24];
    MissionCliGetReconnectInfo(block);
    EXPECT_EQ(0, std::memcmp(sample.connect.serverBlock, block, sizeof(block)));
    // Starts with 9 where the sample key starts with 1, so the record on file must not match.
    uint8_t other[MISSION_PLAYER_KEY_BYTES] = {9};
    EXPECT_FALSE(MissionCliReconnectRecordMatches(other));

    // The guild value is not kept.
    MissionCliTravel().connect.guildValue = 77;
    MissionCliWriteReconnectRecord();
    MissionReconnectRecord read;
    ASSERT_TRUE(MissionCliReadReconnectRecord(&read));
    EXPECT_EQ(0u, read.connect.guildValue);

    // Past ten minutes it reads as nothing.
    TimeContextAdvance(11 * 60000);
    EXPECT_FALSE(MissionCliReconnectRecordMatches(sample.playerKey));
    MissionCliGetReconnectInfo(block);
    const uint8_t zero[24] = {};
    EXPECT_EQ(0, std::memcmp(zero, block, sizeof(block)));

    // No arrival: the record goes.
    MissionCliWriteReconnectRecord();
    EXPECT_TRUE(ArchiveFileExists(nullptr, MISSION_RECONNECT_FILE_ID, 0));
    MissionCliTravel().connect.arrivalFlag = 0;
    MissionCliWriteReconnectRecord();
    EXPECT_FALSE(ArchiveFileExists(nullptr, MISSION_RECONNECT_FILE_ID, 0));

    // An alternative session: the same.
    MissionCliTravel().connect.arrivalFlag = 1;
    // The arrival flag is back on and the file is written anew, so the session flag alone accounts
    // for its removal below.
    MissionCliWriteReconnectRecord();
    MissionCliGetContext()->stateFlags |= MISSION_STATE_ALT_SESSION;
    MissionCliWriteReconnectRecord();
    EXPECT_FALSE(ArchiveFileExists(nullptr, MISSION_RECONNECT_FILE_ID, 0));
}

}  // namespace missionreconnecttest
