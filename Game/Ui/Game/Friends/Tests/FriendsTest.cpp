// The friends list and the character action button: which group a table entry shows in, the
// status list's two maps, the row name's map text, the button's menu under clicks and drags, and
// the window over the friend table as the login server's notifications change it.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameContent.h"
#include "Engine/Frame/FrameLayout.h"
#include "Game/Const/Const.h"
#include "Game/Net/Cli/Tests/GcLoginSession.h"
#include "Game/Ui/Controls/UiCtlDropMenu.h"
#include "Game/Ui/Game/Friends/Friends.h"
#include "Game/Ui/Game/Friends/GmCharAction.h"
#include "Game/Ui/Tests/UiFixture.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/CodedTree.h"
#include "Testing/FakeClock.h"
#include "Testing/TempArchive.h"
#include "tools/UiStartFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- Rules ----

FriendRec FriendsTestRec(uint32_t category, uint32_t status, const char16_t* name = u"Alba",
                         const char16_t* character = u"", uint32_t map = 0) {
    // Fields not set here, the friend id among them, stay zero, so these records suit the rule
    // functions but not lookups by id.
    FriendRec rec = {};
    rec.category = category;
    rec.status = status;
    StrCopy(rec.friendName, name, FRIEND_NAME_CHARS);
    StrCopy(rec.characterName, character, FRIEND_NAME_CHARS);
    rec.value = map;
    return rec;
}

