// The spatial partition against a model of cell sets, its tag order rules and contracts, and
// re-basing cell rectangles into visibility windows.
#include "Engine/Services/Partition.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

struct PartObject {
    uint32_t m_id = 0;
    IPartition::Record m_part;
};

// A 15360-unit square centred on the origin, in cells of 16 tiles (1536 units).
constexpr Rect PART_AREA = {-7680.0f, -7680.0f, 7680.0f, 7680.0f};

class PartitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_part.SetRecordOffset(LinkOffsetOf(&PartObject::m_part));
        m_part.Create(PART_AREA, 16);
    }

    // The objects of one cell, head to tail.
    std::vector<PartObject*> CellObjects(uint32_t x, uint32_t y) {
        std::vector<PartObject*> out;
        const TList<IPartition::Tag>& tags = m_part.GetCell(x, y)->m_tags;
        for (IPartition::Tag* tag = tags.Head(); tag; tag = tags.Next(tag))
            out.push_back(static_cast<PartObject*>(tag->m_object));
        return out;
    }

    // The cells of one object's tag list, in list order.
    static std::vector<std::pair<uint32_t, uint32_t>> ObjectCells(PartObject& object) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        const TList<IPartition::Tag>& tags = object.m_part.m_tags;
        for (IPartition::Tag* tag = tags.Head(); tag; tag = tags.Next(tag))
            out.emplace_back(tag->m_cellX, tag->m_cellY);
        return out;
    }

    // A world rectangle of whole cells {x0, y0, x1, y1} in cell coordinates (rows from the top).
    static Rect CellsToWorld(float x0, float y0, float x1, float y1) {
        return Rect{PART_AREA.x0 + x0 * 1536.0f, PART_AREA.y1 - y1 * 1536.0f, PART_AREA.x0 + x1 * 1536.0f,
                    PART_AREA.y1 - y0 * 1536.0f};
    }

    static std::vector<uint8_t> CellRect(const PartObject& object) {
        return {object.m_part.m_cellRect, object.m_part.m_cellRect + 4};
    }

    // Registered objects must outlive the partition's hold on them: declared before it.
    PartObject m_a, m_b;
    std::vector<PartObject> m_many;
    CPartition m_part;
};

TEST_F(PartitionTest, CreateGivesTenByTenCellsRowZeroAtTheTop) {
    EXPECT_EQ(10u, m_part.DimX());
    EXPECT_EQ(10u, m_part.DimY());
    EXPECT_FLOAT_EQ(1536.0f, m_part.CellSize());
    const Rect top = m_part.GetCell(0, 0)->m_rect;
    EXPECT_EQ(-7680.0f, top.x0);
    EXPECT_EQ(6144.0f, top.y0);
    EXPECT_EQ(-6144.0f, top.x1);
    EXPECT_EQ(7680.0f, top.y1);
    const Rect last = m_part.GetCell(9, 9)->m_rect;
    EXPECT_EQ(6144.0f, last.x0);
    EXPECT_EQ(-7680.0f, last.y0);
    EXPECT_EQ(7680.0f, last.x1);
    EXPECT_EQ(-6144.0f, last.y1);
}

TEST_F(PartitionTest, CreateRejectsBadCellSizesAndAreasOf256Cells) {
    CPartition part;
    EXPECT_ASSERT(part.Create(PART_AREA, 12), "MathIsPow2(chunkTilesXy)");
    EXPECT_ASSERT(part.Create(PART_AREA, 0), "MathIsPow2(chunkTilesXy)");
    EXPECT_ASSERT(part.Create(PART_AREA, 1), "chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY");
    EXPECT_ASSERT(part.Create(PART_AREA, 64),
                  "chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS))");
    // 256 cells of 192 units; 255 pass.
    EXPECT_ASSERT(part.Create(Rect{0, 0, 256 * 192.0f, 192.0f}, 2), "m_dims.x < 256");
    EXPECT_ASSERT(part.Create(Rect{0, 0, 192.0f, 256 * 192.0f}, 2), "m_dims.y < 256");
    part.Create(Rect{0, 0, 255 * 192.0f, 255 * 192.0f}, 2);
    EXPECT_EQ(255u, part.DimX());
}

