/*
 * Divides a world rectangle into square cells and registers objects in the cells they cover. Each
 * covered cell gets a tag that is linked both into the object's record and into the cell's own
 * list, so either side can be walked or emptied. InsertRect serves for the first placing and for
 * every later move, comparing the record's byte cell rectangle with the new one. The two queries
 * collect non-empty cells into one shared result, which each of them clears first. Create must
 * come before inserting, removing or querying.
 */
#include "Engine/Services/Partition.h"

#include "Base/Os/Assert.h"

#include <new>

namespace PartitionDetail {

inline bool MathIsPow2(uint32_t value) {
    return value && !(value & (value - 1));
}

// Byte cell rectangles: empty when either side has no extent.
inline bool CellRectEmpty(const uint8_t r[4]) {
    return r[2] <= r[0] || r[3] <= r[1];
}

inline bool CellInRect(const uint8_t r[4], uint32_t x, uint32_t y) {
    return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

// A NaN side counts as empty, so that a broken rectangle registers nowhere.
inline bool WorldRectEmpty(const Rect& r) {
    return !(r.x1 > r.x0 && r.y1 > r.y0);
}

// Bit (column, row) of a visibility list whose rows hold PARTITION_VIS_ROW_BITS >> level bits,
// each row starting on a word; bits past the list's end are clear.
inline bool VisBit(const uint32_t* list, const uint32_t* end, uint32_t level, uint32_t column, uint32_t row) {
    const uint32_t words = (PARTITION_VIS_ROW_BITS >> level) / 32 + 1;
    // Computed in 64 bits so that a large row cannot wrap round and pass the check against the
    // list's end.
    const uint64_t word = uint64_t(row) * words + (column >> 5);
    if (!list || word >= uint64_t(end - list))
        return false;
    return (list[word] >> (column & 31)) & 1;
}

}  // namespace PartitionDetail

CPartition::CPartition() = default;

CPartition::~CPartition() {
    Destroy();
}

void CPartition::Create(const Rect& worldRect, uint32_t chunkTilesXy) {
    using PartitionDetail::MathIsPow2;
    ASSERT(MathIsPow2(chunkTilesXy));
    ASSERT(chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY);
    ASSERT(chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS)));

    const float size = PARTITION_TILE_SIZE * float(chunkTilesXy);
    // Old tags must go before the cell array is resized, because they are linked into the lists of
    // its cells.
    if (m_created)
        Destroy();
    else
        m_created = 1;

    m_worldRect = worldRect;
    m_cellSize = size;
    m_invCellSize = 1.0f / size;
    m_dims.x = MathRoundToUnsigned((worldRect.x1 - worldRect.x0) / size);
    m_dims.y = MathRoundToUnsigned((worldRect.y1 - worldRect.y0) / size);
    m_fullCellRect = {0, 0, m_dims.x, m_dims.y};
    // Tags and records keep cell positions in bytes, and an exclusive far side may equal the count
    // itself.
    ASSERT(m_dims.x < 256);
    ASSERT(m_dims.y < 256);

    m_cells.SetCount(m_dims.x * m_dims.y);
    for (uint32_t j = 0; j < m_dims.y; ++j) {
        for (uint32_t i = 0; i < m_dims.x; ++i) {
            IPartition::Cell& cell = m_cells[j * m_dims.x + i];
            // Sides come from the index instead of a running sum, so one cell's x1 and the next
            // one's x0 are the same float.
            cell.m_rect.x0 = worldRect.x0 + float(i) * size;
            cell.m_rect.x1 = worldRect.x0 + float(i + 1) * size;
            cell.m_rect.y0 = worldRect.y1 - float(j + 1) * size;
            cell.m_rect.y1 = worldRect.y1 - float(j) * size;
        }
    }
}

void CPartition::Destroy() {
    if (!m_created)
        return;
    for (IPartition::Cell& cell : m_cells) {
        // FreeTag unlinks the tag from this list, which is what moves Head on and ends the loop.
        // The record is reset as well, so that a later InsertRect does not take the object for one
        // still registered.
        while (IPartition::Tag* tag = cell.m_tags.Head()) {
            ResetRecord(RecordOf(tag->m_object));
            FreeTag(tag);
        }
    }
    m_queryResult.Clear();
}

