// An in-memory ordered set of fixed-size items in a B-tree of at most 16 keys per node (every node
// but the root keeps at least 8). Items are copied into the tree's own pool. Look-ups may order by
// a different comparison than the tree's, as long as it agrees with the tree's order (for example
// one field of the items). The tree must not change while an iterator is open on it.
#pragma once

#include "Base/Rtl/FixedAlloc.h"

#include <cstdint>

// Negative, 0 or positive as a orders before, with or after b. Searches pass the key as a.
using BTreeCompareProc = int (*)(const void* a, const void* b, void* userData);

constexpr uint32_t BTREE_MAX_KEYS = 16;
constexpr uint32_t BTREE_MIN_KEYS = 8;
// Far more than 2^32 items need: every level below the root multiplies the items by at least 9.
constexpr uint32_t BTREE_MAX_DEPTH = 16;

struct BTreeNode;

struct BTreeShape {
    uint32_t height;  // levels; 0 for an empty tree
    uint32_t nodes;
    uint32_t items;
    uint32_t rootKeys;
};

class CBTree {
public:
    CBTree(BTreeCompareProc compare, uint32_t itemSize);
    CBTree(const CBTree&) = delete;
    CBTree& operator=(const CBTree&) = delete;
    ~CBTree() { Clear(); }

    // Copies the item in; an item equal to others goes after them.
    void Insert(const void* item);
    // Removes one item equal to key under the tree's order; nothing happens when there is none.
    void Remove(const void* key);
    // An item equal to key, or null. The tree's own comparison gets user data 0.
    void* Find(const void* key) const { return Find(key, m_compare, nullptr); }
    void* Find(const void* key, BTreeCompareProc compare, void* userData) const;
    // The first item not ordered before key, or null.
    void* FindAtLeast(const void* key, BTreeCompareProc compare, void* userData) const;
    bool IsEmpty() const { return !m_root; }
    // Frees every node and the pool.
    void Clear();

    // Checks the order, the key counts of every node and that all leaves lie at one depth.
    bool Validate(BTreeShape* shape) const;

private:
    friend class CBTreeIter;

    uint32_t Search(const BTreeNode* node, const void* key, BTreeCompareProc compare, void* userData,
                    bool* hit) const;
    bool InsertInto(BTreeNode* node, void** item, BTreeNode** right);
    bool InsertHere(BTreeNode* node, uint32_t pos, void** item, BTreeNode** right);
    void* RemoveFrom(BTreeNode* node, const void* key);
    void Rebalance(BTreeNode* parent, uint32_t index);
    void Merge(BTreeNode* parent, uint32_t index);
    void BorrowFromRight(BTreeNode* parent, uint32_t index);
    void BorrowFromLeft(BTreeNode* parent, uint32_t index);
    void FreeNodes(BTreeNode* node);
    bool ValidateNode(const BTreeNode* node, const void* low, const void* high, uint32_t depth,
                      uint32_t* leafDepth, BTreeShape* shape) const;

    BTreeNode* m_root = nullptr;
    BTreeCompareProc m_compare;
    CFixedAlloc m_spare;
    uint32_t m_itemSize;
    uint32_t m_iterators = 0;
};

// Walks a tree in order, forward from First or backward from Last. Opening raises the tree's
// iterator count until Close (or destruction).
class CBTreeIter {
public:
    CBTreeIter() = default;
    CBTreeIter(const CBTreeIter&) = delete;
    CBTreeIter& operator=(const CBTreeIter&) = delete;
    ~CBTreeIter() { Close(); }

    void* First(CBTree* tree);
    void* Last(CBTree* tree);
    void* Next();
    void* Prev();
    void Close();

private:
    struct Level {
        BTreeNode* node;
        uint32_t index;  // the key of the current level, the child followed in the levels above
    };

    void Open(CBTree* tree, bool forward);
    void* DescendFirst(BTreeNode* node);
    void* DescendLast(BTreeNode* node);
    void Push(BTreeNode* node, uint32_t index);

    CBTree* m_tree = nullptr;
    Level m_stack[BTREE_MAX_DEPTH];
    uint32_t m_depth = 0;
    bool m_forward = false;
};
