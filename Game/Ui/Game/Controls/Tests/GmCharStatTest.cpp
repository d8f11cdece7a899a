// The attribute tooltip and the character statistic over the live character client: the lines a
// tip shows for its styles, the shortfall it names, tips and stats that follow the client's
// notices, and the stat labels.
#include "Game/Ui/Game/Controls/GmCharStat.h"

#include "Engine/Controls/Ctl.h"
#include "Game/Char/Tests/CharTestWorld.h"
#include "Game/Ui/Controls/UiCtlStat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GmCharStatTestLocal {

namespace gmcharstattest {

constexpr AgentId ME = 20;
constexpr uint32_t PLAYER = 9;

// The u16string constructor reads up to a zero terminator, so an empty array is turned into an
// empty string without touching its pointer.
std::u16string Coded(const TArray<char16_t>& coded) {
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
}

class GmCharStatTest : public CharTest::CharWorld {
protected:
    void SetUp() override {
        CharWorld::SetUp();
        Controlled(ME, PLAYER, 100, 100);
        // An attribute of the character's primary profession, so that it can be raised.
        for (attrib = 0; attrib < CHAR_ATTRIBS && ConstAttribGetProfession(attrib) != 1; ++attrib) {
        }
        ASSERT_LT(attrib, CHAR_ATTRIBS);
        // The attribute starts with 3 points to spend. TipLinesFollowTheStylesInOrder counts on
        // that number when it expects a shortfall of next - 3.
        ASSERT_TRUE(CharCliAttribCreate(ME, 3, 0));
        ASSERT_TRUE(CharCliProfessionSet(ME, 1, 0, 0));
        // Base rank 5 and current rank 7 differ on purpose: the rank line then uses text 708,
        // while an equal pair such as 5 and 5 uses 707.
        ASSERT_TRUE(CharCliAttribSetOne(ME, attrib, 5, 7));
        // Encoded once, after attrib is settled, because Text() embeds this coded name in each
        // line it builds.
        TextEncodeIdToBuffer(&name, ConstAttribGetName(attrib));
    }
    void TearDown() override {
        // Frames go before the client context is reset, and the base fixture is torn down last,
        // the reverse of SetUp. The validity check skips a frame that is already gone.
        for (HFrame frame : frames)
            if (FrameIsValid(frame))
                FrameDestroy(frame);
        FrameReleaseDeadIds();
        CharCliContextReset();
        CharWorld::TearDown();
    }
    // Builds the text straight from the client's present state without a frame, so calling it
    // again after a change gives the fresh text to hold a frame against.
    std::u16string Tip(uint32_t styles) {
        TArray<char16_t> coded;
        GmTipCharAttribText(ME, attrib, styles, &coded);
        return Coded(coded);
    }
    // The expected text: segments joined as the tip joins lines.
    static std::u16string Lines(const std::vector<std::vector<std::u16string>>& lines) {
        TArray<char16_t> coded;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Text 2 goes in twice between lines and not before the first, so three lines get two
            // separators, four appended ids in all. Segments within one line are joined with
            // nothing between them.
            if (i) {
                TextAppendIdToBuffer(&coded, 2);
                TextAppendIdToBuffer(&coded, 2);
            }
            for (const std::u16string& segment : lines[i])
                TextAppendCodedToBuffer(&coded, segment.c_str());
        }
        return Coded(coded);
    }
    // The count of numbers picks the parameter layout: a single number follows the name, while two
    // or three come before it. Pass one to three numbers, since the default case reads n[0] to
    // n[2] and would ignore a fourth.
    std::u16string Text(TextId id, std::initializer_list<uint32_t> numbers) {
        TArray<char16_t> coded;
        const uint32_t* n = numbers.begin();
        switch (numbers.size()) {
            case 1:
                TextEncodeToBuffer(&coded, id, TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_NUM1, n[0],
                                   TEXT_PARAM_END);
                break;
            case 2:
                TextEncodeToBuffer(&coded, id, TEXT_PARAM_NUM1, n[0], TEXT_PARAM_NUM2, n[1],
                                   TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_END);
                break;
            default:
                TextEncodeToBuffer(&coded, id, TEXT_PARAM_NUM1, n[0], TEXT_PARAM_NUM2, n[1], TEXT_PARAM_NUM3,
                                   n[2], TEXT_PARAM_CODED1, name.Ptr(), TEXT_PARAM_END);
                break;
        }
        return Coded(coded);
    }
    static std::u16string Number(uint32_t n) {
        TArray<char16_t> coded;
        TextEncodeToBuffer(&coded, 4, TEXT_PARAM_NUM1, n, TEXT_PARAM_END);
        return Coded(coded);
    }
    static std::u16string Id(TextId id) {
        TArray<char16_t> coded;
        TextEncodeIdToBuffer(&coded, id);
        return Coded(coded);
    }
    // Frames made here are recorded so that TearDown destroys them even when an assertion ends the
    // test early.
    HFrame Make(FrameProc proc, uint32_t styles, void* param) {
        const HFrame frame = FrameCreate(0, styles, 5, proc, param, nullptr);
        frames.push_back(frame);
        return frame;
    }
    static std::u16string MlText(HFrame frame) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(frame, 0), &coded);
        return Coded(coded);
    }

    // Found by SetUp as the first attribute of profession 1. Tests use this index rather than a
    // fixed one.
    uint32_t attrib = 0;
    TArray<char16_t> name;
    std::vector<HFrame> frames;
};

