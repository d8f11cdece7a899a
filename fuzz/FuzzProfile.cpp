// Profile text from files: whatever the bytes, parsing ends, every section, key and value can be
// enumerated and read, the saved text parses again, and the text read where it stands (as files
// are read) gives the same profile as read from a copy.
#include "Base/Os/Mem.h"
#include "Base/Rtl/Ansi.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Profile.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace FuzzProfileLocal {

namespace {
void ReadEverything(HProfile profile) {
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        HProfKeyEnum keys = ProfileKeyEnumOpen(profile, section);
        while (const char16_t* key = ProfileKeyEnumNext(keys)) {
            const uint32_t count = ProfileGetValueCount(profile, section, key);
            for (uint32_t i = 0; i <= count; ++i) {
                ProfileGetString(profile, section, key, u"", i);
                ProfileGetInt(profile, section, key, 0, i);
                ProfileGetFloat(profile, section, key, 0, i);
            }
        }
        ProfileKeyEnumClose(keys);
    }
    ProfileSectionEnumClose(sections);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    uint32_t bytes = 0;
    char16_t* text = TextToWide(data, uint32_t(size), &bytes);
    HProfile profile = ProfileCreate();
    ProfileAddText(profile, text, bytes / 2);
    MemFree(text);
    ReadEverything(profile);

    TArray<char16_t> saved;
    ProfileSaveText(profile, &saved);
    FuzzCheck(saved.Count() >= 2 && saved[0] == UNICODE_BOM && saved.Top() == 0);

    // Read where it stands, as files are, the text gives the same profile as read from a copy.
    char16_t* taken = TextToWide(data, uint32_t(size), &bytes);
    HProfile inPlace = ProfileCreate();
    ProfileAddTextTaken(inPlace, taken, bytes / 2);
    ReadEverything(inPlace);
    TArray<char16_t> savedInPlace;
    ProfileSaveText(inPlace, &savedInPlace);
    FuzzCheck(savedInPlace.Count() == saved.Count() &&
              std::memcmp(savedInPlace.Ptr(), saved.Ptr(), saved.Count() * sizeof(char16_t)) == 0);
    ProfileClose(inPlace);
    HProfile again = ProfileCreate();
    ProfileAddText(again, saved.Ptr(), saved.Count() - 1);
    ReadEverything(again);
    ProfileClose(again);
    ProfileClose(profile);
    return 0;
}

}  // namespace FuzzProfileLocal
