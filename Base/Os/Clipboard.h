// Unicode text on the system clipboard, for the edit controls.
#pragma once

#include <cstdint>

template <class T>
class TArray;

// Fills the empty text array with the clipboard's text, cut to maxChars - 1 characters, and a
// terminator (counted); only the terminator when the clipboard holds no text or cannot be read.
// Returns the array's characters.
const char16_t* OsClipboardGetText(uint32_t maxChars, TArray<char16_t>* text);
// Puts text on the clipboard; a clipboard that cannot be reached is left as it was.
void OsClipboardSetText(const char16_t* text);
