/*
 * Keeps a next and a back link for each page and moves the current page along them. Links start as
 * NONE, which ValidateState rejects, so a screen must set a current page and its next link before
 * GoNext; following an unset link asserts.
 */
#include "Game/Ui/UiInterfaceState.h"
#include "Base/Os/Assert.h"

CInterfaceState::CInterfaceState(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        m_links.Add({NONE, NONE});
}

CInterfaceState::CInterfaceState(uint32_t count, uint32_t initialState) : CInterfaceState(count) {
    SetState(initialState);
}

void CInterfaceState::CheckFrom(uint32_t fromState) const {
    if (!ValidateState(fromState))
        AssertFailed("ValidateState(fromState)", __FILE__, __LINE__);
}

uint32_t CInterfaceState::GetNextState() const {
    CheckFrom(m_current);
    return m_links[m_current].next;
}

uint32_t CInterfaceState::GetPrevState() const {
    CheckFrom(m_current);
    return m_links[m_current].prev;
}

void CInterfaceState::SetNextState(uint32_t toState) {
    SetNextState(m_current, toState);
}

void CInterfaceState::SetNextState(uint32_t fromState, uint32_t toState) {
    CheckFrom(fromState);
    if (fromState == toState)
        AssertFailed("fromState != toState", __FILE__, __LINE__);
    m_links[fromState].next = toState;
}

void CInterfaceState::SetPrevState(uint32_t fromState, uint32_t toState) {
    CheckFrom(fromState);
    if (fromState == toState)
        AssertFailed("fromState != toState", __FILE__, __LINE__);
    m_links[fromState].prev = toState;
}

void CInterfaceState::SetState(uint32_t state) {
    if (!ValidateState(state))
        AssertFailed("ValidateState(newState)", __FILE__, __LINE__);
    m_current = state;
}

uint32_t CInterfaceState::GoNext() {
    CheckFrom(m_current);
    const uint32_t next = m_links[m_current].next;
    // The back link is written while m_current is still the old page.
    SetPrevState(next, m_current);
    SetState(next);
    return next;
}

uint32_t CInterfaceState::GoBack() {
    CheckFrom(m_current);
    SetState(m_links[m_current].prev);
    return m_current;
}

// The new page takes over the current page's back link, and the page before now leads to it. With
// 0 leading to 1 and 1 current, going to 2 sets 0's next to 2 and 2's back to 0, so GoBack skips
// 1.
uint32_t CInterfaceState::GoToState(uint32_t newState) {
    if (newState == m_current)
        return 0;
    CheckFrom(m_current);
    const uint32_t prev = m_links[m_current].prev;
    if (ValidateState(prev))
        SetNextState(prev, newState);
    SetPrevState(newState, prev);
    m_current = newState;
    return 1;
}
