// The tabard designer drawn on a GL ES device on llvmpipe: the emblems in two rows (the second
// half of them below the first, entry under entry), each framed by the emblem frame art with its
// emblem inside, and the arrow and zoom buttons showing their skin's images.
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Char/CharCli.h"
#include "Game/Const/Const.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCli.h"
#include "Game/Ui/Game/Vendor/Vendor.h"
#include "Game/Ui/Game/Vendor/VnGuild.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/LogCapture.h"
#include "Testing/PropScope.h"
#include "tools/VhServerModels.h"

#include <gtest/gtest.h>

#include <set>

namespace VnGuildMesaTestLocal {

constexpr uint32_t SKIN_ART = 111776, FRAME_ART = 61201;

class VnGuildMesaTest : public UiTesting::UiArtMesaTest {
protected:
    void SetUp() override {
        UiArtMesaTest::SetUp();
        // The emblems' own pictures as the local server serves them: a white star on a clear ground
        // each, compressed with its smaller levels.
        for (uint32_t emblem = 0; emblem < VN_GUILD_EMBLEMS; ++emblem)
            m_archive.Put(*ConstGuildGetEmblemFileId(emblem),
                          VhServerModels::Dxt5Dds(UiArt::EmblemFile(emblem, 64)));
    }
};

TEST_F(VnGuildMesaTest, EmblemsInTwoFramedRowsAndSkinnedArrows) {
    Start(640, 480);
    Background(0xFF000000);
    const Vec2 screen = FrameGetScreenRect();
    HFrame page = 0;
    {
        Testing::PropScope props;
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        Testing::CliRows<GuildCliSendRows, GuildCliRecvRows> guildRows;
        Testing::CCliMsgHarness guild(0x7C, guildRows.send, guildRows.sendCount, guildRows.recv,
                                      guildRows.recvCount);
        GuildCliSetConn(guild.Conn());
        Testing::CliRows<ItemCliSendRows, ItemCliRecvRows> itemRows;
        Testing::CCliMsgHarness items(0x76, itemRows.send, itemRows.sendCount, itemRows.recv,
                                      itemRows.recvCount);
        ItemCliSetConn(items.Conn());
        ASSERT_TRUE(items.Deliver({324, 12, 0}));  // the player's inventory, which the gold reads
        const uint8_t key[16] = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA5};
        // The own guild's cape shows emblem 0, which the picker selects and scrolls to.
        ASSERT_TRUE(guild.Deliver({288, 3, uintptr_t(key), uintptr_t(u"Own"), uintptr_t(u"OW"), 45, 0x18,
                                   0x2F, 0x3A, 4, 5, 0, 0, 1, 0, 0}));
        ASSERT_TRUE(guild.Deliver({280, 3, uintptr_t(key), 5}));
        VnGuildTabardSetDollProc(FrameDefProc);
        CharVendorNotice record = {};
        record.type = VN_SERVICE_GUILD_TABARD;
        record.third = 500;
        page = FrameCreate(0, 0, 1, VnGuildTabardProc, &record, nullptr);
        FrameSetRect(page, {0, 0}, {screen.x, screen.y});
        ASSERT_EQ(uint32_t(VN_TABARD_MODE_FULL), VnGuildTabardMode(page));
        GuildCliSetConn(nullptr);
        ItemCliSetConn(nullptr);
    }
    // The skinned buttons pick their image as they draw: drawing does not ask them to draw again.
    Testing::LogCapture log;
    for (int i = 0; i < 6; ++i)
        DrawFrame();
    EXPECT_FALSE(log.Contains("Cyclical model invalidation"));

    // Two rows of 86: emblem 86 stands right under emblem 0.
    const HFrame view =
        FrameGetChild(FrameGetChild(page, VN_TABARD_CHILD_EMBLEMS), VN_TABARD_EMBLEM_CHILD_VIEW);
    const HFrame list = CtlViewGetPage(view);
    const Rect first = FrameGetFrameRect(CtlFrameListGetItemFrameId(list, 0));
    const Rect second = FrameGetFrameRect(CtlFrameListGetItemFrameId(list, 86));
    const Rect next = FrameGetFrameRect(CtlFrameListGetItemFrameId(list, 1));
    EXPECT_FLOAT_EQ(first.x0, second.x0);
    EXPECT_FLOAT_EQ(first.y0 - 64, second.y0);
    EXPECT_FLOAT_EQ(first.x0 + 64, next.x0);
    // Each entry: the frame's ring at its edge, its emblem (brightened to the lightest guild colour)
    // inside, over the frame's background: the star's white and the ground around it, not one
    // colour over the cell (the texture spans the cell once). The art and emblem files load in the
    // background: frames are drawn until every entry shows (a bounded wait, for a loaded machine).
    const auto drawn = [&] {
        for (const Rect& r : {first, second, next})
            if (AtPoint(r.x0 + 2, r.y0 + 32) != UiArt::CellColor(FRAME_ART, 0) ||
                AtPoint(r.x0 + 32, r.y0 + 32) == UiArt::CellColor(FRAME_ART, 2))
                return false;
        return true;
    };
    for (int i = 0; i < 300 && !drawn(); ++i)
        DrawFrame();
    for (const Rect& r : {first, second, next}) {
        EXPECT_EQ(UiArt::CellColor(FRAME_ART, 0), AtPoint(r.x0 + 2, r.y0 + 32)) << r.x0 << ", " << r.y0;
        EXPECT_NE(UiArt::CellColor(FRAME_ART, 2), AtPoint(r.x0 + 32, r.y0 + 32)) << r.x0 << ", " << r.y0;
        EXPECT_NE(0xFF000000u, AtPoint(r.x0 + 32, r.y0 + 32)) << r.x0 << ", " << r.y0;
        std::set<uint32_t> inside;
        for (float y = r.y0 + 12; y < r.y1 - 12; y += 4)
            for (float x = r.x0 + 12; x < r.x1 - 12; x += 4)
                inside.insert(AtPoint(x, y));
        EXPECT_TRUE(inside.count(0xFFFFFFFFu)) << "the star's white, " << r.x0 << ", " << r.y0;
        EXPECT_GE(inside.size(), 3u) << "the star and its ground, " << r.x0 << ", " << r.y0;
    }
    // The arrows and the zoom button, not pushed: image n - 1 of their skin parameter.
    const HFrame patterns = FrameGetChild(page, VN_TABARD_CHILD_PATTERNS);
    const struct {
        HFrame button;
        uint32_t image;
    } buttons[] = {{FrameGetChild(patterns, VN_TABARD_PATTERN_CHILD_LEFT_LARGE), 0},
                   {FrameGetChild(patterns, VN_TABARD_PATTERN_CHILD_LEFT), 2},
                   {FrameGetChild(patterns, VN_TABARD_PATTERN_CHILD_RIGHT), 4},
                   {FrameGetChild(patterns, VN_TABARD_PATTERN_CHILD_RIGHT_LARGE), 6},
                   {FrameGetChild(page, VN_TABARD_CHILD_ZOOM), 8}};
    for (const auto& b : buttons) {
        const Rect r = FrameGetFrameRect(b.button);
        EXPECT_EQ(UiArt::CellColor(SKIN_ART, b.image), AtPoint((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2))
            << b.image;
    }
    FrameDestroy(page);
    VnGuildTabardSetDollProc(nullptr);
}

}  // namespace VnGuildMesaTestLocal
