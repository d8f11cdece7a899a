/*
 * Walks each font row and its ranges from VH_SERVER_EAST_ASIAN_FIRST_RANGE on, and registers a
 * maker for a glyph file the store does not hold, so that drawing waits until the file is wanted.
 */
#include "tools/VhServerGlyphs.h"

#include "Base/Rtl/Exe/File.h"
#include "Game/Const/Const.h"
#include "tools/FontGlyphs.h"

void VhServerAddEastAsianGlyphs(Testing::FilePeerStore* store, bool startupDependencies) {
    uint32_t count = 0;
    const uint32_t* manifest = ConstManifestGet(0, &count);
    const ConstCharRange* ranges = ConstFontGetCharRanges();
    for (uint32_t row = 0; row < CONST_FONTS; ++row) {
        const ConstFont* font = ConstFontGet(row);
        const bool atStart = font->selector[0] == 0 && font->selector[1] == 0;
        for (uint32_t r = VH_SERVER_EAST_ASIAN_FIRST_RANGE; r < CONST_FONT_RANGES; ++r) {
            const uint32_t id = font->files[r] ? ExtractArchiveFileId(font->files[r]) : 0;
            // A file the store holds already (a manifest file, another row's) stays as it is.
            if (!id || store->Holds(id))
                continue;
            const uint32_t height = font->size[1], first = ranges[r].first, end = ranges[r].end;
            // Height and range are captured by value, since the maker may run after this loop's
            // locals are gone.
            store->AddMade(id, [height, first, end] {
                return FontGlyphs::RangeFile(FontGlyphs::EastAsianFontPath(), height, first, end);
            });
            // With an empty manifest (count 0) there is no manifest[0] to depend on.
            if (startupDependencies && atStart && count)
                store->AddDependency(manifest[0], id);
        }
    }
}
