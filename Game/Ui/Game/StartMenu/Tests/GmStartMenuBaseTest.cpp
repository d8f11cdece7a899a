// The start menu's item table and its availability and enabling rules over the map, the rights,
// observing and the handheld platform; the key lookup; the pinned icons' record flags and anchors.
#include "Game/Ui/Game/StartMenu/GmStartMenu.h"

#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace GmStartMenuBaseTestLocal {

// Compares the start menu's item table, display order and rule functions with fixed expected
// values, written largely as text so that a mismatch shows a whole list at once. The rule tests
// fill in a GmStartMenuState by hand and pass item flags to the rules, so they need no map to be
// entered. The remaining tests call the key lookup, the record flag conversions and the anchor
// choice directly. No test changes data that another one uses.
TEST(GmStartMenuBase, ItemTableGolden) {
    std::ostringstream all;
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
        const GmStartMenuItemDef& d = GmStartMenuGetItem(item);
        all << item << ':' << d.keyAction << ',' << std::hex << d.flags << ',' << d.textId << std::dec << ','
            << d.iconCell << ',' << d.iconPref << ' ';
    }
    EXPECT_EQ(
        "0:184,4048,34b,2,39 1:138,48,34c,0,40 2:143,40,8c35,3,41 3:135,0,34e,9,42 4:185,0,34f,8,43 "
        "5:186,0,350,7,44 6:228,0,10dea,17,45 7:139,48,351,1,46 8:140,0,352,6,47 9:182,4,353,12,48 "
        "10:194,480,354,14,49 11:194,100,355,15,49 12:141,0,356,11,50 13:191,10,357,13,51 "
        "14:191,1200,ba74,13,51 15:142,40,358,5,53 16:189,2000,47f,10,54 ",
        all.str());
    uint32_t count = 0;
    const uint32_t* order = GmStartMenuGetOrder(&count);
    std::string listed;
    // Entries at or above START_MENU_ITEMS are not items but gaps, printed as a dash. The expected
    // list has three of them and names each of the 17 items once, so the count must be 20.
    for (uint32_t i = 0; i < count; ++i)
        listed += order[i] >= START_MENU_ITEMS ? "- " : std::to_string(order[i]) + " ";
    EXPECT_EQ("3 12 6 - 16 13 14 5 4 - 10 11 9 8 - 15 2 0 7 1 ", listed);
}

// Which items a state lists (availability) and which of them may be chosen (enabling).
struct RuleCase {
    const char* what;
    GmStartMenuState state;
    // Written exactly as Items prints: ascending numbers with a space after each, so the trailing
    // space belongs to the match.
    const char* available;
    const char* enabled;
};

// Both rules have this signature. The flags come from the real item table, so a change to either
// the table or a rule shows up here.
std::string Items(bool (*rule)(uint32_t, const GmStartMenuState&), const GmStartMenuState& s) {
    std::string out;
    for (uint32_t item = 0; item < START_MENU_ITEMS; ++item) {
        if (rule(GmStartMenuGetItem(item).flags, s))
            out += std::to_string(item) + " ";
    }
    return out;
}

// The two starting states. Each variant in the rule table copies one and changes a single field,
// so a difference in its lists comes from that field.
constexpr GmStartMenuState OUTPOST = {0, 1, 0, false, false, false, false, false, false};
constexpr GmStartMenuState EXPLORABLE = {1, 2, 0, false, false, false, false, false, false};

