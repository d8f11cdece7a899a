// Colour tables: coverage and edge level to texels of a page format, cached by key and aged out.
#include "Engine/Gr/Fnt/Fnt.h"

#include "Base/Os/Assert.h"

#include <algorithm>

namespace FntDetail {

// One cached table. The first four fields are the key, hash is a quick filter over them, and age
// counts the FntColorAge calls since the table was last asked for.
struct ColorTable {
    uint32_t format;
    uint32_t color;
    uint8_t alphaRange[2];
    uint8_t colorRange[2];
    uint32_t age;
    uint32_t hash;
    uint32_t ramp[FONT_RAMP_ENTRIES];
};

// Signed channels, because the ramp steps below subtract colours and a difference may be negative.
struct Rgb {
    int32_t r, g, b;
};

uint32_t IdentityCallback(uint32_t, uint32_t argb) {
    return argb;
}

FntColorCallback s_colorCallback = IdentityCallback;
// Owns the tables. Holding pointers keeps a ramp handed out by FntColorGet in place when the
// vector grows or is reordered.
std::vector<ColorTable*> s_colorTables;

// A plain byte sum, so keys with the same bytes in another order collide; the look-up must
// therefore compare the whole key as well.
uint32_t ColorHash(uint32_t format, uint32_t color, const uint8_t a[2], const uint8_t k[2]) {
    return format + (color & 0xFF) + ((color >> 8) & 0xFF) + ((color >> 16) & 0xFF) + (color >> 24) + a[0] +
           a[1] + k[0] + k[1];
}

void BuildTable(ColorTable* table) {
    const uint32_t color = table->color;
    const Rgb c{static_cast<int32_t>((color >> 16) & 0xFF), static_cast<int32_t>((color >> 8) & 0xFF),
                static_cast<int32_t>(color & 0xFF)};
    const int32_t ca = static_cast<int32_t>(color >> 24);
    const int32_t a0 = table->alphaRange[0], a1 = table->alphaRange[1];
    const int32_t k0 = table->colorRange[0], k1 = table->colorRange[1];

    // Dark end of the ramp; a colour range starting at 0 leaves nothing to darken.
    const int32_t darkScale = std::min(a1, k0);
    // With a1 = 64 and k0 = 128 a channel of 200 darkens to 200 * 64 / 128 = 100. When a1 reaches
    // k0 the dark end equals the colour itself.
    const Rgb dark = k0 ? Rgb{c.r * darkScale / k0, c.g * darkScale / k0, c.b * darkScale / k0} : c;
    // Each channel is raised and takes a share of the stronger of the other two: (120, 60, 30)
    // becomes (220, 140, 90).
    const Rgb light{std::min(255, (5 * c.r + std::max(c.g, c.b)) / 3),
                    std::min(255, (5 * c.g + std::max(c.r, c.b)) / 3),
                    std::min(255, (5 * c.b + std::max(c.r, c.g)) / 3)};

    int32_t alpha[256];
    Rgb ramp[256];
    for (int32_t i = 0; i < 256; ++i) {
        // The last branch is reached just for a0 < i < a1, so the divisor is positive even if the
        // range is given reversed. Example: range 64 to 192, ca = 255 and i = 128 give 255 * 64 /
        // 128 = 127.
        if (i <= a0)
            alpha[i] = 0;
        else if (i >= a1)
            alpha[i] = ca;
        else
            alpha[i] = ca * (i - a0) / (a1 - a0);

        Rgb& out = ramp[i];
        if (i <= k0) {
            if (i <= a1) {
                out = dark;
            } else {
                // Here a1 < i <= k0, so d is at least 1 and the colour climbs from dark to the
                // plain colour at k0.
                int32_t d = k0 - a1;
                out = {dark.r + (c.r - dark.r) * (i - a1) / d, dark.g + (c.g - dark.g) * (i - a1) / d,
                       dark.b + (c.b - dark.b) * (i - a1) / d};
            }
        } else if (i < k1) {
            int32_t d = k1 - k0;
            out = {c.r + (light.r - c.r) * (i - k0) / d, c.g + (light.g - c.g) * (i - k0) / d,
                   c.b + (light.b - c.b) * (i - k0) / d};
        } else {
            out = light;
        }
    }

    for (uint32_t i = 0; i < 256; ++i) {
        const Rgb& k = ramp[i];
        table->ramp[FONT_RAMP_NORMAL + i] = s_colorCallback(
            table->format, (static_cast<uint32_t>(alpha[i]) << 24) | (static_cast<uint32_t>(k.r) << 16) |
                               (static_cast<uint32_t>(k.g) << 8) | static_cast<uint32_t>(k.b));
    }
    for (uint32_t e = 0; e < 256; e += 16) {
        for (uint32_t i = 0; i < 256; ++i) {
            // Coverage of glyph over edge: two alphas of 128 give 255 - 127 * 127 / 255 = 192. The
            // result is never below alpha[i], so the scaling that follows cannot push a channel
            // past 255.
            const int32_t blended = 255 - (255 - alpha[e]) * (255 - alpha[i]) / 255;
            Rgb k = ramp[i];
            // The edge is black and adds no colour, so the glyph's colour is weighted by its share
            // of the alpha, 200 * 128 / 192 = 133. Zero means both alphas are 0, and the division
            // must be skipped.
            if (blended) {
                k = {k.r * alpha[i] / blended, k.g * alpha[i] / blended, k.b * alpha[i] / blended};
            }
            // e is a multiple of 16, so 16 * e steps whole rows of 256: e = 32 starts at 256 + 512
            // = 768, which is row 3.
            uint32_t index = FONT_RAMP_BLENDED_BLACK + 16 * e + i;
            table->ramp[index] = s_colorCallback(
                table->format, (static_cast<uint32_t>(blended) << 24) | (static_cast<uint32_t>(k.r) << 16) |
                                   (static_cast<uint32_t>(k.g) << 8) | static_cast<uint32_t>(k.b));
            // alpha[0] is 0 for any range since 0 <= a0, so the row for edge 0 must repeat row 0.
            ASSERT(e || table->ramp[index] == table->ramp[i]);
        }
    }
}

}  // namespace FntDetail

