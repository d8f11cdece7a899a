#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Profile.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <string>
#include <vector>

using Testing::LogCapture;
using Testing::Utf8;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { m_profile = ProfileCreate(); }
    void TearDown() override { ProfileClose(m_profile); }

    // Parses text given without its mark.
    void Add(const std::u16string& text) {
        const std::u16string marked = u"\uFEFF" + text;
        ProfileAddText(m_profile, marked.c_str(), uint32_t(marked.size()));
    }
    std::string Get(const char16_t* section, const char16_t* key, uint32_t index = 0) {
        return Utf8(ProfileGetString(m_profile, section, key, u"<default>", index));
    }
    uint32_t Count(const char16_t* section, const char16_t* key) {
        return ProfileGetValueCount(m_profile, section, key);
    }
    std::vector<std::string> Values(const char16_t* section, const char16_t* key) {
        std::vector<std::string> values;
        for (uint32_t i = 0; i < Count(section, key); ++i)
            values.push_back(Get(section, key, i));
        return values;
    }
    std::vector<std::string> Sections() {
        std::vector<std::string> names;
        HProfSectionEnum sections = ProfileSectionEnumOpen(m_profile);
        while (const char16_t* name = ProfileSectionEnumNext(sections))
            names.push_back(Utf8(name));
        ProfileSectionEnumClose(sections);
        return names;
    }
    std::vector<std::string> Keys(const char16_t* section) {
        std::vector<std::string> names;
        HProfKeyEnum keys = ProfileKeyEnumOpen(m_profile, section);
        while (const char16_t* name = ProfileKeyEnumNext(keys))
            names.push_back(Utf8(name));
        ProfileKeyEnumClose(keys);
        return names;
    }

    HProfile m_profile = nullptr;
};

TEST_F(ProfileTest, TextWithoutTheMarkIsLoggedAndIgnored) {
    LogCapture log;
    const std::u16string text = u"[s]\r\nk=v\r\n";
    ProfileAddText(m_profile, text.c_str(), uint32_t(text.size()));
    ProfileAddText(m_profile, u"", 0);
    ASSERT_EQ(2u, log.Lines().size());
    EXPECT_EQ(LOG_ERROR, log.Lines()[0].severity);
    EXPECT_EQ("Profile: Invalid unicode file", log.Lines()[0].text);
    EXPECT_TRUE(Sections().empty());
}

TEST_F(ProfileTest, ValuesAreSplitTrimmedAndQuoted) {
    Add(u"[s]\r\n"
        u"key = a , \"b, c\" ;note\r\n"
        u"semi=x;y\n"
        u"spaced = \" in \" , out  \r"
        u"multi=\"one\ntwo\r\",;lead\r\n"
        u"empty=a,,b,\r\n"
        u"glued=\"a\";b ; gone\r\n");
    EXPECT_EQ(std::vector<std::string>({"a", "b, c"}), Values(u"s", u"key"));
    EXPECT_EQ(std::vector<std::string>({"x;y"}), Values(u"s", u"semi"));
    EXPECT_EQ(std::vector<std::string>({" in ", "out"}), Values(u"s", u"spaced"));
    EXPECT_EQ(std::vector<std::string>({"one\ntwo", ";lead"}), Values(u"s", u"multi"));
    EXPECT_EQ(std::vector<std::string>({"a", "<default>", "b"}), Values(u"s", u"empty"));
    EXPECT_EQ(std::vector<std::string>({"a;b"}), Values(u"s", u"glued"));
}

TEST_F(ProfileTest, KeysWithoutValuesCommentsAndSections) {
    Add(u"top=1\r\n"
        u"; a comment\r\n"
        u"  ;indented comment\r\n"
        u"[Section]\r\n"
        u"bare\r\n"
        u"noval=\r\n"
        u"named key ;comment\r\n"
        u"[SECTION]\r\n"
        u"later=2\r\n"
        u"[other] ignored=3\r\n");
    EXPECT_EQ("1", Get(u"", u"top"));
    EXPECT_EQ(0u, Count(u"section", u"noval"));
    EXPECT_EQ("<default>", Get(u"section", u"noval"));
    EXPECT_EQ(std::vector<std::string>({"bare", "noval", "named key", "later"}), Keys(u"Section"));
    EXPECT_EQ(std::vector<std::string>({"", "Section", "other"}), Sections());
    EXPECT_EQ("3", Get(u"other", u"ignored"));  // the rest of a section line starts a key
    EXPECT_TRUE(Keys(u"missing").empty());
}

