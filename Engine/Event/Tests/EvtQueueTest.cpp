/*
 * Checks the engine's event queue from its byte layout up to concurrent posting. Entries are
 * packed into a chain of nodes, each as a small header with the id, a source bit and a byte count,
 * followed by the payload. Writers append with Add, Post or AddStream. A reader is opened, read
 * until it returns null and then closed, which Drain does in one go; nodes that have been read
 * through are kept for reuse. The last test posts from several threads while the main thread
 * drains.
 */
#include "Engine/Event/EvtQueue.h"

#include "Base/Os/Thread.h"
#include "Engine/Event/EvtRec.h"
#include "Testing/Testing.h"

#include <cstring>
#include <vector>

namespace {

// A copy of one entry that stays valid after its reader is closed and its node goes back to the
// queue.
struct Entry {
    uint32_t id;
    std::vector<uint8_t> payload;
    bool source;
};

// Reads all that is queued at the moment and leaves the queue ready for more. The concurrent test
// calls it again and again while other threads post.
std::vector<Entry> Drain(EvtQueue* queue) {
    std::vector<Entry> entries;
    EvtQueueReader reader;
    EvtQueueOpenReader(queue, &reader);
    uint32_t id;
    uint32_t bytes;
    bool source;
    while (const void* payload = EvtQueueRead(&reader, &id, &bytes, &source)) {
        // Payloads are read through structures that hold pointers, so each must start on an 8-byte
        // boundary. The check sits here so that each test that drains a queue also verifies the
        // padding.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(payload) % 8) << "payload of event " << id;
        const auto* p = static_cast<const uint8_t*>(payload);
        entries.push_back({id, std::vector<uint8_t>(p, p + bytes), source});
    }
    EvtQueueCloseReader(&reader);
    return entries;
}

// Copies the word out instead of casting, since a byte vector at any offset promises no alignment
// for it.
uint32_t QueueWord(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t value;
    memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

TEST(EvtQueueTest, NewNodeHoldsAtLeast8192BytesElseTheEntryRoundedTo1024) {
    const struct {
        uint32_t payload;
        uint32_t nodeSize;
    } cases[] = {{0, 8192}, {8188, 8192}, {8189, 9216}, {9212, 9216}, {9213, 10240}, {65535, 66560}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(c.nodeSize, EvtQueueNodeSize(c.payload));
        EvtQueue queue;
        std::vector<uint8_t> data(c.payload, 0x5A);
        // Node size is decided when the first entry arrives, so each case starts with a fresh
        // queue.
        ASSERT_EQ(1u, EvtQueueAdd(&queue, EVENT_OSK_TEXT, c.payload, data.data(), 0, nullptr, false));
        ASSERT_NE(nullptr, queue.nodes.Head());
        EXPECT_EQ(c.nodeSize, queue.nodes.Head()->dataSize);
    }
}

TEST(EvtQueueTest, EntryIsIdWithSourceBitAndByteCountAlignedTo4) {
    EvtQueue queue;
    const uint8_t three[3] = {1, 2, 3};
    EvtQueueAdd(&queue, EVENT_CHAR, sizeof(three), three, 0, nullptr, true);
    EvtQueueAdd(&queue, EVENT_FOCUS_LOST, 0, nullptr, 0, nullptr, false);
    EvtQueueNode* node = queue.nodes.Head();
    const uint8_t* data = node->Data();
    // The tests below look at the raw node, not through a reader, because a reader hides the
    // source bit and steps over the padding.
    QueueHdr hdr;
    memcpy(&hdr, data, sizeof(hdr));
    EXPECT_EQ(EVENT_CHAR | SOURCE_FLAG, hdr.id);
    EXPECT_EQ(3u, hdr.bytes);
    EXPECT_EQ(0, memcmp(data + 4, three, 3));
    // The next entry starts at 8 (4 + 3 rounded up to 4).
    memcpy(&hdr, data + 8, sizeof(hdr));
    EXPECT_EQ(EVENT_FOCUS_LOST, hdr.id);
    EXPECT_EQ(0u, hdr.bytes);
    // The second entry is a bare header, from 8 to 12, since it has no payload.
    EXPECT_EQ(12u, node->writePos);
    // One at 12 would have its payload at 16 + 4 past the 8-byte boundary the data starts beside,
    // so a 4-byte pad moves it to 16 and its payload onto an 8-byte boundary.
    const uint32_t value = 7;
    EvtQueueAdd(&queue, EVENT_PAD_CONNECTED, sizeof(value), &value, 0, nullptr, true);
    // A pad looks like an entry with a reserved id and no bytes. The real entry then takes 16 to
    // 20 for its header and 20 to 24 for its value, which is where writing goes on.
    memcpy(&hdr, data + 12, sizeof(hdr));
    EXPECT_EQ(EVT_QUEUE_PAD, hdr.id);
    EXPECT_EQ(0u, hdr.bytes);
    memcpy(&hdr, data + 16, sizeof(hdr));
    EXPECT_EQ(EVENT_PAD_CONNECTED | SOURCE_FLAG, hdr.id);
    EXPECT_EQ(24u, node->writePos);

    const std::vector<Entry> entries = Drain(&queue);
    // Three entries, not four: the reader skips the pad.
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(EVENT_CHAR, entries[0].id);
    EXPECT_TRUE(entries[0].source);
    EXPECT_EQ(EVENT_FOCUS_LOST, entries[1].id);
    EXPECT_FALSE(entries[1].source);
    EXPECT_EQ(EVENT_PAD_CONNECTED, entries[2].id);
}

TEST(EvtQueueTest, QuitClosesTheQueueAfterItself) {
    EvtQueue queue;
    // The quit event itself is still accepted. From then on the queue refuses additions by
    // returning 0, both from Add and from Post, so quit stays the last thing a reader can see.
    EXPECT_EQ(1u, EvtQueueAdd(&queue, EVENT_QUIT, 0, nullptr, 0, nullptr, true));
    EXPECT_EQ(0u, EvtQueueAdd(&queue, EVENT_CHAR, 0, nullptr, 0, nullptr, true));
    const uint32_t size = 4;
    const void* data = &size;
    EXPECT_EQ(0u, EvtQueuePost(&queue, nullptr, 10, 1, &size, &data));
    const std::vector<Entry> entries = Drain(&queue);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(EVENT_QUIT, entries[0].id);
}

TEST(EvtQueueTest, PostCarriesIdTargetCountAndPiecesWithTheQueuesSourceMark) {
    EvtQueue queue;
    // Post takes no source argument; it uses the mark set on the queue. The second argument sets
    // flags, the third clears them.
    EvtQueueSetFlags(&queue, EVT_QUEUE_SOURCE, 0);
    int target = 0;
    const char a[] = "abc";
    const char b[] = "defgh";
    // The sizes leave out the terminators, so the pieces join without a gap: 3 + 5 = 8 bytes
    // behind the fixed header.
    const uint32_t sizes[] = {3, 5};
    const void* pieces[] = {a, b};
    ASSERT_EQ(1u, EvtQueuePost(&queue, &target, 77, 2, sizes, pieces));
    const std::vector<Entry> entries = Drain(&queue);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(EVENT_POSTED, entries[0].id);
    EXPECT_TRUE(entries[0].source);
    ASSERT_EQ(sizeof(EvtPosted) + 8, entries[0].payload.size());
    EvtPosted hdr;
    memcpy(&hdr, entries[0].payload.data(), sizeof(hdr));
    EXPECT_EQ(77u, hdr.postedId);
    EXPECT_EQ(&target, hdr.target);
    EXPECT_EQ(8u, hdr.bytes);
    EXPECT_EQ(0, memcmp(entries[0].payload.data() + sizeof(hdr), "abcdefgh", 8));
}

TEST(EvtQueueTest, UnreadEntriesStayAheadOfNewerPosts) {
    EvtQueue queue;
    for (uint32_t i = 0; i < 3; ++i)
        EvtQueueAdd(&queue, EVENT_PAD_CONNECTED, sizeof(i), &i, 0, nullptr, false);
    EvtQueueReader reader;
    EvtQueueOpenReader(&queue, &reader);
    uint32_t id;
    uint32_t bytes;
    bool source;
    // Entry 0 is read and not put back, so it is gone for good. Entry 1 is read and returned
    // below, and entry 2 is never touched.
    ASSERT_NE(nullptr, EvtQueueRead(&reader, &id, &bytes, &source));
    const void* second = EvtQueueRead(&reader, &id, &bytes, &source);
    ASSERT_NE(nullptr, second);
    EvtQueueUnread(&reader, id, source);
    // A post while the reader is open starts a node of its own.
    const uint32_t late = 9;
    EvtQueueAdd(&queue, EVENT_PAD_CONNECTED, sizeof(late), &late, 0, nullptr, false);
    // Closing gives the unread rest back to the queue in front of what came in meanwhile, so the
    // next reader gets 1, 2 and then 9.
    EvtQueueCloseReader(&reader);

    const std::vector<Entry> entries = Drain(&queue);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(1u, QueueWord(entries[0].payload, 0));
    EXPECT_EQ(2u, QueueWord(entries[1].payload, 0));
    EXPECT_EQ(9u, QueueWord(entries[2].payload, 0));
    EXPECT_TRUE(EvtQueueIsEmpty(&queue));
}

TEST(EvtQueueTest, UnreadChecksTheEntryJustRead) {
    EvtQueue queue;
    EvtQueueAdd(&queue, EVENT_CHAR, 0, nullptr, 0, nullptr, true);
    EvtQueueReader reader;
    EvtQueueOpenReader(&queue, &reader);
    uint32_t id;
    uint32_t bytes;
    bool source;
    ASSERT_NE(nullptr, EvtQueueRead(&reader, &id, &bytes, &source));
    // The id and source passed in must match the entry just read. The failed call leaves the
    // reader where it was, so the correct call after it can still step back.
    EXPECT_ASSERT(EvtQueueUnread(&reader, EVENT_CHAR, false),
                  "((QueueHdr *)node->curr)->id == source ? id & SOURCE_FLAG : id");
    EvtQueueUnread(&reader, EVENT_CHAR, true);
    // Cleared so that the check below proves the second read filled it in again.
    id = 0;
    ASSERT_NE(nullptr, EvtQueueRead(&reader, &id, &bytes, &source));
    EXPECT_EQ(EVENT_CHAR, id);
    EXPECT_EQ(nullptr, EvtQueueRead(&reader, &id, &bytes, &source));
    EvtQueueCloseReader(&reader);
}

TEST(EvtQueueTest, IdsAtOrAboveTheSourceFlagAssert) {
    EvtQueue queue;
    // The source mark shares the header's id field, so the flag's own value is the first id that
    // no longer fits. An id that large would be read back as a different id with the mark set.
    EXPECT_ASSERT(EvtQueueAdd(&queue, SOURCE_FLAG, 0, nullptr, 0, nullptr, false), "hdr.id < SOURCE_FLAG");
    EXPECT_ASSERT(EvtQueueAdd(&queue, EVENT_CHAR, 4, nullptr, 0, nullptr, false), "!bytes || data");
}

TEST(EvtQueueTest, ReadNodesAreReusedForLaterEntries) {
    EvtQueue queue;
    // An entry takes 6004 bytes and a node has 8192, so two never fit together and three adds make
    // three nodes.
    std::vector<uint8_t> big(6000, 1);
    EvtQueueAdd(&queue, EVENT_OSK_TEXT, uint32_t(big.size()), big.data(), 0, nullptr, false);
    EvtQueueAdd(&queue, EVENT_OSK_TEXT, uint32_t(big.size()), big.data(), 0, nullptr, false);
    EvtQueueAdd(&queue, EVENT_OSK_TEXT, uint32_t(big.size()), big.data(), 0, nullptr, false);
    EXPECT_EQ(3u, Drain(&queue).size());
    // The first two nodes were read through while another followed: both wait for reuse.
    uint32_t freeNodes = 0;
    for (EvtQueueNode* node = queue.freeNodes.Head(); node; node = queue.freeNodes.Next(node))
        ++freeNodes;
    EXPECT_EQ(2u, freeNodes);
    // Adding after nodes were freed must give a readable entry again, whichever node it lands in.
    EvtQueueAdd(&queue, EVENT_OSK_TEXT, uint32_t(big.size()), big.data(), 0, nullptr, false);
    EXPECT_EQ(1u, Drain(&queue).size());
}

TEST(EvtQueueTest, StreamAddsWholeRecordsAndLeavesAnIncompleteTail) {
    EvtRecStream stream;
    const uint32_t ms = 16;
    EvtRecAppend(&stream, EVENT_TICK, sizeof(ms), &ms, true);
    const char text[] = "hi";
    EvtRecAppend(&stream, EVENT_OSK_TEXT, sizeof(text), text, false);
    std::vector<uint8_t> bytes;
    // A recording is spread over nodes too, so its pieces are joined into one block, as if read
    // from a file.
    for (EvtRecNode* node = stream.nodes.Head(); node; node = stream.nodes.Next(node))
        bytes.insert(bytes.end(), node->Data(), node->Data() + node->used);
    EvtRecDestroy(&stream);
    const uint32_t whole = uint32_t(bytes.size());
    // Written without the source bit. Its size is fixed at 0, so the single id byte is a whole
    // record.
    bytes.push_back(EVENT_FOCUS_GAINED);  // complete: size 0
    bytes.push_back(EVENT_TICK);          // incomplete: 4 payload bytes missing
    bytes.push_back(0);

    EvtQueue queue;
    // In and out: the bytes on offer go in, the bytes used come back. The two bytes of the cut
    // record are left over, and the caller must offer them again together with the rest.
    uint32_t consumed = uint32_t(bytes.size());
    EXPECT_EQ(1u, EvtQueueAddStream(&queue, bytes.data(), &consumed));
    EXPECT_EQ(whole + 1, consumed);
    const std::vector<Entry> entries = Drain(&queue);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(EVENT_TICK, entries[0].id);
    EXPECT_TRUE(entries[0].source);
    EXPECT_EQ(16u, QueueWord(entries[0].payload, 0));
    EXPECT_EQ(EVENT_OSK_TEXT, entries[1].id);
    EXPECT_FALSE(entries[1].source);
    EXPECT_EQ(std::vector<uint8_t>(text, text + sizeof(text)), entries[1].payload);
    EXPECT_EQ(EVENT_FOCUS_GAINED, entries[2].id);
}

// What one posting thread needs. It lives on the test's stack, so the test must wait for the
// threads before it returns.
struct PostThread {
    EvtQueue* queue;
    uint32_t index;
    uint32_t count;
};

uint32_t PostMany(HExeThread* thread) {
    auto* job = reinterpret_cast<PostThread*>(thread->param);
    for (uint32_t i = 0; i < job->count; ++i) {
        // Each message carries the thread's number and a running count, from which the receiver
        // can tell lost, mixed or reordered messages.
        const uint32_t data[2] = {job->index, i};
        const uint32_t size = sizeof(data);
        const void* piece = data;
        EvtQueuePost(job->queue, nullptr, 1000 + job->index, 1, &size, &piece);
    }
    return 0;
}

TEST(EvtQueueTest, PostsFromManyThreadsArriveWholeAndInOrderPerThread) {
    EvtQueue queue;
    constexpr uint32_t THREADS = 8;
    constexpr uint32_t COUNT = 2000;
    PostThread jobs[THREADS];
    HThread threads[THREADS];
    for (uint32_t t = 0; t < THREADS; ++t) {
        // Filled in before the thread starts, because the thread may read it at once.
        jobs[t] = {&queue, t, COUNT};
        threads[t] = ThreadCreate(PostMany, reinterpret_cast<uintptr_t>(&jobs[t]), u"Poster");
    }
    std::vector<uint32_t> next(THREADS, 0);
    uint32_t total = 0;
    // Drain while the threads post; the bound only keeps a broken queue from hanging the test.
    for (uint32_t round = 0; total < THREADS * COUNT && round < 1000000; ++round) {
        for (const Entry& entry : Drain(&queue)) {
            ASSERT_EQ(EVENT_POSTED, entry.id);
            ASSERT_EQ(sizeof(EvtPosted) + 8, entry.payload.size());
            // The first payload word behind the header names the sender. It is checked before it
            // is used as an index.
            const uint32_t index = QueueWord(entry.payload, sizeof(EvtPosted));
            ASSERT_LT(index, THREADS);
            EXPECT_EQ(1000 + index, QueueWord(entry.payload, 0));
            // Order is required only within one thread: the count must be the next expected from
            // that sender. How the threads' messages interleave is left open.
            EXPECT_EQ(next[index], QueueWord(entry.payload, sizeof(EvtPosted) + 4));
            ++next[index];
            ++total;
        }
    }
    for (HThread thread : threads)
        ThreadWait(thread);
    EXPECT_EQ(THREADS * COUNT, total);
}

}  // namespace