IPartition::Cell* CPartition::GetCell(uint32_t x, uint32_t y) {
    ASSERT(x < m_dims.x && y < m_dims.y);
    return &m_cells[y * m_dims.x + x];
}

// The row axis is flipped: the upper side gives the first row. In an area from 0 to 400 on both
// axes with cells of 100, the rectangle {150, 50, 250, 120} gives columns 1 to 3 and rows
// floor(2.8) = 2 to ceil(3.5) = 4, far sides exclusive. Those far sides can exceed the cell
// counts, so callers hold them back.
void CPartition::RectToCells(PartitionCellRect* cells, const Rect& worldRect) const {
    Rect clipped;
    MathRectIntersect(&clipped, worldRect, m_worldRect);
    if (PartitionDetail::WorldRectEmpty(clipped)) {
        *cells = {0, 0, 0, 0};
        return;
    }
    cells->x0 = MathFloorToUnsigned((clipped.x0 - m_worldRect.x0) / m_cellSize);
    cells->y0 = MathFloorToUnsigned((m_worldRect.y1 - clipped.y1) / m_cellSize);
    cells->x1 = MathCeilToUnsigned((clipped.x1 - m_worldRect.x0) / m_cellSize);
    cells->y1 = MathCeilToUnsigned((m_worldRect.y1 - clipped.y0) / m_cellSize);
}

void CPartition::Query(const PartitionCellRect& cells) {
    ASSERT(m_created);
    const uint32_t x0 = cells.x0;
    const uint32_t y0 = cells.y0;
    const uint32_t x1 = cells.x1 < m_fullCellRect.x1 ? cells.x1 : m_fullCellRect.x1;
    const uint32_t y1 = cells.y1 < m_fullCellRect.y1 ? cells.y1 : m_fullCellRect.y1;
    m_queryResult.Clear();
    if (x1 <= x0 || y1 <= y0)
        return;
    for (uint32_t y = y0; y < y1; ++y) {
        IPartition::Cell* row = &m_cells[y * m_dims.x];
        for (uint32_t x = x0; x < x1; ++x) {
            if (!row[x].m_tags.Empty())
                m_queryResult.Add(&row[x]);
        }
    }
}

void CPartition::QueryVisible(const Vec3& eye, uint32_t level, uint32_t radius, const uint32_t* listA,
                              const uint32_t* endA, const uint32_t* listB, const uint32_t* endB) {
    using PartitionDetail::VisBit;
    ASSERT(m_created);
    m_queryResult.Clear();
    if (!m_dims.x || !m_dims.y)
        return;
    const Rect& rect = m_worldRect;
    float x = eye.x, y = eye.y;
    x = x < rect.x0 ? rect.x0 : x > rect.x1 - 1.0f ? rect.x1 - 1.0f : x;
    y = y < rect.y0 ? rect.y0 : y > rect.y1 - 1.0f ? rect.y1 - 1.0f : y;
    // A NaN coordinate passes through the clamps above unchanged, since its comparisons are false,
    // and is stopped here.
    if (!(x >= rect.x0) || !(y < rect.y1))
        return;
    // The eye's tile, its 32-tile block (the origin of the lists' window) and its cell.
    const uint32_t tx = MathFloorToUnsigned((x - rect.x0) / PARTITION_TILE_SIZE);
    const uint32_t ty = MathFloorToUnsigned((rect.y1 - y) / PARTITION_TILE_SIZE);
    const int32_t chunkX = int32_t(tx >> 5), chunkY = int32_t(ty >> 5);
    // The shift finds the right cell only if Create was given 2 << level tiles per cell. With 8
    // tiles and level 2, tile 77 lies in block 77 >> 5 = 2 and cell 77 >> 3 = 9.
    const int32_t cx = int32_t(tx >> (level + 1)), cy = int32_t(ty >> (level + 1));
    const int32_t r = int32_t(radius);
    PartitionCellRect window;
    // Signed arithmetic lets the near side fall below 0 before it is held there. The far side is
    // exclusive: cell 5 with radius 2 gives columns 3 to 6, and radius 0 gives nothing.
    window.x0 = uint32_t(cx - r > 0 ? cx - r : 0);
    window.y0 = uint32_t(cy - r > 0 ? cy - r : 0);
    window.x1 = uint32_t(cx + r < int32_t(m_dims.x) ? cx + r : int32_t(m_dims.x));
    window.y1 = uint32_t(cy + r < int32_t(m_dims.y) ? cy + r : int32_t(m_dims.y));
    if (window.x1 <= window.x0 || window.y1 <= window.y0)
        return;
    PartitionCellRect bits;
    PartitionRebaseRect(window, chunkX, chunkY, level, &bits);
    for (uint32_t row = window.y0; row < window.y1; ++row) {
        for (uint32_t col = window.x0; col < window.x1; ++col) {
            IPartition::Cell* cell = GetCell(col, row);
            if (cell->m_tags.Empty())
                continue;
            const uint32_t bx = bits.x0 + (col - window.x0), by = bits.y0 + (row - window.y0);
            const uint32_t flags = (VisBit(listA, endA, level, bx, by) ? 1u : 0u) |
                                   (VisBit(listB, endB, level, bx, by) ? 2u : 0u);
            if (!flags)
                continue;
            // Tells the reader of the result which list saw the cell: 1 for the first, 2 for the
            // second, 3 for both. Cells left out keep an older value, so it counts only for cells
            // in the current result.
            cell->m_owner = flags;
            m_queryResult.Add(cell);
        }
    }
}

