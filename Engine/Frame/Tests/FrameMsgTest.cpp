/*
 * Sends messages through frames whose class procedures are spies and compares the spy log with the
 * exact deliveries expected. A sent message starts at a frame's topmost class and walks down
 * through the default processing, a notification goes to the child and then to its parent, and a
 * broadcast visits registered frames in list order. Changes to a chain are checked by the
 * register, create and destroy messages they cause. Tests empty the log before the step they
 * examine, since creating frames logs messages as well. DeepChainProc stands in for the spies
 * where a chain must be deeper and carry create parameters.
 */
#include "Engine/Frame/Tests/FrameFixture.h"

#include <algorithm>

namespace {

using Testing::CFrameSpy;
using Testing::SPY_ANY_FRAME;
// Public sends and broadcasts assert on ids below FRAME_MSG_EX, so the test message has to lie
// above it.
constexpr uint32_t MSG = FRAME_MSG_EX + 4;

// A three-class chain: spy 2 over spy 1 over spy 0.
class FrameChainTest : public FrameTest {
protected:
    HFrame MakeChain() {
        // The first setup value names the base class, and it must be set before the frame is made.
        // The base ends up at class index 0 and the top class at index 2.
        spy.Setup(2, {1, 0, false});
        spy.Setup(1, {0, 0, false});
        return Make(m_root, 2);
    }
};

TEST_F(FrameChainTest, DefaultProcessingWalksDownToTheNextProcedure) {
    const HFrame f = MakeChain();
    // The handler runs for each class but claims the message only at index 0. The result 40 + 0
    // thus proves that the walk got to the bottom and that its answer came back up through every
    // level.
    spy.On(f, MSG, [](const FrameMsgHdr& hdr, void*, void*, uint32_t* result) {
        *result = 40 + hdr.reserved;
        return hdr.reserved == 0;
    });
    spy.TakeLog();
    EXPECT_EQ(40u, FrameSendMsg(f, MSG, nullptr, nullptr));
    const Log expected = {{2, f, MSG, 2, D, 0}, {1, f, MSG, 1, D, 0}, {0, f, MSG, 0, D, 0}};
    EXPECT_EQ(expected, spy.TakeLog());

    // An emptied entry is passed over by both the dispatch and the default processing.
    FrameSetClass(f, 1, nullptr, 0);
    EXPECT_EQ((Log{{1, f, FRAME_MSG_DESTROY, 1, D, 0}}), spy.TakeLog());
    EXPECT_EQ(40u, FrameSendMsg(f, MSG, nullptr, nullptr));
    EXPECT_EQ((Log{{2, f, MSG, 2, D, 0}, {0, f, MSG, 0, D, 0}}), spy.TakeLog());
}

TEST_F(FrameChainTest, DefaultProcessingEndsWithZero) {
    const HFrame f = MakeChain();
    EXPECT_EQ(0u, FrameSendMsg(f, MSG, nullptr, nullptr)) << "through every class to below index 0";
    // A header built by hand, standing at class index 2. Create and destroy end in the default
    // processing with 0 and reach no lower class, as the empty log below confirms.
    FrameMsgHdr hdr = {f, FRAME_MSG_CREATE, nullptr, 0, 0, 2};
    spy.TakeLog();
    EXPECT_EQ(0u, FrameDefProc(hdr, nullptr, nullptr));
    hdr.msgId = FRAME_MSG_DESTROY;
    EXPECT_EQ(0u, FrameDefProc(hdr, nullptr, nullptr));
    hdr.msgId = MSG;
    // A frame id that does not exist gives 0 here without an assertion, unlike FrameSendMsg.
    hdr.frameId = 999;
    EXPECT_EQ(0u, FrameDefProc(hdr, nullptr, nullptr));
    EXPECT_TRUE(spy.TakeLog().empty());
    hdr.frameId = f;
    // Three classes have indices 0 to 2, so 3 is the first one out of range.
    hdr.reserved = 3;
    EXPECT_ASSERT(FrameDefProc(hdr, nullptr, nullptr), "hdr.reserved < frame->msg.m_classes.Count()");
}

TEST_F(FrameChainTest, ClassesStopTakingMessagesAfterTheirDestroy) {
    const HFrame f = MakeChain();
    std::vector<uint32_t> reached;
    // This runs once for each class being destroyed, and each time sends a message to the frame
    // while it is half torn down.
    spy.On(f, FRAME_MSG_DESTROY, [f](const FrameMsgHdr&, void*, void*, uint32_t*) {
        FrameSendMsg(f, MSG, nullptr, nullptr);
        return false;
    });
    // Returning true stops the walk at the first class reached, so each send records just the
    // topmost class still taking messages: first 2, then 1, then 0.
    spy.On(f, MSG, [&](const FrameMsgHdr& hdr, void*, void*, uint32_t*) {
        reached.push_back(hdr.reserved);
        return true;
    });
    FrameDestroy(f);
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 0}), reached)
        << "each class still takes messages during its own destroy";
}

