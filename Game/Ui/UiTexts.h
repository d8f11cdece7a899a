// Texts of the interface's own: what it says where no table or control of the game gives words
// (why typed input was not taken, why a page is not there yet, why a web page did not open). Their
// ids lie past the string count of the game's tables (100298), in the string files' last slots,
// so that no table's text is ever read in their place; their words come with the string files
// like every other text's.
#pragma once

#include <cstdint>

enum : uint32_t {
    UI_TEXT_OWN_FIRST = 100300,
    // The name entry: a typed character no name may hold (str1: the character), and a space
    // where a name takes none.
    UI_TEXT_NAME_REFUSED_CHARACTER = 100300,
    UI_TEXT_NAME_REFUSED_SPACE = 100301,
    // The login's e-mail field is full (num1: the characters it holds).
    UI_TEXT_EMAIL_TOO_LONG = 100302,
    // The options' key bindings and interface layout before a login.
    UI_TEXT_OPTIONS_KEYS_AFTER_LOGIN = 100303,
    UI_TEXT_OPTIONS_LAYOUT_AFTER_LOGIN = 100304,
    // No program answered the request to open a web page (str1: its address).
    UI_TEXT_NO_BROWSER = 100305,
    UI_TEXT_OWN_END = 100306,
};
