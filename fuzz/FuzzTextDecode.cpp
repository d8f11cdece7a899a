// Decoding of coded strings from the network against string files from the archive. An input is
// a language byte (its bit 7 the player-sex flag), a 16-bit little-endian word count, that many
// words of a coded string, and the bytes of the string file that holds texts 0 to 15. A coded
// string that validates is decoded; without one, every text of the file is decoded. Whatever the
// bytes, nothing asserts, every decode ends, and no finished text holds a control character.
#include "Base/Rtl/Prop.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextFile.h"
#include "Testing/TempArchive.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace FuzzTextDecodeLocal {

namespace {

constexpr uint32_t STRINGS = 16;
constexpr uint32_t FUZZ_LANGUAGES = 6;
constexpr uint32_t MAX_WORDS = 4096;
constexpr uint32_t FUZZ_FILE_ID = 0x100;

uint32_t s_results;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void Result(uintptr_t, const char16_t* text) {
    ++s_results;
    for (; *text; ++text)
        Check(*text >= 32 || *text == '\n');
}

void NoDownload(uint32_t) {}

CodedString NoName(uint32_t) {
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1 << 18))
        return 0;
    const uint32_t language = (data[0] & 0x7F) % FUZZ_LANGUAGES;
    uint32_t words = uint32_t(data[1]) | (uint32_t(data[2]) << 8);
    if (words > MAX_WORDS || 3 + size_t(words) * 2 > size)
        return 0;
    std::vector<char16_t> coded(words + 1, 0);
    std::memcpy(coded.data(), data + 3, size_t(words) * 2);
    const uint8_t* file = data + 3 + size_t(words) * 2;
    const uint32_t fileBytes = uint32_t(size - 3 - size_t(words) * 2);

    // One archive for the whole run; each input rewrites its one string file, read here first so
    // that the cache's open finds it read and the decodes finish within the tick below.
    static Testing::TempArchive s_fuzzArchive;
    Check(s_fuzzArchive.Ok());
    s_fuzzArchive.Put(FUZZ_FILE_ID, std::string(reinterpret_cast<const char*>(file), fileBytes));
    uint32_t error = 0;
    HFile held = FileOpenById(FUZZ_FILE_ID, FILE_OPEN_READ, &error);
    Check(held != nullptr);
    uint32_t heldBytes = 0;
    const void* heldData = FileReadAll(held, &heldBytes);
    Check(heldBytes == fileBytes);
    FileFreeData(held, heldData);

    PropContext* context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(context);
    TextUpdate(NoDownload, STRINGS);
    char16_t path[3];
    TextFileMakeArchivePath(FUZZ_FILE_ID, path);
    const char16_t* paths[] = {path};
    for (uint32_t i = 0; i < FUZZ_LANGUAGES; ++i)
        TextSetLanguageFiles(i, 1, paths);
    TextSetLanguage(language);
    TextSetPlayerSex(data[0] >> 7);

    // Coded strings from outside are validated first; the conversion takes them as they come.
    TextConvertCoded(coded.data(), TEXT_PARAM_NAME1, TEXT_PARAM_NAME3, NoName);
    s_results = 0;
    uint32_t decodes = 0;
    if (TextValidateCoded(coded.data())) {
        TextDecode(coded.data(), Result, 0);
        ++decodes;
    } else if (!words) {
        for (uint32_t id = 0; id < STRINGS; ++id, ++decodes)
            TextDecode(TextEncodeId(id), Result, id);
    }
    TextTick(16);
    // A damaged file never delivers; every other decode has finished by now.
    Check(s_results <= decodes);
    TextDecodeCancel(Result, 0);
    TextReleaseBuffers();

    PropContextSet(nullptr);
    PropContextDestroy(context);
    HandleClose(held);
    return 0;
}

}  // namespace FuzzTextDecodeLocal