TEST_F(FrameChainTest, SubclassGoesOnTopAndRegistersOnlyNewProcedures) {
    const HFrame f = MakeChain();
    spy.TakeLog();
    // The return value is the index of the new class, which is 3 above the existing 0 to 2.
    // Callers need it later to remove the class.
    EXPECT_EQ(2u + 1, FrameSubclass(f, CFrameSpy::Proc(3), 0x8));
    const Log expected = {{3, 0, FRAME_MSG_CLASS_REGISTER, 0, 0, 0}, {3, f, FRAME_MSG_CREATE, 3, 0x8, 0}};
    EXPECT_EQ(expected, spy.TakeLog());
    // The same procedure may stand in a chain twice, here at 1 and at 4. A procedure alone
    // therefore does not identify an entry.
    EXPECT_EQ(4u, FrameSubclass(f, CFrameSpy::Proc(1), 0));
    EXPECT_EQ((Log{{1, f, FRAME_MSG_CREATE, 4, 0, 0}}), spy.TakeLog())
        << "a known procedure is not registered again";
    FrameSendMsg(f, MSG, nullptr, nullptr);
    const Log down = {{1, f, MSG, 4, D, 0},
                      {3, f, MSG, 3, 0x8 | D, 0},
                      {2, f, MSG, 2, D, 0},
                      {1, f, MSG, 1, D, 0},
                      {0, f, MSG, 0, D, 0}};
    EXPECT_EQ(down, spy.TakeLog());
    EXPECT_TRUE(FrameHasClass(f, CFrameSpy::Proc(3)));
    EXPECT_FALSE(FrameHasClass(f, CFrameSpy::Proc(5)));
}

// A chain of any depth: level L names level L + 1 as its base, down to the chain's depth, and
// hands its base a create parameter of its own.
struct DeepChain {
    // The state is static because a frame procedure is a plain function and the levels have no
    // instance to keep it in. Each pass of the test must reset it.
    static inline uint32_t depth = 0;
    static inline std::vector<std::pair<uint32_t, uintptr_t>> created;  // level, create parameter
    static inline std::vector<uint32_t> reached;
};

template <uint32_t L>
uint32_t DeepChainProc(const FrameMsgHdr& hdr, void* data, void* out) {
    // Every level names the next one, so the compile-time limit is what ends the template
    // instantiation. Levels 0 to 12 do the work, and level 13 only passes messages on. A test
    // depth above 13 would need a higher limit.
    constexpr uint32_t MAX_DEPTH = 13;
    if constexpr (L < MAX_DEPTH) {
        switch (hdr.msgId) {
            case FRAME_MSG_CLASS_CREATE:
                // The depth chosen at run time ends the chain: with a depth of 3, levels 0 and 1
                // name a base and level 2 does not.
                if (L + 1 < DeepChain::depth) {
                    auto* create = static_cast<FrameClassCreateData*>(data);
                    create->baseProc = DeepChainProc<L + 1>;
                    create->baseCreateParam = reinterpret_cast<void*>(uintptr_t(100 + L + 1));
                }
                return 0;
            case FRAME_MSG_CREATE:
                // For this message data points to the create parameter and is not the parameter
                // itself, hence the extra dereference.
                DeepChain::created.push_back({L, reinterpret_cast<uintptr_t>(*static_cast<void**>(data))});
                return 0;
            case MSG:
                DeepChain::reached.push_back(L);
                // Leaving the switch leads to FrameDefProc, which carries the message to the next
                // level. Returning here would end the walk at level 0.
                break;
            default:
                break;
        }
    }
    return FrameDefProc(hdr, data, out);
}