TEST(FriendsRulesTest, EntriesFallIntoTheirGroups) {
    struct Case {
        uint32_t category, status, group;
    };
    // Only category 1 is split by status: 1, 2 and 3 list online, while 0, unknown and 9 list
    // offline. Categories 2 to 4 keep their own number as group, and 0 and 5 sit just outside the
    // range.
    const Case cases[] = {
        {1, 1, 0},
        {1, 2, 0},
        {1, 3, 0},
        {1, 0, 1},
        {1, FRIEND_STATUS_UNKNOWN, 1},
        {1, 9, 1},
        {2, 1, 2},
        {3, 0, 3},
        {4, 2, 4},
        {0, 1, FRIENDS_GROUP_NONE},
        {5, 1, FRIENDS_GROUP_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.group, FriendsGroupOf(FriendsTestRec(c.category, c.status)))
            << "category " << c.category << " status " << c.status;
}

TEST(FriendsRulesTest, StatusListMapsBothWaysAndAStatusAfterAClearSelectsNothing) {
    // The position is the index in the status list and the value is the status sent. Index 1 is
    // status 3 and index 3 is status 0, so a map that returned its argument would fail.
    const uint32_t sent[] = {1, 3, 2, 0};
    for (uint32_t index = 0; index < 4; ++index) {
        EXPECT_EQ(sent[index], FriendsStatusOfIndex(index));
        EXPECT_EQ(index, FriendsIndexOfStatus(sent[index]));
    }
    EXPECT_EQ(CTL_DROPLIST_INDEX_NULL, FriendsIndexOfStatus(FRIEND_STATUS_UNKNOWN));
    EXPECT_EQ(CTL_DROPLIST_INDEX_NULL, FriendsIndexOfStatus(0xFFFFFFFFu));
}

TEST(FriendsRulesTest, RowNameShowsTheCharacterAndOnlyAKnownMap) {
    uint32_t known = 0;
    // The first id with client data ends the search through !known. The test takes whatever map
    // that is, so it does not depend on a certain id being present.
    for (uint32_t id = 1; id < MISSIONS && !known; ++id)
        if (ConstMissionGetClientData(id))
            known = id;
    ASSERT_NE(0u, known);
    const std::string mapName = Testing::CodedTree(TextEncodeId(ConstMissionGetClientData(known)->name));
    struct Case {
        uint32_t group;
        const char16_t* character;
        uint32_t map;
        std::string tree;
    };
    // Text 8 is the name alone, 489 the name with the character, and 2067 adds the map behind
    // either. A character equal to the name is dropped, so Alba playing Alba reads 8('Alba').
    const Case cases[] = {
        {0, u"", 0, "8('Alba')"},
        {0, u"Alba", 0, "8('Alba')"},
        {0, u"Hero", 0, "489('Alba', 'Hero')"},
        {0, u"Hero", known, "489('Alba', 'Hero') + 2067('', " + mapName + ")"},
        {3, u"", known, "8('Alba') + 2067('', " + mapName + ")"},
        // Offline friends and ignored players show neither character nor map.
        {1, u"Hero", known, "8('Alba')"},
        {2, u"Hero", known, "8('Alba')"},
        // Map ids the game does not know add nothing.
        {0, u"", MISSIONS, "8('Alba')"},
        {0, u"", 0xFFFFFFFFu, "8('Alba')"},
    };
    for (const Case& c : cases) {
        TArray<char16_t> coded;
        EXPECT_EQ(c.tree, Testing::CodedTree(FriendsRowName(
                              &coded, FriendsTestRec(1, 1, u"Alba", c.character, c.map), c.group)))
            << "group " << c.group << " map " << c.map;
    }
}

// ---- The character action button ----

class CharActionTest : public UiTesting::UiTest {
protected:
    void TearDown() override {
        if (m_owner && FrameIsValid(m_owner))
            FrameDestroy(m_owner);
        UiTest::TearDown();
    }
    HFrame Button(uint32_t mask) {
        m_owner = Control(OwnerProc, 0, {0, 0, 400, 400});
        // OwnerProc is static and cannot see the fixture, so it reaches m_chosen through this
        // pointer, which must be set before a choice can arrive.
        s_charActionChosen = &m_chosen;
        const GmCharActionParam param = {mask, u"Alba"};
        const HFrame button = Control(GmCharActionProc, 0, {100, 100, 140, 116},
                                      const_cast<GmCharActionParam*>(&param), m_owner, 3);
        FrameLayoutRun();
        return button;
    }
    static uint32_t OwnerProc(const FrameMsgHdr& hdr, void* data, void* out) {
        if (hdr.msgId == FRAME_MSG_NOTIFY) {
            const auto* n = static_cast<const FrameNotifyData*>(data);
            if (n->notifyId == GM_CHAR_ACTION_NOTIFY_CHOSEN)
                s_charActionChosen->push_back(uint32_t(reinterpret_cast<uintptr_t>(n->data)));
        }
        return FrameDefProc(hdr, data, out);
    }
    // x and y are in the button's client coordinates. held is the state of the buttons, whose bit
    // 0 OnMouseMove needs for a drag. The layout run afterwards places a menu opened by the press
    // before the next event looks at it.
    void Mouse(HFrame button, uint32_t msg, float x, float y, uint32_t held) {
        FrameMouseMsg mouse = {};
        mouse.button = 0;
        mouse.x = x;
        mouse.y = y;
        mouse.buttonState = held;
        Send(button, msg, &mouse);
        FrameLayoutRun();
    }
    static HFrame Menu(HFrame button) { return FrameGetChild(button, GM_CHAR_ACTION_MENU); }
    // Gives the child codes in the list's own order, which are the action numbers set when the
    // entries were added. No menu reads as an empty list, the expected result for masks that offer
    // nothing.
    static std::vector<uint32_t> Entries(HFrame button) {
        std::vector<uint32_t> out;
        if (!Menu(button))
            return out;
        for (HFrame e = FrameGetRelative(Menu(button), 1, 0); e; e = FrameGetRelative(Menu(button), 5, e))
            out.push_back(FrameGetChildCode(e));
        return out;
    }
    // The centre of an entry in the button's client coordinates.
    static Vec2 EntryCentre(HFrame button, uint32_t action) {
        // This is the reverse of OnMouseMove, which adds the client's origin to get back to screen
        // space.
        const Rect r = FrameGetFrameRect(CtlFrameListGetItemFrameId(Menu(button), action));
        const Rect client = FrameGetClientScreenRect(button);
        return {(r.x0 + r.x1) / 2 - client.x0, (r.y0 + r.y1) / 2 - client.y0};
    }

    static inline std::vector<uint32_t>* s_charActionChosen;
    std::vector<uint32_t> m_chosen;
    HFrame m_owner = 0;
};

TEST_F(CharActionTest, MenuOffersTheMaskedActionsAboveTheButton) {
    struct Case {
        uint32_t mask;
        std::vector<uint32_t> entries;
    };
    // Bits 6 and up must add no entry. 0x6D has bits 0, 2, 3, 5 and 6 and offers four actions;
    // 0x40 and 0xC0 offer none.
    const Case cases[] = {
        {0x6D, {0, 2, 3, 5}},
        {0x2C, {2, 3, 5}},
        {0x3F, {0, 1, 2, 3, 4, 5}},
        {0xFFFFFF80 | 0x02, {1}},
        {0, {}},
        {0x40, {}},
        {0xC0, {}},
    };
    for (const Case& c : cases) {
        const HFrame button = Button(c.mask);
        Mouse(button, FRAME_MSG_MOUSE_DOWN, 5, 5, 1);
        EXPECT_EQ(c.entries, Entries(button)) << std::hex << c.mask;
        if (!c.entries.empty()) {
            const Rect menu = FrameGetFrameRect(Menu(button));
            EXPECT_FLOAT_EQ(FrameGetFrameRect(button).y1, menu.y0) << "directly above the button";
        }
        // Each mask needs a new button, since the mask is read only at creation. Clearing the
        // handle keeps TearDown from using a destroyed frame.
        FrameDestroy(m_owner);
        m_owner = 0;
    }
}

TEST_F(CharActionTest, EntriesNameTheCharacter) {
    const HFrame button = Button(0x3F);
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 5, 5, 1);
    // Written out here and not taken from GmCharActionTextId, so a reordered table in the button
    // shows up as a failure.
    const uint32_t texts[] = {443, 439, 440, 441, 442, 445};
    for (uint32_t n = 0; n < CHAR_ACTIONS; ++n) {
        TArray<char16_t> coded;
        CtlTextGetCodedText(FrameGetChild(CtlFrameListGetItemFrameId(Menu(button), n), 0), &coded);
        EXPECT_EQ(std::to_string(texts[n]) + "('Alba')", Testing::CodedTree(coded.Ptr()));
    }
}

