// The page history of a multi-page screen: which page is current and where "next" and "back" lead
// from each page. A screen numbers its pages itself and owns one of these as a member.
#pragma once

#include "Base/Rtl/Array.h"

#include <cstdint>

class CInterfaceState {
public:
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    explicit CInterfaceState(uint32_t count);
    CInterfaceState(uint32_t count, uint32_t initialState);

    uint32_t GetState() const { return m_current; }
    bool ValidateState(uint32_t state) const { return state < m_links.Count(); }
    uint32_t GetNextState() const;
    uint32_t GetPrevState() const;
    void SetNextState(uint32_t toState);
    void SetNextState(uint32_t fromState, uint32_t toState);
    void SetPrevState(uint32_t fromState, uint32_t toState);
    // Jumps without touching the history.
    void SetState(uint32_t state);
    // Forward along the current page's next link; the new page goes back to the old one.
    uint32_t GoNext();
    // Back along the current page's back link; the links stay as they are.
    uint32_t GoBack();
    // Replaces the current page at its place in the history; 0 when it was already current.
    uint32_t GoToState(uint32_t newState);

private:
    struct StateLink {
        uint32_t next;
        uint32_t prev;
    };
    void CheckFrom(uint32_t fromState) const;

    uint32_t m_current = NONE;
    TArray<StateLink> m_links;
};
