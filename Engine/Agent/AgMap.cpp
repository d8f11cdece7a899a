/*
 * Keeps, for each link, a grid of cells that each hold a bit set of agent ids, so nearby agents
 * are found by cell. RectAround turns a circle into a cell rectangle, Move swaps an agent's bits
 * from its stored rectangle to a new one, and Query joins the bit sets under a rectangle.
 * Rectangles are half-open: x1 and y1 lie one past the last cell. SetDims has to run first, since
 * it sizes the cells the others index. The free function at the end computes when two moving
 * circles first touch.
 */
#include "Base/Os/Assert.h"
#include "Engine/Agent/AgentInt.h"

#include <cmath>

void AgMap::SetDims(const AgCellRect& dims) {
    m_dims = dims;
    const int32_t w = dims.x1 - dims.x0;
    const int32_t h = dims.y1 - dims.y0;
    const uint32_t count = (w > 0 && h > 0) ? uint32_t(w * h) : 0;
    for (TArray<TBitArray>& cells : m_cells) {
        // Agents are re-entered by their next cell update; nothing stays in a resized grid.
        cells.Clear();
        cells.SetChunk(64);
        cells.SetCount(count);
    }
}

// Cell coordinates are signed bytes; a circle reaching past them is held at their ends (and the
// float never meets an integer conversion it does not fit).
namespace AgMapDetail {

int8_t CellCoord(float cells) {
    // The negated comparison also sends NaN to -128.
    return !(cells > -128.0f) ? int8_t(-128) : (cells >= 127.0f ? int8_t(127) : int8_t(int32_t(cells)));
}

}  // namespace AgMapDetail

AgCellRect AgMap::RectAround(const AgentPosition& pos, float radius) {
    AgCellRect rect;
    // A circle that just touches a cell border counts for both sides: a low edge at 2.0 cells
    // gives 1, and a high edge at 4.0 gives an end of 5, so cells 1 to 4 are covered.
    rect.x0 = AgMapDetail::CellCoord(std::ceil((pos.x - radius) / CELL_SIZE) - 1.0f);
    rect.y0 = AgMapDetail::CellCoord(std::ceil((pos.y - radius) / CELL_SIZE) - 1.0f);
    rect.x1 = AgMapDetail::CellCoord(std::floor((pos.x + radius) / CELL_SIZE) + 1.0f);
    rect.y1 = AgMapDetail::CellCoord(std::floor((pos.y + radius) / CELL_SIZE) + 1.0f);
    return rect;
}

void AgMap::Clamp(AgCellRect* rect) const {
    auto clamp = [](int8_t v, int8_t lo, int8_t hi) { return v < lo ? lo : (v > hi ? hi : v); };
    // A rectangle wholly off the map collapses to an empty one: 12..14 against 0..10 becomes
    // 10..10, which the cell loops skip.
    rect->x0 = clamp(rect->x0, m_dims.x0, m_dims.x1);
    rect->x1 = clamp(rect->x1, m_dims.x0, m_dims.x1);
    rect->y0 = clamp(rect->y0, m_dims.y0, m_dims.y1);
    rect->y1 = clamp(rect->y1, m_dims.y0, m_dims.y1);
    if (rect->x1 < rect->x0)
        AssertFailed("rect->x1 >= rect->x0", __FILE__, __LINE__);
    if (rect->y1 < rect->y0)
        AssertFailed("rect->y1 >= rect->y0", __FILE__, __LINE__);
}

void AgMap::CheckRect(uint32_t link, const AgCellRect& rect) const {
    ASSERT(link < LINKS);
    ASSERT(rect.x1 >= rect.x0);
    ASSERT(rect.y1 >= rect.y0);
    ASSERT(rect.x0 >= m_dims.x0);
    ASSERT(rect.y0 >= m_dims.y0);
    ASSERT(rect.x1 <= m_dims.x1);
    ASSERT(rect.y1 <= m_dims.y1);
}