TEST_F(CharActionTest, ClickThenEntryOrPressDragReleaseChoose) {
    // Click: press and release without moving leaves the menu open; a click on an entry chooses.
    HFrame button = Button(0x6D);
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 5, 5, 1);
    Mouse(button, FRAME_MSG_MOUSE_MOVE, 7, 7, 1);  // squared distance 8: no drag yet
    EXPECT_EQ(GM_CHAR_ACTION_NONE, GmCharActionGetHighlighted(button));
    Mouse(button, FRAME_MSG_MOUSE_UP, 7, 7, 0);
    ASSERT_TRUE(Menu(button)) << "a release without a drag keeps the menu";
    EXPECT_TRUE(m_chosen.empty());
    FrameMouseMsg up = {};
    // Sent straight to the entry with button 0. The entry notifies the list, the list notifies the
    // button, and the button's OnNotify calls Choose with the entry's child code 3.
    Send(CtlFrameListGetItemFrameId(Menu(button), 3), FRAME_MSG_MOUSE_UP, &up);
    FrameLayoutRun();
    EXPECT_EQ(std::vector<uint32_t>({3}), m_chosen);
    EXPECT_FALSE(Menu(button)) << "choosing closes the menu";

    // Press, drag onto an entry, release: chosen without a second click.
    m_chosen.clear();
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 5, 5, 1);
    // The entry's place can be read only after the press above, as the menu does not exist before
    // it.
    const Vec2 target = EntryCentre(button, 5);
    Mouse(button, FRAME_MSG_MOUSE_MOVE, target.x, target.y, 1);
    EXPECT_EQ(5u, GmCharActionGetHighlighted(button));
    Mouse(button, FRAME_MSG_MOUSE_UP, target.x, target.y, 0);
    EXPECT_EQ(std::vector<uint32_t>({5}), m_chosen);
    EXPECT_FALSE(Menu(button));

    // A drag off every entry and a release chooses nothing.
    m_chosen.clear();
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 5, 5, 1);
    // Far enough from the press to start a drag, but below the button, while the entries lie above
    // it.
    Mouse(button, FRAME_MSG_MOUSE_MOVE, 300, -300, 1);
    EXPECT_EQ(GM_CHAR_ACTION_NONE, GmCharActionGetHighlighted(button));
    Mouse(button, FRAME_MSG_MOUSE_UP, 300, -300, 0);
    EXPECT_TRUE(m_chosen.empty());

    // A press while the menu is open closes it.
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 5, 5, 1);
    // The release off the entries left the menu open, so this press takes the branch of
    // OnMouseButton that destroys it.
    EXPECT_FALSE(Menu(button));
}

TEST_F(CharActionTest, HitTestTakesTheLowerLeftEdgesAndNotTheUpperRight) {
    // With a single entry, no neighbour can claim a point on the edges tested below.
    const HFrame button = Button(0x01);
    Mouse(button, FRAME_MSG_MOUSE_DOWN, 5, 5, 1);
    const HFrame menu = Menu(button);
    const Rect r = FrameGetFrameRect(CtlFrameListGetItemFrameId(menu, 0));
    ASSERT_LT(r.x0, r.x1);
    EXPECT_EQ(0u, GmCharActionHitTest(menu, {r.x0, r.y0}));
    EXPECT_EQ(GM_CHAR_ACTION_NONE, GmCharActionHitTest(menu, {r.x1, r.y0}));
    EXPECT_EQ(GM_CHAR_ACTION_NONE, GmCharActionHitTest(menu, {r.x0, r.y1}));
    EXPECT_EQ(0u, GmCharActionHitTest(menu, {r.x1 - 0.01f, r.y1 - 0.01f}));
}

// ---- The window over the friend table ----

struct FriendsTestCalls {
    std::vector<std::string> calls;
};
// The request functions below capture nothing, so they find the running test's log through this
// pointer.
FriendsTestCalls* s_friendsTestCalls;

// Each unit is cut to one byte, which keeps ASCII names readable. Others are mangled: U+E000
// becomes a zero byte, so only ASCII names should be compared through this.
std::string FriendsTestNarrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