TEST_F(ProfileTest, LaterTextOverridesValueByValue) {
    Add(u"[s]\r\nk=a,b,c\r\n");
    Add(u"[s]\r\nK=x\r\nnew=1\r\n");
    EXPECT_EQ(std::vector<std::string>({"x", "b", "c"}), Values(u"s", u"k"));
    Add(u"[s]\r\nk=\r\n");  // no value given: nothing replaced
    EXPECT_EQ(3u, Count(u"s", u"k"));
}

TEST_F(ProfileTest, NumbersAreConvertedAndBadOnesLogged) {
    Add(u"[n]\r\nhex=0x10\r\noct=010\r\nneg=-5\r\ntrail=12abc\r\nbad=abc\r\nspace=\"7 \"\r\nf=2.5\r\n");
    LogCapture log;
    EXPECT_EQ(16u, ProfileGetUnsigned(m_profile, u"n", u"hex", 9, 0));
    EXPECT_EQ(8u, ProfileGetUnsigned(m_profile, u"n", u"oct", 9, 0));
    EXPECT_EQ(-5, ProfileGetInt(m_profile, u"n", u"neg", 9, 0));
    EXPECT_EQ(2.5f, ProfileGetFloat(m_profile, u"n", u"f", 9, 0));
    EXPECT_EQ(7u, ProfileGetUnsigned(m_profile, u"n", u"space", 9, 0));
    EXPECT_EQ(9u, ProfileGetUnsigned(m_profile, u"n", u"missing", 9, 0));
    EXPECT_TRUE(log.Lines().empty());

    EXPECT_EQ(12u, ProfileGetUnsigned(m_profile, u"n", u"trail", 9, 0));
    EXPECT_EQ(9, ProfileGetInt(m_profile, u"n", u"bad", 9, 0));
    EXPECT_EQ(1.5f, ProfileGetFloat(m_profile, u"n", u"bad", 1.5f, 0));
    ASSERT_EQ(3u, log.Lines().size());
    EXPECT_EQ(LOG_PERF, log.Lines()[0].severity);
    EXPECT_EQ("The profile string [n]:trail:'12abc' contains trailing non-whitespace characters.",
              log.Lines()[0].text);
    EXPECT_EQ(LOG_ERROR, log.Lines()[1].severity);
    EXPECT_EQ("The profile string [n]:bad:'abc' is not a valid integer.", log.Lines()[1].text);
    EXPECT_EQ("The profile string [n]:bad:'abc' is not a valid float.", log.Lines()[2].text);
}

TEST_F(ProfileTest, SettingGrowsTheValueList) {
    ProfileSetString(m_profile, u"New", u"Key", u"third", 2);
    ProfileSetUnsigned(m_profile, u"new", u"key", 4000000000u, 0);
    EXPECT_EQ(std::vector<std::string>({"4000000000", "<default>", "third"}), Values(u"NEW", u"KEY"));
    EXPECT_ASSERT(ProfileSetString(m_profile, u"s", u"k", nullptr, 0), "valuestr");
    EXPECT_ASSERT(ProfileGetString(m_profile, nullptr, u"k", u"", 0), "sectionStr");
    EXPECT_ASSERT(ProfileGetValueCount(m_profile, u"s", nullptr), "keyStr");
    EXPECT_ASSERT(ProfileGetValueCount(nullptr, u"s", u"k"), "prof");
    EXPECT_ASSERT(ProfileSectionEnumNext(nullptr), "enumerator");
}

