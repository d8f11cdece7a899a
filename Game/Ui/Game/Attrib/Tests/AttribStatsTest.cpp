// The statistics panel, the factions tab and the titles tab over the live character client: the
// title order and bars (with tiers unknown or out of order), rows that follow the client's
// notices, the check box's requests, faction rows by map and stats, and the experience bar.
#include "Game/Ui/Game/Attrib/AttribStats.h"

#include "Engine/Controls/Ctl.h"
#include "Game/Char/Tests/CharTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace AttribStatsTestLocal {

namespace attribstatstest {

constexpr AgentId ME = 20;
constexpr uint32_t PLAYER = 9;
constexpr uint32_t TOP = CHAR_TITLE_NO_NEXT;

using Words = std::vector<uint32_t>;

CharTitle Title(uint32_t flags, uint32_t points, uint32_t tier, uint32_t start, uint32_t next) {
    return CharTitle{flags, points, tier, start, 0, tier + 1, next, 1, 0, nullptr, nullptr};
}

class AttribStatsTest : public CharTest::CharWorld {
protected:
    void SetUp() override {
        CharWorld::SetUp();
        Controlled(ME, PLAYER, 100, 100);
    }
    void TearDown() override {
        for (HFrame frame : frames)
            if (FrameIsValid(frame))
                FrameDestroy(frame);
        FrameReleaseDeadIds();
        CharCliContextReset();
        CharWorld::TearDown();
    }
    static void Tier(uint32_t tier, uint32_t value) {
        const uint32_t pair[2] = {0, value};
        ASSERT_TRUE(CharCliRecvTitleTier(tier, pair, TextEncodeId(1000 + tier)));
    }
    static void SendTitle(uint32_t id, const CharTitle& t) {
        const uint32_t block[9] = {t.flags,    t.points,     t.currentTier, t.tierStart, t.value,
                                   t.nextTier, t.nextPoints, t.scale,       t.finalTier};
        ASSERT_TRUE(CharCliRecvTitle(id, block, TextEncodeId(2000), TextEncodeId(3000)));
    }
    HFrame Make(FrameProc proc) {
        const HFrame frame = FrameCreate(0, 0, 5, proc, nullptr, nullptr);
        FrameSetRect(frame, {0, 0}, {300, 400});
        frames.push_back(frame);
        return frame;
    }
    static HFrame List(HFrame tab) { return CtlViewGetPage(FrameGetChild(tab, 0)); }
    // The list's shown items in order.
    static Words Shown(HFrame tab) {
        Words out;
        const HFrame list = List(tab);
        uint32_t code = 0;
        for (HFrame item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &code); item;
             item = CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_AFTER, code, &code))
            if (CtlFrameListIsItemShown(list, code))
                out.push_back(code);
        return out;
    }
    static Words BarOf(HFrame bar) {
        uint32_t value = 0, max = 0;
        FrameSendMsg(bar, 86, nullptr, &value);
        FrameSendMsg(bar, 87, nullptr, &max);
        return {value, max};
    }

    std::vector<HFrame> frames;
};

TEST_F(AttribStatsTest, TitleOrderAndBars) {
    Tier(1, 1);
    Tier(2, 2);
    Tier(3, 3);
    // Each row must come after the one above it and not before.
    const CharTitle ordered[] = {
        Title(0, 900, 3, 800, TOP),  // a top tier first
        Title(0, 150, 2, 100, 200),  // kind 0 (tier value non-zero, flag bit 0 clear), value 2
        Title(0, 190, 1, 100, 200),  // value 1, more progress
        Title(0, 110, 1, 100, 200),  // value 1, less progress
        Title(1, 1500, 1, 0, 2000),  // kind 1: thousandths
        Title(0, 50, 7, 0, 100),     // tier 7 never arrived: value 0, kind 2
    };
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_TRUE(AttribTitleAfter(ordered[i + 1], ordered[i])) << i;
        EXPECT_FALSE(AttribTitleAfter(ordered[i], ordered[i + 1])) << i;
    }
    struct BarRow {
        CharTitle t;
        uint32_t range, value;
        float progress;
    };
    const BarRow bars[] = {
        {Title(1, 1500, 1, 0, 2000), 1000, 1000, 1.0f},  // thousandths cap at 1000
        {Title(0, 900, 3, 800, TOP), 1, 1, 1.0f},        // top tier: full
        {Title(0, 150, 1, 100, 200), 100, 50, 0.5f},
        {Title(0, 150, 1, 200, 200), 1, 0, 0.0f},  // next tier not above the start: no division
        {Title(0, 150, 1, 300, 200), 1, 0, 0.0f},
        {Title(0, 50, 1, 100, 200), 100, 0, 0.0f},  // points below the start
    };
    for (const BarRow& b : bars) {
        uint32_t range = 0, value = 0;
        AttribTitleBar(b.t, &range, &value);
        EXPECT_EQ((Words{b.range, b.value}), (Words{range, value})) << b.t.points;
        EXPECT_FLOAT_EQ(b.progress, AttribTitleProgress(b.t)) << b.t.points;
    }
    // Equal progress keeps the second one after the first either way round.
    EXPECT_TRUE(AttribTitleAfter(Title(0, 150, 1, 100, 200), Title(0, 150, 1, 100, 200)));
}