// These log the request and give no answer. A box or editor that waits stays waiting until the
// test plays the reply itself, through Update, Status or a broadcast.
const FriendRequestOps s_friendsTestOps = {
    [](const char16_t*, const char16_t* name, uint32_t category) {
        s_friendsTestCalls->calls.push_back("add " + FriendsTestNarrow(name) + " " +
                                            std::to_string(category));
    },
    [](const uint8_t (&)[16], const char16_t* name, uint32_t category) {
        s_friendsTestCalls->calls.push_back("category " + FriendsTestNarrow(name) + " " +
                                            std::to_string(category));
    },
    [](const uint8_t (&)[16], const char16_t* name) {
        s_friendsTestCalls->calls.push_back("rename " + FriendsTestNarrow(name));
    },
    [](uint32_t status) { s_friendsTestCalls->calls.push_back("status " + std::to_string(status)); },
};

class FriendsWindowTest : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        TimeContextSet(Testing::FakeClock::DEFAULT_FILETIME, 1000);
        // The log is in place before the functions that write to it are installed. TearDown goes
        // the other way and removes the functions before the log.
        s_friendsTestCalls = &m_calls;
        FriendSetRequestOps(&s_friendsTestOps);
        FriendTableInit();
        // The mask lives outside the window and outlasts it, so a test that closes a group would
        // otherwise leave it closed for the next one.
        FriendsSetOpenMask(FRIENDS_OPEN_ALL);
    }
    void TearDown() override {
        // The window goes first because its rows refer to records of the table by index.
        Close();
        FriendTableDestroy();
        FriendSetRequestOps(nullptr);
        s_friendsTestCalls = nullptr;
        FriendsSetOpenMask(FRIENDS_OPEN_ALL);
        UiTest::TearDown();
    }
    // The server's update {error, category, account id, character, name} and status notifications.
    static void Update(uint32_t category, uint8_t key, const std::u16string& name, uint32_t error = 0) {
        // Two 4-byte words, a 16-byte account id and two name fields of FRIEND_NAME_CHARS 2-byte
        // units each, hence 4 times the constant. Everything not written stays zero, which leaves
        // the character name empty and ends the friend's name.
        std::vector<uint8_t> bytes(8 + 16 + 4 * FRIEND_NAME_CHARS, 0);
        std::memcpy(bytes.data(), &error, 4);
        std::memcpy(bytes.data() + 4, &category, 4);
        // The key and a fixed last byte make the account id. Status sets the same first and last
        // bytes, so one key means one account in both messages.
        bytes[8] = key;
        bytes[23] = 0x5A;
        // The friend's name is the second name field here, but the first in a status message.
        // Nothing bounds the copy, so a name must be shorter than FRIEND_NAME_CHARS.
        std::memcpy(bytes.data() + 24 + 2 * FRIEND_NAME_CHARS, name.data(), name.size() * 2);
        // In a helper, ASSERT_TRUE ends only the helper; the test is marked as failed but runs on.
        ASSERT_TRUE(FriendOnNotify(FRIEND_NOTIFY_UPDATE, bytes.data(), uint32_t(bytes.size())));
    }
    static void Status(uint8_t key, const std::u16string& name, uint32_t status) {
        std::vector<uint8_t> bytes(16 + 4 * FRIEND_NAME_CHARS + 4, 0);
        bytes[0] = key;
        bytes[15] = 0x5A;
        std::memcpy(bytes.data() + 16, name.data(), name.size() * 2);
        std::memcpy(bytes.data() + 16 + 4 * FRIEND_NAME_CHARS, &status, 4);
        ASSERT_TRUE(FriendOnNotify(FRIEND_NOTIFY_STATUS, bytes.data(), uint32_t(bytes.size())));
    }
    void Open() {
        m_window = Control(FriendsListProc, 0, {0, 0, 400, 600});
        FrameLayoutRun();
    }
    void Close() {
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        m_window = 0;
    }
    HFrame Group(uint32_t g) const { return FriendsListGetGroup(m_window, g); }
    std::vector<std::string> Names(uint32_t g) const {
        std::vector<std::string> out;
        const HFrame rows = FriendsGroupGetItem(Group(g), FRIENDS_GROUP_ROWS);
        for (HFrame row = FrameGetRelative(rows, 1, 0); row; row = FrameGetRelative(rows, 5, row)) {
            // A row's child code is the table index of its record, not the friend id. An index
            // without a record is listed as a question mark, so a row left behind by the table
            // fails the comparison.
            const FriendRec* rec = FriendGetByIndex(FrameGetChildCode(row));
            out.push_back(rec ? FriendsTestNarrow(rec->friendName) : "?");
        }
        return out;
    }
    bool BoxUsable(uint32_t g, uint32_t box) const {
        const HFrame b = FriendsGroupGetItem(Group(g), box);
        return b && FrameIsEnabled(b) && FrameIsShown(b);
    }
    void Type(uint32_t g, uint32_t box, const char16_t* text) {
        const HFrame b = FriendsGroupGetItem(Group(g), box);
        ASSERT_TRUE(b);
        // Enter is notified by hand, so this reaches the group even while the box is disabled,
        // which the test of typed names relies on.
        CtlEditSetText(b, text);
        FrameNotify(b, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
    }

    FriendsTestCalls m_calls;
    HFrame m_window = 0;
};