// Every class of a chain is created base first with the parameter its subclass handed it, and
// messages walk it from the top down, however deep the chain (past the depth most frames have).
TEST_F(FrameTest, EveryClassOfAChainOfAnyDepthGetsItsOwnCreateParameter) {
    for (const uint32_t depth : {1u, 3u, 8u, 9u, 13u}) {
        SCOPED_TRACE(depth);
        DeepChain::depth = depth;
        DeepChain::created.clear();
        DeepChain::reached.clear();
        // The caller supplies the parameter of the top level, 100 + 0. The other levels get theirs
        // from the level above.
        const HFrame f =
            FrameCreate(m_root, 0, 0, DeepChainProc<0>, reinterpret_cast<void*>(uintptr_t(100)), nullptr);
        std::vector<std::pair<uint32_t, uintptr_t>> created;
        std::vector<uint32_t> reached;
        // Levels count from the top while creation starts at the base, so the expected order runs
        // backwards. A depth of 3 gives (2, 102), (1, 101), (0, 100), and messages then reach 0,
        // 1, 2.
        for (uint32_t level = depth; level-- > 0;)
            created.push_back({level, 100 + level});
        for (uint32_t level = 0; level < depth; ++level)
            reached.push_back(level);
        EXPECT_EQ(created, DeepChain::created);
        FrameSendMsg(f, MSG, nullptr, nullptr);
        EXPECT_EQ(reached, DeepChain::reached);
        // A class put on top later still goes over the whole chain.
        EXPECT_EQ(depth, FrameSubclass(f, CFrameSpy::Proc(0), 0));
        FrameDestroy(f);
    }
}

TEST_F(FrameTest, SubclassOfATwoClassChainReturnsTwo) {
    spy.Setup(1, {0, 0, false});
    const HFrame f = Make(m_root, 1);
    EXPECT_EQ(2u, FrameSubclass(f, CFrameSpy::Proc(2), 0));
}

TEST_F(FrameChainTest, UnsubclassLetsTheTopClassFreeItsInstance) {
    const HFrame f = MakeChain();
    // Spy 4 has no base and keeps an instance, so its destroy has something to free.
    spy.Setup(4, {-1, 0, true});
    const uint32_t index = FrameSubclass(f, CFrameSpy::Proc(4), 0);
    EXPECT_EQ(1u, spy.Instances());
    spy.TakeLog();
    // Only the topmost class can be removed this way. MisuseAsserts shows the assertion for a
    // lower index.
    FrameUnsubclass(f, index);
    EXPECT_EQ((Log{{4, f, FRAME_MSG_DESTROY, index, D, 0}}), spy.TakeLog());
    EXPECT_EQ(0u, spy.Instances());
    EXPECT_FALSE(FrameHasClass(f, CFrameSpy::Proc(4)));
    FrameSendMsg(f, MSG, nullptr, nullptr);
    EXPECT_EQ(2u, spy.TakeLog()[0].spyClass);
}

TEST_F(FrameChainTest, SetClassReplacesAnEntryInPlace) {
    const HFrame f = MakeChain();
    spy.TakeLog();
    // The old class is destroyed before the new procedure is registered and created in the same
    // slot, so the classes around it keep their indices.
    FrameSetClass(f, 1, CFrameSpy::Proc(5), 0x2);
    const Log expected = {{1, f, FRAME_MSG_DESTROY, 1, D, 0},
                          {5, 0, FRAME_MSG_CLASS_REGISTER, 0, 0, 0},
                          {5, f, FRAME_MSG_CREATE, 1, 0x2, 0}};
    EXPECT_EQ(expected, spy.TakeLog());
    // The third argument is set and the fourth cleared: 0x2 becomes 0x10. The dispatch bit is not
    // the caller's to change, and passing it asserts.
    FrameSetClassFlags(f, CFrameSpy::Proc(5), 0x10, 0x2);
    FrameSendMsg(f, MSG, nullptr, nullptr);
    EXPECT_EQ((Log{{2, f, MSG, 2, D, 0}, {5, f, MSG, 1, 0x10 | D, 0}, {0, f, MSG, 0, D, 0}}), spy.TakeLog());
    // The flags read back as set, without the dispatch bit; a class the frame lacks reads 0.
    EXPECT_EQ(0x10u, FrameGetClassFlags(f, CFrameSpy::Proc(5)));
    EXPECT_EQ(0u, FrameGetClassFlags(f, CFrameSpy::Proc(1)));
}

