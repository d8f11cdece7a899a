/*
 * Takes frames through their whole life, from ids and creation to state changes, closing and
 * teardown, and checks the exact order of the messages they cause. Most tests build a small tree
 * with Make, act on it and compare the log of a spy with an expected list. TakeLog empties that
 * log, so calling it after the setup drops the creation messages, and Filter narrows what is
 * recorded. Scripts added with On, Veto or DestroyOn run while a message is being delivered, which
 * lets a test inspect or destroy a frame halfway through an operation.
 */
#include "Engine/Frame/Tests/FrameFixture.h"

namespace {

using Testing::SpyEntry;

TEST_F(FrameTest, RootIsIdOneAndIdsAreReusedOnlyAfterTheTick) {
    EXPECT_EQ(1u, m_root);
    EXPECT_FALSE(FrameIsValid(0));
    const HFrame a = Make(0);
    const HFrame b = Make(0);
    EXPECT_EQ(2u, a);
    EXPECT_EQ(3u, b);
    FrameDestroy(a);
    FrameDestroy(b);
    EXPECT_FALSE(FrameIsValid(a));
    const HFrame c = Make(0);
    EXPECT_EQ(4u, c) << "a dead id comes back before the tick";
    // Freed ids are held back until this call, so a stale id can't name a new frame within the
    // same tick. They then return last in, first out: 3, then 2. With both used up, numbering goes
    // on from 4 to 5.
    FrameReleaseDeadIds();
    EXPECT_EQ(b, Make(0)) << "the most recently freed id first";
    EXPECT_EQ(a, Make(0));
    EXPECT_EQ(5u, Make(0));
}

// A frame queued for deletion that goes another way first (its parent closes) leaves no delete
// behind for the new frame that takes its id once the dead ids are freed, nor does one queued
// before the ids are all forgotten (the interface's end, a test's own frame system).
TEST_F(FrameTest, AQueuedDeleteNeverReachesTheFrameThatReusesTheId) {
    const HFrame parent = Make(0);
    const HFrame child = FrameCreate(parent, 0, 1, Testing::CFrameSpy::Proc(0), nullptr, nullptr);
    FrameDeleteQueued(child);
    // This destroys the child along with its parent while the child's delete is still queued.
    FrameDestroy(parent);
    FrameReleaseDeadIds();
    // The two freed ids serve the next two frames.
    const HFrame first = Make(0), second = Make(0);
    // Which of the two ids comes back first depends on the teardown order, so the test picks the
    // frame that got the child's id instead of assuming one.
    const HFrame reused = first == child ? first : second;
    ASSERT_EQ(child, reused);
    FrameRunQueuedDeletes();
    EXPECT_TRUE(FrameIsValid(reused));
    // Queued while it lived, and still deleted as asked.
    FrameDeleteQueued(reused);
    // Releasing dead ids may drop requests for frames that are gone, but must keep this one, whose
    // frame is alive.
    FrameReleaseDeadIds();
    FrameRunQueuedDeletes();
    EXPECT_FALSE(FrameIsValid(reused));
}

TEST_F(FrameTest, CreationSendsItsMessagesInOrder) {
    // Class 2 stands on class 1 and class 1 on class 0. The flags given here are those a class
    // passes to its base, so 0x30 shows up in the messages of class 1 and 0x5 in those of class 0.
    spy.Setup(2, {1, 0x30, false});
    spy.Setup(1, {0, 0x5, false});
    int marker = 0;
    const HFrame f = FrameCreate(m_root, 0, 7, Testing::CFrameSpy::Proc(2), &marker, nullptr);
    const uintptr_t p = reinterpret_cast<uintptr_t>(&marker);
    // Registration runs from the top class down, because a class names its base there. CREATE then
    // runs from the base up, so a class can count on its base being ready, and the two later
    // rounds run from the top down again. The last column of the CREATE rows is the address of
    // marker, passed through unchanged to each class.
    const Log expected = {
        {2, 0, FRAME_MSG_CLASS_REGISTER, 0, 0, 0},
        {2, 0, FRAME_MSG_CLASS_CREATE, 0, 0, 1},
        {1, 0, FRAME_MSG_CLASS_REGISTER, 0, 0, 0},
        {1, 0, FRAME_MSG_CLASS_CREATE, 0, 0, 1},
        {0, 0, FRAME_MSG_CLASS_REGISTER, 0, 0, 0},
        {0, 0, FRAME_MSG_CLASS_CREATE, 0, 0, 1},
        // base first, each with the flags its upper class named, before the dispatchable bit
        {0, f, FRAME_MSG_CREATE, 0, 0x5, p},
        {1, f, FRAME_MSG_CREATE, 0, 0x30, p},
        {2, f, FRAME_MSG_CREATE, 0, 0, p},
        {2, f, FRAME_MSG_NOTIFY_SELF, 2, D, FRAME_NOTIFY_CREATED},
        {1, f, FRAME_MSG_NOTIFY_SELF, 1, 0x30 | D, FRAME_NOTIFY_CREATED},
        {0, f, FRAME_MSG_NOTIFY_SELF, 0, 0x5 | D, FRAME_NOTIFY_CREATED},
        {2, f, FRAME_MSG_CREATED, 2, D, 0},
        {1, f, FRAME_MSG_CREATED, 1, 0x30 | D, 0},
        {0, f, FRAME_MSG_CREATED, 0, 0x5 | D, 0},
    };
    EXPECT_EQ(expected, spy.TakeLog());
    EXPECT_EQ(7u, FrameGetChildCode(f));
    EXPECT_EQ(0x4104u, Frame::FromId(f)->state.Word());
}

TEST_F(FrameTest, ClassesSeeMessagesOnlyFromTheirOwnCreateOn) {
    spy.Setup(1, {0, 0, false});
    std::vector<uint32_t> seenBy;
    // During each create, a message sent to the frame reaches the topmost class created so far.
    spy.On(Testing::SPY_ANY_FRAME, FRAME_MSG_CREATE, [&](const FrameMsgHdr& hdr, void*, void*, uint32_t*) {
        // When class 0 gets its CREATE there is no class above it yet, so the nested message lands
        // on 0. By the CREATE of class 1 the same call lands on 1.
        FrameSendMsg(hdr.frameId, FRAME_MSG_EX, nullptr, nullptr);
        return false;
    });
    spy.On(Testing::SPY_ANY_FRAME, FRAME_MSG_EX, [&](const FrameMsgHdr& hdr, void*, void*, uint32_t*) {
        seenBy.push_back(hdr.reserved);
        return true;
    });
    Make(m_root, 1);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), seenBy);
}