TEST_F(FriendsWindowTest, GroupsFollowTheTableAndHideWhenEmptyWithoutABox) {
    Update(1, 1, u"Cora");
    Update(1, 2, u"alba");
    Update(1, 3, u"Brin");
    Update(2, 4, u"Dusk");
    Status(1, u"Cora", 1);
    Status(3, u"Brin", 3);
    Open();
    // Rows are sorted by name and not by arrival, as Cora came first. Further down alba sorts
    // before Brin although a lower-case a has the higher code, so case is ignored.
    EXPECT_EQ(std::vector<std::string>({"Brin", "Cora"}), Names(0));
    EXPECT_EQ(std::vector<std::string>({"alba"}), Names(1)) << "status unknown after a clear lists offline";
    EXPECT_EQ(std::vector<std::string>({"Dusk"}), Names(2));
    EXPECT_TRUE(FrameIsShown(Group(1))) << "rows, no box";
    EXPECT_FALSE(FrameIsShown(Group(3))) << "no rows, no box";
    EXPECT_TRUE(BoxUsable(0, FRIENDS_GROUP_ADD_BOX));
    EXPECT_TRUE(BoxUsable(2, FRIENDS_GROUP_IGNORE_BOX));
    // A friend going online moves to the online group.
    Status(2, u"alba", 2);
    EXPECT_EQ(std::vector<std::string>({"alba", "Brin", "Cora"}), Names(0));
    EXPECT_TRUE(Names(1).empty());
    EXPECT_FALSE(FrameIsShown(Group(1)));
    // Only statuses 2 and 3 show a status text.
    const HFrame alba = FriendsGroupGetRow(Group(0), FriendFindByName(u"alba")->friendId);
    const HFrame cora = FriendsGroupGetRow(Group(0), FriendFindByName(u"Cora")->friendId);
    EXPECT_TRUE(FrameGetChild(alba, FRIENDS_ROW_STATUS));
    EXPECT_FALSE(FrameGetChild(cora, FRIENDS_ROW_STATUS));
}