TEST(GmStartMenuBase, RulesOverMapRightsObservingAndHandheld) {
    // Takes away the enabling of 0, 1, 2, 7 and 15, the items that carry flag 0x40.
    GmStartMenuState observing = OUTPOST;
    observing.observing = true;
    GmStartMenuState handheld = OUTPOST;
    handheld.handheld = true;
    GmStartMenuState category5 = EXPLORABLE;
    category5.category5 = true;
    // Differs from the plain explorable case only in disabling item 9, the one item with flag 0x4.
    GmStartMenuState type4 = EXPLORABLE;
    type4.mapType = 4;
    GmStartMenuState flag80000 = OUTPOST;
    flag80000.mapFlags = 0x80000;
    GmStartMenuState scored = OUTPOST;
    scored.scores = true;
    GmStartMenuState explorable40000 = EXPLORABLE;
    explorable40000.mapFlags = 0x40000;
    // Paired with category5 above: the field disables items 0, 1 and 7 in an explorable map but
    // nothing in an outpost.
    GmStartMenuState outpostCategory5 = OUTPOST;
    outpostCategory5.category5 = true;
    // Listing and enabling are independent. In the plain outpost, item 11 is enabled but not
    // listed, while item 16 is listed but not enabled.
    const RuleCase cases[] = {
        {"outpost", OUTPOST, "0 1 2 3 4 5 6 7 8 9 10 12 14 15 16 ", "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 "},
        {"explorable", EXPLORABLE, "0 1 2 3 4 5 6 7 8 9 10 12 13 15 16 ",
         "0 1 2 3 4 5 6 7 8 9 11 12 13 14 15 "},
        {"observing: 11 in place of 10, the game windows off", observing,
         "0 1 2 3 4 5 6 7 8 9 11 12 14 15 16 ", "3 4 5 6 8 9 10 11 12 13 14 "},
        {"handheld: no aggregate inventory", handheld, "1 2 3 4 5 6 7 8 9 10 12 14 15 16 ",
         "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 "},
        {"category 5 explorable", category5, "0 1 2 3 4 5 6 7 8 9 10 12 13 15 16 ",
         "2 3 4 5 6 8 9 11 12 13 14 15 "},
        {"category 5 outpost keeps them", outpostCategory5, "0 1 2 3 4 5 6 7 8 9 10 12 14 15 16 ",
         "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 "},
        {"map type 4", type4, "0 1 2 3 4 5 6 7 8 9 10 12 13 15 16 ", "0 1 2 3 4 5 6 7 8 11 12 13 14 15 "},
        {"map flag 0x80000", flag80000, "0 1 2 3 4 5 6 7 8 9 10 12 14 15 16 ",
         "0 1 2 3 4 5 6 7 8 9 10 11 12 13 15 "},
        {"scores", scored, "0 1 2 3 4 5 6 7 8 9 10 12 14 15 16 ",
         "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 "},
        {"explorable 0x40000", explorable40000, "0 1 2 3 4 5 6 7 8 9 10 12 13 15 16 ",
         "0 1 2 3 4 5 6 7 8 9 11 12 13 14 15 16 "},
    };
    for (const RuleCase& c : cases) {
        EXPECT_EQ(c.available, Items(GmStartMenuRuleAvailable, c.state)) << c.what;
        EXPECT_EQ(c.enabled, Items(GmStartMenuRuleEnabled, c.state)) << c.what;
    }
}

// Passes bare flag values because no item in the table carries 0x1, 0x2 or 0x800. The state gains
// rights step by step, so the order of the checks matters.
TEST(GmStartMenuBase, RightsGateTheStaffFlags) {
    GmStartMenuState s = OUTPOST;
    EXPECT_FALSE(GmStartMenuRuleAvailable(0x1, s));
    EXPECT_FALSE(GmStartMenuRuleAvailable(0x2, s));
    s.gameMaster = true;
    // Game master rights open 0x2 alone; 0x1 waits for the developer right.
    EXPECT_FALSE(GmStartMenuRuleAvailable(0x1, s));
    EXPECT_TRUE(GmStartMenuRuleAvailable(0x2, s));
    s.developer = true;
    EXPECT_TRUE(GmStartMenuRuleAvailable(0x3, s));
    EXPECT_FALSE(GmStartMenuRuleEnabled(0x800, s)) << "0x800 only in an explorable map with 0x40000";
    s.mapKind = 1;
    s.mapFlags = 0x40000;
    EXPECT_TRUE(GmStartMenuRuleEnabled(0x800, s));
    // The same state that enables 0x800 refuses 0x400, as item 10, which carries it, is disabled
    // in explorable maps.
    EXPECT_FALSE(GmStartMenuRuleEnabled(0x400, s));
}