TEST_F(FrameTest, CreationStylesHideAndDisableBeforeCreate) {
    struct Row {
        uint32_t styles;
        bool shown;
        bool enabled;
    };
    // Bit 1 hides the frame and bit 2 disables it; 3 does both.
    for (const Row& row :
         {Row{0, true, true}, Row{1, false, true}, Row{2, true, false}, Row{3, false, false}}) {
        bool seen = false;
        // The script listens to any frame because the new id isn't known until Make returns.
        spy.On(Testing::SPY_ANY_FRAME, FRAME_MSG_CREATE,
               [&](const FrameMsgHdr& hdr, void*, void*, uint32_t*) {
                   EXPECT_EQ(row.shown, FrameIsShown(hdr.frameId)) << row.styles;
                   EXPECT_EQ(row.enabled, FrameIsEnabled(hdr.frameId)) << row.styles;
                   EXPECT_FALSE(Frame::FromId(hdr.frameId)->state.Test(FRAME_STATE_CREATED));
                   seen = true;
                   return false;
               });
        const HFrame f = Make(m_root, 0, row.styles);
        // Without this check the expectations inside the script would pass unnoticed if it never
        // ran.
        EXPECT_TRUE(seen);
        FrameDestroy(f);
        // The script holds references to row and seen, which end with this pass of the loop, so it
        // must be removed before the next frame is created.
        spy.ClearScripts();
    }
}

TEST_F(FrameTest, StateChangesReachThePartsInOrder) {
    // The hooks are lambdas without captures, so what they record has to be static, and is cleared
    // in case the test runs again in the same process.
    static std::vector<std::pair<uint32_t, uint32_t>> heard;
    heard.clear();
    FrameSetStateHook(FRAME_STATE_PART_MOUSE, [](Frame*, uint32_t word, uint32_t changed) {
        // The top bit marks the entries of the mouse part. That part is hooked first but expected
        // second, so the order belongs to the parts and not to the order of hooking.
        heard.push_back({word | 0x80000000u, changed});
    });
    FrameSetStateHook(FRAME_STATE_PART_RENDER_CACHE, [](Frame*, uint32_t word, uint32_t changed) {
        heard.push_back({word, changed});
    });
    Frame* frame = Frame::FromId(m_root);
    const uint32_t old = frame->state.Word();
    // The arguments are the bits to set, to clear and to flip, with the flip applied last. Bit
    // 0x20 is both set and flipped, so it ends clear whatever it was, while 0x10 ends set and
    // 0x200 is inverted.
    frame->state.Change(frame, 0x30, 0x4000, 0x20 | 0x200);
    // The hooks outlive the test unless removed, and the ASSERT below can return early, so they go
    // before it.
    FrameSetStateHook(FRAME_STATE_PART_MOUSE, nullptr);
    FrameSetStateHook(FRAME_STATE_PART_RENDER_CACHE, nullptr);
    const uint32_t now = ((old & ~0x4000u) | 0x30u) ^ 0x220u;
    EXPECT_EQ(now, frame->state.Word());
    ASSERT_EQ(2u, heard.size());
    EXPECT_EQ(std::make_pair(now, old ^ now), heard[0]);
    EXPECT_EQ(std::make_pair(now | 0x80000000u, old ^ now), heard[1]);
}

