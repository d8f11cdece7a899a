/*
 * Tests an intrusive doubly linked list, in which each node carries its own link and a list is
 * told through a member pointer which link to use. The fixture supplies six numbered nodes and two
 * lists over the same link member, so a node can pass from one list to the other but not be in
 * both. Tests link, splice or move nodes and compare the ids that Ids collects with the expected
 * order. Misuse is checked through the text of the assertion it must raise.
 */
#include "Base/Rtl/List.h"
#include "Testing/Testing.h"

#include <vector>

namespace {

struct CNode {
    explicit CNode(int id = 0) : m_id(id) {}
    virtual ~CNode() = default;  // nodes with virtual functions hold links too
    int m_id;
    TLink<CNode> m_link;
};

// Inserting each id at the front turns the tail-to-head walk back into list order, so a wrong
// previous link shows up as a mismatch even where the next links are right.
std::vector<int> Ids(const TList<CNode>& list) {
    std::vector<int> ids;
    for (CNode* node = list.Head(); node; node = list.Next(node))
        ids.push_back(node->m_id);
    // The backward walk must agree.
    std::vector<int> back;
    for (CNode* node = list.Tail(); node; node = list.Prev(node))
        back.insert(back.begin(), node->m_id);
    EXPECT_EQ(ids, back);
    return ids;
}

class ListTest : public ::testing::Test {
protected:
    ListTest() : m_list(&CNode::m_link), m_other(&CNode::m_link) {
        for (int i = 0; i < 6; ++i)
            m_nodes[i].m_id = i;
    }
    // Declared before the lists, so the lists are destroyed first and the nodes outlive them.
    CNode m_nodes[6];
    TList<CNode> m_list;
    TList<CNode> m_other;
};

}  // namespace

TEST_F(ListTest, NullExistingNodeLinksAfterAtTheHeadAndBeforeAtTheTail) {
    // The order grows as 1, then 1 2, then 0 1 2, then 0 3 1 2, and last 0 3 1 2 4.
    m_list.Link(&m_nodes[1], LIST_LINK_AFTER, nullptr);
    m_list.Link(&m_nodes[2], LIST_LINK_BEFORE, nullptr);
    m_list.Link(&m_nodes[0], LIST_LINK_AFTER, nullptr);
    m_list.Link(&m_nodes[3], LIST_LINK_BEFORE, &m_nodes[1]);
    m_list.Link(&m_nodes[4], LIST_LINK_AFTER, &m_nodes[2]);
    EXPECT_EQ((std::vector<int>{0, 3, 1, 2, 4}), Ids(m_list));
    EXPECT_EQ(&m_nodes[3], m_nodes[0].m_link.Next());
    EXPECT_EQ(nullptr, m_nodes[4].m_link.Next());
}

TEST_F(ListTest, LinkingALinkedNodeMovesItAndUnlinkingTwiceChangesNothing) {
    for (int i = 0; i < 4; ++i)
        m_list.LinkTail(&m_nodes[i]);
    m_other.LinkTail(&m_nodes[1]);  // moves it out of the first list
    // The first list is 0 2 3 at this point, so moving 0 behind 3 gives 2 3 0.
    m_list.Link(&m_nodes[0], LIST_LINK_AFTER, &m_nodes[3]);
    EXPECT_EQ((std::vector<int>{2, 3, 0}), Ids(m_list));
    EXPECT_EQ((std::vector<int>{1}), Ids(m_other));

    m_list.Unlink(&m_nodes[3]);
    EXPECT_FALSE(m_nodes[3].m_link.IsLinked());
    m_list.Unlink(&m_nodes[3]);
    m_nodes[3].m_link.Unlink();
    EXPECT_EQ((std::vector<int>{2, 0}), Ids(m_list));
}

TEST_F(ListTest, NodesUnlinkThemselvesWithoutTheirList) {
    m_list.LinkTail(&m_nodes[0]);
    {
        CNode temporary(9);
        // The destructor of temporary takes it out at the closing brace, which leaves 0 and 1 as
        // neighbours.
        m_list.LinkTail(&temporary);
        m_list.LinkTail(&m_nodes[1]);
        EXPECT_EQ((std::vector<int>{0, 9, 1}), Ids(m_list));
    }
    EXPECT_EQ((std::vector<int>{0, 1}), Ids(m_list));
    CNode copy(m_nodes[0]);  // a copy starts unlinked
    EXPECT_FALSE(copy.m_link.IsLinked());
    EXPECT_EQ((std::vector<int>{0, 1}), Ids(m_list));
}