TEST_F(FrameChainTest, MisuseAsserts) {
    const HFrame f = MakeChain();
    spy.Setup(4, {-1, 0, true});
    const uint32_t top = FrameSubclass(f, CFrameSpy::Proc(4), 0);
    EXPECT_ASSERT(FrameSendMsg(f, FRAME_MSG_EX - 1, nullptr, nullptr), "msgId >= FRAME_MSG_EX");
    EXPECT_ASSERT(FrameSendMsg(0, MSG, nullptr, nullptr), "frameId");
    EXPECT_ASSERT(FrameSendMsg(f + 100, MSG, nullptr, nullptr), "Validate(id)");
    EXPECT_ASSERT(FrameBroadcastMsg(FRAME_MSG_UPDATE, nullptr, nullptr), "msgId >= FRAME_MSG_EX");
    EXPECT_ASSERT(FrameNotify(f, FRAME_NOTIFY_TOUCH_DOWN, nullptr, nullptr), "notifyId >= FRAME_NOTIFY_EX");
    EXPECT_ASSERT(FrameNotify(0, FRAME_NOTIFY_EX, nullptr, nullptr), "childId");
    EXPECT_ASSERT(FrameSetClassFlags(f, CFrameSpy::Proc(1), D, 0), "!(set & CLASS_FLAG_DISPATCHABLE)");
    EXPECT_ASSERT(FrameSetClassFlags(f, CFrameSpy::Proc(1), 0, D), "!(clear & CLASS_FLAG_DISPATCHABLE)");
    EXPECT_ASSERT(FrameSetClassFlags(f, nullptr, 0, 0), "subclassFrameProc");
    EXPECT_ASSERT(FrameSetClass(f, top + 1, nullptr, 0), "index < m_classes.Count()");
    // The class at top still holds an instance in its param, and such an entry may not be emptied.
    EXPECT_ASSERT(FrameSetClass(f, top, nullptr, 0), "!m_classes[index].param");
    EXPECT_ASSERT(FrameUnsubclass(f, 1), "index == m_classes.Count() - 1");
    // Create and destroy concern a single class, so even the internal send, which walks the chain,
    // refuses them.
    EXPECT_ASSERT(FrameSendInternal(Frame::FromId(f), FRAME_MSG_CREATE, nullptr, nullptr),
                  "msgId != FRAME_MSG_CREATE");
    EXPECT_ASSERT(FrameSendInternal(Frame::FromId(f), FRAME_MSG_DESTROY, nullptr, nullptr),
                  "msgId != FRAME_MSG_DESTROY");
}