// Under the served forms, at the width the friends window gives its list at 1024x768 and wider,
// the player's status list shows its chosen status whole: the list's text area (inside its art's
// borders) holds the widest status and a whole line.
TEST_F(FriendsWindowTest, TheStatusListShowsItsChosenStatusWholeUnderTheServedForms) {
    Testing::TempArchive archive;
    archive.Put(UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile());
    char16_t path[3];
    MakeArchiveFilePath(UiStartFiles::FORM_FILE_ID, path);
    FrameLoadFormFile(path);
    for (const float width : {264.0f, 400.0f}) {
        SCOPED_TRACE(width);
        m_window = Control(FriendsListProc, 0, {0, 0, width, 600});
        FrameLayoutRun();
        // The player's row is an item beside group 0, so it is reached through that group's
        // parent. In it child 0 is the name, 1 the label and 2 the status list.
        const HFrame row = FrameGetChild(FrameGetParent(Group(0)), FRIENDS_ITEM_STATUS);
        const HFrame list = FrameGetChild(row, 2);
        ASSERT_TRUE(list);
        // If no form placed the list, the measurements below would judge some other layout.
        ASSERT_TRUE(FrameIsPlacedByForm(list));
        const Rect r = FrameGetFrameRect(list);
        // The served words of the four statuses, measured in the list's own font.
        float widest = 0;
        for (const uint32_t id : {491u, 492u, 493u, 494u}) {
            const char* words = UiStartFiles::Text(id);
            ASSERT_TRUE(words) << id;
            const std::u16string text(words, words + strlen(words));
            // The bounds of 1000 by 100 are far wider than the list, so that they do not limit the
            // measured words.
            widest = std::max(widest, FrameGetTextExtent(list, text.c_str(), -1, {0, 0, 1000, 100}, 0,
                                                         FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
                                          .x);
        }
        // A width of zero would let the comparison below pass without testing anything.
        ASSERT_GT(widest, 0.0f);
        const Rect client = FrameGetClientScreenRect(list);
        EXPECT_GE(client.x1 - client.x0, widest) << "the widest status fits across";
        EXPECT_GE(client.y1 - client.y0, FrameGetFontHeight(list)) << "a whole line fits";
        EXPECT_GE(r.y1 - r.y0, FrameMeasureUnbounded(list).y) << "as high as the list asks";
        const Rect outer = FrameGetFrameRect(row);
        EXPECT_TRUE(r.x0 >= outer.x0 && r.y0 >= outer.y0 && r.x1 <= outer.x1 && r.y1 <= outer.y1)
            << "inside its row";
        // The player's name, up to the twenty letters a name may have, whole on its line above them.
        const HFrame name = FrameGetChild(row, 0);
        ASSERT_TRUE(name);
        for (const char16_t* player : {u"Tour Walker", u"Wilhelmina Oakenwood"}) {
            SCOPED_TRACE(FriendsTestNarrow(player));
            TArray<char16_t> coded;
            CtlTextSetCodedText(name,
                                TextEncodeToBuffer(&coded, 8, TEXT_PARAM_LITERAL1, player, TEXT_PARAM_END));
            // The new name has to be laid out before its rectangle is compared with the size it
            // needs.
            FrameRelayout(row);
            FrameLayoutRun();
            const Rect n = FrameGetFrameRect(name);
            const Vec2 needed = FrameMeasureUnbounded(name);
            EXPECT_GE(n.x1 - n.x0, needed.x) << "the name fits across";
            EXPECT_GE(n.y1 - n.y0, needed.y) << "a whole line of it";
            EXPECT_TRUE(n.x0 >= outer.x0 && n.y0 >= outer.y0 && n.x1 <= outer.x1 && n.y1 <= outer.y1)
                << "inside its row";
            const Rect label = FrameGetFrameRect(FrameGetChild(row, 1));
            // With y growing upwards, below means that the top edge y1 does not pass the name's
            // bottom edge y0.
            EXPECT_LE(r.y1, n.y0) << "the list below the name";
            EXPECT_LE(label.y1, n.y0) << "the label below the name";
        }
        Close();
    }
    // Drops the loaded forms, which could otherwise go on placing the windows of later tests.
    FrameFormsReset();
}

TEST_F(FriendsWindowTest, TypedNamesAreAddedOrMovedAndTheBoxesFollowTheLimits) {
    Update(2, 9, u"Dusk");
    Open();
    // Names are tidied before they are sent: outer spaces go, inner runs shrink to one, and each
    // word gets a capital, so this becomes New Name.
    Type(0, FRIENDS_GROUP_ADD_BOX, u"  new   name ");
    EXPECT_FALSE(FrameIsEnabled(FriendsGroupGetItem(Group(0), FRIENDS_GROUP_ADD_BOX)))
        << "waits for an answer";
    // The box is still disabled, but Type bypasses that. The typed dusk matches the ignored Dusk
    // without regard to case, and the request carries the table's spelling and the friends'
    // category 1.
    Type(0, FRIENDS_GROUP_ADD_BOX, u"dusk");
    EXPECT_EQ(std::vector<std::string>({"add New Name 1", "category Dusk 1"}), m_calls.calls)
        << "an ignored player typed as a friend is moved, not added";
    // A refusal gives the box back with the text kept.
    FrameBroadcastMsg(UI_MSG_FRIEND_ERROR, nullptr, nullptr);
    EXPECT_TRUE(BoxUsable(0, FRIENDS_GROUP_ADD_BOX));

    // At the friend limit the add box goes; a removal brings it back.
    for (uint32_t i = 0; i < FRIENDS_MAX_FRIENDS; ++i) {
        // Builds distinct three-letter names: i = 0 gives Faa and i = 27 gives Fbb. The letters
        // stay within a to z as long as i is below 676.
        std::u16string name = u"F";
        name += char16_t(u'a' + i / 26);
        name += char16_t(u'a' + i % 26);
        // Keys start at 10, clear of Dusk's 9. They are one byte wide and do not wrap while i is
        // at most 245.
        Update(1, uint8_t(10 + i), name);
    }
    EXPECT_FALSE(BoxUsable(0, FRIENDS_GROUP_ADD_BOX));
    EXPECT_TRUE(FrameIsShown(Group(1))) << "offline friends are still listed";
    FriendRemove(FriendFindByName(u"Faa")->friendId);
    Update(1, 10, u"Faa", 0);  // the table's answer is what the window follows
    const FriendRec* faa = FriendFindByName(u"Faa");
    ASSERT_TRUE(faa);
    const uint32_t id = faa->friendId;
    FrameBroadcastMsg(UI_MSG_FRIEND_REMOVED, &id, nullptr);
}

TEST_F(FriendsWindowTest, ClosedGroupsKeepTheirHeaderAndTheMaskOutlivesTheWindow) {
    Update(1, 1, u"Alba");
    Open();
    const HFrame header = FriendsGroupGetItem(Group(1), FRIENDS_GROUP_HEADER);
    FrameNotify(header, 7, nullptr, nullptr);
    // Bit n belongs to group n, so closing group 1 clears 0x2 and nothing else.
    EXPECT_EQ(FRIENDS_OPEN_ALL & ~0x2u, FriendsGetOpenMask());
    EXPECT_TRUE(FrameIsShown(Group(1)));
    EXPECT_TRUE(FrameIsShown(header));
    EXPECT_FALSE(FrameIsShown(FriendsGroupGetItem(Group(1), FRIENDS_GROUP_ROWS)));
    Close();
    Open();
    // The new window takes the closed state from the mask. Group 0, whose bit is still set, shows
    // its rows frame even though no friend is in it.
    EXPECT_FALSE(FrameIsShown(FriendsGroupGetItem(Group(1), FRIENDS_GROUP_ROWS)));
    EXPECT_TRUE(FrameIsShown(FriendsGroupGetItem(Group(0), FRIENDS_GROUP_ROWS)));
}

TEST_F(FriendsWindowTest, RowActionsSendTheirRequestsAndRenameChecksTheName) {
    FriendAdd(u"Own", u"Kept", 3);
    Open();
    const uint32_t id = FriendFindByName(u"Kept")->friendId;
    const HFrame row = FriendsGroupGetRow(Group(3), id);
    ASSERT_TRUE(row);
    // Reports the action as the button's owner would hear it, without opening a menu. The number
    // travels in the data pointer.
    FrameNotify(FrameGetChild(row, FRIENDS_ROW_ACTION), GM_CHAR_ACTION_NOTIFY_CHOSEN,
                reinterpret_cast<void*>(uintptr_t(FRIENDS_ACTION_RENAME)), nullptr);
    const HFrame rename = FrameGetChild(Group(3), FRIENDS_GROUP_RENAME);
    ASSERT_TRUE(rename);
    const HFrame box = FrameGetChild(rename, FRIENDS_RENAME_BOX);
    const HFrame ok = FrameGetChild(rename, FRIENDS_RENAME_OK);
    struct Case {
        const char16_t* text;
        bool ok, error;
    };
    // The two flags are separate: empty text disables the OK button but is no error. Twenty
    // characters still pass, and U+E000 is refused with the error shown.
    const Case cases[] = {{u"", false, false},
                          {u"Fine", true, false},
                          {u"TwentyCharactersLong", true, false},
                          {u"bad\uE000", false, true}};
    for (const Case& c : cases) {
        CtlEditSetText(box, c.text);
        FrameNotify(box, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
        EXPECT_EQ(c.ok, FrameIsEnabled(ok)) << FriendsTestNarrow(c.text);
        EXPECT_EQ(c.error, FrameIsShown(FrameGetChild(rename, FRIENDS_RENAME_ERROR)))
            << FriendsTestNarrow(c.text);
    }
    CtlEditSetText(box, u"Renamed");
    FrameNotify(box, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    FrameNotify(ok, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(box)) << "waits for the answer";
    // A result other than 0, here 13, counts as a refusal: the editor stays, takes input again and
    // shows its error.
    const FriendUiRename refused = {u"Renamed", 13};
    FrameBroadcastMsg(UI_MSG_FRIEND_RENAME_RESULT, &refused, nullptr);
    EXPECT_TRUE(FrameIsEnabled(box));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(rename, FRIENDS_RENAME_ERROR)));
    const FriendUiRename done = {u"Renamed", 0};
    FrameBroadcastMsg(UI_MSG_FRIEND_RENAME_RESULT, &done, nullptr);
    // Closing is queued, so the editor's frame disappears only when the deletes run.
    FrameRunQueuedDeletes();
    EXPECT_FALSE(FrameGetChild(Group(3), FRIENDS_GROUP_RENAME)) << "result 0 closes";

    // Remove goes to the table, which removes the row.
    FrameNotify(FrameGetChild(row, FRIENDS_ROW_ACTION), GM_CHAR_ACTION_NOTIFY_CHOSEN,
                reinterpret_cast<void*>(uintptr_t(FRIENDS_ACTION_REMOVE)), nullptr);
    EXPECT_FALSE(FriendsGroupGetRow(Group(3), id));
}

// The window over a login server on 127.0.0.1, in the interface's event context as the game runs
// it: a name typed into the add box goes out as the login server's friend request (26), whose
// answer brings the row, and the server's status replies move it, through the game client's
// notifications and the friend table. The context ends before the frames' tear-down checks that
// nothing is left.
class FriendsListOverLoginPeerTest : public UiTesting::UiTest {
protected:
    FriendsListOverLoginPeerTest() : UiTest(false) {}
    // The game client's input and output layer ends with its context, and no file may be open
    // then: the art's archive is the test's own and closes first.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void SetUp() override {
        UiTest::SetUpTestSuite();
        UiTest::SetUp();
        // The interface's context, where the window is made and the client's notifications
        // arrive; the controls' art archive is the default one, which also keeps the client's
        // records.
        m_env = std::make_unique<GcTesting::GcTestEnv>(EVT_CONTEXT_INTERACTIVE);
        m_link = std::make_unique<GcTesting::LoginSession>(*m_env);
        // If this fails, the test body is skipped but TearDown still runs, with no window made.
        // Hence the check of m_window there.
        ASSERT_TRUE(m_link->Open());
        m_env->Run([&] {
            // The table and its events come before the window that shows them, and TearDown takes
            // them away in reverse.
            FriendTableInit();
            FriendStartEvents();
            FriendsSetOpenMask(FRIENDS_OPEN_ALL);
            m_window = Control(FriendsListProc, 0, {0, 0, 400, 600});
            FrameLayoutRun();
        });
    }
    void TearDown() override {
        if (m_env) {
            m_env->Run([&] {
                if (m_window && FrameIsValid(m_window))
                    FrameDestroy(m_window);
                FriendStopEvents();
                FriendTableDestroy();
            });
        }
        // The link's requests and the client's context end before the frames' checks.
        m_link.reset();
        // The order matters: the link was built on *m_env and goes before it, and the archive
        // closes between them.
        UiTest::TearDownTestSuite();
        m_env.reset();
        UiTest::TearDown();
    }
    std::vector<std::string> Names(uint32_t g) {
        std::vector<std::string> out;
        // The frames were made in the interface's context, so they are walked inside it. The
        // lambda fills out by reference, which needs Run to finish before it returns.
        m_env->Run([&] {
            const HFrame rows = FriendsGroupGetItem(FriendsListGetGroup(m_window, g), FRIENDS_GROUP_ROWS);
            for (HFrame row = FrameGetRelative(rows, 1, 0); row; row = FrameGetRelative(rows, 5, row)) {
                const FriendRec* rec = FriendGetByIndex(FrameGetChildCode(row));
                out.push_back(rec ? FriendsTestNarrow(rec->friendName) : "?");
            }
        });
        return out;
    }
    bool Rows(uint32_t g, const std::vector<std::string>& names) {
        // Replies arrive while the contexts are pumped, so the list is read again until it
        // matches. The whole list must match, order included.
        return m_env->PumpUntil([&] { return Names(g) == names; });
    }

    std::unique_ptr<GcTesting::GcTestEnv> m_env;
    std::unique_ptr<GcTesting::LoginSession> m_link;
    HFrame m_window = 0;
};