TEST_F(PartitionTest, OperationsBeforeCreateAssert) {
    CPartition part;
    PartObject object;
    part.SetRecordOffset(LinkOffsetOf(&PartObject::m_part));
    EXPECT_ASSERT(part.Query({0, 0, 1, 1}), "m_created");
    EXPECT_ASSERT(part.InsertRect(&object, PART_AREA), "m_created");
    EXPECT_ASSERT(part.Remove(&object), "m_created");
    part.Destroy();  // a partition never created has nothing to empty
}

TEST_F(PartitionTest, RectToCellsCoversTouchedCellsAndNothingOnEdgeContact) {
    struct Case {
        Rect world;
        PartitionCellRect cells;
    } cases[] = {
        // Touching the area along an edge or a corner only.
        {{7680.0f, -100.0f, 9000.0f, 100.0f}, {0, 0, 0, 0}},
        {{-9000.0f, 7680.0f, -7680.0f, 9000.0f}, {0, 0, 0, 0}},
        {{-100.0f, -9000.0f, 100.0f, -7680.0f}, {0, 0, 0, 0}},
        // Outside, inverted, zero-width.
        {{8000.0f, 8000.0f, 9000.0f, 9000.0f}, {0, 0, 0, 0}},
        {{100.0f, 100.0f, -100.0f, 200.0f}, {0, 0, 0, 0}},
        {{100.0f, 100.0f, 100.0f, 200.0f}, {0, 0, 0, 0}},
        // Around the centre: columns and rows 4 and 5.
        {{-100.0f, -100.0f, 100.0f, 100.0f}, {4, 4, 6, 6}},
        // Exactly one cell, its sides on cell lines.
        {CellsToWorld(3, 2, 4, 3), {3, 2, 4, 3}},
        // Larger than the area: all of it.
        {{-1e6f, -1e6f, 1e6f, 1e6f}, {0, 0, 10, 10}},
        // Top left corner cell, partly outside.
        {{-8000.0f, 7000.0f, -7000.0f, 8000.0f}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        PartitionCellRect cells = {99, 99, 99, 99};
        m_part.RectToCells(&cells, c.world);
        EXPECT_EQ(c.cells.x0, cells.x0) << c.world.x0 << " " << c.world.y0;
        EXPECT_EQ(c.cells.y0, cells.y0) << c.world.x0 << " " << c.world.y0;
        EXPECT_EQ(c.cells.x1, cells.x1) << c.world.x0 << " " << c.world.y0;
        EXPECT_EQ(c.cells.y1, cells.y1) << c.world.x0 << " " << c.world.y0;
    }
}

TEST_F(PartitionTest, QueryListsNonEmptyCellsRowByRowAndClips) {
    PartObject& a = m_a;
    PartObject& b = m_b;
    m_part.InsertRect(&a, CellsToWorld(2, 1, 4, 2));  // cells (2, 1), (3, 1)
    m_part.InsertRect(&b, CellsToWorld(1, 0, 2, 3));  // cells (1, 0), (1, 1), (1, 2)

    m_part.Query({0, 0, 200, 200});
    const TArray<IPartition::Cell*>& result = m_part.QueryResult();
    const std::pair<uint32_t, uint32_t> expected[] = {{1, 0}, {1, 1}, {2, 1}, {3, 1}, {1, 2}};
    ASSERT_EQ(5u, result.Count());
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(m_part.GetCell(expected[i].first, expected[i].second), result[i]) << i;

    m_part.Query({2, 0, 3, 10});
    ASSERT_EQ(1u, m_part.QueryResult().Count());
    EXPECT_EQ(m_part.GetCell(2, 1), m_part.QueryResult()[0]);

    // Empty rectangles leave an empty result, also after a full one.
    for (PartitionCellRect empty : {PartitionCellRect{0, 0, 0, 0}, PartitionCellRect{3, 1, 3, 5},
                                    PartitionCellRect{5, 5, 2, 2}, PartitionCellRect{10, 0, 12, 10}}) {
        m_part.Query({0, 0, 10, 10});
        m_part.Query(empty);
        EXPECT_EQ(0u, m_part.QueryResult().Count());
    }
}

TEST_F(PartitionTest, SameRectangleKeepsTagsAndOneCellMoveTouchesOnlyTheStrips) {
    PartObject& object = m_a;
    m_part.InsertRect(&object, CellsToWorld(2, 2, 4, 4));
    std::vector<IPartition::Tag*> before;
    for (IPartition::Tag* t = object.m_part.m_tags.Head(); t; t = object.m_part.m_tags.Next(t))
        before.push_back(t);
    ASSERT_EQ(4u, before.size());

    m_part.InsertRect(&object, CellsToWorld(2.5f, 2.5f, 3.5f, 3.5f));  // same cells
    std::vector<IPartition::Tag*> again;
    for (IPartition::Tag* t = object.m_part.m_tags.Head(); t; t = object.m_part.m_tags.Next(t))
        again.push_back(t);
    EXPECT_EQ(before, again);

    // One cell to the right: column 2 goes, column 4 comes, column 3's tags stay where they were.
    m_part.InsertRect(&object, CellsToWorld(3, 2, 5, 4));
    using Cells = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ((Cells{{3, 2}, {3, 3}, {4, 2}, {4, 3}}), ObjectCells(object));
    EXPECT_EQ(before[1], object.m_part.m_tags.Head());
    EXPECT_EQ((std::vector<uint8_t>{3, 2, 5, 4}), CellRect(object));
    EXPECT_TRUE(m_part.GetCell(2, 2)->m_tags.Empty());
    EXPECT_TRUE(m_part.GetCell(2, 3)->m_tags.Empty());
}

TEST_F(PartitionTest, PartialMoveKeepsPlaceInCellsButContainmentMovesToTails) {
    PartObject& a = m_a;
    PartObject& b = m_b;
    m_part.InsertRect(&a, CellsToWorld(2, 2, 4, 4));
    m_part.InsertRect(&b, CellsToWorld(2, 2, 5, 5));
    using Objects = std::vector<PartObject*>;

    // Partial overlap: the kept cell (3, 3) still lists a before b.
    m_part.InsertRect(&a, CellsToWorld(3, 3, 5, 5));
    EXPECT_EQ((Objects{&a, &b}), CellObjects(3, 3));
    EXPECT_EQ((Objects{&b, &a}), CellObjects(4, 4));

    // Growing to contain the old rectangle recreates every tag: a now follows b everywhere.
    m_part.InsertRect(&a, CellsToWorld(2, 2, 5, 5));
    for (uint32_t y = 2; y < 5; ++y)
        for (uint32_t x = 2; x < 5; ++x)
            EXPECT_EQ((Objects{&b, &a}), CellObjects(x, y)) << x << "," << y;
    using Cells = std::vector<std::pair<uint32_t, uint32_t>>;
    EXPECT_EQ((Cells{{2, 2}, {3, 2}, {4, 2}, {2, 3}, {3, 3}, {4, 3}, {2, 4}, {3, 4}, {4, 4}}),
              ObjectCells(a));
}

TEST_F(PartitionTest, RemoveAndMovingOutResetTheRecord) {
    PartObject& object = m_a;
    object.m_part.m_owner[0] = 7;
    object.m_part.m_owner[1] = 8;
    m_part.Remove(&object);  // in no cell: only the record changes
    EXPECT_EQ(PARTITION_OWNER_RESET, object.m_part.m_owner[0]);
    EXPECT_EQ(PARTITION_OWNER_RESET, object.m_part.m_owner[1]);

    m_part.InsertCircle(&object, 0.0f, 0.0f, 10.0f);
    EXPECT_EQ((std::vector<uint8_t>{4, 4, 6, 6}), CellRect(object));
    object.m_part.m_owner[0] = 3;
    m_part.InsertRect(&object, Rect{7680.0f, 0.0f, 8000.0f, 10.0f});  // edge contact: out
    EXPECT_TRUE(object.m_part.m_tags.Empty());
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), CellRect(object));
    EXPECT_EQ(PARTITION_OWNER_RESET, object.m_part.m_owner[0]);
    m_part.Query({0, 0, 10, 10});
    EXPECT_EQ(0u, m_part.QueryResult().Count());
}