TEST_F(FrameTest, NotifyReachesTheChildThenTheParentUnlessHandled) {
    const HFrame parent = Make(m_root, 1);
    const HFrame child = Make(parent, 0, 0, 33);
    uint32_t payload = 5;
    uint32_t answer = 0;
    spy.On(parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr&, void* data, void* out, uint32_t*) {
        const auto* notify = static_cast<FrameNotifyData*>(data);
        // The parent gets other notifications through the same message, so the handler has to pick
        // out its own before it checks the payload.
        if (notify->notifyId != FRAME_NOTIFY_EX + 1)
            return false;
        // The message's own out is null. The answer travels through the out pointer inside the
        // notification, so it reaches the sender although the handler returns false.
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(child, notify->childId);
        EXPECT_EQ(33u, notify->childCode);
        EXPECT_EQ(&payload, notify->data);
        *static_cast<uint32_t*>(notify->out) = 77;
        return false;
    });
    spy.TakeLog();
    FrameNotify(child, FRAME_NOTIFY_EX + 1, &payload, &answer);
    EXPECT_EQ((Log{{0, child, FRAME_MSG_NOTIFY_SELF, 0, D, 8}, {1, parent, FRAME_MSG_NOTIFY, 0, D, 8}}),
              spy.TakeLog());
    EXPECT_EQ(77u, answer);

    // Once the child handles the notification itself, the parent is not asked.
    spy.Handle(child, FRAME_NOTIFY_EX + 1);
    FrameNotify(child, FRAME_NOTIFY_EX + 1, &payload, &answer);
    EXPECT_EQ((Log{{0, child, FRAME_MSG_NOTIFY_SELF, 0, D, 8}}), spy.TakeLog());

    // The child destroys itself while handling its own notification, so the sender has to check
    // that it still exists before going on to the parent.
    spy.DestroyOn(child, FRAME_MSG_NOTIFY_SELF, child, FRAME_NOTIFY_EX);
    FrameNotify(child, FRAME_NOTIFY_EX, nullptr, nullptr);
    const Log log = spy.TakeLog();
    // The log also holds messages of the destruction itself, so it is searched for this one
    // notification instead of being compared as a whole.
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const Testing::SpyEntry& e) {
        return e.msg == FRAME_MSG_NOTIFY && e.data == FRAME_NOTIFY_EX;
    })) << "a child that is gone does not reach its parent";
}

TEST_F(FrameTest, TheRootNotifiesNobody) {
    // The spy is put on the root so that any delivery would be logged. Without it an empty log
    // would prove nothing.
    FrameSubclass(m_root, CFrameSpy::Proc(0), 0);
    spy.TakeLog();
    FrameNotify(m_root, FRAME_NOTIFY_EX, nullptr, nullptr);
    EXPECT_TRUE(spy.TakeLog().empty());
}

TEST_F(FrameTest, TheLastFrameUnregistersEveryProcedureFromTheEnd) {
    Make(m_root, 3);
    Make(m_root, 1);
    Make(Make(m_root, 6), 2);
    spy.TakeLog();
    spy.Filter({FRAME_MSG_CLASS_UNREGISTER});
    FrameDestroyRoot();
    const Log log = spy.TakeLog();
    ASSERT_EQ(4u, log.size());
    std::vector<uintptr_t> order;
    // The registry is sorted by procedure address, which need not follow the spy numbers, so
    // addresses are compared. Read backwards they must rise, meaning that the highest was
    // unregistered first.
    for (const Testing::SpyEntry& e : log)
        order.push_back(reinterpret_cast<uintptr_t>(CFrameSpy::Proc(e.spyClass)));
    EXPECT_TRUE(std::is_sorted(order.rbegin(), order.rend())) << "from the end of the sorted registry";
    EXPECT_EQ(0u, FrameClassRegistryCount());
    FrameCreateRoot();
}

// ---- Broadcasts ----

TEST_F(FrameTest, BroadcastReachesRegistrationsInOrderOnce) {
    const HFrame a = Make(m_root);
    const HFrame b = Make(m_root);
    const HFrame c = Make(m_root);
    // b registers twice. The second call neither adds a delivery nor moves b from its place at the
    // front.
    for (HFrame f : {b, a, c, b})
        FrameRegisterMsg(f, MSG);
    FrameRegisterMsg(a, MSG + 1);
    spy.TakeLog();
    uint32_t out = 0;
    FrameBroadcastMsg(MSG, &out, &out);
    EXPECT_EQ((Log{{0, b, MSG, 0, D, 1}, {0, a, MSG, 0, D, 1}, {0, c, MSG, 0, D, 1}}), spy.TakeLog());
    FrameUnregisterMsg(a, MSG);
    // Unregistering again has no effect and does not assert.
    FrameUnregisterMsg(a, MSG);
    FrameBroadcastMsg(MSG, nullptr, nullptr);
    EXPECT_EQ((Log{{0, b, MSG, 0, D, 0}, {0, c, MSG, 0, D, 0}}), spy.TakeLog());
    FrameBroadcastMsg(MSG + 2, nullptr, nullptr);
    EXPECT_TRUE(spy.TakeLog().empty());
    FrameDestroy(b);
    spy.Filter({MSG});
    FrameBroadcastMsg(MSG, nullptr, nullptr);
    EXPECT_EQ((Log{{0, c, MSG, 0, D, 0}}), spy.TakeLog()) << "a destroyed frame's registrations go with it";
}

