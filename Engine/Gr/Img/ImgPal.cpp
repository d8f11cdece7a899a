// Palette helpers: whether a palette has alpha, and the inverse palette that maps any RGB 565
// colour to its nearest palette entry, which conversions into P 8 look colours up in.
#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Gr/Img/Img.h"

namespace ImgPalDetail {

// Colour space is cut into 15 x 15 x 15 cells, each 32 values wide and overlapping its
// neighbours by half, so that a colour's nearest entry is nearly always among its cell's.
constexpr uint32_t CELLS = 15;
constexpr uint32_t CELL_COUNT = CELLS * CELLS * CELLS;

uint32_t Channel(uint32_t c, uint32_t shift) {
    return (c >> shift) & 0xFF;
}

uint32_t Distance(uint32_t a, uint32_t b) {
    uint32_t sum = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const int32_t d = int32_t(Channel(a, shift)) - int32_t(Channel(b, shift));
        sum += uint32_t(d * d);
    }
    return sum;
}

// The cells a channel value belongs to: v / 16 - 1 and v / 16, within 0..14.
void CellRange(uint32_t v, uint32_t* first, uint32_t* last) {
    const uint32_t k = v / 16;
    *first = k ? k - 1 : 0;
    *last = k < CELLS ? k : CELLS - 1;
}

// The cell whose middle lies nearest to a channel value.
uint32_t LookupCell(uint32_t v) {
    uint32_t k = (v + 8) >> 4;
    if (v > 7)
        --k;
    if (v > 247)
        --k;
    return k;
}

struct Cells {
    uint16_t first[CELL_COUNT + 1];  // candidates of cell c: list[first[c] .. first[c + 1])
    uint8_t list[256 * 8 + CELL_COUNT];
};

}  // namespace ImgPalDetail

bool ImgPalHasAlpha(const uint32_t palette[256]) {
    for (uint32_t i = 0; i < 256; ++i)
        if ((palette[i] >> 24) != 255)
            return true;
    return false;
}

uint8_t* ImgPalCreateInverse(const uint32_t palette[256]) {
    using namespace ImgPalDetail;
    // Entries of alpha 128 or more take part; a palette without any lets every entry take part,
    // so that every colour still finds an index.
    bool takesPart[256];
    bool any = false;
    for (uint32_t i = 0; i < 256; ++i)
        any |= takesPart[i] = (palette[i] >> 24) >= 128;
    if (!any)
        for (bool& t : takesPart)
            t = true;

    Cells* cells = static_cast<Cells*>(ALLOC(sizeof(Cells)));
    uint16_t counts[CELL_COUNT] = {};
    auto forEachCell = [&](uint32_t c, auto visit) {
        uint32_t r0, r1, g0, g1, b0, b1;
        CellRange(Channel(c, 16), &r0, &r1);
        CellRange(Channel(c, 8), &g0, &g1);
        CellRange(Channel(c, 0), &b0, &b1);
        for (uint32_t r = r0; r <= r1; ++r)
            for (uint32_t g = g0; g <= g1; ++g)
                for (uint32_t b = b0; b <= b1; ++b)
                    visit((r * CELLS + g) * CELLS + b);
    };
    for (uint32_t i = 0; i < 256; ++i)
        if (takesPart[i])
            forEachCell(palette[i], [&](uint32_t cell) { counts[cell]++; });

    // An empty cell gets the one entry nearest to its middle.
    uint8_t nearestToMiddle[CELL_COUNT];
    uint32_t total = 0;
    for (uint32_t cell = 0; cell < CELL_COUNT; ++cell) {
        cells->first[cell] = uint16_t(total);
        if (!counts[cell]) {
            const uint32_t r = cell / (CELLS * CELLS), g = cell / CELLS % CELLS, b = cell % CELLS;
            const uint32_t middle = (16 * r + 16) << 16 | (16 * g + 16) << 8 | (16 * b + 16);
            uint32_t best = 0xFFFFFFFF;
            for (uint32_t i = 0; i < 256; ++i) {
                const uint32_t d = takesPart[i] ? Distance(palette[i], middle) : 0xFFFFFFFF;
                if (d < best) {
                    best = d;
                    nearestToMiddle[cell] = uint8_t(i);
                }
            }
            total += 1;
        } else {
            total += counts[cell];
        }
    }
    cells->first[CELL_COUNT] = uint16_t(total);
    uint16_t fill[CELL_COUNT];
    for (uint32_t cell = 0; cell < CELL_COUNT; ++cell) {
        fill[cell] = cells->first[cell];
        if (!counts[cell])
            cells->list[fill[cell]++] = nearestToMiddle[cell];
    }
    for (uint32_t i = 0; i < 256; ++i)
        if (takesPart[i])
            forEachCell(palette[i], [&](uint32_t cell) { cells->list[fill[cell]++] = uint8_t(i); });

    uint8_t* inverse = static_cast<uint8_t*>(ALLOC(IMG_PAL_INVERSE_BYTES));
    for (uint32_t key = 0; key < 65536; ++key) {
        const uint32_t r5 = key >> 11, g6 = key >> 5 & 63, b5 = key & 31;
        const uint32_t r = r5 << 3 | r5 >> 2, g = g6 << 2 | g6 >> 4, b = b5 << 3 | b5 >> 2;
        const uint32_t color = r << 16 | g << 8 | b;
        const uint32_t cell = (LookupCell(r) * CELLS + LookupCell(g)) * CELLS + LookupCell(b);
        // Candidates are in palette order, so the lower index wins a tie.
        uint32_t best = 0xFFFFFFFF, index = 0;
        for (uint32_t c = cells->first[cell]; c < cells->first[cell + 1]; ++c) {
            const uint32_t d = Distance(palette[cells->list[c]], color);
            if (d < best) {
                best = d;
                index = cells->list[c];
            }
        }
        inverse[key] = uint8_t(index);
    }
    MemFree(cells);

    uint32_t lowest = 0;
    for (uint32_t i = 1; i < 256; ++i)
        if ((palette[i] >> 24) < (palette[lowest] >> 24))
            lowest = i;
    inverse[IMG_PAL_INVERSE_TRANSPARENT] = uint8_t(lowest);
    return inverse;
}

void ImgPalFreeInverse(uint8_t* inverse) {
    ASSERT(inverse);
    MemFree(inverse);
}