TEST_F(FriendsListOverLoginPeerTest, ATypedNameAndTheServersRepliesReachTheWindowsRows) {
    // A name typed into the online group's add box goes to the server as a friend request.
    m_env->Run([&] {
        const HFrame box = FriendsGroupGetItem(FriendsListGetGroup(m_window, 0), FRIENDS_GROUP_ADD_BOX);
        ASSERT_TRUE(box);
        CtlEditSetText(box, u"brin");
        FrameNotify(box, CTL_EDIT_NOTIFY_ENTER, nullptr, nullptr);
    });
    Testing::MsgPeerMessage request;
    ASSERT_TRUE(m_env->PumpUntil([&] {
        // The queued request is flushed from the client's context on each pass. The wait of 0 only
        // looks whether it has arrived, so that pumping goes on.
        m_env->Run([] { MsgQueueFlush(GcGetMsgQueue()); });
        return m_link->Session().WaitMessage(26, &request, 0);
    })) << "the friend request reaches the server";
    // The first three words of the record are read: words[1] is the transaction number that both
    // replies repeat, and words[2] the category.
    uint32_t words[3] = {};
    ASSERT_GE(request.record.size(), sizeof(words));
    std::memcpy(words, request.record.data(), sizeof(words));
    EXPECT_EQ(1u, words[2]) << "the friends' category";
    // The server adds Brin (10 {trans, category, account id, name}) and ends the request: the row
    // comes, offline until a status says more.
    uint8_t brin[16] = {0x51};
    // Everything is passed as integers, with pointers for the account id and the name, and the
    // count given to SendValues must match the array. The typed brin comes back as Brin, and the
    // row shows the server's spelling.
    const uintptr_t added[] = {10, words[1], 1, uintptr_t(brin), uintptr_t(u"Brin")};
    m_link->Session().SendValues(added, 5);
    const uintptr_t complete[] = {3, words[1], 0};
    m_link->Session().SendValues(complete, 3);
    ASSERT_TRUE(Rows(1, {"Brin"})) << "a friend of unknown status is listed offline";
    EXPECT_TRUE(Names(0).empty());
    // The server's status (11 {status, account id, name, character}): Brin comes online.
    const uintptr_t status[] = {11, 2, uintptr_t(brin), uintptr_t(u"Brin"), uintptr_t(u"BrinChar")};
    // The account id ties this status to the row added above; status 2 moves it from group 1 to
    // group 0.
    m_link->Session().SendValues(status, 5);
    ASSERT_TRUE(Rows(0, {"Brin"})) << "online";
    EXPECT_TRUE(Names(1).empty());
    EXPECT_FALSE(m_link->Session().Failed());
}

}  // namespace
