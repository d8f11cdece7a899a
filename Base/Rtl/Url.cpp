/*
 * Builds the program's web addresses from a table of ids, opens them through replaceable hooks,
 * and composes DNS names. UrlBuild picks a format by the type of the table entry and fills in the
 * site, the language and sometimes a page name; the search and open functions are built on top of
 * it. UrlSetLanguage has to be called before an address is built. The language and the hooks are
 * process-wide atomics. Wide text is converted to UTF-8 before it is escaped or opened.
 */
#include "Base/Rtl/Url.h"

#include "Base/Os/Assert.h"
#include "Base/Os/OsProcess.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/UrlConfig.h"

#include <atomic>

namespace {

enum UrlType : uint32_t {
    URL_TYPE_MAIN = 0,
    URL_TYPE_ACCOUNT = 1,
    URL_TYPE_NEWS = 2,
    URL_TYPE_FIXED = 3,
    URL_TYPE_HELP = 4,
    URL_TYPE_WIKI = 5,
    URL_TYPE_PASSWORD_HELP = 6,
    URL_TYPE_NEWS_ARTICLE = 7,
    URL_TYPE_NONE = 8,
};

struct UrlData {
    uint32_t type;
    // Only URL_TYPE_FIXED reads this; the formats of the other types name their site themselves.
    const char* site;  // fixed addresses: the site the path belongs to
    // The meaning follows the type: a path, a wiki page or the id of a news item.
    const char* data;
};

using namespace UrlConfig;

// Indexed by the URL id, so the position of a row is its id. A row inserted in the middle would
// shift the ids after it.
const UrlData s_urls[] = {
    {URL_TYPE_NONE, nullptr, ""},
    {URL_TYPE_HELP, nullptr, ""},
    {URL_TYPE_HELP, nullptr, ""},
    {URL_TYPE_WIKI, nullptr, "List_of_fansites"},
    {URL_TYPE_MAIN, nullptr, ""},
    {URL_TYPE_WIKI, nullptr, "Category:Guides"},
    {URL_TYPE_HELP, nullptr, ""},
    {URL_TYPE_HELP, nullptr, ""},
    {URL_TYPE_HELP, nullptr, ""},
    {URL_TYPE_HELP, nullptr, ""},
    {URL_TYPE_FIXED, ACCOUNT_SITE, ""},  // 10
    {URL_TYPE_ACCOUNT, nullptr, "password-reset"},
    {URL_TYPE_FIXED, ACCOUNT_SITE, ""},
    {URL_TYPE_HELP, nullptr, ""},
    {URL_TYPE_HELP, nullptr, ""},
    {URL_TYPE_FIXED, HELP_SITE, "/hc/en-us/articles/1000001"},
    {URL_TYPE_HELP, nullptr, ""},
    {URL_TYPE_FIXED, HELP_SITE, "/hc"},
    {URL_TYPE_PASSWORD_HELP, nullptr, ""},
    {URL_TYPE_WIKI, nullptr, "Game_updates"},
    {URL_TYPE_WIKI, nullptr, ""},  // 20: the wiki's search page
    {URL_TYPE_NEWS, nullptr, "2"},
    {URL_TYPE_NEWS, nullptr, "4"},
    {URL_TYPE_NEWS, nullptr, "5"},
    {URL_TYPE_NEWS, nullptr, "1"},
    {URL_TYPE_NEWS, nullptr, "3"},
    {URL_TYPE_FIXED, ACCOUNT_SITE, ""},
    {URL_TYPE_FIXED, ACCOUNT_SITE, ""},
    {URL_TYPE_FIXED, ACCOUNT_SITE, ""},
    {URL_TYPE_FIXED, ACCOUNT_SITE, ""},
    {URL_TYPE_FIXED, ACCOUNT_SITE, ""},  // 30
    {URL_TYPE_FIXED, ACCOUNT_SITE, ""},
    {URL_TYPE_FIXED, ACCOUNT_SITE, ""},
    {URL_TYPE_FIXED, ACCOUNT_SITE, ""},
    {URL_TYPE_FIXED, ACCOUNT_SITE, ""},
    {URL_TYPE_FIXED, ACCOUNT_SITE, ""},
    {URL_TYPE_FIXED, ACCOUNT_SITE, ""},
    {URL_TYPE_FIXED, ACCOUNT_SITE, ""},
    {URL_TYPE_FIXED, COMPANION_SITE, ""},
    {URL_TYPE_HELP, nullptr, "articles/1000002-Error-Code-45"},
    {URL_TYPE_NEWS_ARTICLE, nullptr, "11"},  // 40
    {URL_TYPE_NEWS_ARTICLE, nullptr, "12"},
    {URL_TYPE_NEWS_ARTICLE, nullptr, "13"},
    {URL_TYPE_NEWS_ARTICLE, nullptr, "14"},
    {URL_TYPE_NEWS_ARTICLE, nullptr, "15"},
    {URL_TYPE_NEWS_ARTICLE, nullptr, "16"},
    {URL_TYPE_NEWS_ARTICLE, nullptr, "17"},
    {URL_TYPE_NEWS_ARTICLE, nullptr, "18"},
    {URL_TYPE_FIXED, STORE_SITE, ""},
    {URL_TYPE_NEWS_ARTICLE, nullptr, "20"},
    {URL_TYPE_NEWS_ARTICLE, nullptr, "21"},  // 50
    {URL_TYPE_NEWS_ARTICLE, nullptr, "23"},
};
static_assert(arrsize(s_urls) == URL_IDS);

// Indexed by language. Only 2, 3 and 5 have an abbreviation of their own; the others share "en".
const char* const s_languageAbbrev[] = {"en", "en", "fr", "de", "en", "es", "en", "en", "en", "en", "en"};
static_assert(arrsize(s_languageAbbrev) == URL_LANGUAGES);

const char* const s_dnsBaseNames[] = {SERVER_DOMAIN, PLATFORM_DOMAIN};

// Stays invalid until UrlSetLanguage runs, so that building an address too early asserts.
std::atomic<int> s_language{LANGUAGE_INVALID};

const char* PasswordHelpPage(int language) {
    switch (language) {
        case 2:
            return PASSWORD_HELP_FR;
        case 3:
            return PASSWORD_HELP_DE;
        case 4:
            return PASSWORD_HELP_UK;
        case 5:
            return PASSWORD_HELP_ES;
        case 8:
            return PASSWORD_HELP_REGIONAL;
        default:
            return PASSWORD_HELP_GENERAL;
    }
}

// Plain ASCII ranges, independent of the locale. Bytes of a multi-byte character are above 'z' and
// get escaped, and so are '-' and '.'.
bool IsKeptByUrlEncode(uint8_t ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

std::atomic<UrlOpenProc> s_openHook{&OsOpenInBrowser};
std::atomic<UrlOpenFailedProc> s_openFailedHook{&OsBrowserOpenFailed};

}  // namespace

void UrlSetLanguage(int language) {
    // Whatever is passed in, the stored value is a valid index into the abbreviation table.
    s_language = (language >= 0 && language < URL_LANGUAGES) ? language : 0;
}

int UrlGetLanguage() {
    return s_language;
}

void UrlBuild(uint32_t urlId, const char* pageName, uint32_t chars, char* buffer) {
    ASSERT(urlId != URL_ID_NONE);
    ASSERT(urlId < arrsize(s_urls));
    ASSERT(pageName);
    ASSERT(chars > 0);
    ASSERT(buffer);
    // Read once, so a change of language on another thread can't mix two languages in one address.
    const int language = s_language;
    ASSERT(LANGUAGE_INVALID != language);
    ASSERT((unsigned)language < arrsize(s_languageAbbrev));
    const char* lang = s_languageAbbrev[language];
    const UrlData& urlData = s_urls[urlId];
    switch (urlData.type) {
        case URL_TYPE_MAIN:
            // pageName is appended without a separator and must bring its own, such as a leading
            // slash. Id 4 has no data, so language 2 gives the product site followed by "/fr".
            if (urlData.data[0])
                StrPrintfA(buffer, chars, "%s/%s/%s%s", PRODUCT_SITE, urlData.data, lang, pageName);
            else
                StrPrintfA(buffer, chars, "%s/%s%s", PRODUCT_SITE, lang, pageName);
            break;
        case URL_TYPE_ACCOUNT:
            StrPrintfA(buffer, chars, "%s/%s%s", ACCOUNT_SITE, urlData.data, pageName);
            break;
        case URL_TYPE_NEWS:
        case URL_TYPE_NEWS_ARTICLE:
            // These formats have no place for a page name, so passing one asserts instead of being
            // silently dropped.
            ASSERT(!pageName[0]);
            StrPrintfA(buffer, chars, "%s/news/default.php?id=%s&lang=%s", PRODUCT_SITE, urlData.data, lang);
            break;
        case URL_TYPE_FIXED:
            ASSERT(!pageName[0]);
            StrPrintfA(buffer, chars, "%s%s", urlData.site, urlData.data);
            break;
        case URL_TYPE_HELP:
            ASSERT(!pageName[0]);
            // The help site tells language 0 from language 1, which share the abbreviation "en" in
            // the table.
            StrPrintfA(buffer, chars, "%s/hc/%s/%s", HELP_SITE, language == 0 ? "en-us" : lang, urlData.data);
            break;
        case URL_TYPE_WIKI: {
            // The caller's page comes first, then the entry's own, then the main page, so a wiki
            // address never ends in an empty name.
            const char* page = pageName[0] ? pageName : urlData.data[0] ? urlData.data : "Main_Page";
            StrPrintfA(buffer, chars, "%s/wiki/%s", WIKI_SITE, page);
            break;
        }
        case URL_TYPE_PASSWORD_HELP:
            ASSERT(!pageName[0]);
            StrCopyA(buffer, PasswordHelpPage(language), chars);
            break;
        default:
            ASSERT_NO_CASE(urlData.type);
    }
}

void UrlBuildPage(uint32_t urlId, uint32_t chars, char* buffer) {
    UrlBuild(urlId, "", chars, buffer);
}

void UrlBuildSearch(const char16_t* searchText, uint32_t chars, char* buffer) {
    ASSERT(searchText);
    ASSERT(searchText[0]);
    // The count includes the terminator, so the conversion below always has room for the whole
    // text.
    const uint32_t utf8Bytes = StrUtf8Bytes(searchText, 0xFFFFFFFF);
    TArray<char> utf8;
    utf8.SetCount(utf8Bytes);
    StrWideToUtf8(utf8.Ptr(), searchText, utf8Bytes);
    // The text is encoded only as far as the address has room for: an address cut afterwards could
    // end inside an escape, which the wiki would read as another text.
    constexpr char QUERY[] = "?search=";
    char page[256];
    // This first build, with an empty search text, only measures how much of the buffer the fixed
    // part takes.
    UrlBuild(URL_ID_WIKI, QUERY, chars, buffer);
    const uint32_t used = StrLenA(buffer);
    // The room includes the terminator: with 60 characters and 40 used, 20 remain, enough for 19
    // encoded ones. The 1 keeps UrlEncode's capacity above zero.
    uint32_t room = used < chars ? chars - used : 1;
    // The page buffer sets a limit too: 256 less the 8 characters of the query leaves 248,
    // terminator included.
    if (room > arrsize(page) - (arrsize(QUERY) - 1))
        room = arrsize(page) - (arrsize(QUERY) - 1);
    TArray<char> encoded;
    encoded.SetCount(room);
    UrlEncode(encoded.Ptr(), utf8.Ptr(), encoded.Count());
    StrPrintfA(page, arrsize(page), "%s%s", QUERY, encoded.Ptr());
    // Replaces the measuring build. The encoded text was sized to the remaining room, so nothing
    // is cut here.
    UrlBuild(URL_ID_WIKI, page, chars, buffer);
}

// Returns the position of the terminator, so a caller can go on writing from there. Text that
// doesn't fit is dropped from the end, and the result is terminated even then.
char* UrlEncode(char* dst, const char* src, uint32_t chars) {
    ASSERT(dst);
    ASSERT(src);
    ASSERT(chars);
    char* const last = dst + chars - 1;  // room for the terminator
    for (; *src; ++src) {
        // The cast keeps bytes from 0x80 up positive where char is signed, so the shift by four
        // gives the right digit.
        const uint8_t ch = uint8_t(*src);
        if (IsKeptByUrlEncode(ch) || ch == ' ') {
            if (dst == last)
                break;
            *dst++ = ch == ' ' ? '+' : char(ch);
        } else {
            // An escape is written whole or not at all, since a partial one would change the
            // meaning of the text.
            if (last - dst < 3)
                break;
            *dst++ = '%';
            *dst++ = char(HexDigit(ch >> 4));
            *dst++ = char(HexDigit(ch));
        }
    }
    *dst = 0;
    return dst;
}

uint32_t UrlEncodeSize(const char* src) {
    ASSERT(src);
    // The worst case, with each byte becoming a three-character escape, plus the terminator.
    return 3 * StrLenA(src) + 1;
}

bool UrlOpenA(const char* url) {
    ASSERT(url);
    ASSERT(url[0]);
    return s_openHook.load()(url);
}

bool UrlOpenW(const char16_t* url) {
    ASSERT(url);
    ASSERT(url[0]);
    const uint32_t bytes = StrUtf8Bytes(url, 0xFFFFFFFF);
    TArray<char> narrow;
    narrow.SetCount(bytes);
    StrWideToUtf8(narrow.Ptr(), url, bytes);
    // Going through UrlOpenA keeps a single place where the hook is called.
    return UrlOpenA(narrow.Ptr());
}

bool UrlOpen(uint32_t urlId) {
    // A longer address would be cut to this buffer.
    char url[256];
    UrlBuildPage(urlId, arrsize(url), url);
    return UrlOpenA(url);
}

UrlOpenProc UrlSetOpenHook(UrlOpenProc hook) {
    // Null selects the OS browser again, so the stored hook is never null and can be called
    // without a check. The previous hook is returned so that a caller can restore it.
    return s_openHook.exchange(hook ? hook : &OsOpenInBrowser);
}

bool UrlOpenFailed() {
    return s_openFailedHook.load()();
}

UrlOpenFailedProc UrlSetOpenFailedHook(UrlOpenFailedProc hook) {
    return s_openFailedHook.exchange(hook ? hook : &OsBrowserOpenFailed);
}

int DnsNameBuild(int dnsBase, const char16_t* prefix, uint32_t number, int32_t subNumber, uint32_t dstChars,
                 char16_t* dst, uint32_t flags) {
    // The cast turns a negative index into a large one, so a single comparison covers both ends.
    ASSERT((unsigned)dnsBase < arrsize(s_dnsBaseNames));
    ASSERT(prefix);
    ASSERT(dst);
    // Room for the longest case, a dot and "-2147483648", with the terminator. It stays empty when
    // the sub-number is left out.
    char16_t subPart[16] = {};
    if (subNumber != 1 || (flags & DNS_NAME_SUBNUMBER))
        StrPrintf(subPart, arrsize(subPart), u".%d", subNumber);
    // Prefix "File", number 12 and sub-number 7 give "File12.7." and then the domain, which is a
    // narrow string and so uses %S. The flag adds the closing dot of a fully qualified name.
    return StrPrintf(dst, dstChars, u"%s%u%s.%S%s", prefix, number, subPart, s_dnsBaseNames[dnsBase],
                     (flags & DNS_NAME_FQDN) ? u"." : u"");
}