TEST(GmStartMenuBase, KeyLookupStepsThroughEveryItemOfTheKey) {
    // Must start at 0 for a new key. Each hit raises it by one, so the next call finds the
    // following item; a miss returns START_MENU_ITEMS and leaves it unchanged.
    uint32_t counter = 0;
    EXPECT_EQ(10u, GmStartMenuFindItemByKey(194, &counter));
    EXPECT_EQ(11u, GmStartMenuFindItemByKey(194, &counter));
    EXPECT_EQ(START_MENU_ITEMS, GmStartMenuFindItemByKey(194, &counter));
    EXPECT_EQ(2u, counter);
    counter = 0;
    EXPECT_EQ(START_MENU_ITEMS, GmStartMenuFindItemByKey(999, &counter));
    EXPECT_EQ(0u, counter);
    EXPECT_EQ(49u, GmStartMenuGetIconPref(11));
    // Items run from 0 to 16, so 17 is the first number out of range.
    EXPECT_ASSERT(GmStartMenuGetIconPref(17), "No valid case for switch variable 'item'");
    EXPECT_ASSERT(GmStartMenuIsItemEnabled(17), "item < START_MENU_ITEMS");
}

TEST(GmStartMenuBase, IconRecordBitsMapBothWays) {
    // Record bit first, placement bit second. The mapping is no plain shift: 0x04 becomes 0x02,
    // but 0x08 becomes 0x10.
    const uint32_t pairs[][2] = {{0x02, 0x01}, {0x04, 0x02}, {0x08, 0x10}, {0x10, 0x08}, {0x20, 0x04}};
    for (const auto& p : pairs) {
        // Bit 0x01 is set in each record, even for a placement of 0, and is dropped on the way
        // back.
        EXPECT_EQ(0x01u | p[0], GmStartMenuRecordFlags(p[1])) << p[1];
        EXPECT_EQ(p[1], GmStartMenuPlacementFlags(p[0] | 0x01)) << p[0];
    }
    EXPECT_EQ(0x01u, GmStartMenuRecordFlags(0));
}

TEST(GmStartMenuBase, AnchorsFollowTheNearestSideTiesKeepingTheEdge) {
    const Vec2 icon = {24, 24};
    const Vec2 view = {1000, 500};
    struct Case {
        Vec2 point;
        // 0x2 is left, 0x4 lower, 0x8 right and 0x10 upper. An axis adds no bit when the icon's
        // centre is nearer the view's centre than its sides are to the edges: at x = 488 the
        // centre is 500, exactly half of 1000.
        uint32_t anchors;
    } cases[] = {
        {{10, 10}, 0x2 | 0x4},     // lower left
        {{960, 460}, 0x8 | 0x10},  // upper right
        {{488, 238}, 0},           // centred both ways
        {{488, 10}, 0x4},          // centred across, lower edge
        {{10, 238}, 0x2},          // left, centred up
        {{0, 0}, 0x2 | 0x4},
        // Left and right distances equal (the icon fills the width): left wins; the centre is
        // as near, so the edge stays too.
        {{0, 100}, 0x2 | 0x4},
    };
    for (const Case& c : cases) {
        // Only the tie case gets an icon as wide as the view, which makes its left, right and
        // centre distances all 0.
        const Vec2 size = c.point.x == 0 && c.point.y == 100 ? Vec2{1000, 24} : icon;
        EXPECT_EQ(c.anchors, GmStartMenuChooseAnchors(c.point, size, view)) << c.point.x << "," << c.point.y;
    }
}

}  // namespace GmStartMenuBaseTestLocal
