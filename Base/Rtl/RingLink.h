// A small ring of objects with a shared owner: every member points at the owner, and an owner
// that goes away detaches the whole ring at once so that members see a null owner.
#pragma once

template <class O>
class TRingLink {
public:
    TRingLink() : m_prev(this), m_next(this) {}
    TRingLink(const TRingLink&) : TRingLink() {}
    TRingLink& operator=(const TRingLink&) { return *this; }
    ~TRingLink() { Unlink(); }

    O* Owner() const { return m_owner; }
    TRingLink* Next() const { return m_next; }
    TRingLink* Prev() const { return m_prev; }
    bool IsAlone() const { return m_next == this; }

    // Puts member into this ring, before this member, with this ring's owner.
    void Link(TRingLink* member) {
        member->Unlink();
        member->m_prev = m_prev;
        member->m_next = this;
        m_prev->m_next = member;
        m_prev = member;
        member->m_owner = m_owner;
    }
    // Takes this member out: a ring of one with no owner.
    void Unlink() {
        m_prev->m_next = m_next;
        m_next->m_prev = m_prev;
        m_prev = m_next = this;
        m_owner = nullptr;
    }
    // Makes every member of the ring a ring of one with no owner.
    void DetachAll() {
        TRingLink* member = this;
        do {
            TRingLink* next = member->m_next;
            member->m_prev = member->m_next = member;
            member->m_owner = nullptr;
            member = next;
        } while (member != this);
    }
    void SetOwner(O* owner) {
        TRingLink* member = this;
        do {
            member->m_owner = owner;
            member = member->m_next;
        } while (member != this);
    }

private:
    TRingLink* m_prev;
    TRingLink* m_next;
    O* m_owner = nullptr;
};
