// The login screen's announcement file: the first two bytes pick the login server's territory (as
// a signed byte) and the text language, the rest is the file as it lands in the archive. Whatever
// the bytes, the entries are picked without an assertion and every entry kept came from a section
// that names no unknown flag word.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Ansi.h"
#include "Game/Ui/Account/ActMotd.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace FuzzActMotdLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 0x20000)
        return 0;
    const int32_t territory = int8_t(data[0]);
    const uint32_t language = data[1];
    uint32_t textBytes = 0;
    char16_t* text = TextToWide(data + 2, uint32_t(size - 2), &textBytes);
    std::vector<ActMotdEntry> entries;
    const uint32_t mask = ActMotdMask(territory, language);
    ActMotdFileEntries(text, textBytes / sizeof(char16_t), mask, &entries);
    for (const ActMotdEntry& entry : entries)
        FuzzCheck(entry.headerId == ACT_MOTD_NO_TEXT && entry.bodyId == ACT_MOTD_NO_TEXT && !entry.expanded);
    // Outside 0 to 6 a territory sets no location bit; -1 stands for 0.
    FuzzCheck((mask & ~0x7F07FFu) == 0);
    MemFree(text);
    return 0;
}

}  // namespace FuzzActMotdLocal