TEST_F(FrameTest, DestroyingAParentTakesItsChildrenLastCreatedFirst) {
    const HFrame parent = Make(m_root);
    const HFrame c1 = Make(parent);
    const HFrame c2 = Make(parent);
    const HFrame c3 = Make(parent);
    spy.TakeLog();
    spy.Filter({FRAME_MSG_NOTIFY_SELF, FRAME_MSG_DESTROY});
    FrameDestroy(parent);
    // The parent announces its destruction first but gets its own DESTROY last, after each child
    // has been announced and torn down in turn.
    const Log expected = {
        {0, parent, FRAME_MSG_NOTIFY_SELF, 0, D, 3}, {0, c3, FRAME_MSG_NOTIFY_SELF, 0, D, 3},
        {0, c3, FRAME_MSG_DESTROY, 0, D, 0},         {0, c2, FRAME_MSG_NOTIFY_SELF, 0, D, 3},
        {0, c2, FRAME_MSG_DESTROY, 0, D, 0},         {0, c1, FRAME_MSG_NOTIFY_SELF, 0, D, 3},
        {0, c1, FRAME_MSG_DESTROY, 0, D, 0},         {0, parent, FRAME_MSG_DESTROY, 0, D, 0},
    };
    EXPECT_EQ(expected, spy.TakeLog());
    for (HFrame f : {parent, c1, c2, c3})
        EXPECT_FALSE(FrameIsValid(f));
}

TEST_F(FrameTest, ChildrenNotifyTheParentWhileItIsDestroying) {
    const HFrame parent = Make(m_root);
    const HFrame child = Make(parent);
    spy.TakeLog();
    spy.Filter({FRAME_MSG_NOTIFY});
    FrameDestroy(parent);
    // The single entry is the child's going: the parent still receives notices after its own
    // teardown has begun.
    const Log expected = {
        {0, parent, FRAME_MSG_NOTIFY, 0, D, 3},
    };
    EXPECT_EQ(expected, spy.TakeLog()) << "the root has no class; the parent hears its child go";
    EXPECT_FALSE(FrameIsValid(child));
}

TEST_F(FrameTest, ChainTearsDownTopFirstWithReservedZero) {
    // The last field gives each class an instance of its own, hence the count of two below. Class
    // 1 is torn down before the base it stands on.
    spy.Setup(1, {0, 0x40, true});
    spy.Setup(0, {-1, 0, true});
    const HFrame f = Make(m_root, 1);
    EXPECT_EQ(2u, spy.Instances());
    spy.TakeLog();
    spy.Filter({FRAME_MSG_DESTROY});
    FrameDestroy(f);
    const Log expected = {
        {1, f, FRAME_MSG_DESTROY, 0, D, 0},
        {0, f, FRAME_MSG_DESTROY, 0, 0x40 | D, 0},
    };
    EXPECT_EQ(expected, spy.TakeLog());
}

TEST_F(FrameTest, ReentrantDestroyInsideItsOwnNotifyStopsTheOuterCall) {
    const HFrame f = Make(m_root);
    const HFrame child = Make(f);
    // The script calls FrameDestroy on f while the outer call is still announcing it. The inner
    // call sends no second announcement and does the whole teardown, so the outer one must see
    // that f is gone when the notice returns.
    spy.DestroyOn(f, FRAME_MSG_NOTIFY_SELF, f, FRAME_NOTIFY_DESTROYED);
    spy.TakeLog();
    spy.Filter({FRAME_MSG_NOTIFY_SELF, FRAME_MSG_DESTROY});
    FrameDestroy(f);
    const Log expected = {
        {0, f, FRAME_MSG_NOTIFY_SELF, 0, D, 3},
        {0, child, FRAME_MSG_NOTIFY_SELF, 0, D, 3},
        {0, child, FRAME_MSG_DESTROY, 0, D, 0},
        {0, f, FRAME_MSG_DESTROY, 0, D, 0},
    };
    EXPECT_EQ(expected, spy.TakeLog()) << "torn down once, by the inner call";
    EXPECT_FALSE(FrameIsValid(f));
}

