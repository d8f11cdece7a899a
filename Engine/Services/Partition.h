// Square-cell spatial partition of a map area, and the re-basing of its cell rectangles into
// visibility windows.
//
// An owner embeds a CPartition, keeps an IPartition::Record inside every object it registers
// (SetRecordOffset before Create) and asks which objects may touch a region by querying cells:
//
//     struct CLight { IPartition::Record m_part; ... };
//     partition.SetRecordOffset(LinkOffsetOf(&CLight::m_part));
//     partition.Create(worldRect, 16);
//     partition.InsertCircle(light, x, y, radius);
//     partition.RectToCells(&cells, viewRect);
//     partition.Query(cells);   // then walk each result cell's m_tags
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/FixedAlloc.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Math.h"

#include <cstdint>

// Map visibility bits each cover 2 x 2 tiles and have five coarser levels; a partition cell must
// line up with one bit of some level.
constexpr uint32_t MAP_VIS_TILES_PER_BIT_XY_LOG2 = 1;
constexpr uint32_t MAP_VIS_TILES_PER_BIT_XY = 1u << MAP_VIS_TILES_PER_BIT_XY_LOG2;
constexpr uint32_t MAP_VIS_MIP_LEVELS = 5;
// World units along one side of a terrain tile.
constexpr float PARTITION_TILE_SIZE = 96.0f;
// Bits along one row of a map visibility list at level 0; a level halves them.
constexpr uint32_t PARTITION_VIS_ROW_BITS = 400;

// The component-wise intersection of two float rectangles {x0, y0, x1, y1}: the larger lower
// corner and the smaller upper one. The result is empty when x1 <= x0 or y1 <= y0.
inline Rect* MathRectIntersect(Rect* out, const Rect& a, const Rect& b) {
    out->x0 = a.x0 > b.x0 ? a.x0 : b.x0;
    out->y0 = a.y0 > b.y0 ? a.y0 : b.y0;
    out->x1 = a.x1 < b.x1 ? a.x1 : b.x1;
    out->y1 = a.y1 < b.y1 ? a.y1 : b.y1;
    return out;
}

// A rectangle of partition cells {x0, y0, x1, y1}; x1 and y1 are exclusive, rows count down from
// the area's top edge.
struct PartitionCellRect {
    uint32_t x0, y0, x1, y1;
};

class IPartition {
public:
    // Links one object to one cell; a member of the object's tag list and of the cell's.
    struct Tag {
        void* m_object;
        uint8_t m_cellX;
        uint8_t m_cellY;
        TLink<Tag> m_objectLink;
        TLink<Tag> m_cellLink;
    };

    // Kept inside every registered object, at the partition's record offset.
    struct Record {
        Record() : m_tags(&Tag::m_objectLink) {}
        Record(const Record&) = delete;
        Record& operator=(const Record&) = delete;

        TList<Tag> m_tags;
        // The cells the object covers {x0, y0, x1, y1}; all 0 when it is in none.
        uint8_t m_cellRect[4] = {0, 0, 0, 0};
        // The owners' words; removal sets both to PARTITION_OWNER_RESET.
        uint32_t m_owner[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    };

    struct Cell {
        Cell() : m_tags(&Tag::m_cellLink) {}
        Cell(Cell&&) noexcept = default;

        TList<Tag> m_tags;
        Rect m_rect = {0, 0, 0, 0};
        // The owners' word (the masked cell queries keep a visibility code here).
        uint32_t m_owner = 0;
    };
};

constexpr uint32_t PARTITION_OWNER_RESET = 0xFFFFFFFFu;

class CPartition {
public:
    CPartition();
    CPartition(const CPartition&) = delete;
    CPartition& operator=(const CPartition&) = delete;
    ~CPartition();

    // The byte offset of the IPartition::Record inside every object the owner registers.
    void SetRecordOffset(int32_t offset) { m_recordOffset = offset; }

    // Divides worldRect into square cells of 96 * chunkTilesXy units (a power of two in [2, 64)),
    // fewer than 256 along each side. A created partition is emptied first.
    void Create(const Rect& worldRect, uint32_t chunkTilesXy);
    // Unregisters every object; the cells stay.
    void Destroy();

    // The cells that a world rectangle covers; {0, 0, 0, 0} when it misses the area or only
    // touches its edge.
    void RectToCells(PartitionCellRect* cells, const Rect& worldRect) const;
    // Collects the non-empty cells of a cell rectangle, row by row, into QueryResult().
    void Query(const PartitionCellRect& cells);

    // The cells within radius cells of the eye's cell that hold objects and are marked in either
    // visibility list of the level (list A or list B, each [list, end); a null list marks nothing):
    // QueryResult() lists them row by row, each with m_owner set to its flags (bit 0 list A,
    // bit 1 list B). Cells are 2^(level + 1) tiles, as the map's lists count them.
    void QueryVisible(const Vec3& eye, uint32_t level, uint32_t radius, const uint32_t* listA,
                      const uint32_t* endA, const uint32_t* listB, const uint32_t* endB);

    // Registers the object in exactly the cells its rectangle covers, moving an earlier
    // registration; a rectangle outside the area removes the object.
    void InsertRect(void* object, const Rect& worldRect);
    void InsertCircle(void* object, float x, float y, float radius);
    // Unregisters the object and resets its record.
    void Remove(void* object);

    bool IsCreated() const { return m_created != 0; }
    uint32_t DimX() const { return m_dims.x; }
    uint32_t DimY() const { return m_dims.y; }
    const Rect& WorldRect() const { return m_worldRect; }
    float CellSize() const { return m_cellSize; }
    IPartition::Cell* GetCell(uint32_t x, uint32_t y);
    const TArray<IPartition::Cell*>& QueryResult() const { return m_queryResult; }
    IPartition::Record* RecordOf(void* object) const {
        return reinterpret_cast<IPartition::Record*>(static_cast<uint8_t*>(object) + m_recordOffset);
    }

    // Incremented by owners after each Query and compared with the first owner word of the
    // objects they meet, so that an object found in several cells is taken once.
    uint32_t m_queryCounter = 0;

private:
    struct Dims {
        uint32_t x, y;
    };

    void CellRectOf(uint8_t out[4], const Rect& clipped) const;
    void AddTags(void* object, IPartition::Record* record, const uint8_t rect[4], const uint8_t* skip);
    void FreeTag(IPartition::Tag* tag);
    static void ResetRecord(IPartition::Record* record);

    uint32_t m_created = 0;
    Dims m_dims = {0, 0};
    float m_invCellSize = 0.0f;
    float m_cellSize = 0.0f;
    PartitionCellRect m_fullCellRect = {0, 0, 0, 0};
    Rect m_worldRect = {0, 0, 0, 0};
    TArray<IPartition::Cell> m_cells;
    CFixedAlloc m_tagPool;
    int32_t m_recordOffset = 0;
    TArray<IPartition::Cell*> m_queryResult{64};
};

// Moves a rectangle of partition cells into a visibility window of 25 blocks that starts 12
// blocks before the origin block; 2^(4 - level) cells make one block of 32 tiles, so level is
// log2(chunkTilesXy) - 1.
void PartitionRebaseRect(const PartitionCellRect& rect, int32_t originX, int32_t originY, uint32_t level,
                         PartitionCellRect* out);