TEST_F(ListTest, UnlinkAllLeavesEveryNodeARingOfOne) {
    for (int i = 0; i < 3; ++i)
        m_list.LinkTail(&m_nodes[i]);
    m_list.UnlinkAll();
    EXPECT_TRUE(m_list.Empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(m_nodes[i].m_link.IsLinked());
    m_list.LinkTail(&m_nodes[2]);
    EXPECT_EQ((std::vector<int>{2}), Ids(m_list));
}

TEST_F(ListTest, SpliceMovesTheRunBetweenTheBounds) {
    for (int i = 0; i < 5; ++i)
        m_other.LinkTail(&m_nodes[i]);
    m_list.LinkTail(&m_nodes[5]);

    // The bounds are exclusive: the nodes strictly between 0 and 3 move, and both bounds stay in
    // the source.
    m_list.Splice(&m_other, &m_nodes[0], &m_nodes[3], LIST_LINK_AFTER, nullptr);  // 1 2 at the head
    EXPECT_EQ((std::vector<int>{1, 2, 5}), Ids(m_list));
    EXPECT_EQ((std::vector<int>{0, 3, 4}), Ids(m_other));

    // Nodes 0 and 3 are neighbours by now, so nothing lies between them.
    m_list.Splice(&m_other, &m_nodes[0], &m_nodes[3], LIST_LINK_BEFORE, nullptr);  // empty run
    EXPECT_EQ((std::vector<int>{1, 2, 5}), Ids(m_list));

    // A null bound stands for that end of the source list.
    m_list.Splice(&m_other, nullptr, nullptr, LIST_LINK_BEFORE, &m_nodes[5]);  // the whole list
    EXPECT_EQ((std::vector<int>{1, 2, 0, 3, 4, 5}), Ids(m_list));
    EXPECT_TRUE(m_other.Empty());

    m_other.Splice(&m_list, &m_nodes[4], nullptr, LIST_LINK_BEFORE, nullptr);  // the tail only
    EXPECT_EQ((std::vector<int>{5}), Ids(m_other));
    EXPECT_EQ((std::vector<int>{1, 2, 0, 3, 4}), Ids(m_list));
}

TEST_F(ListTest, MisuseAssertsWithTheTexts) {
    TList<CNode> unset;
    m_list.LinkTail(&m_nodes[0]);
    EXPECT_ASSERT(unset.LinkTail(&m_nodes[1]), "m_linkOffset != LINK_OFFSET_UNINIT");
    EXPECT_ASSERT(m_list.Link(&m_nodes[0], LIST_LINK_AFTER, &m_nodes[0]), "node != existingNode");
    // Two null arguments are equal, so the check against linking a node to itself also catches
    // this null node.
    EXPECT_ASSERT(m_list.Link(nullptr, LIST_LINK_AFTER, nullptr), "node != existingNode");
    EXPECT_ASSERT(m_list.Link(&m_nodes[1], 3, nullptr),
                  "(linkType == LIST_LINK_AFTER) || (linkType == LIST_LINK_BEFORE)");
    // A node that is in no list is no place to link after.
    EXPECT_ASSERT(m_list.Link(&m_nodes[1], LIST_LINK_AFTER, &m_nodes[2]), "linkOffset == CalcLinkOffset()");
    EXPECT_ASSERT(m_list.SetLinkOffset(0), "!Head()");
    EXPECT_ASSERT(m_list.Unlink(nullptr), "node");
    EXPECT_ASSERT(m_list.Next(nullptr), "node");
    EXPECT_ASSERT(m_list.Splice(&m_list, nullptr, nullptr, LIST_LINK_BEFORE, nullptr),
                  "sourceTerminator != &m_terminator");
    EXPECT_ASSERT(unset.Splice(&m_list, nullptr, nullptr, LIST_LINK_BEFORE, nullptr),
                  "m_linkOffset != LINK_OFFSET_UNINIT");
    m_other.LinkTail(&m_nodes[3]);
    EXPECT_ASSERT(m_other.Splice(&m_list, nullptr, nullptr, 0, nullptr),
                  "No valid case for switch variable 'linkType'");
    EXPECT_EQ((std::vector<int>{0}), Ids(m_list));  // nothing moved before the assertion
    EXPECT_EQ((std::vector<int>{3}), Ids(m_other));

    // The pad puts m_link at another offset than in CNode, so lists of the two types must not
    // exchange nodes.
    struct COther {
        uint32_t m_pad[6];
        TLink<COther> m_link;
    };
    TList<COther> otherList(&COther::m_link);
    // The call goes through the base class because its node arguments are untyped there, and a
    // list of another node type can be passed.
    EXPECT_ASSERT(reinterpret_cast<CBaseList&>(otherList).SpliceNodes(&m_list, 0, 0, LIST_LINK_BEFORE, 0),
                  "m_linkOffset == list->m_linkOffset");
}

TEST_F(ListTest, AnOddLinkOffsetCannotMakeATerminator) {
    // m_other is empty, so the "!Head()" condition holds and the odd offset itself is what gets
    // refused.
    EXPECT_ASSERT(m_other.SetLinkOffset(3), "!TermCheck(ptr)");
}

TEST_F(ListTest, MovedListTakesItsNodesAlong) {
    for (int i = 0; i < 3; ++i)
        m_list.LinkTail(&m_nodes[i]);
    TList<CNode> moved(std::move(m_list));
    EXPECT_TRUE(m_list.Empty());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), Ids(moved));
    // Changing both ends after the move shows that the outer links now lead to the new list and no
    // longer to m_list.
    moved.LinkHead(&m_nodes[4]);
    moved.Unlink(&m_nodes[2]);
    EXPECT_EQ((std::vector<int>{4, 0, 1}), Ids(moved));
}
