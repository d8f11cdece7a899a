/*
 * Reads the computer's name and the effective user's name as UTF-8, cuts them between characters
 * and converts them into the caller's wide buffer; a failed lookup converts an empty name.
 */
#include "Base/Os/Input/OsName.h"

#include "Base/Os/Assert.h"
#include "Base/Os/OsStr.h"

#include <pwd.h>
#include <unistd.h>
#include <cstring>

namespace {

// Cuts UTF-8 text to at most bytes, never inside a character.
void CutUtf8(char* text, uint32_t bytes) {
    if (strlen(text) <= bytes)
        return;
    // With a limit of 15 and a two-byte character at 14 and 15, text[15] is a continuation byte,
    // so the cut moves to 14.
    while (bytes && (uint8_t(text[bytes]) & 0xC0) == 0x80)
        --bytes;
    text[bytes] = 0;
}

}  // namespace

void OsGetComputerName(uint32_t chars, char16_t* text) {
    ASSERT(chars && text);
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1))
        name[0] = 0;
    CutUtf8(name, 15);
    OsStrAnsiToWide(text, name, chars);
}

void OsGetUserName(uint32_t chars, char16_t* text) {
    ASSERT(chars && text);
    char name[257] = {};
    char buffer[4096];
    passwd entry;
    passwd* found = nullptr;
    if (!getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) && found && found->pw_name) {
        strncpy(name, found->pw_name, sizeof(name) - 1);
        CutUtf8(name, sizeof(name) - 1);
    }
    OsStrAnsiToWide(text, name, chars);
}