TEST_F(GmCharStatTest, TipLinesFollowTheStylesInOrder) {
    // A copy, so cost and next keep the values for rank 5 through the later client calls. They
    // still fit the second half because the base rank stays 5 there.
    const CharAttribEntry entry = *CharCliAttribGet(ME, attrib);
    ASSERT_EQ(5, entry.baseValue);
    ASSERT_GT(entry.costNext, 3) << "the fixture's three points fall short of the next rank";
    const uint32_t cost = uint32_t(entry.costCurrent), next = uint32_t(entry.costNext);

    // With no styles the tip is a single line: name, text 2, then description.
    EXPECT_EQ(Lines({{Id(ConstAttribGetName(attrib)), Id(2), Id(ConstAttribGetDescription(attrib))}}),
              Tip(0));
    EXPECT_EQ(Lines({{Text(708, {5, 7})}}), Tip(GM_TIP_CHAR_ATTRIB_RANK));
    // In an explorable map lowering needs the alternate session; the shortfall is exact.
    EXPECT_EQ(Lines({{Text(708, {5, 7})},
                     {Text(709, {cost, 5, 4}), Id(710)},
                     {Text(711, {next, 5, 6}), Text(712, {next - 3})}}),
              Tip(GM_TIP_CHAR_ATTRIB_RANK | GM_TIP_CHAR_ATTRIB_LOWER | GM_TIP_CHAR_ATTRIB_RAISE));

    MissionMap(PLAYER, MISSION_MAP_OUTPOST);
    ASSERT_TRUE(CharCliAttribSetPoints(ME, int32_t(next)));
    ASSERT_TRUE(CharCliAttribSetOne(ME, attrib, 5, 5));
    EXPECT_EQ(Lines({{Text(707, {5, 5})}, {Text(709, {cost, 5, 4})}, {Text(711, {next, 5, 6})}}),
              Tip(GM_TIP_CHAR_ATTRIB_RANK | GM_TIP_CHAR_ATTRIB_LOWER | GM_TIP_CHAR_ATTRIB_RAISE));
}

TEST_F(GmCharStatTest, TipFramesFollowTheirAgentAndAttribute) {
    GmTipCharAttribParam param{ME, attrib};
    const HFrame tip = Make(GmTipCharAttribProc, GM_TIP_CHAR_ATTRIB_RAISE, &param);
    EXPECT_EQ(Tip(GM_TIP_CHAR_ATTRIB_RAISE), MlText(tip));
    // Kept so the check below can show that the text really changed, not merely that frame and
    // client agree.
    const std::u16string shortOf = MlText(tip);
    ASSERT_TRUE(CharCliAttribSetPoints(ME, 100));  // points changed: the shortfall line goes
    EXPECT_EQ(Tip(GM_TIP_CHAR_ATTRIB_RAISE), MlText(tip));
    EXPECT_NE(shortOf, MlText(tip));
    // Created before the rank changes, so it can show 6 and 9 only by refreshing itself.
    const HFrame rank = Make(GmTipCharAttribProc, GM_TIP_CHAR_ATTRIB_RANK, &param);
    ASSERT_TRUE(CharCliAttribSetOne(ME, attrib, 6, 9));
    EXPECT_EQ(Lines({{Text(708, {6, 9})}}), MlText(rank));
}

TEST_F(GmCharStatTest, StatsShowLabelValueAndTheirTips) {
    uint32_t values[CHAR_STATS] = {};
    values[9] = 12;
    values[13] = 30;
    values[14] = 50;
    // Sent before any frame exists, so the first value check covers what a frame reads on
    // creation; the resend at the end covers updates.
    ASSERT_TRUE(CharCliRecvStats(values));
    uint32_t level = 9, second = 13, other = 4;
    const HFrame levelFrame = Make(GmCharStatProc, 0, &level);
    const HFrame stat = FrameGetChild(levelFrame, 0);
    TArray<char16_t> coded;
    CtlTextGetCodedText(FrameGetChild(stat, UI_CTL_STAT_NAME), &coded);
    EXPECT_EQ(Id(768), Coded(coded));
    CtlTextGetCodedText(FrameGetChild(stat, UI_CTL_STAT_VALUE), &coded);
    EXPECT_EQ(Number(12), Coded(coded));
    EXPECT_TRUE(FrameHasTooltip(stat));

    TArray<char16_t> tip;
    GmCharStatTipText(13, &tip);
    TArray<char16_t> expected;
    // With stat 13 at 30 and stat 14 at 50, the tip is expected to give 20, which is 50 - 30, and
    // then 50.
    TextEncodeToBuffer(&expected, 773, TEXT_PARAM_NUM1, 20, TEXT_PARAM_NUM2, 50, TEXT_PARAM_END);
    EXPECT_EQ(Coded(expected), Coded(tip));
    tip.Clear();
    GmCharStatTipText(9, &tip);
    EXPECT_EQ(Id(769), Coded(tip));

    log.Clear();
    // The named stat goes first because the log is not cleared between the two frames; stat 4's
    // message would otherwise spoil the negative check.
    Make(GmCharStatProc, 0, &second);
    EXPECT_FALSE(log.Contains("GmCharStat has no name"));
    Make(GmCharStatProc, 0, &other);
    EXPECT_TRUE(log.Contains("GmCharStat has no name for stat 4."));

    log.Clear();

    values[9] = 13;
    ASSERT_TRUE(CharCliRecvStats(values));
    // Reads the same child of the frame made at the start, so 13 can appear only if that frame
    // took up the new stats.
    CtlTextGetCodedText(FrameGetChild(stat, UI_CTL_STAT_VALUE), &coded);
    EXPECT_EQ(Number(13), Coded(coded)) << "the level follows the client";
}

}  // namespace gmcharstattest

}  // namespace GmCharStatTestLocal
