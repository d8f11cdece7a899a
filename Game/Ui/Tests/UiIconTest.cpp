// The icon caches' eviction and counts, the tabard manager's sharing and ids, and the measures of
// the tabard and map thumbnail controls, headless.
#include "Engine/Frame/Tests/FrameLayoutFixture.h"
#include "Game/Const/Const.h"
#include "Game/Ui/Controls/UiMapThumb.h"
#include "Game/Ui/Controls/UiTabard.h"
#include "Game/Ui/UiIcon.h"
#include "Game/Ui/UiMsg.h"
#include "Testing/CliHarness.h"
#include "Testing/CompositeFake.h"

#include <vector>

namespace {

// A cache whose textures are counted instead of loaded.
class CountingCache final : public CUiIconCache {
public:
    explicit CountingCache(uint32_t max) : CUiIconCache(max) {}
    // Each miss is logged and gets a null handle, so created.size() is the number of textures
    // built and created.back() is the last key built. A null handle still occupies an entry: the
    // first 89 keys give 89 entries.
    HGrTexture CreateTexture(uint32_t key) override {
        created.push_back(key);
        return nullptr;
    }
    std::vector<uint32_t> created;
};

// Order matters throughout, because each Get either builds an entry or moves an existing one to
// the recent end; every later expectation depends on the calls before it.
TEST(UiIconCacheTest, TheLeastRecentlyAskedIsEvictedAndTheCountNeverFalls) {
    CountingCache cache(UI_ICON_ITEM_MAX);
    for (uint32_t key = 1; key <= 89; ++key)
        cache.Get(key);
    EXPECT_EQ(89u, cache.created.size());
    cache.Get(1);  // now the most recent: 2 is the oldest
    EXPECT_EQ(89u, cache.created.size());
    // The cache is full at 89, so key 90 pushes out key 2. That makes 90 textures built while the
    // entries stay at 89.
    cache.Get(90);
    EXPECT_EQ(89u, cache.Entries());
    cache.Get(1);
    EXPECT_EQ(90u, cache.created.size()) << "1 stayed";
    // Key 2 is built as the 91st texture and pushes out key 3, now the oldest, since the hits on
    // key 1 kept moving it up.
    cache.Get(2);
    EXPECT_EQ(2u, cache.created.back()) << "2 was evicted and is made again";
    // A released entry is made again, and the next new key still evicts: the count stays at 89.
    EXPECT_TRUE(cache.Remove(50));
    EXPECT_FALSE(cache.Remove(50));
    EXPECT_EQ(88u, cache.Entries());
    // Remove took an entry but left Count at 89, so this miss still evicts: key 4 goes as key 50
    // returns, and the entries stay at 88 instead of climbing back to 89.
    cache.Get(50);
    EXPECT_EQ(50u, cache.created.back());
    EXPECT_EQ(88u, cache.Entries());
    EXPECT_EQ(89u, cache.Count());
    cache.Clear();
    EXPECT_EQ(0u, cache.Entries());
    // Key 0 is refused as an id, and the next line shows that a cache with room for nothing is
    // refused when it is constructed.
    EXPECT_ASSERT(cache.Get(0), "id");
    EXPECT_ASSERT(CountingCache(0), "maxCount");
}

class UiIconFrameTest : public FrameLayoutTest {
protected:
    void SetUp() override {
        FrameLayoutTest::SetUp();
        // Items the item client knows: an icon is asked only for those.
        m_items.items[7] = ItemData{};
        m_items.items[8] = ItemData{};
    }
    // The icon cache and the tabard manager are reached through free functions, not owned by the
    // fixture. They are shut down before the frame layer so that no entry carries over into the
    // exact counts of the next test.
    void TearDown() override {
        UiIconShutdown();
        UiTabardShutdown();
        FrameLayoutTest::TearDown();
    }
    Testing::CompositeState m_items;
};

TEST_F(UiIconFrameTest, InvalidatingAnItemDropsItsIconAndTellsTheWindows) {
    Testing::CFrameMsgSink sink;
    sink.Listen(UI_MSG_ITEM_ICON_CHANGED);
    UiIconGetItemImage(7);
    UiIconGetItemImage(8);
    EXPECT_EQ(2u, UiIconItemCache()->Entries());
    // Release drops the entry silently, while invalidating also sends the message. Item 9 never
    // had an icon and is announced all the same, so the sink hears 7 and 9 but not 8.
    UiIconRelease(8);
    UiIconInvalidateItem(7);
    UiIconInvalidateItem(9);
    EXPECT_EQ(0u, UiIconItemCache()->Entries());
    ASSERT_EQ(2u, sink.Heard().size());
    EXPECT_EQ(7u, sink.Heard()[0].data);
    EXPECT_EQ(9u, sink.Heard()[1].data);
    EXPECT_ASSERT(UiIconGetItemImage(0), "itemId");
    EXPECT_ASSERT(UiIconGetPvpItemImage(0, 1), "pvpIndex");
    EXPECT_ASSERT(UiIconGetUnlockImage(0), "unlockIndex");
    EXPECT_ASSERT(UiIconSetLayerFromFile(nullptr, 0, u""), "filename && filename[0]");
}

TEST_F(UiIconFrameTest, TabardsShareARecordPerKeyAndReuseTheLastFreedId) {
    CompositeTabard cape = {1, 2, 3, 1, 2, 3, 4};
    const UiTabardSet set = {0, &cape};
    const HFrame a = FrameCreate(m_root, 0, 0, UiTabardProc, const_cast<UiTabardSet*>(&set), nullptr);
    const HFrame b = FrameCreate(m_root, 0, 0, UiTabardProc, const_cast<UiTabardSet*>(&set), nullptr);
    // The style bit becomes part of the key, so the same cape in low resolution gets a record of
    // its own: three frames, two records.
    const HFrame low = FrameCreate(m_root, UI_TABARD_STYLE_LOW_RES, 0, UiTabardProc,
                                   const_cast<UiTabardSet*>(&set), nullptr);
    EXPECT_EQ(UiTabardGetId(a), UiTabardGetId(b));
    EXPECT_NE(UiTabardGetId(a), UiTabardGetId(low));
    EXPECT_EQ(2u, UiTabardCount());
    EXPECT_EQ(2u, UiTabardGet(UiTabardGetId(a))->refCount);
    EXPECT_EQ(UI_TABARD_FLAG_LOW_RES, UiTabardGet(UiTabardGetId(low))->key.flags);
    const uint32_t shared = UiTabardGetId(a);
    FrameDestroy(a);
    EXPECT_EQ(1u, UiTabardGet(shared)->refCount);
    // The last user takes the record with it, and from here the old id no longer validates. Only
    // the record of the low frame remains.
    FrameDestroy(b);
    EXPECT_EQ(1u, UiTabardCount());
    EXPECT_ASSERT(UiTabardGet(shared), "m_idMgr.Validate(tabardId)");
    // Team colours alone make a key of their own; the freed id comes back first.
    const UiTabardSet team = {3, nullptr};
    // The frame gets the id freed by b, not its own old one. With the last freed id reused first,
    // this means the new record is taken before the old one is released. The old one then goes, so
    // the count stays at 1.
    FrameSendMsg(low, UI_TABARD_MSG_SET, const_cast<UiTabardSet*>(&team), nullptr);
    EXPECT_EQ(shared, UiTabardGetId(low));
    // The low resolution flag comes from the frame's style and survives the new set; the null cape
    // adds the second flag.
    EXPECT_EQ(UI_TABARD_FLAG_LOW_RES | UI_TABARD_FLAG_NO_CAPE, UiTabardGet(shared)->key.flags);
    EXPECT_EQ(1u, UiTabardCount());
    EXPECT_ASSERT(UiTabardGetMaterial(0), "m_tabardId");
    FrameDestroy(low);
    EXPECT_EQ(0u, UiTabardCount());
}

TEST_F(UiIconFrameTest, TabardAndThumbnailMeasures) {
    const HFrame tabard = FrameCreate(m_root, 0, 0, UiTabardProc, nullptr, nullptr);
    // The create parameter carries the map number itself in the pointer, not the address of one.
    const HFrame thumb = FrameCreate(m_root, UI_MAP_THUMB_STYLE_NO_CAPTION, 0, UiMapThumbProc,
                                     reinterpret_cast<void*>(uintptr_t(883)), nullptr);
    struct Row {
        HFrame frame;
        Vec2 offered, wanted;
    };
    // A tabard is twice as high as wide, limited by the tighter side and capped at 64 x 128: 40 x
    // 200 gives 40 x 80, 100 x 100 gives 50 x 100. A thumbnail is a square on the shorter side.
    const Row rows[] = {
        {tabard, {40, 200}, {40, 80}},   {tabard, {100, 100}, {50, 100}}, {tabard, {100, 300}, {64, 128}},
        {thumb, {300, 120}, {120, 120}}, {thumb, {50, 80}, {50, 50}},
    };
    for (const Row& row : rows) {
        const Vec2 size = FrameMeasure(row.frame, row.offered);
        EXPECT_EQ(row.wanted.x, size.x) << row.offered.x << " x " << row.offered.y;
        EXPECT_EQ(row.wanted.y, size.y) << row.offered.x << " x " << row.offered.y;
    }
    // The rectangle keeps the 1:2 shape but has no cap, so 100 x 200 is filled. In 100 x 100 the
    // width is 50, centred with 25 left on either side.
    const GrRect tall = UiTabardRect(100, 200), square = UiTabardRect(100, 100);
    EXPECT_EQ((std::vector<float>{0, 0, 100, 200}), (std::vector<float>{tall.x0, tall.y0, tall.x1, tall.y1}));
    EXPECT_EQ((std::vector<float>{25, 0, 75, 100}),
              (std::vector<float>{square.x0, square.y0, square.x1, square.y1}));

    // No caption with 0x2000; no map (883) and maps past the table show nothing.
    EXPECT_EQ(0u, FrameGetChild(thumb, UI_MAP_THUMB_CHILD_CAPTION));
    // Nothing is read back here: the loop only requires that out-of-range numbers pass through the
    // message without an assertion.
    for (uint32_t map : {883u, 900u, 0xFFFFFFFFu})
        FrameSendMsg(thumb, UI_MAP_THUMB_MSG_SET_MAP, reinterpret_cast<void*>(uintptr_t(map)), nullptr);
    EXPECT_EQ(UI_MAP_THUMB_DEFAULT_FILE, UiMapThumbFileOf(0));
    EXPECT_EQ(0u, UiMapThumbFileOf(883));
}

}  // namespace