// The byte cell rectangle of a rectangle already clipped to the area. The area's width need not
// be a whole number of cells, so the far sides are also held to the cell counts: no tag may name
// a cell that does not exist.
void CPartition::CellRectOf(uint8_t out[4], const Rect& clipped) const {
    PartitionCellRect cells;
    RectToCells(&cells, clipped);
    if (cells.x1 > m_dims.x)
        cells.x1 = m_dims.x;
    if (cells.y1 > m_dims.y)
        cells.y1 = m_dims.y;
    // If the area is 3.3 cells wide, Create makes 3 columns. A rectangle wholly in the last 0.3
    // starts at column 3 and its far side is cut from 4 to 3, so it covers no cell.
    if (cells.x1 <= cells.x0 || cells.y1 <= cells.y0)
        cells = {0, 0, 0, 0};
    out[0] = uint8_t(cells.x0);
    out[1] = uint8_t(cells.y0);
    out[2] = uint8_t(cells.x1);
    out[3] = uint8_t(cells.y1);
}

void CPartition::InsertRect(void* object, const Rect& worldRect) {
    using PartitionDetail::CellInRect;
    using PartitionDetail::CellRectEmpty;
    ASSERT(m_created);

    Rect clipped;
    MathRectIntersect(&clipped, worldRect, m_worldRect);
    uint8_t next[4] = {0, 0, 0, 0};
    if (!PartitionDetail::WorldRectEmpty(clipped))
        CellRectOf(next, clipped);
    // An object that has left the area must also lose the tags of its former place.
    if (CellRectEmpty(next)) {
        Remove(object);
        return;
    }

    IPartition::Record* record = RecordOf(object);
    uint8_t* old = record->m_cellRect;
    // Moving within the same cells costs no tag work and keeps the object's place in each cell's
    // list.
    if (old[0] == next[0] && old[1] == next[1] && old[2] == next[2] && old[3] == next[3])
        return;

    // The cells common to both rectangles, possibly inverted when there are none. Going from {2,
    // 2, 5, 5} to {3, 2, 6, 5} keeps {3, 2, 5, 5}: the three tags of column 2 are freed, three are
    // made for column 5 and six stay.
    uint8_t keep[4] = {
        old[0] > next[0] ? old[0] : next[0],
        old[1] > next[1] ? old[1] : next[1],
        old[2] < next[2] ? old[2] : next[2],
        old[3] < next[3] ? old[3] : next[3],
    };
    const bool oldEmpty = CellRectEmpty(old);
    if (oldEmpty || CellRectEmpty(keep) ||
        (keep[0] == old[0] && keep[1] == old[1] && keep[2] == old[2] && keep[3] == old[3])) {
        // No cell in common, or the new rectangle holds the old one: every tag is made anew, so
        // that the object sits at the tail of every cell it covers.
        if (!oldEmpty)
            Remove(object);
        AddTags(object, record, next, nullptr);
    } else {
        // A partial move: only the strips left behind lose their tags and only the strips entered
        // gain new ones.
        for (IPartition::Tag* tag = record->m_tags.Head(); tag;) {
            // Fetched first, because FreeTag may destroy the tag that holds the link.
            IPartition::Tag* following = record->m_tags.Next(tag);
            if (!CellInRect(keep, tag->m_cellX, tag->m_cellY))
                FreeTag(tag);
            tag = following;
        }
        AddTags(object, record, next, keep);
    }
    // Written last: old points into the record, and Remove zeroes it on the way.
    for (uint32_t i = 0; i < 4; ++i)
        record->m_cellRect[i] = next[i];
}

