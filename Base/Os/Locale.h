// Locale classes that choose the program's texts and word breaking, from the user's locale
// settings (LC_ALL, then the category's own variable, then LANG).
#pragma once

#include <cstdint>

// The program's language: 0 English, 1 Korean, 2 French, 3 German, 4 Italian, 5 Spanish (also for
// Catalan, Basque and Galician), 6 traditional Chinese, 7 simplified Chinese, 8 Japanese,
// 9 Polish, 10 Russian.
uint32_t OsGetUserLanguage();
// The class of the locale's ANSI code page: 932 gives 5, 936 4, 949 2, 950 3, 1250 6, 1251 7,
// 1252 1, any other 0.
uint32_t OsGetCodePageClass();
// The language id of the user's character-type locale (LC_ALL, LC_CTYPE, LANG); 0 when unknown.
uint16_t OsGetUserLangId();
// 0 for the country codes 1 (United States) and 2 (Canada), 1 for 82 (Korea), -1 for any other.
int32_t OsGetUserCountryClass();

// The pieces under the queries above, for a locale name such as "zh_TW.UTF-8".
// Primary language in bits 0-9 and sublanguage in bits 10-15, as the language ids go.
uint16_t OsLangIdFromLocale(const char* locale);
uint32_t OsLanguageFromLangId(uint16_t langId);
uint32_t OsCodePageFromLocale(const char* locale);
uint32_t OsCodePageClass(uint32_t codePage);
// 1, 2 or 82 for the countries the program tells apart, else 0.
uint32_t OsCountryCodeFromLocale(const char* locale);
