/*
 * Checks an owner's ring of links: members report the owner, follow insertion order, and leave
 * singly or all at once.
 */
#include "Base/Rtl/RingLink.h"
#include "Testing/Testing.h"

namespace {

struct CBuffer {
    TRingLink<CBuffer> m_allocations;
};

}  // namespace

TEST(RingLink, OwnerReachesEveryMemberAndDetachingFreesThemAll) {
    CBuffer buffer;
    buffer.m_allocations.SetOwner(&buffer);
    TRingLink<CBuffer> a, b, c;
    buffer.m_allocations.Link(&a);
    buffer.m_allocations.Link(&b);
    buffer.m_allocations.Link(&c);
    EXPECT_EQ(&buffer, b.Owner());

    c.Unlink();  // a member that goes away leaves the ring
    EXPECT_EQ(nullptr, c.Owner());
    EXPECT_EQ(&b, a.Next());
    EXPECT_EQ(&buffer.m_allocations, b.Next());

    // Setting the owner on the head link is enough for a member already in the ring to report the
    // new one.
    CBuffer other;
    buffer.m_allocations.SetOwner(&other);
    EXPECT_EQ(&other, a.Owner());
    buffer.m_allocations.DetachAll();
    EXPECT_EQ(nullptr, a.Owner());
    EXPECT_EQ(nullptr, b.Owner());
    EXPECT_TRUE(a.IsAlone());
    EXPECT_TRUE(b.IsAlone());
    EXPECT_TRUE(buffer.m_allocations.IsAlone());
}