TEST_F(PartitionTest, DestroyAndRecreateUnregisterEveryObject) {
    PartObject& a = m_a;
    PartObject& b = m_b;
    m_part.InsertRect(&a, CellsToWorld(0, 0, 3, 3));
    m_part.InsertRect(&b, CellsToWorld(5, 5, 6, 9));
    a.m_part.m_owner[1] = 1;
    m_part.Destroy();
    EXPECT_TRUE(a.m_part.m_tags.Empty());
    EXPECT_TRUE(b.m_part.m_tags.Empty());
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), CellRect(a));
    EXPECT_EQ(PARTITION_OWNER_RESET, a.m_part.m_owner[1]);
    EXPECT_EQ(100u, m_part.DimX() * m_part.DimY());  // the cells stay
    EXPECT_TRUE(m_part.IsCreated());

    m_part.InsertRect(&a, CellsToWorld(0, 0, 3, 3));
    m_part.Create(Rect{0, 0, 3072.0f, 3072.0f}, 2);  // re-creating empties first
    EXPECT_TRUE(a.m_part.m_tags.Empty());
    EXPECT_EQ(16u, m_part.DimX());
    m_part.InsertRect(&a, Rect{0, 0, 3072.0f, 3072.0f});
    EXPECT_EQ(256u, ObjectCells(a).size());
}

