// The credits and the feat board in the frame system: a section's decoded texts filling its lines
// (in either order of arrival, surplus lines removed), the roll ending past its list, the board's
// rows from the mission client and its requests answered from the kept pages.
#include "Base/Rtl/Time.h"
#include "Engine/Frame/FrameLoop.h"
#include "Engine/Frame/FrameText.h"
#include "Game/Const/Const.h"
#include "Game/Mission/MissionCli.h"
#include "Game/Mission/Tests/MissionTestRows.h"
#include "Game/Ui/Game/Book/BkInt.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/FakeClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace bkwindowstest {

constexpr uint32_t kBkWindowsMissionProtocol = 0x71;

class BkWindowsTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
    }
    std::u16string Decoded(HFrame text) {
        TArray<char16_t> decoded;
        CtlTextGetDecodedText(text, &decoded);
        return decoded.Count() ? std::u16string(decoded.Ptr()) : std::u16string();
    }
    void Decode(HFrame section, uint32_t key, const char16_t* text) {
        FrameTextDecoded decoded = {key, text};
        Send(section, FRAME_MSG_TEXT_DECODED, &decoded);
    }
    // The texts of a code range, in code order, up to the first missing code.
    std::vector<std::u16string> Lines(HFrame section, uint32_t first) {
        std::vector<std::u16string> lines;
        for (uint32_t code = first; const HFrame child = FrameGetChild(section, code); ++code)
            lines.push_back(Decoded(child));
        return lines;
    }
};

TEST_F(BkWindowsTest, CreditSectionsFillTheirLinesInEitherOrder) {
    using Texts = std::vector<std::u16string>;
    const struct {
        TextId names, columns;
        bool columnsFirst;
        const char16_t* namesText;
        const char16_t* columnsText;
        Texts names2, columns2;
    } cases[] = {
        {10, 11, false, u"Ann;Bob", u"Lead;Cy;Art;Di", {u"Ann", u"Bob"}, {u"Lead", u"Cy", u"Art", u"Di"}},
        {10, 11, true, u"Ann;Bob", u"Lead;Cy;Art", {u"Ann", u"Bob"}, {u"Lead", u"Cy", u"Art"}},
        // A lone two-column entry of a section without names goes among the names.
        {TEXT_STRING_COUNT, 11, false, nullptr, u"Solo", {u"Solo"}, {}},
        {TEXT_STRING_COUNT, 11, true, nullptr, u"Solo", {u"Solo"}, {}},
        // With names it stays in its column.
        {10, 11, true, u"Ann", u"Solo", {u"Ann"}, {u"Solo"}},
    };
    for (const auto& c : cases) {
        const ConstCredits row = {1, {20, TEXT_STRING_COUNT, c.names, c.columns}};
        const HFrame section =
            Control(CreditsSectionProc, 0, {0, 0, 400, 300}, const_cast<ConstCredits*>(&row));
        if (c.columnsFirst)
            Decode(section, CREDITS_COLUMNS_FIRST, c.columnsText);
        if (c.namesText)
            Decode(section, CREDITS_NAMES_FIRST, c.namesText);
        if (!c.columnsFirst)
            Decode(section, CREDITS_COLUMNS_FIRST, c.columnsText);
        EXPECT_EQ(c.names2, Lines(section, CREDITS_NAMES_FIRST)) << c.columnsFirst;
        EXPECT_EQ(c.columns2, Lines(section, CREDITS_COLUMNS_FIRST)) << c.columnsFirst;
        EXPECT_NE(0u, FrameGetChild(section, 0)) << "the heading";
        EXPECT_EQ(0u, FrameGetChild(section, 1)) << "no subheading for a missing text";
        // A new decoding (the interface scale changed) removes the lines it no longer has.
        Decode(section, CREDITS_COLUMNS_FIRST, u"Only;One");
        if (c.names == TEXT_STRING_COUNT)
            EXPECT_EQ((Texts{u"Solo"}), Lines(section, CREDITS_NAMES_FIRST));
        else
            EXPECT_EQ((Texts{u"Only", u"One"}), Lines(section, CREDITS_COLUMNS_FIRST));
        FrameDestroy(section);
    }
}

