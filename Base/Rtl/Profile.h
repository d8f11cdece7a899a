// Profile files: an INI-style settings store kept in memory. Named sections (in the order made)
// hold named keys (in the order made), each key an ordered list of text values. Section and key
// names are case-insensitive. Profiles are filled from UTF-16 text files and saved as such.
//
// File format: the mark 0xFEFF; lines ending in CR, LF or both; "[name]" starts a section (keys
// before the first one belong to the section named ""); "key = a, b, c" gives the key its values,
// each trimmed of blanks; a double quote toggles quoting, inside which ',' ';' blanks and LF are
// kept; ';' at the start of a line or after whitespace starts a comment.
#pragma once

#include "Base/Rtl/Handle.h"

#include <cstdint>

template <class T>
class TArray;

HANDLE_DECLARE(HProfile);
HANDLE_DECLARE(HProfSectionEnum);
HANDLE_DECLARE(HProfKeyEnum);

HProfile ProfileCreate();
// Destroys the profile once no enumerator holds it any more.
void ProfileClose(HProfile profile);

// Reads the file; it is parsed on the profile's next use. Later files add to and override earlier
// ones value by value. False when the file cannot be read.
bool ProfileAddFile(HProfile profile, const char16_t* path);
// Parses text in memory the same way (chars units, which must begin with the mark).
void ProfileAddText(HProfile profile, const char16_t* text, uint32_t chars);
// The same, taking over a MemAlloc'd text (freed with the profile, or at once when it lacks the
// mark) whose names and values are then used where they stand instead of copied; text[chars]
// must be writable (a terminator, as FileLoadText leaves). Files are parsed this way.
void ProfileAddTextTaken(HProfile profile, char16_t* text, uint32_t chars);

// The index-th value; the default when the section, key or value is missing or the value empty.
const char16_t* ProfileGetString(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                                 const char16_t* defaultStr, uint32_t index);
// Numbers in base 0 (decimal, "0x" hexadecimal, leading-0 octal). A value that is no number gives
// the default and a log line; trailing characters other than whitespace are logged too.
uint32_t ProfileGetUnsigned(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                            uint32_t defaultValue, uint32_t index);
int32_t ProfileGetInt(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      int32_t defaultValue, uint32_t index);
float ProfileGetFloat(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      float defaultValue, uint32_t index);
uint32_t ProfileGetValueCount(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr);

// Creates the section and key as needed; the value list grows with empty values up to index.
void ProfileSetString(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr,
                      const char16_t* valuestr, uint32_t index);
void ProfileSetUnsigned(HProfile profile, const char16_t* sectionStr, const char16_t* keyStr, uint32_t value,
                        uint32_t index);

// Names in the order made; null after the last. An enumerator holds its profile.
HProfSectionEnum ProfileSectionEnumOpen(HProfile profile);
const char16_t* ProfileSectionEnumNext(HProfSectionEnum enumerator);
void ProfileSectionEnumClose(HProfSectionEnum enumerator);
// Empty when the section is missing.
HProfKeyEnum ProfileKeyEnumOpen(HProfile profile, const char16_t* sectionStr);
const char16_t* ProfileKeyEnumNext(HProfKeyEnum enumerator);
void ProfileKeyEnumClose(HProfKeyEnum enumerator);

// Writes the whole profile (UTF-16 with the mark, CR LF lines, an empty line after each section).
// Values that would not read back as they are (with ',', a ';' after whitespace, blanks at an
// edge, line breaks) are written in double quotes. False when the file cannot be written.
bool ProfileSave(HProfile profile, const char16_t* path);
// The same text into an array (terminated), as ProfileSave would write it.
void ProfileSaveText(HProfile profile, TArray<char16_t>* text);
