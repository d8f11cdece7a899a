/*
 * Keeps items sorted in a B-tree whose nodes hold pointers to item copies taken from m_spare.
 * Insertion descends to a leaf and passes splits back up; removal takes a key out of a leaf and
 * refills thin nodes on the way up, so all leaves stay at one depth. Splits and merges move only
 * pointers, hence a stored item keeps its address until it is removed or the tree is cleared. An
 * iterator holds a stack of raw node pointers and counts itself in m_iterators, which the changing
 * methods assert to be zero.
 */
#include "Base/Rtl/BTree.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Memory.h"

struct BTreeNode {
    uint32_t count;
    // A node with count keys uses count + 1 children. Slots past those are kept null, which
    // ValidateNode checks.
    BTreeNode* child[BTREE_MAX_KEYS + 1];  // child i lies between key i - 1 and key i; null in leaves
    void* key[BTREE_MAX_KEYS];
};

namespace {

// Zeroed memory makes a new node an empty leaf, since IsLeaf looks for a null first child.
BTreeNode* NewNode() {
    auto* node = static_cast<BTreeNode*>(MemAlloc(sizeof(BTreeNode), MEM_FLAG_ZERO, __FILE__, __LINE__));
    return node;
}

bool IsLeaf(const BTreeNode* node) {
    return !node->child[0];
}

}  // namespace

CBTree::CBTree(BTreeCompareProc compare, uint32_t itemSize) : m_compare(compare), m_itemSize(itemSize) {
    ASSERT(compare);
    ASSERT(itemSize);
}

// Returns the child to descend into; on a hit the matching key is at the returned position minus
// one. With keys 10, 20, 20, 30 a search for 20 returns 3 and hits key[2]. The node must hold at
// least one key.
uint32_t CBTree::Search(const BTreeNode* node, const void* key, BTreeCompareProc compare, void* userData,
                        bool* hit) const {
    // The position is the number of keys not after key; scanning from the top finds the last of
    // several equal keys.
    *hit = false;
    // Once this test has passed, key[0] is not after key, so the scan below stops at position 1 at
    // the latest.
    if (compare(key, node->key[0], userData) < 0)
        return 0;
    uint32_t pos = node->count;
    int order;
    while ((order = compare(key, node->key[pos - 1], userData)) < 0 && pos > 1)
        --pos;
    *hit = order == 0;
    return pos;
}

// Stores a copy of the item. Equal items are kept side by side, a new one behind those already
// there, because Search gives the position after the last equal key.
void CBTree::Insert(const void* item) {
    ASSERT(!m_iterators);
    const uint32_t poolSize = m_itemSize < sizeof(void*) ? uint32_t(sizeof(void*)) : m_itemSize;
    void* copy = m_spare.Alloc(poolSize, "BTreeSpare");
    MemCopy(copy, item, m_itemSize);

    if (!m_root) {
        m_root = NewNode();
        m_root->count = 1;
        m_root->key[0] = copy;
        return;
    }
    BTreeNode* right = nullptr;
    // A split that reaches the root is the only way the tree gets taller: the old root and its new
    // sibling become the two children of a fresh root.
    if (InsertInto(m_root, &copy, &right)) {
        BTreeNode* root = NewNode();
        root->count = 1;
        root->key[0] = copy;
        root->child[0] = m_root;
        root->child[1] = right;
        m_root = root;
    }
}

// Returns true when the node split: *item and *right are then the key and node for the parent.
bool CBTree::InsertInto(BTreeNode* node, void** item, BTreeNode** right) {
    bool hit;
    const uint32_t pos = Search(node, *item, m_compare, nullptr, &hit);
    *right = nullptr;
    // A child that did not split leaves nothing to add here. After a split, item and right already
    // hold the key and node to be placed at the same pos. In a leaf, right is still null.
    if (!IsLeaf(node) && !InsertInto(node->child[pos], item, right))
        return false;
    return InsertHere(node, pos, item, right);
}

