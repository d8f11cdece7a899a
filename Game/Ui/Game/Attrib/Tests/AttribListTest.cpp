// The attribute list over the live character client: rows follow the agent's listed attributes,
// the rank buttons show, enable and label themselves by map and points, and a plus click goes to
// the server while only the client's announcement changes the row.
#include "Game/Ui/Game/Attrib/Attrib.h"

#include "Engine/Controls/Ctl.h"
#include "Game/Char/CharMsg.h"
#include "Game/Char/Tests/CharTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace AttribListTestLocal {

namespace attriblisttest {

constexpr AgentId ME = 20;
constexpr uint32_t PLAYER = 9;

using Words = std::vector<uint32_t>;

// The character has a real attribute record, and the list under test reads it through the client.
// Tests change the record with the client's own calls and then look at the row's frames, so each
// check covers the notice as well as the drawing state.
class AttribListTest : public CharTest::CharWorld {
protected:
    void SetUp() override {
        CharWorld::SetUp();
        Controlled(ME, PLAYER, 100, 100);
        // Takes the first three attributes of profession 1 from the constant data instead of fixed
        // ids. The ASSERT below stops the test if the data holds fewer, before attribs is indexed.
        for (uint32_t a = 0; a < CHAR_ATTRIBS && attribs.size() < 3; ++a)
            if (ConstAttribGetProfession(a) == 1)
                attribs.push_back(a);
        ASSERT_EQ(3u, attribs.size());
        // The record has to exist before professions and ranks can be set on it. It starts with 20
        // points, which the raise button depends on.
        ASSERT_TRUE(CharCliAttribCreate(ME, 20, 0));
        ASSERT_TRUE(CharCliProfessionSet(ME, 1, 0, 0));
        ASSERT_TRUE(CharCliAttribSetOne(ME, attribs[0], 2, 2));
        // Rank 0 gives the tests a row with nothing to lower, beside the first attribute's rank of
        // 2.
        ASSERT_TRUE(CharCliAttribSetOne(ME, attribs[1], 0, 0));
    }
    void TearDown() override {
        if (FrameIsValid(list))
            FrameDestroy(list);
        FrameReleaseDeadIds();
        CharCliContextReset();
        CharWorld::TearDown();
    }
    void MakeList() {
        list = FrameCreate(0, 0, 5, AttribListProc, nullptr, nullptr);
        // The list is told its agent by message after creation; the id itself is passed in the
        // pointer argument.
        FrameSendMsg(list, ATTRIB_LIST_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(ME)), nullptr);
    }
    Words Rows() {
        Words rows;
        const HFrame items = AttribListGetList(list);
        // Reads the children in the order the list frame holds them, which need not be sorted by
        // attribute.
        for (HFrame child = FrameGetRelative(items, 1, 0); child; child = FrameGetRelative(items, 5, child))
            rows.push_back(FrameGetChildCode(child));
        return rows;
    }
    HFrame Ctl(uint32_t attrib, uint32_t code) {
        return FrameGetChild(CtlFrameListGetItemFrameId(AttribListGetList(list), attrib), code);
    }
    // The button sits one level down, as child 0 of the row's control.
    HFrame Button(uint32_t attrib, uint32_t code) { return FrameGetChild(Ctl(attrib, code), 0); }
    static std::u16string Number(uint32_t n) {
        TArray<char16_t> coded;
        TextEncodeToBuffer(&coded, 4, TEXT_PARAM_NUM1, n, TEXT_PARAM_END);
        return coded.Ptr();
    }
    std::u16string Rank(uint32_t attrib) {
        TArray<char16_t> coded;
        CtlTextGetCodedText(FrameGetChild(Ctl(attrib, ATTRIB_ROW_LEVEL), 0), &coded);
        // A label without text gives an empty string here, so no string is built from the pointer
        // of an empty array.
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    uint32_t RankColor(uint32_t attrib) {
        uint32_t color = 0;
        // Message numbers belong to the control that receives them: 87 asks a text control for its
        // colour, while a bar answers it with its maximum.
        FrameSendMsg(FrameGetChild(Ctl(attrib, ATTRIB_ROW_LEVEL), 0), 87, nullptr, &color);
        return color;
    }

    Words attribs;
    HFrame list = 0;
};

TEST_F(AttribListTest, RowsFollowTheAgentsListedAttributes) {
    MakeList();
    Words listed;
    // The enumeration keeps its place in index, so it must be set back to 0 before each new pass.
    uint32_t index = 0;
    while (const CharAttribEntry* entry = CharCliAttribEnumListed(ME, &index))
        listed.push_back(entry->attrib);
    ASSERT_GE(listed.size(), 3u) << "the profession lists its attributes";
    EXPECT_EQ(listed, Rows());
    // One more listed by the server gets its row; an unlisted one loses it (once).
    uint32_t other = 0;
    // Looks for an attribute the character does not list yet, skipping professions 0 and 1. The
    // loop has no bound and relies on the data holding such an attribute.
    while (ConstAttribGetProfession(other) == 1 || ConstAttribGetProfession(other) == 0)
        ++other;
    ASSERT_TRUE(CharCliAttribSetOne(ME, other, 1, 1));
    Words expected;
    index = 0;
    while (const CharAttribEntry* entry = CharCliAttribEnumListed(ME, &index))
        expected.push_back(entry->attrib);
    EXPECT_EQ(listed.size() + 1, expected.size());
    // Both sides are sorted because the place of the new row is not what is tested here.
    std::sort(expected.begin(), expected.end());
    Words rows = Rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(expected, rows);
    // The temporary vector lives until the end of the full statement, so its data stays valid
    // while the broadcast runs.
    FrameBroadcastMsg(UI_MSG_ATTRIB_UNLISTED, Words{ME, attribs[1]}.data(), nullptr);
    FrameBroadcastMsg(UI_MSG_ATTRIB_UNLISTED, Words{ME, attribs[1]}.data(), nullptr);  // gone already
    FrameBroadcastMsg(UI_MSG_ATTRIB_UNLISTED, Words{ME + 1, attribs[0]}.data(), nullptr);
    // Three notices remove one row: the second names a row that is gone, and the third names
    // another agent.
    EXPECT_EQ(expected.size() - 1, Rows().size());
    EXPECT_EQ(0u, CtlFrameListGetItemFrameId(AttribListGetList(list), attribs[1]));
    FrameSendMsg(list, ATTRIB_LIST_MSG_SET_AGENT, reinterpret_cast<void*>(uintptr_t(ME + 7)), nullptr);
    EXPECT_TRUE(Rows().empty()) << "an agent without attributes has no rows";
}

TEST_F(AttribListTest, RankButtonsByMapPointsAndRank) {
    MakeList();
    const uint32_t a = attribs[0], zero = attribs[1];
    // A copy, so costNext stays the price of going from rank 2 to 3 whatever the client's record
    // becomes later.
    const CharAttribEntry entry = *CharCliAttribGet(ME, a);
    // Explorable map: lowering needs the alternate session (not this one); raising needs the points.
    EXPECT_TRUE(FrameIsShown(Button(a, ATTRIB_ROW_DEC)));
    EXPECT_FALSE(FrameIsEnabled(Button(a, ATTRIB_ROW_DEC)));
    EXPECT_FALSE(FrameIsShown(Button(zero, ATTRIB_ROW_DEC))) << "nothing bought, nothing to lower";
    EXPECT_TRUE(FrameIsShown(Button(a, ATTRIB_ROW_INC)));
    EXPECT_TRUE(FrameIsEnabled(Button(a, ATTRIB_ROW_INC)));
    ASSERT_TRUE(CharCliAttribSetPoints(ME, entry.costNext - 1));
    EXPECT_FALSE(FrameIsEnabled(Button(a, ATTRIB_ROW_INC))) << "one point short";
    MissionMap(PLAYER, MISSION_MAP_OUTPOST);
    // Sets the same rank again so that the client announces the attribute and the row is judged
    // anew under the outpost's rules.
    ASSERT_TRUE(CharCliAttribSetOne(ME, a, 2, 2));
    EXPECT_TRUE(FrameIsEnabled(Button(a, ATTRIB_ROW_DEC))) << "outposts allow lowering";
    // The top rank has no plus.
    ASSERT_TRUE(CharCliAttribSetOne(ME, a, CHAR_ATTRIB_MAX_LEVEL, CHAR_ATTRIB_MAX_LEVEL));
    EXPECT_FALSE(FrameIsShown(Button(a, ATTRIB_ROW_INC)));

    struct RankRow {
        uint32_t base, value, color;
    };
    // The label shows the second number and the colour compares it with the base: against base 5,
    // 8 counts as above and 3 as below.
    for (const RankRow& r : {RankRow{5, 5, ATTRIB_RANK_EQUAL}, RankRow{5, 8, ATTRIB_RANK_ABOVE},
                             RankRow{5, 3, ATTRIB_RANK_BELOW}}) {
        ASSERT_TRUE(CharCliAttribSetOne(ME, a, r.base, r.value));
        EXPECT_EQ(Number(r.value), Rank(a));
        EXPECT_EQ(r.color, RankColor(a)) << r.value;
    }
}

TEST_F(AttribListTest, APlusClickAsksTheServerAndTheAnswerRefreshesTheRow) {
    MakeList();
    const uint32_t a = attribs[0];
    (void)Sent();
    CtlBtnClick(Button(a, ATTRIB_ROW_INC));
    const std::vector<Testing::MsgPeerMessage> sent = Sent();
    // One click makes exactly one request; whatever was sent earlier was emptied out just before
    // it.
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(15u, sent[0].id);
    EXPECT_EQ(Number(3), Rank(a)) << "the client raises at once and announces it";
    // The server's answer: the confirmation and the rank it keeps.
    ASSERT_TRUE(CharCliAttribConfirm(ME, 0));
    // Base 3 with a shown rank of 4 differs from the client's own guess of 3, so the label and the
    // colour must both follow the server.
    ASSERT_TRUE(CharCliAttribSetOne(ME, a, 3, 4));
    EXPECT_EQ(Number(4), Rank(a));
    EXPECT_EQ(ATTRIB_RANK_ABOVE, RankColor(a));
}

TEST(AttribRankLookTest, ImagesColoursAndLabelOffsetsByState) {
    struct Row {
        uint32_t kind;
        bool enabled, pushed, hot;
        uint32_t image, color;
        float dx, dy;
    };
    // The image is kind * 4 plus a state: 0 plain, 1 hot, 2 pushed, 3 disabled. Disabled wins over
    // pushed and hot, so kind 1 disabled gives 4 + 3 = 7, pushed or not. Its label still moves
    // with the press, from -3 to -4. Pushing alone leaves the colour unchanged; hot changes it
    // only while enabled.
    const Row rows[] = {
        {0, true, false, false, 0, 0xfff0f0f0, 0, -1},   {0, true, false, true, 1, 0xfffff5df, -1, -1},
        {0, true, true, true, 2, 0xfffff5df, -1, -1},    {0, false, true, true, 3, 0xffa0a0a0, -2, -2},
        {1, true, false, false, 4, 0xfff0f0f0, 0, -2},   {1, true, true, false, 6, 0xfff0f0f0, 0, -3},
        {1, false, false, false, 7, 0xffa0a0a0, -1, -3}, {1, false, true, false, 7, 0xffa0a0a0, -1, -4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.kind) + " " + std::to_string(r.enabled) + std::to_string(r.pushed) +
                     std::to_string(r.hot));
        EXPECT_EQ(r.image, AttribRankImage(r.kind, r.enabled, r.pushed, r.hot));
        EXPECT_EQ(r.color, AttribRankLabelColor(r.enabled, r.hot));
        const Vec2 d = AttribRankLabelOffset(r.kind, r.enabled, r.pushed, r.hot);
        EXPECT_FLOAT_EQ(r.dx, d.x);
        EXPECT_FLOAT_EQ(r.dy, d.y);
    }
}

}  // namespace attriblisttest

}  // namespace AttribListTestLocal