TEST_F(ProfileTest, SavesInOrderWithCrLfAndAnEmptyLineAfterEachSection) {
    Add(u"k0=v\r\n[b]\r\nx=1,2\r\ny\r\n[a]\r\nz=3\r\n");
    TArray<char16_t> text;
    ProfileSaveText(m_profile, &text);
    EXPECT_EQ(u"\uFEFF[]\r\nk0=v\r\n\r\n[b]\r\nx=1,2\r\ny=\r\n\r\n[a]\r\nz=3\r\n\r\n",
              std::u16string(text.Ptr()));
}

TEST_F(ProfileTest, AwkwardValuesSurviveASaveAndReload) {
    const std::vector<std::u16string> values = {
        u"plain",  u"with,comma", u"a ;not comment", u" lead",     u"trail\t",      u"line\nbreak",
        u";first", u"x;y",        u"= sign",         u"[bracket]", u"\u00E9\u4E00",
    };
    for (uint32_t i = 0; i < values.size(); ++i)
        ProfileSetString(m_profile, u"s", u"k", values[i].c_str(), i);
    TArray<char16_t> text;
    ProfileSaveText(m_profile, &text);

    HProfile again = ProfileCreate();
    ProfileAddText(again, text.Ptr(), text.Count() - 1);
    ASSERT_EQ(values.size(), ProfileGetValueCount(again, u"s", u"k"));
    for (uint32_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], std::u16string(ProfileGetString(again, u"s", u"k", u"", i))) << i;
    ProfileClose(again);
}

TEST_F(ProfileTest, FilesAreReadAndParsedOnFirstUse) {
    Testing::TempDir dir;
    dir.Write("ansi.ini", "[s]\r\nk=caf\xE9\r\n");
    const std::u16string wide = u"\uFEFF[s]\r\nk=second\r\nw=\u4E00\r\n";
    dir.Write("wide.ini", std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
    EXPECT_TRUE(ProfileAddFile(m_profile, Testing::Wide(dir.File("ansi.ini")).c_str()));
    EXPECT_EQ("caf\xC3\xA9", Get(u"s", u"k"));
    EXPECT_TRUE(ProfileAddFile(m_profile, Testing::Wide(dir.File("wide.ini")).c_str()));
    EXPECT_FALSE(ProfileAddFile(m_profile, Testing::Wide(dir.File("missing.ini")).c_str()));
    EXPECT_EQ("second", Get(u"s", u"k"));
    EXPECT_EQ("\xE4\xB8\x80", Get(u"s", u"w"));

    const std::u16string saved = Testing::Wide(dir.File("saved.ini"));
    ASSERT_TRUE(ProfileSave(m_profile, saved.c_str()));
    const std::u16string expected = u"\uFEFF[s]\r\nk=second\r\nw=\u4E00\r\n\r\n";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected.data()), expected.size() * 2),
              dir.Read("saved.ini"));
    EXPECT_FALSE(ProfileSave(m_profile, Testing::Wide(dir.File("no/dir.ini")).c_str()));
}

TEST_F(ProfileTest, AnEnumeratorKeepsItsProfileAlive) {
    HProfile profile = ProfileCreate();
    ProfileSetString(profile, u"one", u"k", u"v", 0);
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    HProfKeyEnum keys = ProfileKeyEnumOpen(profile, u"one");
    ProfileClose(profile);
    EXPECT_EQ("one", Utf8(ProfileSectionEnumNext(sections)));
    EXPECT_EQ(nullptr, ProfileSectionEnumNext(sections));
    EXPECT_EQ("k", Utf8(ProfileKeyEnumNext(keys)));
    ProfileSectionEnumClose(sections);
    EXPECT_EQ(nullptr, ProfileKeyEnumNext(keys));
    ProfileKeyEnumClose(keys);
}

TEST_F(ProfileTest, UnterminatedQuotesAndLongLinesEndWithTheText) {
    std::u16string longValue(200000, u'x');
    Add(u"[s]\r\nlong=" + longValue + u"\r\nopen=\"never closed, ; \r\nk=v");
    EXPECT_EQ(longValue.size(), std::u16string(ProfileGetString(m_profile, u"s", u"long", u"", 0)).size());
    EXPECT_EQ("never closed, ; \nk=v", Get(u"s", u"open"));
    EXPECT_EQ(0u, Count(u"s", u"k"));
}

}  // namespace