TEST_F(PartitionTest, AreaOfPartCellsNeverTagsCellsBeyondItsCounts) {
    // 2.4 cells wide rounds to 2: the strip beyond the last cell belongs to no cell.
    PartObject object;
    CPartition part;
    part.SetRecordOffset(LinkOffsetOf(&PartObject::m_part));
    part.Create(Rect{0, 0, 2.4f * 192.0f, 192.0f}, 2);
    ASSERT_EQ(2u, part.DimX());
    part.InsertRect(&object, Rect{300.0f, 10.0f, 450.0f, 20.0f});
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 2, 1}), CellRect(object));
    part.InsertRect(&object, Rect{400.0f, 10.0f, 450.0f, 20.0f});
    EXPECT_TRUE(object.m_part.m_tags.Empty());
}

// Random inserts, moves and removes against the plain model: an object covers exactly the cells
// whose square overlaps its rectangle inside the area with some area.
TEST_F(PartitionTest, RandomUpdatesMatchCellSetModel) {
    std::mt19937 rng(62);
    std::uniform_int_distribution<int> coord(-36000, 36000);  // quarter units, past the edges
    std::uniform_int_distribution<int> extent(1, 16000);
    std::uniform_int_distribution<int> action(0, 9);
    constexpr uint32_t COUNT = 40;
    m_many = std::vector<PartObject>(COUNT);
    std::vector<PartObject>& objects = m_many;
    using CellSet = std::set<std::pair<uint32_t, uint32_t>>;
    std::vector<CellSet> model(COUNT);

    const auto expectedCells = [](const Rect& r) -> CellSet {
        CellSet cells;
        for (uint32_t y = 0; y < 10; ++y) {
            for (uint32_t x = 0; x < 10; ++x) {
                const double cx0 = -7680.0 + x * 1536.0, cx1 = cx0 + 1536.0;
                const double cy1 = 7680.0 - y * 1536.0, cy0 = cy1 - 1536.0;
                if (std::max<double>(r.x0, cx0) < std::min<double>(r.x1, cx1) &&
                    std::max<double>(r.y0, cy0) < std::min<double>(r.y1, cy1))
                    cells.insert({x, y});
            }
        }
        return cells;
    };

    for (int step = 0; step < 1200; ++step) {
        const uint32_t id = uint32_t(rng() % COUNT);
        PartObject& object = objects[id];
        if (action(rng) == 0) {
            m_part.Remove(&object);
            model[id].clear();
        } else {
            const float x = coord(rng) / 4.0f, y = coord(rng) / 4.0f;
            const Rect r = {x, y, x + extent(rng) / 4.0f, y + extent(rng) / 4.0f};
            m_part.InsertRect(&object, r);
            model[id] = expectedCells(r);
        }
        for (uint32_t i = 0; i < COUNT; ++i) {
            const auto cells = ObjectCells(objects[i]);
            ASSERT_EQ(model[i], CellSet(cells.begin(), cells.end())) << "step " << step << " object " << i;
            ASSERT_EQ(model[i].size(), cells.size());
        }
        // Every cell lists exactly the objects the model puts there.
        m_part.Query({0, 0, 10, 10});
        uint32_t nonEmpty = 0;
        for (uint32_t y = 0; y < 10; ++y) {
            for (uint32_t x = 0; x < 10; ++x) {
                std::multiset<PartObject*> listed, want;
                for (PartObject* o : CellObjects(x, y))
                    listed.insert(o);
                for (uint32_t i = 0; i < COUNT; ++i)
                    if (model[i].count({x, y}))
                        want.insert(&objects[i]);
                ASSERT_EQ(want, listed) << "step " << step << " cell " << x << "," << y;
                nonEmpty += !want.empty();
            }
        }
        ASSERT_EQ(nonEmpty, m_part.QueryResult().Count());
    }
}