// Registers the bounding square, so cells at its corners may hold an object whose circle does not
// reach them. A radius of zero or less makes the rectangle empty and so removes the object.
void CPartition::InsertCircle(void* object, float x, float y, float radius) {
    InsertRect(object, Rect{x - radius, y - radius, x + radius, y + radius});
}

void CPartition::Remove(void* object) {
    ASSERT(m_created);
    IPartition::Record* record = RecordOf(object);
    ResetRecord(record);
    while (IPartition::Tag* tag = record->m_tags.Head())
        FreeTag(tag);
}

// Tags for the cells of rect outside skip (null: all of them), row by row, each appended at the
// tail of the object's list and of its cell's.
void CPartition::AddTags(void* object, IPartition::Record* record, const uint8_t rect[4],
                         const uint8_t* skip) {
    for (uint32_t y = rect[1]; y < rect[3]; ++y) {
        for (uint32_t x = rect[0]; x < rect[2]; ++x) {
            if (skip && PartitionDetail::CellInRect(skip, x, y))
                continue;
            // The pool hands out raw memory, so the tag is constructed in place here and destroyed
            // by hand in FreeTag.
            void* item = m_tagPool.Alloc(sizeof(IPartition::Tag), "IPartition::Tag");
            IPartition::Tag* tag = new (item) IPartition::Tag;
            tag->m_object = object;
            tag->m_cellX = uint8_t(x);
            tag->m_cellY = uint8_t(y);
            record->m_tags.LinkTail(tag);
            m_cells[y * m_dims.x + x].m_tags.LinkTail(tag);
        }
    }
}

void CPartition::FreeTag(IPartition::Tag* tag) {
    // The destructor must run before the memory goes back, or both lists would still lead into it.
    tag->~Tag();  // unlinks both links
    m_tagPool.Free(tag);
}

// An all-zero rectangle counts as empty, which makes the next InsertRect build every tag anew.
void CPartition::ResetRecord(IPartition::Record* record) {
    for (uint8_t& side : record->m_cellRect)
        side = 0;
    record->m_owner[0] = PARTITION_OWNER_RESET;
    record->m_owner[1] = PARTITION_OWNER_RESET;
}

// Shifts a cell rectangle so that the origin block begins 12 blocks in. A block is 1 << (4 -
// level) cells wide, so at level 2 with origin 2, x0 = 9 is cell 1 of block 2 and becomes 1 + (2 -
// 2 + 12) * 4 = 49. Anything that would fall below 0 is held at 0.
void PartitionRebaseRect(const PartitionCellRect& rect, int32_t originX, int32_t originY, uint32_t level,
                         PartitionCellRect* out) {
    ASSERT(level <= 4);
    const uint32_t shift = 4 - level;
    const uint32_t mask = (1u << shift) - 1;
    const int32_t x0 = int32_t(rect.x0 & mask) + ((int32_t(rect.x0 >> shift) - originX + 12) * (1 << shift));
    const int32_t y0 = int32_t(rect.y0 & mask) + ((int32_t(rect.y0 >> shift) - originY + 12) * (1 << shift));
    out->x0 = uint32_t(x0 > 0 ? x0 : 0);
    out->y0 = uint32_t(y0 > 0 ? y0 : 0);
    // The size is carried over unchanged: 9 to 14 becomes 49 to 54. This reads rect after out has
    // been partly written, so the two must not be the same object.
    out->x1 = rect.x1 + out->x0 - rect.x0;
    out->y1 = rect.y1 + out->y0 - rect.y0;
}
