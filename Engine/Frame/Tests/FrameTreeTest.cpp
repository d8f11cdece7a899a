/*
 * Checks the frame tree: finding children by code and name, the order of siblings, the stacks of
 * popups and overlays, and the state that decides whether a frame is visible or enabled. A parent
 * holds its children in two separate lists, a child order changed by FrameSetZOrder and a depth
 * order changed by FrameSetSiblingLayer, and Walk reads either one through the relation codes of
 * FrameGetRelative. Popups and overlays are read from lists of their own. Messages are checked
 * through the spy's filtered log, and calls of the render hooks through static counters.
 */
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Tests/FrameFixture.h"

namespace {

using Testing::CFrameSpy;

// Collects frames until FrameGetRelative returns 0. The pair of codes selects list and direction:
// 0 and 2 walk the depth order from the bottom up, 7 and 4 the same from the top down, 1 and 5 the
// child order from its start.
std::vector<HFrame> Walk(HFrame parent, uint32_t first, uint32_t next) {
    std::vector<HFrame> order;
    for (HFrame f = FrameGetRelative(parent, first, 0); f; f = FrameGetRelative(parent, next, f))
        order.push_back(f);
    return order;
}

TEST_F(FrameTest, ChildCodesFindTheEarliestChild) {
    const HFrame parent = Make(m_root);
    const HFrame a = Make(parent, 0, 0, 7);
    const HFrame b = Make(parent, 0, 0, 7);
    const HFrame other = Make(m_root, 0, 0, 7);
    // Codes need not be unique, neither among siblings nor across parents: the lookup stays within
    // the given parent and takes the child made first.
    EXPECT_EQ(a, FrameGetChild(parent, 7));
    EXPECT_EQ(other, FrameGetChild(0, 7)) << "0 is the root";
    EXPECT_EQ(0u, FrameGetChild(parent, 8));
    FrameDestroy(a);
    EXPECT_EQ(b, FrameGetChild(parent, 7));
    EXPECT_EQ(parent, FrameGetParent(b));
    EXPECT_EQ(0u, FrameGetParent(m_root));
}

// Thousands of frames take the code table well past the slots a table grows to on its own; the
// earliest child of a code is still the one found, before and after the growth, and the later one
// once the earliest is gone.
TEST_F(FrameTest, ChildCodesFindTheEarliestChildAmongThousandsOfFrames) {
    constexpr uint32_t CODES = 3000;
    const HFrame parent = Make(m_root);
    std::vector<HFrame> first, second;
    for (uint32_t code = 0; code < CODES; ++code)
        first.push_back(Make(parent, 0, 0, code));
    // Gives each code a second child and looks it up at once, so a lookup that fails while the
    // table is growing is reported with the code at which it happened.
    for (uint32_t code = 0; code < CODES; ++code) {
        second.push_back(Make(parent, 0, 0, code));
        ASSERT_EQ(first[code], FrameGetChild(parent, code)) << code;
    }
    for (uint32_t code = 0; code < CODES; ++code)
        ASSERT_EQ(first[code], FrameGetChild(parent, code)) << code;
    // Only the first child of each even code goes. Code 4 must then yield its second child, while
    // code 5 keeps its first.
    for (uint32_t code = 0; code < CODES; code += 2)
        FrameDestroy(first[code]);
    for (uint32_t code = 0; code < CODES; ++code)
        ASSERT_EQ(code % 2 ? first[code] : second[code], FrameGetChild(parent, code)) << code;
    // The codes run from 0 to 2999, so 3000 is the first one without a child.
    EXPECT_EQ(0u, FrameGetChild(parent, CODES));
}

TEST_F(FrameTest, OnlyTheFirstFrameOfANameIsEntered) {
    const HFrame parent = Make(m_root);
    // The three names differ only in case and so share one hash. The third frame hangs under the
    // root and must not turn up in this parent's lookup, even once the first is gone.
    const HFrame first = Make(parent, 0, 0, 1, u"Close");
    const HFrame second = Make(parent, 0, 0, 2, u"CLOSE");
    Make(m_root, 0, 0, 3, u"close");
    const FrameRelation& relation = Frame::FromId(parent)->relation;
    const uint32_t hash = StrHashI(u"close", 100);
    EXPECT_EQ(Frame::FromId(first), relation.FindChildByName(hash));
    FrameDestroy(first);
    EXPECT_EQ(nullptr, relation.FindChildByName(hash)) << "the second of the name is never entered";
    EXPECT_TRUE(FrameIsValid(second));
}

TEST_F(FrameTest, RelationsWalkBothListsAndSkipMarkers) {
    const HFrame parent = Make(m_root);
    const HFrame a = Make(parent);
    const HFrame b = Make(parent);
    const HFrame c = Make(parent);
    FrameSetSiblingLayer(a, 2);
    FrameSetSiblingLayer(c, -1);
    // child order a b c; depth order c(-1) b(0) a(2)
    FrameRelation marker;
    marker.InitMarker();
    // The marker goes where a walk would trip over it: at the head of the depth order, which code
    // 0 starts from, and at the tail of the child order, which code 3 starts from.
    Frame::FromId(parent)->relation.m_depthList.LinkHead(&marker);
    Frame::FromId(parent)->relation.m_childList.LinkTail(&marker);

    struct Row {
        uint32_t relation;
        HFrame reference;
        HFrame expected;
    };
    // Codes 0 and 7 give the bottom and top of the depth order, 2 and 4 the next frame up and
    // down; 1 and 3 give the first and last child, 5 and 6 the next and previous one. Past either
    // end the result is 0, even with the marker lying there.
    for (const Row& row : {Row{0, 0, c}, Row{1, 0, a}, Row{2, c, b}, Row{2, a, 0}, Row{3, 0, c}, Row{4, a, b},
                           Row{4, c, 0}, Row{5, a, b}, Row{5, c, 0}, Row{6, b, a}, Row{7, 0, a}})
        EXPECT_EQ(row.expected, FrameGetRelative(parent, row.relation, row.reference)) << row.relation;
    EXPECT_ASSERT(FrameGetRelative(parent, 8, 0), "No valid case for switch variable 'relation'");
    // The stepping code 5 needs a frame to step from; 0 is not taken as the start of the list.
    EXPECT_ASSERT(FrameGetRelative(parent, 5, 0), "marker");
    // The marker is a local variable linked into the parent's lists, so it is destroyed here,
    // before it goes out of scope.
    marker.Destroy();
}

TEST_F(FrameTest, AMarkerWalkSurvivesDestroyingTheFramesAroundIt) {
    const HFrame parent = Make(m_root);
    std::vector<HFrame> kids;
    for (int i = 0; i < 4; ++i)
        kids.push_back(Make(parent));
    FrameRelation& relation = Frame::FromId(parent)->relation;
    FrameRelation marker;
    marker.InitMarker();
    std::vector<HFrame> seen;
    // The marker keeps the position in the child order. The frame pointer cannot, because the body
    // destroys that frame before the next step.
    for (Frame* f = relation.AdvanceMarker(1, &marker); f; f = relation.AdvanceMarker(5, &marker)) {
        seen.push_back(f->msg.m_id);
        // Each step destroys the frame just walked and the one after it.
        FrameDestroy(f->msg.m_id);
        // Only in the first round does the frame ahead go as well, so the walk has to carry on at
        // kids[2].
        if (seen.size() == 1)
            FrameDestroy(kids[1]);
    }
    EXPECT_EQ((std::vector<HFrame>{kids[0], kids[2], kids[3]}), seen);
    marker.Destroy();
}

TEST_F(FrameTest, DepthInsertionGoesAboveEqualLayers) {
    const HFrame parent = Make(m_root);
    // The hooks are plain function pointers, so their lambdas cannot capture and count into
    // statics. A static outlives the test body, hence the reset before use.
    static int rebuilds;
    rebuilds = 0;
    static const FrameRenderHooks hooks = {[] { ++rebuilds; }, nullptr};
    FrameSetRenderHooks(&hooks);
    const HFrame a = Make(parent);
    const HFrame b = Make(parent);
    const HFrame c = Make(parent);
    EXPECT_EQ((std::vector<HFrame>{a, b, c}), Walk(parent, 0, 2)) << "a new frame starts on top of its layer";
    FrameSetSiblingLayer(a, 1);
    FrameSetSiblingLayer(c, 1);
    EXPECT_EQ((std::vector<HFrame>{b, a, c}), Walk(parent, 0, 2));
    FrameSetSiblingLayer(c, 1);
    // Creating the three frames called no rebuild; the moves of a and c called one each, and
    // setting c's layer again called none.
    EXPECT_EQ(2, rebuilds) << "an unchanged layer changes nothing";
    // Joining layer 1 last puts b above a and c, although it was made between them.
    FrameSetSiblingLayer(b, 1);
    EXPECT_EQ((std::vector<HFrame>{a, c, b}), Walk(parent, 0, 2));
    EXPECT_EQ((std::vector<HFrame>{b, c, a}), Walk(parent, 7, 4));
    FrameSetSiblingLayer(a, -3);
    const HFrame d = Make(parent);
    // With a at -3 and the others at 1, the new frame d at layer 0 lands between them.
    EXPECT_EQ((std::vector<HFrame>{a, d, c, b}), Walk(parent, 0, 2));
    bool changed = true;
    // The flag tells whether the step leads into another layer: from a (-3) to d (0) it does, from
    // c to b, both at 1, it does not. It is written either way, so the second call overwrites the
    // true of the first.
    EXPECT_EQ(Frame::FromId(d), Frame::FromId(parent)->relation.GetNextDepth(2, Frame::FromId(a), &changed));
    EXPECT_TRUE(changed);
    Frame::FromId(parent)->relation.GetNextDepth(2, Frame::FromId(c), &changed);
    EXPECT_FALSE(changed);
    // The hooks are set for all frames, not for one, so they are taken off again before other
    // tests run.
    FrameSetRenderHooks(nullptr);
}

TEST_F(FrameTest, ZOrderMovesOnlyTheChildList) {
    const HFrame parent = Make(m_root);
    const HFrame a = Make(parent);
    const HFrame b = Make(parent);
    const HFrame c = Make(parent);
    struct Row {
        HFrame frame;
        uint32_t where;
        HFrame sibling;
        std::vector<HFrame> children;
    };
    // Each row starts from the order the row before left. Without a sibling, 0 moves the frame to
    // the start and 1 to the end; with one, 0 puts it right after the sibling and 1 right before
    // it. The last two rows, one of them naming the frame as its own sibling, leave the order
    // alone.
    const Row rows[] = {
        {c, 0, 0, {c, a, b}}, {c, 1, 0, {a, b, c}}, {a, 0, b, {b, a, c}},
        {c, 1, b, {c, b, a}}, {a, 2, 0, {c, b, a}}, {b, 0, b, {c, b, a}},
    };
    for (const Row& row : rows) {
        FrameSetZOrder(row.frame, row.where, row.sibling);
        EXPECT_EQ(row.children, Walk(parent, 1, 5)) << row.frame << " " << row.where << " " << row.sibling;
        EXPECT_EQ((std::vector<HFrame>{a, b, c}), Walk(parent, 0, 2));
    }
    EXPECT_ASSERT(FrameSetZOrder(a, 0, m_root), "!sibling || sibling->relation.GetParent() == parent");
    EXPECT_ASSERT(FrameSetZOrder(m_root, 0, 0), "parent");
}

TEST_F(FrameTest, AncestorsAndStyles) {
    const HFrame a = Make(m_root, 0, 0x30000);
    const HFrame b = Make(a);
    EXPECT_TRUE(FrameIsAncestorOf(a, b));
    // A frame counts as its own ancestor.
    EXPECT_TRUE(FrameIsAncestorOf(b, b));
    EXPECT_FALSE(FrameIsAncestorOf(b, a));
    EXPECT_FALSE(FrameIsAncestorOf(a, 0));
    // The result is the bits common to the styles and the mask, 0x30000 & 0x10001, rather than a
    // plain yes or no.
    EXPECT_EQ(0x10000u, FrameTestStyles(a, 0x10001));
    FrameSetUserData(b, 99);
    EXPECT_EQ(99u, FrameGetUserData(b));
    // Here 0 is not taken for the root, unlike in FrameGetChild.
    EXPECT_ASSERT(FrameGetParent(0), "frameId");
}

// ---- Popups ----

class FramePopupTest : public FrameTest {
protected:
    // Lists the popups from the bottom of the stack to the top.
    std::vector<HFrame> Popups() {
        TArray<HFrame> array;
        FrameGetPopupFrames(&array);
        return std::vector<HFrame>(array.begin(), array.end());
    }
    HFrame Popup(HFrame parent = 0) { return Make(parent ? parent : m_root, 0, FRAME_STYLE_POPUP); }
};

TEST_F(FramePopupTest, NewPopupsStackBelowTheTooltipAndTheDragFrame) {
    const HFrame p1 = Popup();
    const HFrame tip = Popup();
    FrameSetTooltipFrame(Frame::FromId(tip));
    const HFrame p2 = Popup();
    EXPECT_EQ((std::vector<HFrame>{p1, p2, tip}), Popups());
    const HFrame drag = Popup();
    EXPECT_EQ((std::vector<HFrame>{p1, p2, drag, tip}), Popups());
    FrameSetDragFrame(Frame::FromId(drag));
    const HFrame p3 = Popup();
    EXPECT_EQ((std::vector<HFrame>{p1, p2, p3, drag, tip}), Popups());
    // Taken as an ordinary popup, the tooltip lands below the drag frame ...
    FrameSetTooltipFrame(nullptr);
    FrameActivatePopup(tip);
    EXPECT_EQ((std::vector<HFrame>{p1, p2, p3, tip, drag}), Popups());
    // ... and activating the drag frame on top puts it one below the popup it covered.
    FrameActivatePopup(drag);
    EXPECT_EQ((std::vector<HFrame>{p1, p2, p3, drag, tip}), Popups());
    FrameSetTooltipFrame(Frame::FromId(tip));
    // With both special frames set again, p3 is already as high as an ordinary popup gets, and the
    // tooltip is already on top, so neither call changes the order.
    FrameActivatePopup(p3);
    FrameActivatePopup(tip);
    EXPECT_EQ((std::vector<HFrame>{p1, p2, p3, drag, tip}), Popups());
    // Drops what the calls above logged, so that only the messages of activating p1 are compared.
    spy.TakeLog();
    spy.Filter({FRAME_MSG_ACTIVATE});
    FrameActivatePopup(p1);
    EXPECT_EQ((std::vector<HFrame>{p2, p3, p1, drag, tip}), Popups());
    // The tooltip was activated last, so it hears 0 first; then p1, raised to just below the drag
    // frame, hears 1.
    EXPECT_EQ((Log{{0, tip, FRAME_MSG_ACTIVATE, 0, D, 0}, {0, p1, FRAME_MSG_ACTIVATE, 0, D, 1}}),
              spy.TakeLog());
}

TEST_F(FramePopupTest, ActivationFindsTheEnclosingPopup) {
    static int rebuilds;
    rebuilds = 0;
    static const FrameRenderHooks hooks = {[] { ++rebuilds; }, nullptr};
    const HFrame p1 = Popup();
    const HFrame inner = Make(Make(p1));
    const HFrame p2 = Popup();
    const HFrame plain = Make(m_root);
    // Set only after the frames are made, so the counter covers the activations alone.
    FrameSetRenderHooks(&hooks);
    spy.Filter({FRAME_MSG_ACTIVATE});
    // The frame lies two levels below p1; the activation climbs to that popup and raises it above
    // p2.
    FrameActivatePopup(inner);
    EXPECT_EQ((std::vector<HFrame>{p2, p1}), Popups());
    EXPECT_EQ((Log{{0, p2, FRAME_MSG_ACTIVATE, 0, D, 0}, {0, p1, FRAME_MSG_ACTIVATE, 0, D, 1}}),
              spy.TakeLog());
    EXPECT_EQ(1, rebuilds);
    FrameActivatePopup(plain);
    EXPECT_EQ((Log{{0, p1, FRAME_MSG_ACTIVATE, 0, D, 0}}), spy.TakeLog())
        << "no popup above: only deactivation";
    EXPECT_EQ((std::vector<HFrame>{p2, p1}), Popups());
    EXPECT_EQ(1, rebuilds);
    FrameSetRenderHooks(nullptr);
}

TEST_F(FramePopupTest, DestroyingTheTopPopupActivatesTheOneBeneath) {
    const HFrame p1 = Popup();
    const HFrame p2 = Popup();
    const HFrame p3 = Popup();
    spy.Filter({FRAME_MSG_ACTIVATE});
    FrameDestroy(p3);
    // The dying popup still hears of its own deactivation before the one beneath is activated.
    EXPECT_EQ((Log{{0, p3, FRAME_MSG_ACTIVATE, 0, D, 0}, {0, p2, FRAME_MSG_ACTIVATE, 0, D, 1}}),
              spy.TakeLog());
    EXPECT_EQ((std::vector<HFrame>{p1, p2}), Popups());
    FrameDestroy(p1);
    EXPECT_TRUE(spy.TakeLog().empty()) << "a lower popup leaves quietly";
    EXPECT_EQ((std::vector<HFrame>{p2}), Popups());
}

TEST_F(FramePopupTest, OverlaysAreKeptApart) {
    const HFrame o1 = Make(m_root, 0, FRAME_STYLE_OVERLAY);
    const HFrame o2 = Make(m_root, 0, FRAME_STYLE_OVERLAY);
    TArray<HFrame> overlays;
    FrameGetOverlayFrames(&overlays);
    EXPECT_EQ((std::vector<HFrame>{o1, o2}), std::vector<HFrame>(overlays.begin(), overlays.end()));
    // An overlay never enters the list of popups, which is why a frame asking for both styles is
    // refused.
    EXPECT_TRUE(Popups().empty());
    EXPECT_ASSERT(Make(m_root, 0, FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY),
                  "A frame cannot be both a popup and an overlay.");
    FrameDestroy(o1);
    // Emptied first, so the count is that of the second call alone.
    overlays.Clear();
    FrameGetOverlayFrames(&overlays);
    EXPECT_EQ(1u, overlays.Count());
}

// ---- State and visibility ----

TEST_F(FrameTest, ShowAndEnableSendOnlyOnChange) {
    const HFrame f = Make(m_root);
    spy.Filter({FRAME_MSG_SHOW, FRAME_MSG_ENABLE});
    // A new frame is already shown and enabled, so these two calls change nothing.
    FrameShow(f, true);
    FrameEnable(f, true);
    EXPECT_TRUE(spy.TakeLog().empty());
    FrameShow(f, false);
    FrameShow(f, false);
    FrameEnable(f, false);
    FrameShow(f, true);
    FrameEnable(f, true);
    const Log expected = {{0, f, FRAME_MSG_SHOW, 0, D, 0},
                          {0, f, FRAME_MSG_ENABLE, 0, D, 0},
                          {0, f, FRAME_MSG_SHOW, 0, D, 1},
                          {0, f, FRAME_MSG_ENABLE, 0, D, 1}};
    EXPECT_EQ(expected, spy.TakeLog());
    // Id 0 is let through quietly, while a nonzero id has to belong to a frame.
    FrameShowIfValid(0, false);
    EXPECT_ASSERT(FrameShowIfValid(f + 50, false), "Validate(id)");
}

TEST_F(FrameTest, VisibilityLooksAtEveryAncestor) {
    const HFrame grand = Make(m_root);
    const HFrame parent = Make(grand);
    const HFrame f = Make(parent);
    EXPECT_TRUE(FrameIsVisible(f));
    FrameShow(grand, false);
    EXPECT_FALSE(FrameIsVisible(f));
    // FrameIsShown reads the frame's own state only; FrameIsVisible asks the ancestors as well.
    EXPECT_TRUE(FrameIsShown(f));
    FrameShow(grand, true);
    for (uint32_t bit : {FRAME_STATE_CLIPPED_OUT, FRAME_STATE_TRANSPARENT}) {
        Frame* frame = Frame::FromId(parent);
        // The second argument of Change sets bits and the third clears them. Each bit is cleared
        // again before the next round, so each is seen to hide the child by itself.
        frame->state.Change(frame, bit, 0, 0);
        EXPECT_FALSE(FrameIsVisible(f)) << bit;
        frame->state.Change(frame, 0, bit, 0);
    }
    EXPECT_TRUE(FrameIsVisible(f));
}

TEST_F(FrameTest, EnabledInTreeStopsAtPopupsAndOverlays) {
    struct Row {
        uint32_t middleStyles;
        bool disableSelf;
        bool enabled;
    };
    // The search upwards ends at a popup or overlay, so the disabled top no longer matters there.
    // That frame's own state still counts, as the last row shows by disabling the overlay itself.
    for (const Row& row : {Row{0, false, false}, Row{FRAME_STYLE_OVERLAY, false, true},
                           Row{FRAME_STYLE_POPUP, false, true}, Row{FRAME_STYLE_OVERLAY, true, false}}) {
        const HFrame top = Make(m_root);
        FrameEnable(top, false);
        const HFrame middle = Make(top, 0, row.middleStyles);
        const HFrame f = Make(middle);
        if (row.disableSelf)
            FrameEnable(middle, false);
        EXPECT_EQ(row.enabled, FrameIsEnabledInTree(f)) << row.middleStyles << row.disableSelf;
        EXPECT_TRUE(FrameIsEnabled(f));
        FrameDestroy(top);
    }
}

TEST_F(FrameTest, StateFlagSettersAndTheRenderOverrideCounter) {
    static int rebuilds;
    static int mouse;
    rebuilds = mouse = 0;
    static const FrameRenderHooks hooks = {[] { ++rebuilds; }, [] { ++mouse; }};
    FrameSetRenderHooks(&hooks);
    const HFrame f = Make(m_root);
    EXPECT_TRUE(Frame::FromId(f)->state.Test(FRAME_STATE_RENDER_EXCLUDED));
    FrameSetRenderExcluded(f, false);
    FrameSetOpacityExempt(f, true);
    FrameSetStateFlag1000(f, false);
    // The argument of FrameSetStateFlag1000 works in reverse: false sets the no-render-3D bit, and
    // true clears it.
    EXPECT_EQ(0x104u | FRAME_STATE_OPACITY_EXEMPT | FRAME_STATE_NO_RENDER_3D, Frame::FromId(f)->state.Word());
    FrameSetStateFlag1000(f, true);
    EXPECT_FALSE(Frame::FromId(f)->state.Test(FRAME_STATE_NO_RENDER_3D));
    EXPECT_EQ(0u, FrameHasFocus(f));
    EXPECT_EQ(0u, FrameHasMouseFocus(f));

    EXPECT_TRUE(FrameIsRenderOverride());
    // The counter goes from 0 to -1, -2, -1 and back to 0, and the override holds only at 0. The
    // rebuild hook is called on leaving 0 and on coming back to it, not on the steps between.
    FrameSetRenderOverride(false);
    FrameSetRenderOverride(false);
    FrameSetRenderOverride(true);
    EXPECT_FALSE(FrameIsRenderOverride()) << "the counter is at -1";
    EXPECT_EQ(1, rebuilds);
    EXPECT_EQ(1, mouse);
    FrameSetRenderOverride(true);
    EXPECT_TRUE(FrameIsRenderOverride());
    EXPECT_EQ(2, rebuilds);
    FrameSetRenderHooks(nullptr);
}

TEST_F(FrameTest, ANewFrameTakesItsParentsTextStyle) {
    const HFrame parent = Make(m_root);
    // Set before the child is made, as the child takes the style over on creation.
    Frame::FromId(parent)->textStyle = 4;
    EXPECT_EQ(4, Frame::FromId(Make(parent))->textStyle);
    // The root starts with style 0, which its children inherit.
    EXPECT_EQ(0, Frame::FromId(Make(m_root))->textStyle);
}

}  // namespace
