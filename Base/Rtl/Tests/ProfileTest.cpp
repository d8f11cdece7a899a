/*
 * Tests the reading, overriding, querying and saving of settings text made of sections, keys and
 * comma-separated values. The fixture tests feed short texts to one profile and spell out the
 * expected result. The tests at the end run many texts through a simple reference parser and
 * through fresh profiles, then compare dumps of the contents and counts of the logged errors. A
 * change to the format therefore has to be made in the model and in the fixture expectations as
 * well as in the parser.
 */
#include "Base/Os/Mem.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Profile.h"
#include "Testing/LogCapture.h"
#include "Testing/Testing.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using Testing::LogCapture;
using Testing::Utf8;

namespace {

// GoogleTest builds a new fixture for each test, so no setting carries over from one test to the
// next.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override { m_profile = ProfileCreate(); }
    void TearDown() override { ProfileClose(m_profile); }

    // Parses text given without its mark.
    void Add(const std::u16string& text) {
        // The length includes the mark but not the terminator. This string dies on return, so the
        // profile can't keep pointers into it.
        const std::u16string marked = u"\uFEFF" + text;
        ProfileAddText(m_profile, marked.c_str(), uint32_t(marked.size()));
    }
    std::string Get(const char16_t* section, const char16_t* key, uint32_t index = 0) {
        // The visible default shows where a value is missing or empty, so Values can report gaps
        // in a list.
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
        // An open enumerator keeps the profile alive, so it has to be closed as well as the
        // profile.
        HProfSectionEnum sections = ProfileSectionEnumOpen(m_profile);
        while (const char16_t* name = ProfileSectionEnumNext(sections))
            names.push_back(Utf8(name));
        ProfileSectionEnumClose(sections);
        return names;
    }
    std::vector<std::string> Keys(const char16_t* section) {
        std::vector<std::string> names;
        // Opening works for an unknown section too; the enumerator then yields no names.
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
    // Empty text has no mark either and logs a second error.
    ProfileAddText(m_profile, u"", 0);
    // Stops the test before the indexing below if a line is missing.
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
    // The comma inside quotes doesn't separate values, and the semicolon after a blank starts a
    // comment.
    EXPECT_EQ(std::vector<std::string>({"a", "b, c"}), Values(u"s", u"key"));
    // Without white space before it, a semicolon is part of the value.
    EXPECT_EQ(std::vector<std::string>({"x;y"}), Values(u"s", u"semi"));
    // Blanks are trimmed outside quotes and kept inside them. This line ends in a lone carriage
    // return, which is enough.
    EXPECT_EQ(std::vector<std::string>({" in ", "out"}), Values(u"s", u"spaced"));
    // A quoted value may span lines; its carriage returns are dropped and its line feeds kept. The
    // semicolon right after the comma follows no blank, so it is text.
    EXPECT_EQ(std::vector<std::string>({"one\ntwo", ";lead"}), Values(u"s", u"multi"));
    // An empty entry before a comma holds its place and reads as the default. The one after the
    // last comma isn't counted, which leaves three values.
    EXPECT_EQ(std::vector<std::string>({"a", "<default>", "b"}), Values(u"s", u"empty"));
    // A closing quote doesn't end the value: text directly after it is appended.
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
    // Keys ahead of any section line belong to a section with an empty name.
    EXPECT_EQ("1", Get(u"", u"top"));
    EXPECT_EQ(0u, Count(u"section", u"noval"));
    EXPECT_EQ("<default>", Get(u"section", u"noval"));
    // [SECTION] reopens the earlier section, as names match in any case, and the first spelling is
    // the one reported. A blank inside a key name is kept, while one before a comment is trimmed.
    EXPECT_EQ(std::vector<std::string>({"bare", "noval", "named key", "later"}), Keys(u"Section"));
    EXPECT_EQ(std::vector<std::string>({"", "Section", "other"}), Sections());
    EXPECT_EQ("3", Get(u"other", u"ignored"));  // the rest of a section line starts a key
    EXPECT_TRUE(Keys(u"missing").empty());
}

TEST_F(ProfileTest, LaterTextOverridesValueByValue) {
    Add(u"[s]\r\nk=a,b,c\r\n");
    Add(u"[s]\r\nK=x\r\nnew=1\r\n");
    // K matches k, and only the first value is replaced because the second text gives only one.
    EXPECT_EQ(std::vector<std::string>({"x", "b", "c"}), Values(u"s", u"k"));
    Add(u"[s]\r\nk=\r\n");  // no value given: nothing replaced
    EXPECT_EQ(3u, Count(u"s", u"k"));
}

TEST_F(ProfileTest, NumbersAreConvertedAndBadOnesLogged) {
    Add(u"[n]\r\nhex=0x10\r\noct=010\r\nneg=-5\r\ntrail=12abc\r\nbad=abc\r\nspace=\"7 \"\r\nf=2.5\r\n");
    LogCapture log;
    // The prefix selects the base: 0x10 is 16, and 010 with its leading zero is octal 8.
    EXPECT_EQ(16u, ProfileGetUnsigned(m_profile, u"n", u"hex", 9, 0));
    EXPECT_EQ(8u, ProfileGetUnsigned(m_profile, u"n", u"oct", 9, 0));
    EXPECT_EQ(-5, ProfileGetInt(m_profile, u"n", u"neg", 9, 0));
    EXPECT_EQ(2.5f, ProfileGetFloat(m_profile, u"n", u"f", 9, 0));
    // White space after the digits is accepted without a log line.
    EXPECT_EQ(7u, ProfileGetUnsigned(m_profile, u"n", u"space", 9, 0));
    // A missing key gives the default silently; only text that can't be fully read is reported.
    EXPECT_EQ(9u, ProfileGetUnsigned(m_profile, u"n", u"missing", 9, 0));
    EXPECT_TRUE(log.Lines().empty());

    // The leading digits are still used, so the result is 12 and not the default 9, with a milder
    // log line than a failed conversion gets.
    EXPECT_EQ(12u, ProfileGetUnsigned(m_profile, u"n", u"trail", 9, 0));
    // Without any digits the default is returned and an error logged.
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
    // Setting index 2 first creates the section, the key and two empty places before the value.
    ProfileSetString(m_profile, u"New", u"Key", u"third", 2);
    // 4000000000 is above the largest signed 32-bit value, so it would come out negative if
    // written as signed.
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
    // The unnamed section is written as [], and y, which has no value, as y=. Building a string
    // from the bare pointer relies on the saved text being terminated.
    EXPECT_EQ(u"\uFEFF[]\r\nk0=v\r\n\r\n[b]\r\nx=1,2\r\ny=\r\n\r\n[a]\r\nz=3\r\n\r\n",
              std::u16string(text.Ptr()));
}

TEST_F(ProfileTest, AwkwardValuesSurviveASaveAndReload) {
    const std::vector<std::u16string> values = {
        u"plain",  u"with,comma", u"a ;not comment", u" lead",     u"trail\t",      u"line\nbreak",
        u";first", u"x;y",        u"= sign",         u"[bracket]", u"\u00E9\u4E00",
    };
    // All values go under one key, so each must also stay apart from its neighbours in the list.
    // None holds a carriage return, which the parser drops even inside quotes.
    for (uint32_t i = 0; i < values.size(); ++i)
        ProfileSetString(m_profile, u"s", u"k", values[i].c_str(), i);
    TArray<char16_t> text;
    ProfileSaveText(m_profile, &text);

    // A second profile makes sure that the values come from the saved text alone.
    HProfile again = ProfileCreate();
    // The array's count includes the terminator, which isn't part of the text.
    ProfileAddText(again, text.Ptr(), text.Count() - 1);
    ASSERT_EQ(values.size(), ProfileGetValueCount(again, u"s", u"k"));
    for (uint32_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], std::u16string(ProfileGetString(again, u"s", u"k", u"", i))) << i;
    ProfileClose(again);
}