bool CBTree::InsertHere(BTreeNode* node, uint32_t pos, void** item, BTreeNode** right) {
    if (node->count < BTREE_MAX_KEYS) {
        // Runs from the top down so that nothing is overwritten before it is moved. The new node
        // goes to the right of the new key, hence child slots shift one further than keys.
        for (uint32_t i = node->count; i > pos; --i) {
            node->key[i] = node->key[i - 1];
            node->child[i + 1] = node->child[i];
        }
        node->key[pos] = *item;
        node->child[pos + 1] = *right;
        ++node->count;
        return false;
    }

    // A full node splits around the middle of its keys with the new one: the lower eight stay,
    // the upper eight move to a new node and the one between goes up.
    void* keys[BTREE_MAX_KEYS + 1];
    BTreeNode* children[BTREE_MAX_KEYS + 2];
    // Lays out all keys in order with the new one at pos: for pos 3, keys[3] is the new key and
    // keys[4] the old key[3]. The children follow likewise, with the new node at pos + 1.
    for (uint32_t i = 0, k = 0; i <= BTREE_MAX_KEYS; ++i)
        keys[i] = i == pos ? *item : node->key[k++];
    for (uint32_t i = 0, c = 0; i <= BTREE_MAX_KEYS + 1; ++i)
        children[i] = i == pos + 1 ? *right : node->child[c++];

    BTreeNode* upper = NewNode();
    for (uint32_t i = 0; i < BTREE_MIN_KEYS; ++i) {
        node->key[i] = keys[i];
        upper->key[i] = keys[BTREE_MIN_KEYS + 1 + i];
    }
    for (uint32_t i = 0; i <= BTREE_MIN_KEYS; ++i) {
        node->child[i] = children[i];
        upper->child[i] = children[BTREE_MIN_KEYS + 1 + i];
    }
    // The children moved to the upper node must not stay reachable from this one too.
    for (uint32_t i = BTREE_MIN_KEYS + 1; i <= BTREE_MAX_KEYS; ++i)
        node->child[i] = nullptr;
    node->count = upper->count = BTREE_MIN_KEYS;
    *item = keys[BTREE_MIN_KEYS];
    *right = upper;
    return true;
}

// Removes one matching item, or does nothing when there is none. The copy is freed after the last
// comparison, so key may point at the stored item itself.
void CBTree::Remove(const void* key) {
    ASSERT(!m_iterators);
    if (!m_root)
        return;
    void* removed = RemoveFrom(m_root, key);
    if (!removed)
        return;
    m_spare.Free(removed);
    // A merge can take the root's last key, and its one remaining child then becomes the root. For
    // an emptied leaf child[0] is null, which leaves the tree empty.
    if (!m_root->count) {
        BTreeNode* old = m_root;
        m_root = old->child[0];
        MemFree(old);
    }
}

// Unlinks one match below node and returns its item, still allocated, or null. The node may end up
// one key short; the caller one level up repairs that, and Remove handles the root.
void* CBTree::RemoveFrom(BTreeNode* node, const void* key) {
    bool hit;
    const uint32_t pos = Search(node, key, m_compare, nullptr, &hit);
    if (IsLeaf(node)) {
        if (!hit)
            return nullptr;
        void* removed = node->key[pos - 1];
        for (uint32_t i = pos; i < node->count; ++i)
            node->key[i - 1] = node->key[i];
        --node->count;
        return removed;
    }

    uint32_t index = pos;
    if (hit) {
        // Exchange with the largest key of the subtree before it, which sits in a leaf; the key
        // then lies at the very end of that subtree, where the removal finds it.
        index = pos - 1;
        BTreeNode* leaf = node->child[index];
        while (!IsLeaf(leaf))
            leaf = leaf->child[leaf->count];
        void* swap = node->key[pos - 1];
        node->key[pos - 1] = leaf->key[leaf->count - 1];
        leaf->key[leaf->count - 1] = swap;
    }
    void* removed = RemoveFrom(node->child[index], key);
    if (removed && node->child[index]->count < BTREE_MIN_KEYS)
        Rebalance(node, index);
    return removed;
}

// Refills child index, which is one key below the minimum. A neighbour with a key to spare lends
// it, the left one first; if none can, the child is merged with a neighbour.
void CBTree::Rebalance(BTreeNode* parent, uint32_t index) {
    if (index > 0) {
        const BTreeNode* left = parent->child[index - 1];
        const BTreeNode* right = index < parent->count ? parent->child[index + 1] : nullptr;
        if (left->count <= BTREE_MIN_KEYS && right && right->count > BTREE_MIN_KEYS)
            BorrowFromRight(parent, index);
        else if (left->count <= BTREE_MIN_KEYS)
            Merge(parent, index - 1);
        else
            BorrowFromLeft(parent, index);
    } else if (parent->child[1]->count <= BTREE_MIN_KEYS) {
        // The first child has no left neighbour, but child[1] exists because the parent has at
        // least one key.
        Merge(parent, 0);
    } else {
        BorrowFromRight(parent, 0);
    }
}

