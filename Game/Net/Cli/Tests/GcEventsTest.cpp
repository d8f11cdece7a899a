/*
 * Checks the payload sizes of event codes and the byte layout of a login result. The layout test
 * fills a struct, writes it to a buffer, looks at single bytes at fixed offsets, then reads the
 * buffer back and compares both structs. The last test fills a text completely to show where it is
 * cut.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Game/Net/Cli/GcEvents.h"

TEST(GcEvents, PayloadSizesOfPostedCodes) {
    struct Case {
        uint32_t code;
        uint32_t bytes;
    } cases[] = {{14, 352}, {16, 260}, {29, 84}, {45, 46}, {46, 2056}, {51, 0}, {210, 336}, {213, 4}};
    for (const Case& c : cases) {
        // 99 is none of the expected sizes, so a call that leaves the output unset fails, even for
        // code 51 with its valid size of 0.
        uint32_t bytes = 99;
        ASSERT_TRUE(GcEventPayloadBytes(c.code, &bytes)) << c.code;
        EXPECT_EQ(bytes, c.bytes) << c.code;
    }
    uint32_t bytes;
    for (uint32_t unposted : {0u, 11u, 20u, 204u, 214u})
        EXPECT_FALSE(GcEventPayloadBytes(unposted, &bytes)) << unposted;
}

TEST(GcEvents, LoginResultFieldsSitAtTheirOffsetsWithZeroGaps) {
    GcLoginResult result{};
    result.error = 0x11223344;
    // The sizes count the terminator: six letters plus one, two bytes each, make 14.
    memcpy(result.provider, u"Portal", 14);
    memcpy(result.loginName, u"me@example", 22);
    memcpy(result.characterName, u"Rook", 10);
    for (uint32_t i = 0; i < 24; ++i)
        result.serverAddress[i] = static_cast<uint8_t>(0xA0 + i);
    result.territory = 7;
    result.portalError[0] = 243;
    result.portalError[3] = 0xBEEF;
    result.accountStatus = 0x01020304;
    result.accountValue = 5;
    for (uint32_t i = 0; i < 16; ++i) {
        result.accountId[i] = static_cast<uint8_t>(i + 1);
        result.characterId[i] = static_cast<uint8_t>(0xF0 + i);
    }
    result.accountByte = 0x5A;
    result.renameCount = 2;
    result.values[0] = 0xCAFE;
    result.values[1] = 0xFFFFFFFF;

    uint8_t out[GC_LOGIN_RESULT_BYTES];
    // Without this fill, gap bytes that the writer skipped might be zero by chance.
    memset(out, 0xCC, sizeof(out));
    GcLoginResultWrite(result, out);
    EXPECT_EQ(out[0], 0x44);
    EXPECT_EQ(out[3], 0x11);
    EXPECT_EQ(out[4], 'P');
    EXPECT_EQ(out[5], 0);
    EXPECT_EQ(out[68], 'm');
    EXPECT_EQ(out[196], 'R');
    EXPECT_EQ(out[236], 0xA0);
    EXPECT_EQ(out[259], 0xA0 + 23);
    EXPECT_EQ(out[260], 7);
    EXPECT_EQ(out[264], 243);
    // Element 3 of the 16-bit values starting at 264 lies at 264 + 3 * 2 = 270, low byte first.
    EXPECT_EQ(out[270], 0xEF);
    EXPECT_EQ(out[271], 0xBE);
    EXPECT_EQ(out[272], 0x04);
    EXPECT_EQ(out[276], 5);
    EXPECT_EQ(out[284], 1);
    EXPECT_EQ(out[300], 0xF0);
    EXPECT_EQ(out[336], 0x5A);
    EXPECT_EQ(out[340], 2);
    EXPECT_EQ(out[344], 0xFE);
    EXPECT_EQ(out[351], 0xFF);
    for (uint32_t gap : {280u, 283u, 316u, 335u, 337u, 339u})
        EXPECT_EQ(out[gap], 0) << gap;

    GcLoginResult back;
    GcLoginResultRead(out, &back);
    EXPECT_EQ(memcmp(&back, &result, sizeof(back)), 0);
}

TEST(GcEvents, OverlongTextsKeepTheirTerminator) {
    GcLoginResult result{};
    // Fills all 20 units, so the source has no terminator and the writer must supply it.
    for (char16_t& c : result.characterName)
        c = u'x';
    uint8_t out[GC_LOGIN_RESULT_BYTES];
    GcLoginResultWrite(result, out);
    EXPECT_EQ(out[196 + 36], 'x');  // the 19th character
    EXPECT_EQ(out[196 + 38], 0);    // the 20th is the terminator
    EXPECT_EQ(out[196 + 39], 0);
}
