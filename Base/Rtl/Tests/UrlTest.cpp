/*
 * Checks the address table, the escaping of text for a query, the hook through which addresses are
 * opened, and the composition of DNS names. Addresses depend on a process-wide language, so the
 * fixture selects one before each test and the table test sets its own for each row. Expected
 * addresses are put together from the same UrlConfig constants that the builder uses, so a changed
 * site doesn't break the tests. Invalid arguments are expected to assert, whereas a short buffer
 * only cuts the text.
 */
#include "Base/Rtl/Url.h"
#include "Base/Rtl/UrlConfig.h"
#include "Testing/Testing.h"

#include <string>
#include <vector>

namespace {

std::string Build(uint32_t id, const char* page = "") {
    char url[256];
    UrlBuild(id, page, sizeof(url), url);
    return url;
}

std::string Site(const char* root, const char* path) {
    return std::string(root) + path;
}

class UrlTest : public ::testing::Test {
protected:
    // UrlBuild asserts while no language has been selected, and a language set by an earlier test
    // would otherwise carry over.
    void SetUp() override { UrlSetLanguage(0); }
};

TEST_F(UrlTest, EveryTypeBuildsItsAddress) {
    using namespace UrlConfig;
    // The rows also show which types ignore the language: id 15 keeps its "en-us" path under
    // language 4, while ids 4, 21 and 39 follow the selected one. Languages 0 and 1 differ only on
    // the help site, "en-us" against "en".
    const struct {
        uint32_t id;
        int language;
        std::string url;
    } cases[] = {
        {4, 0, Site(PRODUCT_SITE, "/en")},
        {4, 2, Site(PRODUCT_SITE, "/fr")},
        {11, 0, Site(ACCOUNT_SITE, "/password-reset")},
        {21, 3, Site(PRODUCT_SITE, "/news/default.php?id=2&lang=de")},
        {51, 5, Site(PRODUCT_SITE, "/news/default.php?id=23&lang=es")},
        {10, 0, ACCOUNT_SITE},
        {37, 0, ACCOUNT_SITE},
        {15, 4, Site(HELP_SITE, "/hc/en-us/articles/1000001")},
        {17, 0, Site(HELP_SITE, "/hc")},
        {38, 0, COMPANION_SITE},
        {48, 0, STORE_SITE},
        {1, 0, Site(HELP_SITE, "/hc/en-us/")},
        {1, 1, Site(HELP_SITE, "/hc/en/")},
        {39, 3, Site(HELP_SITE, "/hc/de/articles/1000002-Error-Code-45")},
        {3, 0, Site(WIKI_SITE, "/wiki/List_of_fansites")},
        {20, 0, Site(WIKI_SITE, "/wiki/Main_Page")},
        {18, 2, PASSWORD_HELP_FR},
        {18, 5, PASSWORD_HELP_ES},
        {18, 8, PASSWORD_HELP_REGIONAL},
        {18, 0, PASSWORD_HELP_GENERAL},
        {18, 10, PASSWORD_HELP_GENERAL},
    };
    for (const auto& c : cases) {
        UrlSetLanguage(c.language);
        EXPECT_EQ(c.url, Build(c.id)) << c.id << " " << c.language;
    }
}

TEST_F(UrlTest, OnlyWikiMainAndAccountPagesTakeAPageName) {
    EXPECT_EQ(Site(UrlConfig::WIKI_SITE, "/wiki/Guild"), Build(5, "Guild"));
    // One id for each type that refuses a page name: news, fixed, help, password help and news
    // article.
    for (uint32_t id : {21u, 10u, 1u, 18u, 40u})
        EXPECT_ASSERT(Build(id, "x"), "!pageName[0]");
}

TEST_F(UrlTest, LanguagesOutsideTheTableSelectLanguageZero) {
    // The table holds languages 0 to 10, so 11 is the first value past its end.
    UrlSetLanguage(11);
    EXPECT_EQ(0, UrlGetLanguage());
    UrlSetLanguage(-3);
    EXPECT_EQ(0, UrlGetLanguage());
    UrlSetLanguage(10);
    EXPECT_EQ(10, UrlGetLanguage());
}

TEST_F(UrlTest, BuildChecksItsArguments) {
    char url[8];
    EXPECT_ASSERT(UrlBuild(URL_ID_NONE, "", sizeof(url), url), "urlId != URL_ID_NONE");
    // 52 is one past the last id in the table.
    EXPECT_ASSERT(UrlBuild(52, "", sizeof(url), url), "urlId < arrsize(s_urls)");
    EXPECT_ASSERT(UrlBuild(4, nullptr, sizeof(url), url), "pageName");
    EXPECT_ASSERT(UrlBuild(4, "", 0, url), "chars > 0");
    UrlBuild(4, "", sizeof(url), url);  // cut, and terminated
    EXPECT_EQ(7u, std::string(url).size());
}

TEST_F(UrlTest, EncodingKeepsWordCharactersOnly) {
    char out[64];
    // The return value points at the terminator: four characters stay single and '&' becomes
    // three, which makes 7.
    EXPECT_EQ(out + 7, UrlEncode(out, "a b&c", sizeof(out)));
    EXPECT_STREQ("a+b%26c", out);
    UrlEncode(out, "Z_9-\xC3\xA9/", sizeof(out));
    EXPECT_STREQ("Z_9%2D%C3%A9%2F", out);
    // After "ab" two places are left before the one kept for the terminator, and an escape needs
    // three.
    UrlEncode(out, "ab&", 5);  // an escape that does not fit is left out whole
    EXPECT_STREQ("ab", out);
    // The size assumes that each byte is escaped: 3 * 5 + 1 = 16, although this text uses only 8.
    EXPECT_EQ(16u, UrlEncodeSize("a b&c"));
    EXPECT_ASSERT(UrlEncode(out, "a", 0), "chars");
}

TEST_F(UrlTest, SearchEncodesTheUtf8OfTheText) {
    char url[256];
    // The accented letter is two bytes in UTF-8, and each byte gets an escape of its own.
    UrlBuildSearch(u"caf\u00E9 & co", sizeof(url), url);
    EXPECT_EQ(Site(UrlConfig::WIKI_SITE, "/wiki/?search=caf%C3%A9+%26+co"), std::string(url));
    EXPECT_ASSERT(UrlBuildSearch(u"", sizeof(url), url), "searchText[0]");
}

// A text too long for the address is cut before an escape that no longer fits, at any size.
TEST_F(UrlTest, LongSearchEndsOnAWholeEscape) {
    // 300 letters give 600 bytes of UTF-8 and 1800 characters once escaped, more than any size
    // below can take.
    const std::u16string text(300, u'\u00E9');
    // Three consecutive sizes move the cut through all three positions of an escape. The two
    // largest exceed the 256 characters of the page buffer inside UrlBuildSearch.
    for (const uint32_t chars : {60u, 61u, 62u, 257u, 400u}) {
        std::vector<char> url(chars);
        UrlBuildSearch(text.c_str(), chars, url.data());
        const std::string address(url.data());
        EXPECT_LT(address.size(), chars);
        const size_t percent = address.rfind('%');
        ASSERT_NE(std::string::npos, percent) << chars;
        // The last percent sign must have exactly its two digits after it.
        EXPECT_EQ(address.size(), percent + 3) << chars << ": " << address;
    }
}

// The hook is a plain function pointer and can't carry state, so the opened addresses are
// collected in a global.
std::vector<std::string> s_opened;
bool RecordOpen(const char* url) {
    s_opened.push_back(url);
    return true;
}

TEST_F(UrlTest, OpeningGoesThroughTheReplaceableHook) {
    s_opened.clear();
    UrlOpenProc previous = UrlSetOpenHook(RecordOpen);
    EXPECT_TRUE(UrlOpen(48));
    EXPECT_TRUE(UrlOpenW(u"https://example.test/\u00E9"));
    EXPECT_TRUE(UrlOpenA("https://example.test/a"));
    // The empty address asserts before the hook is called, so it must not appear among the
    // recorded ones.
    EXPECT_ASSERT(UrlOpenA(""), "url[0]");
    // The hook is process-wide, so the previous one is put back before the results are compared.
    UrlSetOpenHook(previous);
    EXPECT_EQ(std::vector<std::string>(
                  {UrlConfig::STORE_SITE, "https://example.test/\xC3\xA9", "https://example.test/a"}),
              s_opened);
}

TEST(DnsName, ComposesPrefixNumbersAndDomain) {
    const std::string domain = UrlConfig::SERVER_DOMAIN;
    // A sub-number of 1 is left out unless the flag asks for it; any other value is written,
    // including -1.
    const struct {
        int32_t subNumber;
        uint32_t flags;
        std::string name;
    } cases[] = {
        {1, 0, "Auth1." + domain},
        {2, 0, "Auth1.2." + domain},
        {1, DNS_NAME_FQDN, "Auth1." + domain + "."},
        {1, DNS_NAME_SUBNUMBER, "Auth1.1." + domain},
        {-1, 0, "Auth1.-1." + domain},
    };
    for (const auto& c : cases) {
        char16_t name[128];
        const int chars = DnsNameBuild(DNS_BASE_SERVER, u"Auth", 1, c.subNumber, 128, name, c.flags);
        EXPECT_EQ(c.name, Testing::Utf8(name));
        EXPECT_EQ(int(c.name.size()), chars);
    }
    char16_t name[128];
    DnsNameBuild(DNS_BASE_PLATFORM, u"File", 12, 7, 128, name, 0);
    EXPECT_EQ("File12.7." + std::string(UrlConfig::PLATFORM_DOMAIN), Testing::Utf8(name));
    // Two domains exist, so 2 is the first index out of range.
    EXPECT_ASSERT(DnsNameBuild(2, u"x", 1, 1, 128, name, 0), "(unsigned)dnsBase < arrsize(s_dnsBaseNames)");
}

}  // namespace