TEST_F(AttribStatsTest, TitleRowsFollowTheClientInOrder) {
    // Titles before their tiers, and one past the client data table.
    SendTitle(4, Title(0, 150, 2, 100, 200));
    SendTitle(5, Title(0, 900, 3, 800, TOP));
    SendTitle(TITLE_COUNT + 3, Title(0, 10, 1, 0, 100));
    const HFrame tab = Make(AttribTitlesProc);
    EXPECT_EQ((Words{5, 4}), Shown(tab));
    Tier(2, 2);
    Tier(3, 3);
    SendTitle(6, Title(1, 1500, 1, 0, 2000));
    SendTitle(TITLE_COUNT, Title(0, 10, 1, 0, 100));
    EXPECT_EQ((Words{5, 4, 6}), Shown(tab));
    // Points that take title 4 to the top tier move it up.
    SendTitle(4, Title(0, 990, 3, 800, TOP));
    ASSERT_TRUE(CharCliRecvTitlePoints(4, 995));
    const Words order = Shown(tab);
    EXPECT_EQ(6u, order.back());
    const HFrame row6 = CtlFrameListGetItemFrameId(List(tab), 6);
    EXPECT_EQ((Words{1000, 1000}), BarOf(FrameGetChild(row6, 2)));

    // The check box asks the server to show the title, or to show none.
    const HFrame check = FrameGetChild(CtlFrameListGetItemFrameId(List(tab), 5), 0);
    ASSERT_TRUE(FrameIsShown(check));
    (void)Sent();
    CtlBtnClick(check);
    CtlBtnClick(check);
    Words ids;
    for (const Testing::MsgPeerMessage& m : Sent())
        ids.push_back(m.id);
    EXPECT_EQ((Words{88, 89}), ids);
}

TEST_F(AttribStatsTest, ASoakOfTitlesTiersAndPointsInAnyOrderNeverAsserts) {
    const HFrame tab = Make(AttribTitlesProc);
    std::mt19937 random(133);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t id = random() % (TITLE_COUNT + 8);
        switch (random() % 3) {
            case 0: {
                const uint32_t tier = random() % 40, start = random() % 500;
                const uint32_t next = random() % 4 ? random() % 1000 : TOP;
                SendTitle(id, CharTitle{uint32_t(random() % 8), uint32_t(random() % 3000 + 1), tier, start, 0,
                                        uint32_t(random() % 40), next, 1, uint32_t(random() % 40), nullptr,
                                        nullptr});
                break;
            }
            case 1:
                Tier(random() % 40, random() % 5);
                break;
            default:
                ASSERT_TRUE(CharCliRecvTitlePoints(id, random() % 3000 + 1));
                break;
        }
    }
    // Every title with points and client data has one row; nothing else has one.
    Words shown = Shown(tab), expected;
    uint32_t index = 0;
    for (uint32_t id = CharCliTitleEnum(&index); id != CHAR_CHALLENGE_NONE; id = CharCliTitleEnum(&index))
        if (id < TITLE_COUNT)
            expected.push_back(id);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(expected, shown);
}

TEST_F(AttribStatsTest, FactionTwoAlwaysFirstTheOthersOnceEarned) {
    const HFrame tab = Make(AttribFactionsProc);
    EXPECT_EQ((Words{2}), Shown(tab));
    uint32_t values[CHAR_STATS] = {};
    values[11] = 40;
    values[4] = 1;
    ASSERT_TRUE(CharCliRecvStats(values));
    FrameBroadcastMsg(UI_MSG_STAT_CHANGED, reinterpret_cast<void*>(uintptr_t(4)), nullptr);
    EXPECT_EQ((Words{2, 0, 1, 3}), Shown(tab));
    ASSERT_TRUE(CharCliRecvFactionValue(2, 100));
    const HFrame row2 = CtlFrameListGetItemFrameId(List(tab), 2);
    EXPECT_EQ((Words{40, 100}), BarOf(FrameGetChild(row2, 2)));
    // Separators: every shown row but the last has one.
    EXPECT_NE(0u, FrameGetChild(row2, 0));
    EXPECT_EQ(0u, FrameGetChild(CtlFrameListGetItemFrameId(List(tab), 3), 0));
}

TEST_F(AttribStatsTest, ExperienceBarWithinTheLevel) {
    uint32_t values[CHAR_STATS] = {};
    uint32_t start = 0, end = 0;
    values[0] = 5000;
    CharCliExperienceGetSkillBounds(values[0], &start, &end);
    ASSERT_TRUE(CharCliRecvStats(values));
    const HFrame panel = Make(AttribStatsProc);
    const Words bar = BarOf(FrameGetChild(panel, 0));
    if (end == 0xFFFFFFFF)
        EXPECT_EQ((Words{1, 1}), bar);
    else
        EXPECT_EQ((Words{5000 - start, end - start}), bar);
    EXPECT_NE(0u, FrameGetChild(panel, 1));
    EXPECT_NE(0u, FrameGetChild(panel, 2));
}

}  // namespace attribstatstest

}  // namespace AttribStatsTestLocal