void AgMap::Add(uint32_t link, AgentId agent, const AgCellRect& rect) {
    if (rect == AgCellRect{})
        return;
    CheckRect(link, rect);
    for (int32_t y = rect.y0; y < rect.y1; ++y)
        for (int32_t x = rect.x0; x < rect.x1; ++x)
            m_cells[link][CellIndex(x, y)].SetBit(agent);
}

void AgMap::Remove(uint32_t link, AgentId agent, const AgCellRect& rect) {
    if (rect == AgCellRect{})
        return;
    CheckRect(link, rect);
    for (int32_t y = rect.y0; y < rect.y1; ++y)
        for (int32_t x = rect.x0; x < rect.x1; ++x)
            m_cells[link][CellIndex(x, y)].ClearBit(agent);
}

bool AgMap::Move(uint32_t link, AgentId agent, AgCellRect* stored, AgCellRect rect) {
    // The all-zero rectangle means "in no cell" and must skip the clamp, which could turn it into
    // 5..5 on a map starting at 5.
    if (!(rect == AgCellRect{}))
        Clamp(&rect);
    // Both sides are clamped by now, so movement beyond the map edge causes no cell work.
    if (rect == *stored)
        return false;
    Remove(link, agent, *stored);
    Add(link, agent, rect);
    *stored = rect;
    return true;
}

void AgMap::Query(TBitArray* out, uint32_t link, AgCellRect rect) const {
    ASSERT(link < LINKS);
    Clamp(&rect);
    out->Clear();
    for (int32_t y = rect.y0; y < rect.y1; ++y)
        for (int32_t x = rect.x0; x < rect.x1; ++x)
            out->Or(m_cells[link][CellIndex(x, y)]);
}

bool AgMap::IsInside(const AgentPosition& pos) const {
    return pos.x >= m_dims.x0 * CELL_SIZE && pos.x <= m_dims.x1 * CELL_SIZE &&
           pos.y >= m_dims.y0 * CELL_SIZE && pos.y <= m_dims.y1 * CELL_SIZE;
}

void AgMap::AssertInside(const AgentPosition& pos) const {
    // Written as negated comparisons so that a NaN coordinate fails too.
    if (!(pos.x >= m_dims.x0 * CELL_SIZE))
        AssertFailed("point.position.x >= m_dims.x0 * CELL_SIZE", __FILE__, __LINE__);
    if (!(pos.x <= m_dims.x1 * CELL_SIZE))
        AssertFailed("point.position.x <= m_dims.x1 * CELL_SIZE", __FILE__, __LINE__);
    if (!(pos.y >= m_dims.y0 * CELL_SIZE))
        AssertFailed("point.position.y >= m_dims.y0 * CELL_SIZE", __FILE__, __LINE__);
    if (!(pos.y <= m_dims.y1 * CELL_SIZE))
        AssertFailed("point.position.y <= m_dims.y1 * CELL_SIZE", __FILE__, __LINE__);
}

void AgMap::Destroy() {
    for (TArray<TBitArray>& cells : m_cells)
        cells.Destroy();
}

float AgTimeToContact(float distSq, float relSpeedSq, float dot, float combinedSq) {
    if (relSpeedSq == 0.0f)
        return HUGE_VALF;
    if (!(distSq - combinedSq >= 0.0f))
        AssertFailed("c >= 0", __FILE__, __LINE__);
    // Solves relSpeedSq*t^2 + 2*dot*t + (distSq - combinedSq) = 0 for the earlier root. With
    // distance 10, closing speed 2 and combined radius 2, the discriminant is 400 - 96*4 = 16 and
    // t = (20 - 4) / 4 = 4. A grazing pass (zero discriminant) counts as no contact, and a
    // negative root means the circles are moving apart.
    const float disc = dot * dot - (distSq - combinedSq) * relSpeedSq;
    if (!(disc > 0.0f))
        return HUGE_VALF;
    const float t = (-dot - std::sqrt(disc)) / relSpeedSq;
    return t < 0.0f ? HUGE_VALF : t;
}
