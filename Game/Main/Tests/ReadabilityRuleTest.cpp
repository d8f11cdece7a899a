// The readability rule on small dumps written by hand: what it finds of each kind a person would
// see (a text a parent cuts, a window over another window's text or over the heads-up display, a
// person wearing a skill's name), and what it lets pass (a row at a scrolling page's edge, a line
// whose margin under the baseline a text without descenders does not use).
#include "Game/Main/Tests/PlayerTour.h"

#include <gtest/gtest.h>

namespace PlayerTourTesting {
namespace {

std::set<std::string> Keys(const std::string& dump) {
    Dump d;
    EXPECT_TRUE(ParseDump(dump, &d)) << dump;
    std::set<std::string> keys;
    for (const Finding& f : ReadabilityFindings(d))
        keys.insert(f.Key());
    return keys;
}

// The game view (code 6) with its skill bar (code 113) and a window of its own.
const std::string VIEW =
    "screen\t1024\t768\n"
    "frame\t1\t0\t0\tFrame\t0\t0\t1024\t768\t1\t\n"
    "frame\t6\t1\t6\tFrame\t0\t0\t1024\t768\t1\t\n"
    "frame\t113\t6\t113\tFrame\t352\t720\t320\t40\t1\t\n"
    "frame\t20\t6\t20\tWindow\t100\t100\t400\t300\t1\tLower\n"
    "frame\t21\t20\t0\tText\t120\t150\t100\t20\t1\tUnder text\n";

TEST(ReadabilityRuleTest, AWindowOverAnotherWindowsTextOrTheHudIsFound) {
    // A second window over the first one's text and down over the skill bar.
    const std::set<std::string> keys =
        Keys(VIEW + "frame\t30\t6\t30\tWindow\t150\t120\t400\t640\t1\tUpper\n");
    EXPECT_TRUE(keys.count("window over another window's text: \"Under text\""))
        << ::testing::PrintToString(keys);
    EXPECT_TRUE(keys.count("window over the heads-up display: \"Upper\"")) << ::testing::PrintToString(keys);
    // Beside it, clear of both, nothing.
    EXPECT_TRUE(Keys(VIEW + "frame\t30\t6\t30\tWindow\t600\t100\t300\t300\t1\tBeside\n").empty());
    // A window inside the first one (its own dialog) covers its parent's text by design.
    EXPECT_TRUE(Keys(VIEW + "frame\t30\t20\t30\tWindow\t110\t120\t300\t100\t1\tInside\n").empty());
}

TEST(ReadabilityRuleTest, AWindowStandsInFrontOfAnotherOnlyWhereTheScreenHadNoRoomForIt) {
    // The first window takes most of the screen: a second one of 600 x 500 finds no free place and
    // stands in front, whole.
    const std::string wide =
        "screen\t1024\t768\n"
        "frame\t1\t0\t0\tFrame\t0\t0\t1024\t768\t1\t\n"
        "frame\t6\t1\t6\tFrame\t0\t0\t1024\t768\t1\t\n"
        "frame\t113\t6\t113\tFrame\t352\t720\t320\t40\t1\t\n"
        "frame\t20\t6\t20\tWindow\t100\t50\t800\t600\t1\tLower\n"
        "frame\t21\t20\t0\tText\t120\t150\t100\t20\t1\tUnder text\n";
    EXPECT_TRUE(Keys(wide + "frame\t30\t6\t30\tWindow\t110\t120\t600\t500\t1\tFront\n").empty());
    // One of 100 x 100 would have fitted beside it: over the text, it is found.
    EXPECT_TRUE(Keys(wide + "frame\t30\t6\t30\tWindow\t110\t120\t100\t100\t1\tSmall\n")
                    .count("window over another window's text: \"Under text\""));
}

TEST(ReadabilityRuleTest, ATextAParentCutsIsFoundButNotARowAtAScrollingPagesEdge) {
    const std::string page =
        "frame\t40\t20\t0\tFrame\t110\t200\t300\t50\t1\t\n"
        "frame\t41\t40\t0\tText\t120\t240\t100\t20\t1\tCut text\n"
        "fit\t41\t1\t120\t240\t80\t19\t80\n"
        "clip\t41\t120\t240\t100\t10\n";
    EXPECT_TRUE(Keys(VIEW + page).count("text cut by its parent: \"Cut text\""));
    // The same row, its page beside a scroll bar that shows: a person scrolls to read it.
    EXPECT_TRUE(Keys(VIEW + page + "frame\t42\t20\t0\tScroll\t420\t200\t12\t50\t1\t\n").empty());
    // The same row in a view's list (the chat's log), which scrolls by pixels without a bar.
    std::string inView = page;
    inView.replace(inView.find("frame\t40\t20\t"), 12, "frame\t40\t39\t");
    EXPECT_TRUE(Keys(VIEW + "frame\t39\t20\t0\tView\t110\t200\t300\t50\t1\t\n" + inView).empty());
    // Cut at the side, the scroll bar does not help.
    const std::string side =
        "frame\t41\t40\t0\tText\t350\t210\t100\t20\t1\tSide text\n"
        "fit\t41\t1\t350\t210\t90\t19\t90\n"
        "clip\t41\t350\t210\t60\t20\n"
        "frame\t42\t20\t0\tScroll\t420\t200\t12\t50\t1\t\n";
    EXPECT_TRUE(Keys(VIEW + "frame\t40\t20\t0\tFrame\t110\t200\t300\t50\t1\t\n" + side)
                    .count("text cut by its parent: \"Side text\""));
}

// A line laid 2 pixels below its frame cuts a "g" but not the digits of a number.
TEST(ReadabilityRuleTest, ALineOverItsFrameCountsWhereItsLettersAre) {
    const auto dump = [](const std::string& text) {
        return VIEW + "frame\t50\t20\t0\tText\t120\t300\t200\t16\t1\t" + text +
               "\nfit\t50\t1\t120\t299\t150\t19\t150\n";
    };
    EXPECT_TRUE(Keys(dump("Energy storage")).count("text taller than its frame: \"Energy storage\""));
    EXPECT_TRUE(Keys(dump("480")).empty());
}

// A person named as one of the world's skills wears another text's words.
TEST(ReadabilityRuleTest, APersonNamedAsASkillIsFound) {
    const std::map<uint32_t, std::string> skills = TextNames::TableTexts("s_skill", "name");
    ASSERT_FALSE(skills.empty());
    const std::string skill = skills.begin()->second;
    const std::string dump =
        VIEW + "self\t5\nagent\t5\t1\t10\t10\t1\tAldwin\nagent\t7\t1\t20\t20\t1\t" + skill + "\n";
    const std::set<std::string> keys = Keys(dump);
    EXPECT_EQ(1u, keys.size()) << ::testing::PrintToString(keys);
    EXPECT_TRUE(keys.count("another text's words as a person's name: \"" + skill + "\""));
}

}  // namespace
}  // namespace PlayerTourTesting