TEST_F(BkWindowsTest, TheRollEndsPastItsListAndTheBrowserListsChapters) {
    // Chapter 4 has no rows: the roll ends after crossing its own height at 16 units a second.
    const HFrame roll = Control(CreditsProc, 0x80, {0, 0, 400, 320});
    SendValue(roll, CREDITS_MSG_SHOW, 4);
    Tick();
    // The roll fills the view it lies over.
    const float height = FrameGetGeometrySize(roll).y;
    ASSERT_GT(height, 0);
    uint32_t updates = 0;
    while (FrameIsValid(roll) && updates < 100) {
        TimeContextAdvance(1000);
        FrameUpdateMsg update = {1, 1};
        Send(roll, FRAME_MSG_UPDATE, &update);
        FrameRunQueuedDeletes();
        ++updates;
    }
    EXPECT_EQ(uint32_t(height / CREDITS_SPEED) + 1, updates)
        << "its height at 16 units a second, then past the end";
    // The browser selects chapter - 1 and lists a section per row.
    const HFrame browse = Control(CreditsProc, CREDITS_STYLE_BROWSE, {0, 0, 300, 300});
    EXPECT_EQ(5u, CtlDropListGetCount(FrameGetChild(browse, 1)));
    SendValue(browse, CREDITS_MSG_SHOW, 2);
    EXPECT_EQ(1u, CtlDropListGetSelection(FrameGetChild(browse, 1)));
    uint32_t rows = 0, cursor = 0;
    while (ConstCreditsEnum(2, &cursor))
        ++rows;
    const HFrame list = CtlViewGetPage(FrameGetChild(browse, 0));
    uint32_t sections = 0;
    for (HFrame child = FrameGetRelative(list, 1, 0); child; child = FrameGetRelative(list, 5, child))
        ++sections;
    EXPECT_GT(rows, 0u);
    EXPECT_EQ(rows, sections);
}

class FeatBoardTest : public BkWindowsTest {
protected:
    void SetUp() override {
        BkWindowsTest::SetUp();
        m_harness = std::make_unique<Testing::CCliMsgHarness>(
            kBkWindowsMissionProtocol, m_rows.send, m_rows.sendCount, m_rows.recv, m_rows.recvCount);
        MissionCliSetSendConn(m_harness->Conn());
    }
    void TearDown() override {
        MissionCliSetSendConn(nullptr);
        MissionCliReset();
        m_harness.reset();
        BkWindowsTest::TearDown();
    }
    uint32_t FeatRequests() {
        uint32_t count = 0;
        for (const Testing::MsgPeerMessage& m : m_harness->Sent())
            count += m.id == 141;
        return count;
    }
    HFrame PageList(HFrame board, uint32_t page) {
        return CtlViewGetPage(FrameGetChild(FrameGetChild(board, 1), page));
    }
    Testing::CliRows<MissionCliSendRows, MissionCliRecvRows> m_rows;
    std::unique_ptr<Testing::CCliMsgHarness> m_harness;
};

TEST_F(FeatBoardTest, RowsComeFromThePageAndRequestsUseTheKeptPages) {
    const HFrame board = Control(FeatBoardProc, 0, {0, 0, 500, 400});
    // A feat past the table is ignored; feat 2 asks for its first page.
    const uint32_t bad[] = {0, 13};
    Send(board, UI_MSG_SERVER_KIND_2, const_cast<uint32_t*>(bad));
    EXPECT_EQ(0u, FeatRequests());
    const uint32_t show[] = {0, 2};
    Send(board, UI_MSG_SERVER_KIND_2, const_cast<uint32_t*>(show));
    EXPECT_EQ(1u, FeatRequests());
    // Records at ranks 0, 3 and 5 (index gaps kept) and one untitled; the list's end.
    const std::u16string title = TextEncode(77, TEXT_PARAM_LITERAL1, u"Best", TEXT_PARAM_END);
    ASSERT_TRUE(m_harness->Deliver(
        {402, 2, 1, 0, 0, 1000, uintptr_t(title.c_str()), 2, uintptr_t(u"Ann"), uintptr_t(u"Bob")}));
    ASSERT_TRUE(m_harness->Deliver({402, 2, 0, 0, 3, 700, uintptr_t(u""), 0}));
    ASSERT_TRUE(m_harness->Deliver({402, 2, 0, 0, 5, 500, uintptr_t(title.c_str()), 0}));
    ASSERT_TRUE(m_harness->Deliver({403, 2, 0}));
    // A ready page outside the three is ignored.
    const MissionFeatListReady stray = {2, 7};
    FrameBroadcastMsg(UI_MSG_FEAT_LIST_READY, &stray, nullptr);
    const HFrame rows = FrameGetChild(PageList(board, 0), 1);
    const struct {
        uint32_t rank;
        bool medal;
    } cases[] = {{0, true}, {3, false}, {5, false}};
    for (const auto& c : cases) {
        const HFrame row = FrameGetChild(rows, c.rank);
        ASSERT_NE(0u, row) << c.rank;
        EXPECT_EQ(c.medal, FrameGetChild(row, 3) != 0) << c.rank;
        EXPECT_EQ(!c.medal, FrameGetChild(row, 0) != 0) << c.rank;
        EXPECT_NE(0u, FrameGetChild(row, 2)) << "every row has its name, an untitled one empty";
    }
    // Timer requests within the minute are answered from the kept page.
    Tick(30.5f);
    EXPECT_EQ(0u, FeatRequests());
    Tick(30.5f);
    EXPECT_EQ(0u, FeatRequests()) << "the kept page is answered for 60 s";
    TimeContextAdvance(61000);
    Tick(30.5f);
    EXPECT_EQ(1u, FeatRequests());
}

}  // namespace bkwindowstest