// Pulls key index of the parent down into child index and appends child index + 1 to it.
void CBTree::Merge(BTreeNode* parent, uint32_t index) {
    BTreeNode* left = parent->child[index];
    BTreeNode* right = parent->child[index + 1];
    // A minimal node, a thin one and the separator fit exactly: 8 + 1 + 7 = 16 keys.
    ASSERT(left->count + 1 + right->count <= BTREE_MAX_KEYS);
    left->key[left->count] = parent->key[index];
    for (uint32_t i = 0; i < right->count; ++i)
        left->key[left->count + 1 + i] = right->key[i];
    for (uint32_t i = 0; i <= right->count; ++i)
        left->child[left->count + 1 + i] = right->child[i];
    left->count += 1 + right->count;
    MemFree(right);

    // Closes the gap left by the separator and the right node. This may leave the parent thin in
    // turn, which is settled one level up.
    for (uint32_t i = index + 1; i < parent->count; ++i) {
        parent->key[i - 1] = parent->key[i];
        parent->child[i] = parent->child[i + 1];
    }
    parent->child[parent->count] = nullptr;
    --parent->count;
}

// Rotates through the parent: the separator comes down to the end of the node and the right
// neighbour's first key replaces it. With separator 20 and right keys 30, 40, the node gains 20
// and the separator becomes 30. The neighbour's first subtree moves along, as its keys lie between
// the two.
void CBTree::BorrowFromRight(BTreeNode* parent, uint32_t index) {
    BTreeNode* node = parent->child[index];
    BTreeNode* right = parent->child[index + 1];
    node->key[node->count] = parent->key[index];
    node->child[node->count + 1] = right->child[0];
    ++node->count;
    parent->key[index] = right->key[0];
    for (uint32_t i = 1; i < right->count; ++i)
        right->key[i - 1] = right->key[i];
    for (uint32_t i = 1; i <= right->count; ++i)
        right->child[i - 1] = right->child[i];
    right->child[right->count] = nullptr;
    --right->count;
}

// The mirror of BorrowFromRight: the separator comes down to the front and the left neighbour's
// last key takes its place.
void CBTree::BorrowFromLeft(BTreeNode* parent, uint32_t index) {
    BTreeNode* node = parent->child[index];
    BTreeNode* left = parent->child[index - 1];
    // Both shifts run downwards and come before ++count, so the child loop starts at the old count
    // + 1.
    for (uint32_t i = node->count; i > 0; --i)
        node->key[i] = node->key[i - 1];
    for (uint32_t i = node->count + 1; i > 0; --i)
        node->child[i] = node->child[i - 1];
    node->key[0] = parent->key[index - 1];
    node->child[0] = left->child[left->count];
    ++node->count;
    parent->key[index - 1] = left->key[left->count - 1];
    left->child[left->count] = nullptr;
    --left->count;
}

// The compare given here may take another kind of key than the items, but it must agree with the
// tree's order. The result is the tree's own copy; changing what the order depends on would break
// later searches.
void* CBTree::Find(const void* key, BTreeCompareProc compare, void* userData) const {
    for (const BTreeNode* node = m_root; node;) {
        bool hit;
        const uint32_t pos = Search(node, key, compare, userData, &hit);
        if (hit)
            return node->key[pos - 1];
        node = node->child[pos];
    }
    return nullptr;
}

// Returns the first item not before key, or null when all are before it. Each node offers its
// first such key, and the child to the left of that key can only hold a closer one, so a deeper
// find replaces best. Among equal items this gives the first.
void* CBTree::FindAtLeast(const void* key, BTreeCompareProc compare, void* userData) const {
    void* best = nullptr;
    for (const BTreeNode* node = m_root; node;) {
        uint32_t i = 0;
        while (i < node->count && compare(key, node->key[i], userData) > 0)
            ++i;
        if (i < node->count)
            best = node->key[i];
        node = node->child[i];
    }
    return best;
}

void CBTree::FreeNodes(BTreeNode* node) {
    if (!node)
        return;
    for (uint32_t i = 0; i <= node->count; ++i)
        FreeNodes(node->child[i]);
    MemFree(node);
}

// Item copies are not freed one by one; they all came from m_spare, which is destroyed whole.
void CBTree::Clear() {
    ASSERT(!m_iterators);
    FreeNodes(m_root);
    m_root = nullptr;
    m_spare.Destroy();
}