// Null restores the identity. Tables already cached keep the texels they were built with, as the
// callback is not part of the key.
void FntColorSetCallback(FntColorCallback callback) {
    FntDetail::s_colorCallback = callback ? callback : FntDetail::IdentityCallback;
}

// The returned pointer belongs to the cache and stays valid until FntColorAge frees the table.
const uint32_t* FntColorGet(uint32_t format, uint32_t color, const uint8_t alphaRange[2],
                            const uint8_t colorRange[2]) {
    uint32_t hash = FntDetail::ColorHash(format, color, alphaRange, colorRange);
    for (FntDetail::ColorTable* table : FntDetail::s_colorTables) {
        if (table->hash == hash && table->format == format && table->color == color &&
            table->alphaRange[0] == alphaRange[0] && table->alphaRange[1] == alphaRange[1] &&
            table->colorRange[0] == colorRange[0] && table->colorRange[1] == colorRange[1]) {
            table->age = 0;
            return table->ramp;
        }
    }
    auto* table = new FntDetail::ColorTable{};
    table->format = format;
    table->color = color;
    table->alphaRange[0] = alphaRange[0];
    table->alphaRange[1] = alphaRange[1];
    table->colorRange[0] = colorRange[0];
    table->colorRange[1] = colorRange[1];
    table->hash = hash;
    FntDetail::BuildTable(table);
    FntDetail::s_colorTables.push_back(table);
    return table->ramp;
}

void FntColorAge(bool force) {
    auto& tables = FntDetail::s_colorTables;
    for (size_t i = 0; i < tables.size();) {
        FntDetail::ColorTable* table = tables[i];
        // An unused table survives 6000 calls and is freed on the next one.
        if (force || ++table->age > FNT_COLOR_MAX_AGE) {
            delete table;
            // The last table fills the gap, and i stays put so that the moved table is aged in
            // this pass too.
            tables[i] = tables.back();
            tables.pop_back();
        } else {
            ++i;
        }
    }
}

uint32_t FntColorCount() {
    return static_cast<uint32_t>(FntDetail::s_colorTables.size());
}
