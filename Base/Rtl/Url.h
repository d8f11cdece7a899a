// Web-page addresses by URL id in the user's language, opening them in the system's browser, and
// server host names composed from a base domain, a role prefix and numbers.
#pragma once

#include <cstdint>

constexpr uint32_t URL_ID_NONE = 0;
constexpr uint32_t URL_IDS = 52;  // usable ids are 1 to 51
constexpr uint32_t URL_ID_WIKI = 20;
constexpr int LANGUAGE_INVALID = -1;
constexpr int URL_LANGUAGES = 11;

// Ids 0 to 10; any other value selects language 0.
void UrlSetLanguage(int language);
int UrlGetLanguage();

// Formats the address of urlId into buffer (at most chars characters, terminated). Only ids that
// name a main-site, account-site or wiki page take a page name; for a wiki page it names the page
// (else the row's page, else "Main_Page"), for the others it is appended to the address.
void UrlBuild(uint32_t urlId, const char* pageName, uint32_t chars, char* buffer);
void UrlBuildPage(uint32_t urlId, uint32_t chars, char* buffer);
// The wiki's search for the text.
void UrlBuildSearch(const char16_t* searchText, uint32_t chars, char* buffer);

// Letters, digits and '_' stay, a blank becomes '+', every other byte "%XX". Stops before an
// encoding that would not fit; dst is always terminated. Returns the position of the terminator.
char* UrlEncode(char* dst, const char* src, uint32_t dstChars);
uint32_t UrlEncodeSize(const char* src);

// Opens an address in the system's browser; false when it could not be handed over.
bool UrlOpen(uint32_t urlId);
bool UrlOpenA(const char* url);
bool UrlOpenW(const char16_t* url);
// Replaces the call that hands an address to the browser (tests); returns the previous one. The
// default runs xdg-open in the background.
using UrlOpenProc = bool (*)(const char* url);
UrlOpenProc UrlSetOpenHook(UrlOpenProc hook);
// Whether the address handed over last could not be opened after all (the launcher found no
// browser); told once. The default asks the launcher; tests replace it.
bool UrlOpenFailed();
using UrlOpenFailedProc = bool (*)();
UrlOpenFailedProc UrlSetOpenFailedHook(UrlOpenFailedProc hook);

// DNS_BASE_SERVER or DNS_BASE_PLATFORM.
constexpr int DNS_BASE_SERVER = 0;
constexpr int DNS_BASE_PLATFORM = 1;
// Flag bits of DnsNameBuild.
constexpr uint32_t DNS_NAME_FQDN = 1;       // end with a dot
constexpr uint32_t DNS_NAME_SUBNUMBER = 2;  // write the sub-number even when it is 1
// prefix, number, ".subNumber" (unless it is 1), '.', the base domain; returns the characters
// written without the terminator.
int DnsNameBuild(int dnsBase, const char16_t* prefix, uint32_t number, int32_t subNumber, uint32_t dstChars,
                 char16_t* dst, uint32_t flags);