// Checks the subtree against the bounds its parents set. Both bounds are inclusive, because equal
// items may lie on either side of a separator.
bool CBTree::ValidateNode(const BTreeNode* node, const void* low, const void* high, uint32_t depth,
                          uint32_t* leafDepth, BTreeShape* shape) const {
    const uint32_t least = node == m_root ? 1 : BTREE_MIN_KEYS;
    if (node->count < least || node->count > BTREE_MAX_KEYS)
        return false;
    ++shape->nodes;
    shape->items += node->count;
    for (uint32_t i = 0; i < node->count; ++i) {
        const void* prev = i ? node->key[i - 1] : low;
        if (prev && m_compare(prev, node->key[i], nullptr) > 0)
            return false;
    }
    if (high && m_compare(node->key[node->count - 1], high, nullptr) > 0)
        return false;
    if (IsLeaf(node)) {
        for (uint32_t i = 0; i <= node->count; ++i) {
            if (node->child[i])
                return false;
        }
        // Depth counts from 1, so 0 means that no leaf has been seen yet. The first leaf sets the
        // depth the others must match.
        if (!*leafDepth)
            *leafDepth = depth;
        return *leafDepth == depth;
    }
    for (uint32_t i = 0; i <= node->count; ++i) {
        if (!node->child[i])
            return false;
        const void* childLow = i ? node->key[i - 1] : low;
        const void* childHigh = i < node->count ? node->key[i] : high;
        if (!ValidateNode(node->child[i], childLow, childHigh, depth + 1, leafDepth, shape))
            return false;
    }
    for (uint32_t i = node->count + 1; i <= BTREE_MAX_KEYS; ++i) {
        if (node->child[i])
            return false;
    }
    return true;
}

// An empty tree is valid, with height 0. On failure shape holds only what was counted up to that
// point.
bool CBTree::Validate(BTreeShape* shape) const {
    BTreeShape local{};
    uint32_t leafDepth = 0;
    const bool valid = !m_root || ValidateNode(m_root, nullptr, nullptr, 1, &leafDepth, &local);
    local.height = leafDepth;
    local.rootKeys = m_root ? m_root->count : 0;
    if (shape)
        *shape = local;
    return valid;
}

// Closes an earlier walk first, so one iterator can be restarted without being counted twice.
void CBTreeIter::Open(CBTree* tree, bool forward) {
    Close();
    ASSERT(tree);
    m_tree = tree;
    ++tree->m_iterators;
    m_forward = forward;
    m_depth = 0;
}

// Needed even after a walk has reached its end, since the tree counts the iterator as open until
// then. Closing twice is harmless.
void CBTreeIter::Close() {
    if (!m_tree)
        return;
    --m_tree->m_iterators;
    m_tree = nullptr;
    m_depth = 0;
}

void CBTreeIter::Push(BTreeNode* node, uint32_t index) {
    ASSERT(m_depth < BTREE_MAX_DEPTH);
    m_stack[m_depth++] = {node, index};
}

void* CBTreeIter::DescendFirst(BTreeNode* node) {
    for (; node; node = node->child[0])
        Push(node, 0);
    return m_depth ? m_stack[m_depth - 1].node->key[0] : nullptr;
}

// Interior levels store the child followed, here the last one. The leaf starts at count and steps
// back to its last key.
void* CBTreeIter::DescendLast(BTreeNode* node) {
    ASSERT(!m_forward);
    for (; node; node = node->child[node->count])
        Push(node, node->count);
    if (!m_depth)
        return nullptr;
    Level& leaf = m_stack[m_depth - 1];
    return leaf.node->key[--leaf.index];
}

void* CBTreeIter::First(CBTree* tree) {
    Open(tree, true);
    return DescendFirst(tree->m_root);
}

void* CBTreeIter::Last(CBTree* tree) {
    Open(tree, false);
    return DescendLast(tree->m_root);
}

// The top of the stack is the node of the key returned last. After an interior key comes the
// leftmost key of the child to its right; after a leaf key, the next one in that leaf, or else an
// ancestor's.
void* CBTreeIter::Next() {
    ASSERT(m_forward);
    if (!m_depth)
        return nullptr;
    Level& level = m_stack[m_depth - 1];
    if (!IsLeaf(level.node)) {
        ++level.index;
        return DescendFirst(level.node->child[level.index]);
    }
    if (++level.index < level.node->count)
        return level.node->key[level.index];
    // Climb until a level has a key after the child it followed.
    while (--m_depth) {
        // Child i precedes key i, so the stored child index is also that of the next key.
        Level& parent = m_stack[m_depth - 1];
        if (parent.index < parent.node->count)
            return parent.node->key[parent.index];
    }
    return nullptr;
}

// Mirrors Next. After key i of an interior node comes the largest key of child i, so the index
// needs no step before descending.
void* CBTreeIter::Prev() {
    ASSERT(!m_forward);
    if (!m_depth)
        return nullptr;
    Level& level = m_stack[m_depth - 1];
    if (!IsLeaf(level.node))
        return DescendLast(level.node->child[level.index]);
    if (level.index > 0)
        return level.node->key[--level.index];
    // At depth 0 the walk is over and further calls return null.
    while (--m_depth) {
        Level& parent = m_stack[m_depth - 1];
        // Stepping back from child i gives key i - 1, and the stored index then names the child to
        // its left for the next call.
        if (parent.index > 0)
            return parent.node->key[--parent.index];
    }
    return nullptr;
}
