// The page history: moving forward, back and sideways, and every misuse refused with its text.
#include "Game/Ui/UiInterfaceState.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t NO_PAGE = CInterfaceState::NONE;

TEST(UiInterfaceStateTest, NextBackAndSidewaysKeepTheHistory) {
    CInterfaceState state(4, 0);
    state.SetNextState(1);
    EXPECT_EQ(1u, state.GoNext());
    state.SetNextState(2);
    EXPECT_EQ(2u, state.GoNext());
    EXPECT_EQ(1u, state.GoBack());
    EXPECT_EQ(2u, state.GoNext()) << "forward again along the kept link";
    // Sideways from 2 to 3: 1's next now leads to 3, and 3 goes back where 2 did.
    EXPECT_EQ(1u, state.GoToState(3));
    EXPECT_EQ(3u, state.GetState());
    EXPECT_EQ(1u, state.GetPrevState());
    state.SetState(1);
    EXPECT_EQ(3u, state.GetNextState());
    // The current page: nothing moves.
    EXPECT_EQ(0u, state.GoToState(1));
    EXPECT_EQ(1u, state.GetState());
    EXPECT_EQ(3u, state.GetNextState());
    EXPECT_EQ(0u, state.GetPrevState());
    // From the first page (no way back) nothing's next changes and the new page has none.
    CInterfaceState first(3, 0);
    first.SetNextState(2, 1);
    EXPECT_EQ(1u, first.GoToState(1));
    EXPECT_EQ(NO_PAGE, first.GetPrevState());
    EXPECT_EQ(NO_PAGE, first.GetNextState());
    first.SetState(2);
    EXPECT_EQ(1u, first.GetNextState());
}

TEST(UiInterfaceStateTest, MisusesAssertWithTheirTexts) {
    EXPECT_ASSERT(CInterfaceState(3, 3), "ValidateState(newState)");
    CInterfaceState unset(3);
    EXPECT_EQ(NO_PAGE, unset.GetState());
    EXPECT_ASSERT(unset.GoNext(), "ValidateState(fromState)");
    EXPECT_ASSERT(unset.GoBack(), "ValidateState(fromState)");
    EXPECT_ASSERT(unset.GoToState(1), "ValidateState(fromState)");
    CInterfaceState state(3, 1);
    EXPECT_ASSERT(state.SetNextState(1), "fromState != toState");
    EXPECT_ASSERT(state.GoNext(), "ValidateState(fromState)");  // no next page planned
    EXPECT_ASSERT(state.GoBack(), "ValidateState(newState)");   // no page to go back to
    EXPECT_ASSERT(state.SetPrevState(3, 0), "ValidateState(fromState)");
}

}  // namespace
