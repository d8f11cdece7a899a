// The local server's file of the account's characters, read at its start: whatever the bytes, the
// read ends with the characters or with an error that names its line, and what it reads is written
// back to the same text.
#include "fuzz/FuzzCheck.h"
#include "tools/VhServerCharacters.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace FuzzServerCharactersLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<VhServerKeptCharacter> characters;
    std::string error;
    const bool read = VhServerCharactersParse(text, &characters, &error);
    FuzzCheck(read == error.empty());
    FuzzCheck(read || characters.empty());
    FuzzCheck(read || error.rfind("line ", 0) == 0 || error.rfind("longer than ", 0) == 0);
    FuzzCheck(characters.size() <= VH_SERVER_CHARACTERS_MAX);
    if (read) {
        std::vector<VhServerKeptCharacter> again;
        FuzzCheck(VhServerCharactersParse(VhServerCharactersText(characters), &again, &error));
        FuzzCheck(again.size() == characters.size());
        for (size_t i = 0; i < again.size(); ++i)
            FuzzCheck(again[i].name == characters[i].name && again[i].summary == characters[i].summary &&
                      again[i].id == characters[i].id && again[i].playStatus == characters[i].playStatus);
    }
    return 0;
}

}  // namespace FuzzServerCharactersLocal