TEST(PartitionRebaseTest, CellRectanglesMoveIntoTheWindowAroundTheOrigin) {
    struct Case {
        PartitionCellRect rect;
        int32_t ox, oy;
        uint32_t level;
        PartitionCellRect out;
    } cases[] = {
        // Level 3 (chunkTilesXy 16): 2 cells a block.
        {{5, 6, 7, 9}, 2, 3, 3, {1 + (12 << 1), 0 + (12 << 1), 27, 27}},
        // Level 4: one cell a block; origin 20 blocks on puts x before the window (clamped).
        {{3, 3, 4, 5}, 20, 3, 4, {0, 12, 1, 14}},
        // Level 0: 16 cells a block, origin behind the rectangle.
        {{17, 40, 20, 41}, -1, 0, 0, {1 + (14 << 4), 8 + (14 << 4), 4 + (14 << 4), 9 + (14 << 4)}},
    };
    for (const Case& c : cases) {
        PartitionCellRect out;
        PartitionRebaseRect(c.rect, c.ox, c.oy, c.level, &out);
        EXPECT_EQ(c.out.x0, out.x0);
        EXPECT_EQ(c.out.y0, out.y0);
        EXPECT_EQ(c.out.x1, out.x1);
        EXPECT_EQ(c.out.y1, out.y1);
    }
}

// The visible-cell query: the window of cells around the eye, the cells that hold objects, and
// each one's flags from the two lists (rows of 50 bits in two words at level 3, the window's
// first block 12 blocks before the eye's).
TEST_F(PartitionTest, QueryVisibleFlagsTheOccupiedCellsEachListMarks) {
    m_many = std::vector<PartObject>(6);
    std::vector<PartObject>& objects = m_many;
    const std::pair<uint32_t, uint32_t> cells[6] = {{5, 5}, {4, 5}, {6, 4}, {3, 3}, {8, 5}, {7, 5}};
    for (uint32_t i = 0; i < 6; ++i)
        m_part.InsertRect(&objects[i],
                          CellsToWorld(float(cells[i].first) + 0.25f, float(cells[i].second) + 0.25f,
                                       float(cells[i].first) + 0.75f, float(cells[i].second) + 0.75f));
    // The eye stands in cell (5, 5), tile 80 of block 2: cell c of the window is bit c + 20.
    std::vector<uint32_t> a(100 * 2), b(100 * 2);
    auto mark = [](std::vector<uint32_t>& list, uint32_t cx, uint32_t cy) {
        const uint32_t bx = cx + 20, by = cy + 20;
        list[by * 2 + bx / 32] |= 1u << (bx % 32);
    };
    mark(a, 5, 5), mark(b, 5, 5);
    mark(a, 4, 5);
    mark(b, 6, 4);
    mark(a, 8, 5), mark(b, 8, 5);  // beyond the radius
    mark(a, 7, 5);                 // the window ends before eye + radius
    mark(a, 5, 6);                 // marked but empty
    m_part.QueryVisible(Vec3{10, -10, 0}, 3, 2, a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
    const TArray<IPartition::Cell*>& result = m_part.QueryResult();
    const std::pair<uint32_t, uint32_t> want[] = {{6, 4}, {4, 5}, {5, 5}};
    const uint32_t flags[] = {2, 1, 3};
    ASSERT_EQ(3u, result.Count());
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_part.GetCell(want[i].first, want[i].second), result[i]) << i;
        EXPECT_EQ(flags[i], result[i]->m_owner) << i;
    }
    // Without lists nothing is visible.
    m_part.QueryVisible(Vec3{10, -10, 0}, 3, 2, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(0u, m_part.QueryResult().Count());
}

}  // namespace
