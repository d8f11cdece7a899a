// The game interface's context and helpers: the window contexts' lifetime order, what a reset
// keeps, the reading time, the item captions and the map kind of the mission-complete rule (the
// preference mappings are proved through the program's preference host, in the start-up's tests).
#include "Game/Char/CharCli.h"
#include "Game/Ui/Game/GmContext.h"
#include "Game/Ui/Game/Map/GmMapTag.h"
#include "Testing/PropScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GmContextTest {
namespace {

// Points at the running fixture's m_calls, so the callbacks can log without capturing anything. It
// is null outside a test, so no callback may run before SetUp sets it or after TearDown clears it.
std::vector<std::string>* s_calls;

// N picks the logged name and is also the kind the set is registered under, so NAMES has to stay
// in kind order for the expected call list to hold.
template <uint32_t N>
GmWindowContextOps Ops() {
    static const char* const NAMES[] = {"Atn", "Guild", "HelpGuide", "Ob", "Person"};
    return {[] { s_calls->push_back(std::string("create ") + NAMES[N]); },
            [] { s_calls->push_back(std::string("destroy ") + NAMES[N]); },
            [] { s_calls->push_back(std::string("reset ") + NAMES[N]); }};
}

class GmContextFixture : public ::testing::Test {
protected:
    void SetUp() override {
        s_calls = &m_calls;
        const GmWindowContextOps ops[] = {Ops<0>(), Ops<1>(), Ops<2>(), Ops<3>(), Ops<4>()};
        // Registered out of order: the kinds decide the order, not the registration.
        for (uint32_t kind : {4u, 2u, 0u, 3u, 1u})
            GmContextSetWindowOps(GmWindowContextKind(kind), &ops[kind]);
        GmContextSetSkillListReset([] { s_calls->push_back("skill list"); });
    }
    // The destroy comes first, while the callbacks and s_calls are still in place, because it may
    // still log. It cleans up when a failed ASSERT leaves the test before its own destroy; after a
    // full run the context is already gone.
    void TearDown() override {
        GmContextDestroy();
        for (uint32_t kind = 0; kind < GM_WINDOW_CONTEXTS; ++kind)
            GmContextSetWindowOps(GmWindowContextKind(kind), nullptr);
        GmContextSetSkillListReset(nullptr);
        s_calls = nullptr;
    }
    std::vector<std::string> m_calls;
};

TEST_F(GmContextFixture, WindowContextsLiveAndResetInOneOrderAndAResetKeepsTheStorage) {
    GmContextCreate();
    EXPECT_ASSERT(GmContextCreate(), "!s_gmContext");
    GmContext* context = GmContextGet();
    context->mapZoom = 2.5f;
    context->battleGuideKind = 3;
    context->partySearchTab = 2;
    context->heroCommanderSlot[6] = 44;
    context->deckBuilderHeroSelection[3] = 9;
    context->heroCommanders.Add({1, 2, 3});
    const char16_t text[] = u"filter";
    // Seven counts the six letters and the terminator. After the reset only the terminator is
    // left, so Count is 1 while Alloc keeps its earlier value.
    context->battleGuideTextType4.Assign(text, 7);
    const uint32_t textAlloc = context->battleGuideTextType4.Alloc();
    const uint32_t heroAlloc = context->heroCommanders.Alloc();
    // The reset works in place: the pointer fetched before it is read again below, and the lists
    // keep their allocation.
    GmContextReset();
    EXPECT_EQ(context->mapZoom, 1.0f);
    EXPECT_EQ(context->battleGuideKind, 11);
    EXPECT_EQ(context->partySearchTab, 0);
    EXPECT_EQ(context->heroCommanderSlot[6], 0u);
    EXPECT_EQ(context->deckBuilderHeroSelection[3], 0);
    EXPECT_EQ(context->heroCommanders.Count(), 0u);
    EXPECT_EQ(context->heroCommanders.Alloc(), heroAlloc);
    ASSERT_EQ(context->battleGuideTextType4.Count(), 1u);
    EXPECT_EQ(context->battleGuideTextType4[0], u'\0');
    EXPECT_EQ(context->battleGuideTextType4.Alloc(), textAlloc);
    ASSERT_EQ(context->battleGuideTextType15.Count(), 1u);
    GmContextDestroy();
    EXPECT_FALSE(GmContextExists());
    EXPECT_ASSERT(GmContextGet(), "s_gmContext");
    // Creating runs no reset callback, and the refused second create logs nothing. The skill list
    // follows the five window resets, and destruction runs in creation order, not in reverse.
    const std::vector<std::string> order = {
        "create Atn",    "create Guild",      "create HelpGuide", "create Ob",
        "create Person", "reset Atn",         "reset Guild",      "reset HelpGuide",
        "reset Ob",      "reset Person",      "skill list",       "destroy Atn",
        "destroy Guild", "destroy HelpGuide", "destroy Ob",       "destroy Person",
    };
    EXPECT_EQ(m_calls, order);
}

TEST(GmApi, ReadingTimeGrowsWithTheTextAndCaptionsFollowTheFlags) {
    // Empty text still gets one second, while 40 characters get four.
    EXPECT_EQ(GmTextGetReadSeconds(u""), 1.0f);
    EXPECT_FLOAT_EQ(GmTextGetReadSeconds(std::u16string(40, u'a').c_str()), 4.0f);
    EXPECT_ASSERT(GmTextGetReadSeconds(nullptr), "text");
    constexpr uint32_t A = 0x10000;
    constexpr uint32_t B = 0x100000;
    constexpr uint32_t WINS = 0x4000000;
    // The flags are read per type: B gives type 27 caption 8640 but type 12 caption 39659. For
    // type 27, A beats B (8628), and WINS beats A (39906). Flags with no caption for the type give
    // 100298, as with type 12 and A.
    const struct {
        uint32_t type, flags, text;
    } cases[] = {
        {27, 0, 100298}, {27, B, 8640},  {27, A, 8628},      {27, A | B, 8628}, {0, 0, 8629},
        {19, A, 53717},  {16, B, 8629},  {12, A, 100298},    {12, B, 39659},    {24, A | B, 39661},
        {36, B, 39540},  {32, A, 21694}, {3, A | B, 100298}, {3, WINS, 39906},  {27, WINS | A, 39906},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmItemGetUpgradeSlotTextId(c.type, c.flags), c.text)
            << c.type << " " << std::hex << c.flags;
}

// Map 38 opens its last kind only when all three of its missions are done, in either mode, and a
// set shorter than four words counts for none.
TEST(GmApi, MapThirtyEightNeedsItsThreeMissionsInEitherMode) {
    Testing::PropScope props;
    // Bit 116 lands in word 3 as bit 20 (3 * 32 + 20), so a set holding any of the three missions
    // needs at least four words, or the write runs past the vector.
    auto bits = [](std::initializer_list<uint32_t> set, uint32_t words) {
        std::vector<uint32_t> out(words, 0);
        for (uint32_t bit : set)
            out[bit / 32] |= 1u << (bit % 32);
        return out;
    };
    // The modes add up per mission: 116 and 118 in one with 117 in the other give kind 5. The
    // third row follows that one and expects 10, so it also shows that each receive replaces the
    // earlier bits.
    const struct {
        std::vector<uint32_t> normal, alternate;
        uint32_t kind;
    } cases[] = {
        {bits({116, 117, 118}, 4), {}, 5},
        {bits({116, 118}, 4), bits({117}, 4), 5},
        {bits({116, 117}, 4), {}, 10},
        {bits({116, 117}, 4), bits({}, 5), 10},
        {bits({}, 3), bits({116, 117, 118}, 5), 5},
        {{}, {}, 10},
    };
    for (const auto& c : cases) {
        // Sizes are in bytes, so four words are sent as 16. Slot 0 carries the normal set and slot
        // 2 the alternate one; the other three stay empty.
        const uint32_t bytes[5] = {uint32_t(c.normal.size() * 4), 0, uint32_t(c.alternate.size() * 4), 0, 0};
        const void* const data[5] = {c.normal.data(), nullptr, c.alternate.data(), nullptr, nullptr};
        CharCliRecvLocationBits(bytes, data);
        EXPECT_EQ(GmMapLocationKind(38), c.kind) << &c - cases;
    }
}

}  // namespace
}  // namespace GmContextTest
