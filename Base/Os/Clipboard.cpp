/*
 * Moves text between the system clipboard, which SDL presents as UTF-8, and the program's 16-bit
 * strings. Both directions first make sure that SDL's video system is up; if it cannot be started,
 * reading yields an empty string and writing gives up.
 */
#include "Base/Os/Clipboard.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Os/OsStr.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"

#include <SDL.h>

namespace {

// The clipboard belongs to the video system; it is brought up on first use when no window has
// done so yet.
bool ClipboardReady() {
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO)) {
        LogMsg(LOG_ERROR, "Clipboard unavailable: %s", SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace

const char16_t* OsClipboardGetText(uint32_t maxChars, TArray<char16_t>* text) {
    ASSERT(text);
    ASSERT(!text->Count());
    ASSERT(maxChars);
    if (ClipboardReady() && SDL_HasClipboardText()) {
        if (char* utf8 = SDL_GetClipboardText()) {
            text->SetCount(maxChars);
            // The first count gives the converter room to write; this one cuts the array to the
            // length it reports.
            text->SetCount(OsStrAnsiToWide(text->Ptr(), utf8, maxChars));
            SDL_free(utf8);
        }
    }
    // Runs on each path, so the caller gets a terminated string even when nothing was read.
    text->Add(0);
    return text->Ptr();
}

void OsClipboardSetText(const char16_t* text) {
    ASSERT(text);
    if (!ClipboardReady())
        return;
    const uint32_t bytes = OsStrWideToAnsiBytes(text) + 1;
    char* utf8 = static_cast<char*>(MemAlloc(bytes, 0, __FILE__, __LINE__));
    OsStrWideToAnsi(utf8, text, bytes);
    if (SDL_SetClipboardText(utf8))
        LogMsg(LOG_ERROR, "Clipboard text not set: %s", SDL_GetError());
    // SDL has made its own copy by now.
    MemFree(utf8);
}
