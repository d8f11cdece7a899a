// The party list's pair bands on llvmpipe: each band lies behind both rows of its pair and no
// further, the first pair's band lighter than the second's.
#include "Engine/Controls/Ctl.h"
#include "Engine/Gr/Gr.h"
#include "Game/Ui/Game/Tournament/Atn.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"

namespace {

class AtnMesaTest : public UiTesting::UiArtMesaTest {
protected:
    static uint32_t Gray(uint32_t pixel) { return pixel & 0xFF; }
};

TEST_F(AtnMesaTest, PairBandsCoverBothRowsOfTheirPair) {
    ASSERT_NO_FATAL_FAILURE(Start(320, 240));
    // The bands are translucent, so they need a known colour beneath them: with no world drawn
    // first, nothing else clears the back buffer, and a fresh one holds whatever its memory held.
    Background(0xFF000000);
    // Five rows from the top of a list reaching up to y 180: pair A, pair B, one unpaired party.
    const HFrame list = FrameCreate(0, 0x200, 0, CtlFrameListProc, nullptr, nullptr);
    FrameSetRect(list, {10, 4}, {300, 176});
    MissionTournamentParty party{};
    party.name = u"";
    party.tag = u"";
    party.opponent = -1;
    const uint32_t kinds[5] = {ATN_ROW_A_FIRST, ATN_ROW_A_SECOND, ATN_ROW_B_FIRST, ATN_ROW_B_SECOND,
                               ATN_ROW_UNPAIRED};
    for (uint32_t i = 0; i < 5; ++i) {
        const HFrame row = CtlFrameListAddItem(list, 0, i, AtnPartyRowProc, nullptr);
        AtnRowRecord record = {0, 0, kinds[i], &party};
        FrameSendMsg(row, ATN_ROW_MSG_FILL, &record, nullptr);
    }
    for (int i = 0; i < 10; ++i)
        DrawFrame();
    // Sampled right of the names, inside the bands' 4-unit margins, in the middle of each row.
    const float x = 10 + 300 - 20;
    // Paired rows stand 36 high (32 and their 4-unit inset), the unpaired one 32.
    const float middles[5] = {162, 126, 90, 54, 20};
    uint32_t gray[5];
    for (uint32_t i = 0; i < 5; ++i)
        gray[i] = Gray(AtPoint(x, middles[i]));
    EXPECT_GT(gray[0], 0u) << "band A behind the first row";
    EXPECT_EQ(gray[0], gray[1]) << "band A behind its opponent's row too";
    EXPECT_GT(gray[2], 0u) << "band B behind the third row";
    EXPECT_EQ(gray[2], gray[3]) << "band B behind its opponent's row too";
    EXPECT_GT(gray[0], gray[2]) << "band A lighter than band B";
    EXPECT_EQ(0u, gray[4]) << "no band behind an unpaired party";
    EXPECT_EQ(0u, Gray(AtPoint(10 + 300 - 2, middles[0]))) << "the band stops 4 units inside the row";
    // Where the pair's rows meet there is no gap.
    EXPECT_EQ(gray[0], Gray(AtPoint(x, 144 + 1)));
    EXPECT_EQ(gray[0], Gray(AtPoint(x, 144 - 1)));
    FrameDestroy(list);
}

}  // namespace
