/*
 * Tests contexts that hold an array of pointer slots, filled by registered create functions and
 * released by registered destroy functions. PropGet and PropSet work on the current context, or on
 * a default one when none is set. The functions registered here log their slot and the current
 * context in a shared list, from which the tests read call order and context switching.
 * Registrations and the current context outlive a test, so each test or its fixture has to reset
 * them.
 */
#include "Base/Rtl/Prop.h"
#include "Testing/Testing.h"

#include <vector>

namespace {

// Test slots well above those the program uses, registered only while a test needs them.
constexpr unsigned SLOT_A = 20;
// Higher than SLOT_A, so the tests can tell upward from downward order. Both must stay below
// PROP_SLOTS.
constexpr unsigned SLOT_B = 23;

// One entry for each call, in call order: the slot and the context that was current during the
// call.
std::vector<std::pair<unsigned, PropContext*>> s_calls;

void* CreateA() {
    s_calls.push_back({SLOT_A, PropContextGet()});
    // A marker that is only compared and never dereferenced. It must not be null, or the slot
    // would count as empty and DestroyA wouldn't run.
    return reinterpret_cast<void*>(uintptr_t(0xA));
}
void* CreateB() {
    s_calls.push_back({SLOT_B, PropContextGet()});
    return reinterpret_cast<void*>(uintptr_t(0xB));
}
void DestroyA(void*) {
    s_calls.push_back({SLOT_A, PropContextGet()});
}
void DestroyB(void*) {
    s_calls.push_back({SLOT_B, PropContextGet()});
}

class PropRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_calls.clear();
        PropRegisterCreate(SLOT_A, CreateA);
        PropRegisterCreate(SLOT_B, CreateB);
        PropRegisterDestroy(SLOT_A, DestroyA);
        PropRegisterDestroy(SLOT_B, DestroyB);
    }
    // Registering null removes a function, so contexts made by other tests don't call into this
    // list.
    void TearDown() override {
        PropRegisterCreate(SLOT_A, nullptr);
        PropRegisterCreate(SLOT_B, nullptr);
        PropRegisterDestroy(SLOT_A, nullptr);
        PropRegisterDestroy(SLOT_B, nullptr);
        PropContextSet(nullptr);
    }
};

}  // namespace

TEST_F(PropRegistrationTest, CreatorsRunInSlotOrderWithTheNewContextCurrent) {
    // An empty context is enough here: it only has to be recognisable as the one that was current
    // before.
    PropContext* outer = PropContextCreate(PROP_CONTEXT_EMPTY);
    PropContextSet(outer);
    s_calls.clear();

    PropContext* context = PropContextCreate(0);
    ASSERT_EQ(2u, s_calls.size());
    EXPECT_EQ(SLOT_A, s_calls[0].first);
    EXPECT_EQ(SLOT_B, s_calls[1].first);
    // The new context is current while its creators run, so a creator can already use the slots
    // filled before its own.
    EXPECT_EQ(context, s_calls[0].second);
    EXPECT_EQ(context, s_calls[1].second);
    EXPECT_EQ(outer, PropContextGet()) << "the previous context is restored";
    EXPECT_EQ(reinterpret_cast<void*>(uintptr_t(0xA)), context->slot[SLOT_A]);
    // These slots are filled as well but don't write to the list, so it still has two entries.
    EXPECT_NE(nullptr, context->slot[PROP_SLOT_RANDOM]);
    EXPECT_NE(nullptr, context->slot[PROP_SLOT_TIME]);

    s_calls.clear();
    PropContextDestroy(context);
    ASSERT_EQ(2u, s_calls.size());
    EXPECT_EQ(SLOT_B, s_calls[0].first) << "destroyers run from the top slot down";
    EXPECT_EQ(SLOT_A, s_calls[1].first);
    // Destroying also makes the context current for the calls, then puts outer back.
    EXPECT_EQ(context, s_calls[0].second);
    EXPECT_EQ(outer, PropContextGet());

    PropContextSet(nullptr);
    PropContextDestroy(outer);
}

TEST_F(PropRegistrationTest, EmptyContextGetsNoCreatorAndDestroyingTheCurrentOneLeavesNone) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_EMPTY);
    EXPECT_TRUE(s_calls.empty());
    for (void* value : context->slot)
        EXPECT_EQ(nullptr, value);

    PropContextSet(context);
    // Any non-null value would do. SLOT_A stays empty, which is why a single call is expected.
    PropSet(SLOT_B, context);
    PropContextDestroy(context);
    ASSERT_EQ(1u, s_calls.size()) << "only slots holding a value are destroyed";
    EXPECT_EQ(SLOT_B, s_calls[0].first);
    EXPECT_EQ(nullptr, PropContextGet());
}

TEST(Prop, InteractivityFollowsTheCreateFlags) {
    struct Case {
        uint32_t flags;
        bool interactive;
    };
    // Bit 0 alone decides: flags 2 gives false and 3 gives true.
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, true}}) {
        PropContext* context = PropContextCreate(c.flags);
        PropContextSet(context);
        EXPECT_EQ(c.interactive, PropIsInteractive()) << "flags " << c.flags;
        EXPECT_FALSE(PropIsDefault());
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
    EXPECT_TRUE(PropIsDefault());
    EXPECT_TRUE(PropIsInteractive()) << "the default context is interactive";
}

TEST(Prop, SlotsBelongToTheCurrentContextOrTheDefault) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_EMPTY);
    int value = 0;
    PropContextSet(context);
    // PropSet returns the slot number it was given.
    EXPECT_EQ(SLOT_A, PropSet(SLOT_A, &value));
    EXPECT_EQ(&value, PropGet(SLOT_A));
    PropContextSet(nullptr);
    // The value stayed in the other context; the default has nothing in this slot.
    EXPECT_EQ(nullptr, PropGet(SLOT_A));
    EXPECT_NE(nullptr, PropGet(PROP_SLOT_RANDOM)) << "the default holds the static generator";
    EXPECT_ASSERT(PropGet(PROP_SLOTS), "slot < PROP_SLOTS");
    // This test registers no destroyer, so the address of the local variable isn't passed to one.
    PropContextDestroy(context);
}

TEST(Prop, ForbiddenThreadReadsNothingAndMayNotWrite) {
    // A marker value rather than a context: reads give null even for a slot that the default
    // fills, and writes assert.
    PropContextSet(PROP_CONTEXT_FORBIDDEN);
    EXPECT_EQ(nullptr, PropGet(PROP_SLOT_RANDOM));
    EXPECT_ASSERT(PropSet(SLOT_A, nullptr), "context != PROP_CONTEXT_FORBIDDEN");
    // Later tests may run on this thread and need the default again.
    PropContextSet(nullptr);
}