TEST_F(FrameTest, AChildDestroyingItsParentEndsTheChildrenLoop) {
    const HFrame parent = Make(m_root);
    const HFrame c1 = Make(parent);
    const HFrame c2 = Make(parent);
    // c2 was created last and so goes first. Its notice destroys the parent again, and that inner
    // call takes c2, c1 and the parent. The outer loop must then stop and not go on to children
    // that no longer exist.
    spy.DestroyOn(c2, FRAME_MSG_NOTIFY_SELF, parent, FRAME_NOTIFY_DESTROYED);
    spy.TakeLog();
    spy.Filter({FRAME_MSG_DESTROY});
    FrameDestroy(parent);
    const Log expected = {
        {0, c2, FRAME_MSG_DESTROY, 0, D, 0},
        {0, c1, FRAME_MSG_DESTROY, 0, D, 0},
        {0, parent, FRAME_MSG_DESTROY, 0, D, 0},
    };
    EXPECT_EQ(expected, spy.TakeLog());
}

TEST_F(FrameTest, DestroyChildrenKeepsTheFrame) {
    const HFrame parent = Make(m_root);
    Make(parent);
    Make(parent);
    FrameDestroyChildren(parent);
    EXPECT_TRUE(FrameIsValid(parent));
    EXPECT_EQ(0u, FrameGetRelative(parent, 1, 0));
    // Id 0 is a caller's mistake and asserts, unlike an id whose frame has died.
    EXPECT_ASSERT(FrameDestroyChildren(0), "frameId");
    EXPECT_ASSERT(FrameDestroy(0), "frameId");
    FrameDestroy(parent);
    FrameDestroy(parent);  // a stale id is ignored
}

TEST_F(FrameTest, CloseAsksTheFrameThenItsParent) {
    // The parent uses class 1 so that its rows in the log differ from the child's, which use class
    // 0.
    const HFrame parent = Make(m_root, 1);
    for (bool frameVetoes : {false, true}) {
        for (bool parentVetoes : {false, true}) {
            const HFrame f = Make(parent);
            spy.TakeLog();
            if (frameVetoes)
                spy.Veto(f);
            if (parentVetoes) {
                spy.On(parent, FRAME_MSG_NOTIFY, [f](const FrameMsgHdr&, void* data, void*, uint32_t*) {
                    auto* notify = static_cast<FrameNotifyData*>(data);
                    // The parent refuses through the out value and not through the script's
                    // return. Both ids are checked because notices of other kinds reach the same
                    // script.
                    if (notify->childId == f && notify->notifyId == FRAME_NOTIFY_CLOSE)
                        *static_cast<uint32_t*>(notify->out) = 1;
                    return false;
                });
            }
            spy.Filter({FRAME_MSG_CLOSE, FRAME_MSG_NOTIFY_SELF, FRAME_MSG_NOTIFY, FRAME_MSG_DESTROY});
            // Despite its name this call also destroys the frame when nobody objects, so a true
            // result means the id is already dead.
            const bool closed = FrameCanClose(Frame::FromId(f));
            Log expected = {{0, f, FRAME_MSG_CLOSE, 0, D, 0}};
            // A veto by the frame ends the matter after one message and the parent isn't asked. A
            // veto by the parent leaves three entries, and a full close six.
            if (!frameVetoes) {
                expected.push_back({0, f, FRAME_MSG_NOTIFY_SELF, 0, D, FRAME_NOTIFY_CLOSE});
                expected.push_back({1, parent, FRAME_MSG_NOTIFY, 0, D, FRAME_NOTIFY_CLOSE});
            }
            if (!frameVetoes && !parentVetoes) {
                expected.push_back({0, f, FRAME_MSG_NOTIFY_SELF, 0, D, FRAME_NOTIFY_DESTROYED});
                expected.push_back({1, parent, FRAME_MSG_NOTIFY, 0, D, FRAME_NOTIFY_DESTROYED});
                expected.push_back({0, f, FRAME_MSG_DESTROY, 0, D, 0});
            }
            EXPECT_EQ(expected, spy.TakeLog()) << frameVetoes << parentVetoes;
            EXPECT_EQ(!frameVetoes && !parentVetoes, closed);
            EXPECT_EQ(!closed, FrameIsValid(f));
            spy.Filter({});
            // A refused frame is still alive here and has to go before the next round, while the
            // parent serves all four.
            FrameDestroyChildren(parent);
            spy.ClearScripts();
        }
    }
}

}  // namespace
