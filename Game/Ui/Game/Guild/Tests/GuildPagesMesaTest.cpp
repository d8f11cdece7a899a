// The guild window's pages drawn on a GL ES device on llvmpipe, fed by the guild client over a
// message harness: a collapsed rank shows its header with the closed arrow and none of its
// members' rows, an open one its open arrow and every row's menu button; the alliance leader's
// buttons show their labels in the row the page lays out; a history line shows whole in its list.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextFile.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Game/Guild/GuildWindow.h"
#include "Game/Ui/Tests/UiArtMesaFixture.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"
#include "Testing/PropScope.h"
#include "Testing/StringFileWriter.h"
#include "Testing/Testing.h"
#include "tools/UiArtGen.h"
#include "tools/UiStartFiles.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace guildpagesmesatest {

namespace {

constexpr uint32_t GUILD_PROTOCOL = 0x7C;
constexpr uint32_t OWN = 3;
constexpr uint32_t EXPAND_ART = 193142;  // the group header's arrow: picture 0 closed, 2 open
constexpr uint32_t BLACK = 0xFF000000u;

struct Key {
    uint8_t bytes[16];
};

class GuildPagesMesaTest : public UiTesting::UiArtMesaTest {
protected:
    // The clients keep their state in the thread's context, which a loop frame leaves unset.
    void Props() { PropContextSet(m_scope->Context()); }
    void Begin(uint32_t width = 640, uint32_t height = 480) {
        Start(width, height);
        Background(BLACK);
        m_scope = std::make_unique<Testing::PropScope>();
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        guild = std::make_unique<Testing::CCliMsgHarness>(GUILD_PROTOCOL, rows.send, rows.sendCount,
                                                          rows.recv, rows.recvCount);
        GuildCliSetConn(guild->Conn());
        GuildContextCreate();
        // The served forms size the headers and rows as the running program's do.
        m_archive.Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
        char16_t path[3];
        MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, path);
        FrameLoadFormFile(path);
    }
    void TearDown() override {
        if (m_scope) {
            Props();
            for (HFrame f : frames)
                if (FrameIsValid(f))
                    FrameDestroy(f);
            GuildContextDestroy();
            GuildCliReset();
            GuildCliSetConn(nullptr);
            guild.reset();
            m_scope.reset();
            FrameFormsReset();
        }
        UiArtMesaTest::TearDown();
    }
    void Deliver(std::initializer_list<uintptr_t> values) {
        ASSERT_TRUE(guild->Deliver(values)) << *values.begin();
    }
    const uint8_t* K(uint8_t first) {
        keys.push_back({});
        keys.back().bytes[0] = first;
        keys.back().bytes[15] = 0xA5;
        return keys.back().bytes;
    }
    // 288 {id, key, name, tag, status, cape x7, faction, points, flags}.
    void Info(uint32_t guildId, const char16_t* name) {
        Deliver({288, guildId, uintptr_t(K(uint8_t(guildId))), uintptr_t(name), uintptr_t(u"TG"), 45, 1, 2, 3,
                 4, 5, 6, 7, 1, 50, 0});
    }
    // The player leads the own guild.
    void Lead() {
        Info(OWN, u"Own Guild");
        Deliver({280, OWN, uintptr_t(K(OWN)), 5});
        Deliver({285, 5});
    }
    // 295 {name, shown name, third name, text, -, minutes offline, date, presence, rank}.
    void Member(const char16_t* name, uint32_t rank, uint32_t presence) {
        Deliver({295, uintptr_t(name), uintptr_t(u""), uintptr_t(u"Third"), uintptr_t(u""), 0, 0, 0x20002,
                 presence, rank});
    }
    // Draws until every probe shows what it expects or a bound of frames passes (the art loads in
    // the background; a bounded wait for a loaded machine).
    void DrawUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 300; ++i) {
            DrawFrame();
            Props();
            if (done())
                return;
        }
    }
    uint32_t Centre(HFrame f) const {
        const Rect r = FrameGetFrameRect(f);
        return AtPoint((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
    }
    // Pixels of the colour whose centres lie inside a rectangle (frame units; the whole screen
    // when empty).
    uint32_t CountIn(const Rect& r, uint32_t colour) const {
        const Vec2 screen = FrameGetScreenRect();
        const float sx = float(m_width) / screen.x, sy = float(m_height) / screen.y;
        const bool all = r.x1 <= r.x0;
        uint32_t n = 0;
        for (uint32_t row = 0; row < m_height; ++row)
            for (uint32_t column = 0; column < m_width; ++column) {
                const float cx = float(column) + 0.5f, cy = float(m_height - 1 - row) + 0.5f;
                if (all || (cx > r.x0 * sx && cx < r.x1 * sx && cy > r.y0 * sy && cy < r.y1 * sy))
                    n += At(column, row) == colour;
            }
        return n;
    }

    // The interface's texts of these ids, every other id empty, in the device's archive.
    void Texts(const std::map<uint32_t, std::u16string>& texts) {
        constexpr uint32_t PER_FILE = 4096, FILE_ID = 900000;
        TextUpdate([](uint32_t) {}, PER_FILE);
        const uint32_t files = texts.empty() ? 1 : texts.rbegin()->first / PER_FILE + 1;
        std::vector<std::string> records(files * PER_FILE, Testing::StringRecordPlain(u""));
        for (const auto& [id, text] : texts)
            records[id] = Testing::StringRecordPlain(text);
        std::vector<std::u16string> names(files);
        std::vector<const char16_t*> paths;
        for (uint32_t f = 0; f < files; ++f) {
            Testing::StringFileWriter file;
            for (uint32_t i = 0; i < PER_FILE; ++i)
                file.Add(records[f * PER_FILE + i]);
            m_archive.Put(FILE_ID + f, file.Bytes());
            char16_t path[3];
            TextFileMakeArchivePath(FILE_ID + f, path);
            names[f] = path;
            paths.push_back(names[f].c_str());
        }
        TextSetLanguageFiles(0, files, paths.data());
    }
    // An alliance entry: 278 {guild id, key, kind, date}.
    void Alliance(uint32_t guildId, uint32_t kind) {
        Deliver({278, guildId, uintptr_t(K(uint8_t(guildId))), kind, 0x10001});
    }
    // Pixels near white (a label's letters) whose centres lie inside a rectangle (frame units).
    uint32_t WhiteIn(const Rect& r) const {
        uint32_t n = 0;
        for (float y = r.y0 + 0.5f; y < r.y1; ++y)
            for (float x = r.x0 + 0.5f; x < r.x1; ++x) {
                const uint32_t p = AtPoint(x, y);
                n += ((p >> 16) & 0xFF) >= 0xF0 && ((p >> 8) & 0xFF) >= 0xF0 && (p & 0xFF) >= 0xF0;
            }
        return n;
    }

    Testing::CliRows<GuildCliSendRows, GuildCliRecvRows> rows;
    std::unique_ptr<Testing::CCliMsgHarness> guild;
    std::unique_ptr<Testing::PropScope> m_scope;
    std::deque<Key> keys;
    std::vector<HFrame> frames;
    Testing::TempDir m_dir;
};

// The member rank collapsed (as the window remembers it from its last opening), the officers open:
// the officers' header shows the open arrow and each officer's row its menu button; the members'
// header shows the closed arrow, and no pixel of a menu button lies anywhere but on the officers'
// rows, though the members' rows exist.
TEST_F(GuildPagesMesaTest, ACollapsedRankShowsItsHeaderAndHidesItsRows) {
    ASSERT_NO_FATAL_FAILURE(Begin());
    ASSERT_NO_FATAL_FAILURE(Lead());
    Member(u"Me", 5, 1);
    Member(u"Officer A", 4, 1);
    Member(u"Officer B", 4, 0);
    Member(u"Member A", 3, 1);
    Member(u"Member B", 3, 0);
    Deliver({284});
    GuildContextGet()->collapsedMembers = 1u << 3;

    const HFrame members = FrameCreate(0, 0x300, 1, GuildMemberListProc, nullptr, nullptr);
    frames.push_back(members);
    uint32_t it = 0;
    while (const GuildClient::Member* m = GuildCliNextMember(&it))
        FrameSendMsg(members, GUILD_MEMBERS_MSG_FILL, const_cast<GuildClient::Member*>(m), nullptr);
    FrameSendMsg(members, GUILD_MEMBERS_MSG_HEADERS, nullptr, nullptr);
    FrameSetRect(members, {0, 0}, FrameGetScreenRect());
    FrameLayoutRun();

    const HFrame officers = GuildMembersFindCategory(members, 4);
    const HFrame collapsed = GuildMembersFindCategory(members, 3);
    ASSERT_TRUE(officers && collapsed);
    GuildCategoryView view = {};
    ASSERT_TRUE(GuildCategoryGetView(collapsed, &view));
    ASSERT_EQ(2u, view.rows) << "the collapsed rank keeps its rows";
    const auto arrow = [](HFrame category) {
        return FrameGetChild(FrameGetChild(category, GUILD_CATEGORY_HEADER), UI_CTL_GROUP_HEADER_CHECK_OPEN);
    };
    const auto menuButton = [](HFrame row) {
        HFrame button = 0;
        FrameSendMsg(FrameGetChild(row, GUILD_MEMBER_MENU), UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr,
                     &button);
        return button;
    };
    // The open ranks' rows: the leader's and the two officers'.
    std::vector<HFrame> officerButtons;
    for (uint32_t rank : {5u, 4u}) {
        const HFrame category = GuildMembersFindCategory(members, rank);
        ASSERT_TRUE(category) << rank;
        uint32_t slots[4];
        const uint32_t count = GuildCategoryGetSlots(category, slots, 4);
        for (uint32_t i = 0; i < count && i < 4; ++i)
            if (const HFrame row = GuildCategoryFindRow(category, slots[i]))
                officerButtons.push_back(menuButton(row));
    }
    ASSERT_EQ(3u, officerButtons.size());
    const uint32_t open = UiArt::CellColor(EXPAND_ART, 2), closed = UiArt::CellColor(EXPAND_ART, 0);
    const uint32_t menu = UiArt::CellColor(GUILD_MEMBER_MENU_ART, GUILD_MEMBER_MENU_IMAGE);
    const uint32_t menuOff = UiArt::CellColor(GUILD_MEMBER_MENU_ART, GUILD_MEMBER_MENU_IMAGE_DISABLED);
    const auto isMenu = [&](uint32_t c) { return c == menu || c == menuOff; };
    DrawUntil([&] {
        return Centre(arrow(officers)) == open && Centre(arrow(collapsed)) == closed &&
               isMenu(Centre(officerButtons[0])) && isMenu(Centre(officerButtons[1]));
    });

    EXPECT_EQ(open, Centre(arrow(officers))) << "the officers' header shows the open arrow";
    EXPECT_EQ(closed, Centre(arrow(collapsed))) << "the members' header shows the closed arrow";
    for (HFrame button : officerButtons)
        EXPECT_TRUE(isMenu(Centre(button))) << "an officer's row shows its menu button";
    // The collapsed category is its header alone, and the screen's menu-button pixels are the
    // officers' buttons' and no more.
    const Rect header = FrameGetFrameRect(FrameGetChild(collapsed, GUILD_CATEGORY_HEADER));
    const Rect whole = FrameGetFrameRect(collapsed);
    EXPECT_EQ(header.y0, whole.y0) << "nothing of the collapsed rank lies below its header";
    const Rect screen = {};
    uint32_t onButtons = 0;
    for (HFrame button : officerButtons) {
        const uint32_t n =
            CountIn(FrameGetFrameRect(button), menu) + CountIn(FrameGetFrameRect(button), menuOff);
        EXPECT_GT(n, 0u) << "an officer's button shows its picture";
        onButtons += n;
    }
    EXPECT_EQ(onButtons, CountIn(screen, menu) + CountIn(screen, menuOff))
        << "a member's menu button shows though the rank is collapsed";
}

// The alliance leader with a member guild chosen: the expel button, made hidden while the own
// guild was chosen and shown with the choice, stands 150 wide in the button row the page lays out
// at its foot, beside the travel button, and shows every letter of its label; the list fills the
// page above the row.
TEST_F(GuildPagesMesaTest, TheAllianceLeadersExpelButtonShowsItsLabelInTheButtonRow) {
    // A pixel a unit, so that the letters' blocks count whole.
    ASSERT_NO_FATAL_FAILURE(Begin(1024, 768));
    ASSERT_NO_FATAL_FAILURE(FrameMesaTesting::LoadBlockFont(m_dir.File("block.fnt"), 12, 2, 16));
    ASSERT_NO_FATAL_FAILURE(Texts({{507, u"Expel"},
                                   {508, u"Travel"},
                                   {509, u"Withdraw"},
                                   {512, u"Hall"},
                                   {565, u"Leave"},
                                   {504, u"Leader"},
                                   {505, u"Members"},
                                   {506, u"Invited"}}));
    ASSERT_NO_FATAL_FAILURE(Lead());
    Info(4, u"Ally");
    Alliance(OWN, 3);
    Alliance(4, 2);
    Deliver({284});
    const HFrame page = FrameCreate(0, 0x100, 1, GuildAllianceProc, nullptr, nullptr);
    frames.push_back(page);
    FrameSetRect(page, {0, 0}, FrameGetScreenRect());
    FrameLayoutRun();
    GuildAllianceSelect(page, 4);
    FrameLayoutRun();

    const HFrame expel = FrameGetChild(page, GUILD_ALLIANCE_EXPEL);
    ASSERT_TRUE(expel && FrameIsShown(expel) && FrameIsEnabled(expel)) << "the leader may expel the ally";
    const Rect pageRect = FrameGetFrameRect(page), r = FrameGetFrameRect(expel);
    const Rect list = FrameGetFrameRect(FrameGetChild(page, GUILD_ALLIANCE_LIST));
    EXPECT_FLOAT_EQ(150, r.x1 - r.x0) << "the row's buttons are 150 wide";
    EXPECT_GE(r.y1 - r.y0, 12) << "a line of the label high";
    EXPECT_TRUE(r.x0 >= pageRect.x0 && r.x1 <= pageRect.x1 && r.y0 >= pageRect.y0 && r.y1 <= list.y0)
        << "inside the page, below the list";
    if (const HFrame travel = FrameGetChild(page, GUILD_ALLIANCE_TRAVEL); travel && FrameIsShown(travel)) {
        const Rect t = FrameGetFrameRect(travel);
        EXPECT_FLOAT_EQ(t.x1, r.x0) << "beside the travel button";
        EXPECT_FLOAT_EQ(t.y0, r.y0) << "in one row with the travel button";
    }
    const uint32_t letters = 5 * 8 * 12;
    DrawUntil([&] { return WhiteIn(r) >= letters; });
    EXPECT_EQ(letters, WhiteIn(r)) << "five 8 x 12 letters in a button of " << r.x1 - r.x0 << " x "
                                   << r.y1 - r.y0 << " at " << r.x0 << "," << r.y0;
    FrameFontsReset();
}

// A line of the guild's history on the status page: every letter of it shows whole inside the
// list that holds it, none cut by the list's edges.
TEST_F(GuildPagesMesaTest, AHistoryLineShowsWholeInsideItsList) {
    // A pixel a unit, so that the letters' blocks count whole.
    ASSERT_NO_FATAL_FAILURE(Begin(1024, 768));
    ASSERT_NO_FATAL_FAILURE(FrameMesaTesting::LoadBlockFont(m_dir.File("block.fnt"), 12, 2, 16));
    // The line reads its own words alone; the date's texts are there, empty.
    ASSERT_NO_FATAL_FAILURE(Texts({{1630, u""}, {31279, u"Founded"}, {61774, u""}}));
    ASSERT_NO_FATAL_FAILURE(Lead());
    Deliver({287, 0x10001, uintptr_t(u"")});
    const HFrame history = FrameCreate(0, 0, 1, GuildHistoryProc, nullptr, u"History");
    frames.push_back(history);
    FrameSetRect(history, {0, 0}, {440, 196});
    FrameLayoutRun();

    const Rect list = FrameGetFrameRect(FrameGetChild(history, GUILD_HISTORY_LIST));
    const Rect screen = {0, 0, 1024, 768};
    const uint32_t letters = 7 * 8 * 12;
    const HFrame line = FrameGetRelative(CtlViewGetPage(FrameGetChild(history, GUILD_HISTORY_LIST)), 1, 0);
    ASSERT_TRUE(line) << "the event's line";
    DrawUntil([&] { return WhiteIn(screen) >= letters; });
    EXPECT_EQ(letters, WhiteIn(screen)) << "seven 8 x 12 letters on the screen";
    const Rect l = FrameGetFrameRect(line);
    EXPECT_EQ(letters, WhiteIn({l.x0, l.y0 + 4, l.x1, l.y1 - 4})) << "inside the line's insets";
    EXPECT_EQ(letters, WhiteIn(list)) << "all of them inside the list at " << list.x0 << "," << list.y0
                                      << " .. " << list.x1 << "," << list.y1;
    FrameFontsReset();
}

}  // namespace

}  // namespace guildpagesmesatest
