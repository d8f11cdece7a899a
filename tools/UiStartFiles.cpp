#include "tools/UiStartFiles.h"

#include "Base/Rtl/Exe/File.h"
#include "Game/Const/Const.h"

#include "FontGlyphTable.inc"

namespace UiStartFiles {

namespace {

// Forms in design units of a 1024 x 768 screen; letters pin a side (L, R, T, B), centre (H, V) or
// measure against the screen (S).
constexpr const char* FORMS =
    "[SCREEN]\r\n"
    "DefSize = 1024, 768\r\n"
    "Root = 0, 0, 1024, 768, LRTB\r\n"
    "[UiRoot]\r\n"
    "DefSize = 1024, 768\r\n"
    "BtnMin = 955, 2, 21, 21, RT\r\n"
    "BtnRestore = 978, 2, 21, 21, RT\r\n"
    "BtnExit = 1001, 2, 21, 21, RT\r\n"
    "Game = 0, 0, 1024, 768, LRTB\r\n"
    "RatingKorea = 0, 0, 256, 128, HV\r\n"
    "[UiOptions]\r\n"
    "DefSize = 1024, 768\r\n"
    "Options = 0, 0, 640, 480, HV\r\n"
    "[UiCtlGroupHeader]\r\n"
    "DefSize = 220, 16\r\n"
    "CheckOpen = 0, 0, 16, 16, LV\r\n"
    "TxtName = 20, 0, 200, 16, LRV\r\n";

}  // namespace

std::string FormFile() {
    std::string bytes = "\xFF\xFE";
    for (const char* c = FORMS; *c; ++c) {
        bytes += *c;
        bytes += '\0';
    }
    return bytes;
}

std::vector<std::pair<uint32_t, std::string>> FontFiles() {
    const ConstCharRange* ranges = ConstFontGetCharRanges();
    std::vector<std::pair<uint32_t, std::string>> files;
    for (uint32_t row = 0; row < CONST_FONTS; ++row) {
        const ConstFont* font = ConstFontGet(row);
        for (uint32_t r = 0; r < CONST_FONT_RANGES; ++r) {
            const uint32_t id = font->files[r] ? ExtractArchiveFileId(font->files[r]) : 0;
            if (!id)
                continue;
            for (const FontGlyphSet& set : s_fontGlyphSets) {
                if (set.cellHeight == font->size[1] && set.first == ranges[r].first &&
                    set.end == ranges[r].end)
                    files.push_back(
                        {id, std::string(reinterpret_cast<const char*>(s_fontGlyphData) + set.offset,
                                         set.bytes)});
            }
        }
    }
    return files;
}

}  // namespace UiStartFiles