TEST_F(FrameTest, BroadcastHandlersChangingRegistrations) {
    const HFrame a = Make(m_root);
    const HFrame b = Make(m_root);
    const HFrame c = Make(m_root);
    const HFrame d = Make(m_root);
    for (HFrame f : {a, b, c, d})
        FrameRegisterMsg(f, MSG);
    HFrame late = 0;
    spy.On(a, MSG, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        // The changes are made only on the first delivery, so the second broadcast shows the order
        // they left behind.
        if (!late) {
            late = Make(m_root);
            FrameRegisterMsg(late, MSG);
            FrameDestroy(c);
            FrameUnregisterMsg(b, MSG);
            FrameUnregisterMsg(a, MSG);
            FrameRegisterMsg(a, MSG);
        }
        return false;
    });
    spy.Filter({MSG});
    FrameBroadcastMsg(MSG, nullptr, nullptr);
    // A registration added during a broadcast waits for the next one, even though a registered
    // itself anew. The destroyed c and the unregistered b are skipped although their turn had not
    // yet come.
    EXPECT_EQ((Log{{0, a, MSG, 0, D, 0}, {0, d, MSG, 0, D, 0}}), spy.TakeLog());
    FrameBroadcastMsg(MSG, nullptr, nullptr);
    // a is back in the list when its handler runs, late is added behind it, a is removed and added
    // again, and d follows on its own delivery. This leaves late, a, d.
    EXPECT_EQ((Log{{0, late, MSG, 0, D, 0}, {0, a, MSG, 0, D, 0}, {0, d, MSG, 0, D, 0}}), spy.TakeLog())
        << "each node went back to the end of the list before its delivery";
}

TEST_F(FrameTest, NestedBroadcastsKeepTheOrder) {
    const HFrame a = Make(m_root);
    const HFrame b = Make(m_root);
    FrameRegisterMsg(a, MSG);
    FrameRegisterMsg(b, MSG);
    bool inner = false;
    spy.Filter({MSG});
    spy.On(a, MSG, [&](const FrameMsgHdr&, void*, void*, uint32_t*) {
        // The flag stops the handler from starting a new broadcast at each delivery, which would
        // recurse without end.
        if (!inner) {
            inner = true;
            FrameBroadcastMsg(MSG, nullptr, nullptr);
        }
        return false;
    });
    spy.Filter({MSG});
    FrameBroadcastMsg(MSG, nullptr, nullptr);
    // The inner broadcast finds only the nodes the outer one already handed back.
    EXPECT_EQ((Log{{0, a, MSG, 0, D, 0}, {0, a, MSG, 0, D, 0}, {0, b, MSG, 0, D, 0}}), spy.TakeLog());
    FrameBroadcastMsg(MSG, nullptr, nullptr);
    EXPECT_EQ((Log{{0, a, MSG, 0, D, 0}, {0, b, MSG, 0, D, 0}}), spy.TakeLog());
}

TEST_F(FrameTest, BroadcastAssertsOnCreateDestroyAndLeftRegistrations) {
    const HFrame a = Make(m_root);
    // Registering for create is allowed. It is the broadcast of it that asserts.
    FrameRegisterMsg(a, FRAME_MSG_CREATE);
    EXPECT_ASSERT(FrameBroadcastInternal(FRAME_MSG_CREATE, nullptr, nullptr),
                  "msgId != FRAME_MSG_CREATE && msgId != FRAME_MSG_DESTROY");
    FrameUnregisterMsg(a, FRAME_MSG_CREATE);
    FrameBroadcastTableFree();
    FrameRegisterMsg(a, MSG);
    EXPECT_ASSERT(FrameBroadcastTableFree(), "!m_list.Head()");
    // Destroying the frame removes its registrations, so the table can be freed now without
    // tripping the assertion above.
    FrameDestroy(a);
    FrameBroadcastTableFree();
}

}  // namespace