TEST_F(ProfileTest, FilesAreReadAndParsedOnFirstUse) {
    Testing::TempDir dir;
    // A file without the mark is accepted and read as single-byte text, unlike text handed to
    // ProfileAddText. Byte E9 becomes U+00E9, which is C3 A9 in UTF-8.
    dir.Write("ansi.ini", "[s]\r\nk=caf\xE9\r\n");
    const std::u16string wide = u"\uFEFF[s]\r\nk=second\r\nw=\u4E00\r\n";
    // The bytes are written as they stand in memory, two for each character, with the mark first.
    dir.Write("wide.ini", std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
    EXPECT_TRUE(ProfileAddFile(m_profile, Testing::Wide(dir.File("ansi.ini")).c_str()));
    EXPECT_EQ("caf\xC3\xA9", Get(u"s", u"k"));
    // This file is added after a value has already been read, and it must still override that
    // value.
    EXPECT_TRUE(ProfileAddFile(m_profile, Testing::Wide(dir.File("wide.ini")).c_str()));
    // A missing file is reported at once and leaves the settings already added in force.
    EXPECT_FALSE(ProfileAddFile(m_profile, Testing::Wide(dir.File("missing.ini")).c_str()));
    EXPECT_EQ("second", Get(u"s", u"k"));
    EXPECT_EQ("\xE4\xB8\x80", Get(u"s", u"w"));

    const std::u16string saved = Testing::Wide(dir.File("saved.ini"));
    ASSERT_TRUE(ProfileSave(m_profile, saved.c_str()));
    // The save merges both files: k appears once, with the value that won.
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
    // From here on only the enumerators hold the profile, so the names they return must stay valid
    // without the caller's handle.
    ProfileClose(profile);
    EXPECT_EQ("one", Utf8(ProfileSectionEnumNext(sections)));
    EXPECT_EQ(nullptr, ProfileSectionEnumNext(sections));
    EXPECT_EQ("k", Utf8(ProfileKeyEnumNext(keys)));
    // The key enumerator has to keep working after the other one is closed.
    ProfileSectionEnumClose(sections);
    EXPECT_EQ(nullptr, ProfileKeyEnumNext(keys));
    ProfileKeyEnumClose(keys);
}

TEST_F(ProfileTest, UnterminatedQuotesAndLongLinesEndWithTheText) {
    std::u16string longValue(200000, u'x');
    // The long value calls for a parser without a small fixed line buffer. The open quote takes in
    // everything up to the end of the text, including the line that looks like k=v.
    Add(u"[s]\r\nlong=" + longValue + u"\r\nopen=\"never closed, ; \r\nk=v");
    EXPECT_EQ(longValue.size(), std::u16string(ProfileGetString(m_profile, u"s", u"long", u"", 0)).size());
    EXPECT_EQ("never closed, ; \nk=v", Get(u"s", u"open"));
    EXPECT_EQ(0u, Count(u"s", u"k"));
}

// ---- The parser against a plain model of the format ----
//
// The model reads text the simplest way: one character at a time into growing strings, names
// matched by a linear search. The profile must give the same sections, keys and values (in the same
// order) and the same error lines for every text, whatever way it takes to get there.

bool ModelNameEqual(const std::u16string& a, const std::u16string& b) {
    const auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

struct ModelKey {
    std::u16string name;
    std::vector<std::u16string> values;  // "" also for a place no value was given
};
struct ModelSection {
    std::u16string name;
    std::vector<ModelKey> keys;
};

// Sections persist between calls to Add, so a later text overrides an earlier one. The parsing
// state is local to a call: each text begins at a line start with no current section.
class ProfileModel {
public:
    // False (nothing parsed) for text without the mark, as the profile logs an error then.
    bool Add(const std::u16string& text) {
        if (text.empty() || text[0] != u'\uFEFF')
            return false;
        // VALUE is not tested by name in the loop; the branches from the quote check onwards
        // handle it.
        enum { LINE_START, COMMENT, SECTION, KEY, VALUE } state = LINE_START;
        std::u16string name, value;
        // Both point into vectors that may move when they grow. This works because each FindOrAdd
        // result replaces the pointer into the same vector at once.
        ModelSection* section = nullptr;
        ModelKey* key = nullptr;
        // keyTrail counts the blanks at the end of the name read so far. valueKeep is the length
        // of the value up to its last character that is quoted or not white.
        size_t keyTrail = 0, valueKeep = 0;
        uint32_t valueIndex = 0;
        // started turns true at the first quote or non-blank character of a value, and blanks
        // before that are skipped. afterWhite tells whether a semicolon would start a comment.
        bool started = false, quoted = false, afterWhite = false;
        const auto white = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
        const auto lineEnd = [](char16_t c) { return c == u'\r' || c == u'\n'; };
        const auto endSection = [&] { section = FindOrAdd(m_sections, name); };
        // Cuts the trailing blanks and registers the key even if no value follows, so a bare key
        // is listed too.
        const auto endKey = [&] {
            name.resize(name.size() - keyTrail);
            if (!section)
                section = FindOrAdd(m_sections, u"");
            key = FindOrAdd(section->keys, name);
        };
        // Clearing afterWhite makes a semicolon directly after a comma or an equals sign part of
        // the value.
        const auto startValue = [&] {
            value.clear();
            valueKeep = 0;
            started = quoted = afterWhite = false;
        };
        // keepEmpty is true at a comma and false at the end of a line, comment or text. For
        // k=a,,b, the commas store a, an empty value and b, and the end stores nothing.
        const auto endValue = [&](bool keepEmpty) {
            value.resize(valueKeep);
            if (valueKeep || keepEmpty) {
                if (key->values.size() <= valueIndex)
                    key->values.resize(valueIndex + 1);
                // An empty entry also overwrites: k=a,,, followed by k=,b leaves an empty value, b
                // and another empty value.
                key->values[valueIndex] = value;
            }
            // Advances even when nothing was stored, so that position keeps its older value.
            ++valueIndex;
        };
        // Skips the mark and ends at a zero character even if the given length goes on.
        for (size_t i = 1; i < text.size() && text[i]; ++i) {
            const char16_t ch = text[i];
            if (state == LINE_START) {
                if (ch == u';') {
                    state = COMMENT;
                    continue;
                }
                if (ch == u'[') {
                    name.clear();
                    state = SECTION;
                    continue;
                }
                // White space includes line ends, so blank lines and the line feed of a CR LF pair
                // are passed over here.
                if (white(ch))
                    continue;
                // There is no continue after this setup: the same character goes on to the KEY
                // branch below. A line that starts with an equals sign therefore gives a key with
                // an empty name.
                name.clear();
                keyTrail = 0;
                afterWhite = false;
                state = KEY;
            }
            if (state == COMMENT) {
                if (lineEnd(ch))
                    state = LINE_START;
            } else if (state == SECTION) {
                // A line end closes the section name just as a bracket does. After the bracket the
                // rest of the line is read as a new line, so [a]]b=1 puts key ]b into section a.
                if (ch == u']' || lineEnd(ch)) {
                    endSection();
                    state = LINE_START;
                } else {
                    name += ch;
                }
            } else if (state == KEY) {
                // The blank is required: "k ;c" is key k with a comment, while "k2;c" is a key of
                // that whole name.
                if (ch == u';' && afterWhite) {
                    endKey();
                    state = COMMENT;
                } else if (lineEnd(ch)) {
                    endKey();
                    state = LINE_START;
                } else if (ch == u'=') {
                    endKey();
                    // Values are counted from zero again each time a key is named, so a repeated
                    // key overwrites from its first value.
                    valueIndex = 0;
                    startValue();
                    state = VALUE;
                } else {
                    name += ch;
                    afterWhite = white(ch);
                    // In "named key " the inner blank sets this to 1 and the next letter resets it
                    // to 0, so only the last blank is cut.
                    keyTrail = afterWhite ? keyTrail + 1 : 0;
                }
            } else if (ch == u'"') {
                // The quote itself is never stored. It leaves valueKeep alone, so blanks between
                // two pairs of empty quotes are trimmed and the value stays empty.
                quoted = !quoted;
                started = true;
                afterWhite = false;
            } else if (quoted) {
                if (ch != u'\r') {
                    value += ch;
                    // Counting every quoted character protects quoted blanks from the trimming in
                    // endValue.
                    valueKeep = value.size();
                }
            } else if (ch == u';' && afterWhite) {
                endValue(false);
                state = COMMENT;
            } else if (lineEnd(ch)) {
                endValue(false);
                state = LINE_START;
            } else if (ch == u',') {
                // An unquoted comma stores the value even if it is empty, to keep the positions of
                // those after it.
                endValue(true);
                startValue();
            } else if (white(ch)) {
                // Blanks after the start are added for now, as more text may follow. If none does,
                // endValue cuts back to valueKeep.
                if (started)
                    value += ch;
                afterWhite = true;
            } else {
                value += ch;
                valueKeep = value.size();
                started = true;
                afterWhite = false;
            }
        }
        // Text may stop in the middle of a line, and what was open then counts as complete: "[s"
        // still adds section s. An unclosed quote ends the same way.
        if (state == KEY)
            endKey();
        else if (state == VALUE)
            endValue(false);
        else if (state == SECTION)
            endSection();
        return true;
    }

    // Every section, key and value in order; what the profile shows through its calls.
    std::u16string Dump() const {
        // The layout must match DumpProfile character for character, since the two strings are
        // compared whole.
        std::u16string dump;
        for (const ModelSection& section : m_sections) {
            dump += u"[" + section.name + u"]\n";
            for (const ModelKey& key : section.keys) {
                // The count is written as its last digit only, which keeps it to one character.
                dump += key.name + u"=" + std::u16string(1, char16_t(u'0' + key.values.size() % 10)) + u":";
                for (const std::u16string& value : key.values)
                    dump += u"<" + value + u">";
                dump += u"\n";
            }
        }
        return dump;
    }

private:
    // The first match wins and keeps its spelling. Both list types start with a name followed by a
    // vector, which the braces below rely on.
    template <class T>
    static T* FindOrAdd(std::vector<T>& list, const std::u16string& name) {
        for (T& item : list) {
            if (ModelNameEqual(item.name, name))
                return &item;
        }
        list.push_back(T{name, {}});
        return &list.back();
    }

    std::vector<ModelSection> m_sections;
};

// Reads everything through the public calls, looking each name up again while the enumerators are
// open. The empty default makes a place without a value look as it does in the model.
std::u16string DumpProfile(HProfile profile) {
    std::u16string dump;
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        dump += u"[" + std::u16string(section) + u"]\n";
        HProfKeyEnum keys = ProfileKeyEnumOpen(profile, section);
        while (const char16_t* key = ProfileKeyEnumNext(keys)) {
            const uint32_t count = ProfileGetValueCount(profile, section, key);
            dump += std::u16string(key) + u"=" + std::u16string(1, char16_t(u'0' + count % 10)) + u":";
            for (uint32_t i = 0; i < count; ++i)
                dump += u"<" + std::u16string(ProfileGetString(profile, section, key, u"", i)) + u">";
            dump += u"\n";
        }
        ProfileKeyEnumClose(keys);
    }
    ProfileSectionEnumClose(sections);
    return dump;
}

// A copy of the text as files are handed to the profile: a block of its own with a terminator.
char16_t* TakenCopy(const std::u16string& text) {
    // Nothing here frees the block; it is handed over with ProfileAddTextTaken. Zero characters
    // within the text are copied too.
    auto* copy =
        static_cast<char16_t*>(MemAlloc((text.size() + 1) * sizeof(char16_t), 0, __FILE__, __LINE__));
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = 0;
    return copy;
}

// Adds the texts to the model and to two fresh profiles, one reading copies and one reading the
// texts where they stand (as files are read); all must show the same and log the same.
void ExpectSameAsModel(const std::vector<std::u16string>& texts, const std::string& what) {
    ProfileModel model;
    uint32_t modelErrors = 0;
    for (const std::u16string& text : texts)
        modelErrors += model.Add(text) ? 0 : 1;
    // Both ways of adding get their own profile and log, so lines from the first pass can't count
    // in the second.
    for (const bool taken : {false, true}) {
        HProfile profile = ProfileCreate();
        LogCapture log;
        // All the texts go into one profile before the dump, so overriding between them is
        // compared as well.
        for (const std::u16string& text : texts) {
            if (taken)
                ProfileAddTextTaken(profile, TakenCopy(text), uint32_t(text.size()));
            else
                ProfileAddText(profile, text.data(), uint32_t(text.size()));
        }
        uint32_t errors = 0;
        for (const Testing::LogLine& line : log.Lines())
            errors += line.severity == LOG_ERROR && line.text == "Profile: Invalid unicode file";
        EXPECT_EQ(modelErrors, errors) << what;
        // Every logged line must be a mark error, so no other message may appear for any text.
        EXPECT_EQ(log.Lines().size(), errors) << what;
        EXPECT_EQ(model.Dump(), DumpProfile(profile)) << what << (taken ? " (read in place)" : "");
        ProfileClose(profile);
    }
}

TEST(ProfileParse, EdgeTextsGiveWhatTheModelGives) {
    // The two entries with \0 differ: the plain literal ends at the zero, while the one with
    // length 8 carries it and the text behind it. Parsing must stop there in both.
    const std::vector<std::u16string> texts = {
        u"",
        u"\uFEFF",
        u"no mark=1",
        u"\uFEFFk",
        u"\uFEFFk ",
        u"\uFEFFk=",
        u"\uFEFFk=v",
        u"\uFEFFk=v ",
        u"\uFEFFk=\"",
        u"\uFEFFk=\"v",
        u"\uFEFFk=,",
        u"\uFEFF[",
        u"\uFEFF[s",
        u"\uFEFF[]",
        u"\uFEFF[s]k=1",
        u"\uFEFF;",
        u"\uFEFF=",
        u"\uFEFF=v",
        u"\uFEFF k \t = \t a \t , \t b \t ",
        u"\uFEFFk=a ;c\r\nk2=a;c\r\n",
        u"\uFEFFk ;c\r\nk2;c\r\n",
        u"\uFEFFk=\"a\r\nb\"\r\n",
        u"\uFEFFk=\"\"\r\nj=\"\" \"\" , x\r\n",
        u"\uFEFFk=  \" a \"  b  \r\n",
        u"\uFEFFk=a,,,\r\nk=,b\r\n",
        u"\uFEFF[S]\r\nK=1\r\n[s]\r\nk=2,3\r\nK=4\r\n",
        u"\uFEFF[a]]b=1\r\n",
        u"\uFEFF[a\r\nb]=1\r\n",
        u"\uFEFFk=1\0j=2",
        std::u16string(u"\uFEFFk=1\0j=2", 8),
        u"\uFEFFk==v=w\r\n",
        u"\uFEFF\u00C9=\u00E9\r\n\u00E9=x\r\n",
        u"\uFEFF\r\r\n\n\t k\r\n",
    };
    // Each text runs alone first, so a failure names its text. The run in one profile below then
    // makes sections and keys collide.
    for (const std::u16string& text : texts)
        ExpectSameAsModel({text}, Utf8(text.c_str()));
    ExpectSameAsModel(texts, "all in one profile");
}

TEST(ProfileParse, SectionsOfManyKeysGiveWhatTheModelGives) {
    // Each section's key table is sized by the one before: a small section after a large one, a
    // large one after a small one, one past the largest table, a section named again, and keys
    // named again in other case.
    std::u16string text = u"\uFEFF";
    // The last 40 keys go to [S1], which matches the s1 section that already has 40.
    const int keyCounts[] = {3, 40, 1, 2500, 7, 40};
    for (int section = 0; section < 6; ++section) {
        text += section == 5 ? u"[S1]\r\n" : u"[s" + std::u16string(1, char16_t(u'0' + section)) + u"]\r\n";
        for (int key = 0; key < keyCounts[section]; ++key) {
            // Numbers repeat after 2000 and every seventh key has a capital K. Key 2000 is
            // therefore k0, which must match K0 from key 0.
            std::u16string name = key % 7 ? u"k" : u"K";
            for (char c : std::to_string(key % 2000))
                name += char16_t(c);
            // Gives each key three values, one of them quoted with a comma inside, and alternates
            // the two line endings.
            text += name + u" = " + name + u"," + u" \"q, " + name + u"\" , w" + (key % 2 ? u"\r\n" : u"\n");
        }
    }
    ExpectSameAsModel({text}, "many keys");
}

TEST(ProfileParse, RandomTextsGiveWhatTheModelGives) {
    // Mostly the characters that mean something, so that every state meets every other often.
    const std::u16string alphabet = u"[]=,;\" \t\r\n\r\naAbBkK09\u00E9\u00C9\u4E00";
    // The standard fixes this generator's output for a given seed, so a failing round number can
    // be reproduced.
    std::mt19937 random(168);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::u16string> texts;
        const int count = 1 + int(random() % 3);
        for (int t = 0; t < count; ++t) {
            // About one text in 16 lacks the mark and must be refused by model and profile alike.
            std::u16string text = random() % 16 ? u"\uFEFF" : u"";
            const size_t length = random() % 120;
            // About one character in 64 is any 16-bit value; a zero among them ends the text
            // early.
            for (size_t i = 0; i < length; ++i)
                text += random() % 64 ? alphabet[random() % alphabet.size()] : char16_t(random() % 0x10000);
            texts.push_back(text);
        }
        ExpectSameAsModel(texts, "round " + std::to_string(round));
        // Stops at the first failing round, so that its message isn't buried under later ones.
        if (::testing::Test::HasFailure())
            break;
    }
}

}  // namespace
