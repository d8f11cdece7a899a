/*
 * Tests an XML reader that hands back pointer-and-length spans. Find turns the spans of one lookup
 * into strings, so the case table can hold plain text. The tests go from finding elements by name
 * to reading the root with its attributes, then to strict number parsing, and one of them nests a
 * hundred thousand elements.
 */
#include <gtest/gtest.h>

#include <string>

#include "Game/Net/Cli/GcPortalXml.h"

namespace {

std::string Str(const XmlSpan& span) {
    return std::string(span.p, span.n);
}

bool Find(const std::string& doc, const char* name, std::string* text, std::string* attrs = nullptr) {
    XmlSpan a, t;
    if (!XmlFind(doc.data(), doc.data() + doc.size(), name, &a, &t))
        return false;
    *text = Str(t);
    if (attrs)
        *attrs = Str(a);
    return true;
}

}  // namespace

TEST(GcPortalXml, ElementsFoundByNameWithNestingAndEmptyTags) {
    struct Case {
        const char* doc;
        const char* name;
        bool found;
        // Compared only when found is true, since a failed lookup leaves the string as it was.
        const char* text;
    } cases[] = {
        {"<Reply><Session>abc</Session></Reply>", "Session", true, "abc"},
        {"<Reply>\n\t<A><A>in</A>x</A></Reply>", "A", true, "<A>in</A>x"},
        {"<Reply><NoSync/><NoSync /></Reply>", "NoSync", true, ""},
        {"<Reply><SessionId>1</SessionId><Session>2</Session></Reply>", "Session", true, "2"},
        {"<Reply><Session>open", "Session", false, ""},
        {"<Reply><Session", "Session", false, ""},
        {"no tags at all", "Session", false, ""},
        {"<Reply><A b=\"x>y\">t</A></Reply>", "A", true, "t"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(Find(c.doc, c.name, &text), c.found) << c.doc;
        if (c.found) {
            EXPECT_EQ(text, c.text) << c.doc;
        }
    }
}

TEST(GcPortalXml, RootSkipsTheDeclarationAndDeepNestingCostsNothing) {
    std::string doc = "<?xml version=\"1.0\"?>\n<Error code=\"-5\" server=7 line=\"12\"/>";
    XmlSpan name, attrs, text, value;
    ASSERT_TRUE(XmlRoot(doc.data(), doc.data() + doc.size(), &name, &attrs, &text));
    EXPECT_TRUE(XmlIs(name, "Error"));
    ASSERT_TRUE(XmlAttr(attrs, "server", &value));
    EXPECT_EQ(Str(value), "7");
    ASSERT_TRUE(XmlAttr(attrs, "code", &value));
    int64_t number = 0;
    EXPECT_TRUE(XmlNumber(value, true, &number));
    EXPECT_EQ(number, -5);
    // The same text, -5, is refused once the second argument is false.
    EXPECT_FALSE(XmlNumber(value, false, &number));
    EXPECT_FALSE(XmlAttr(attrs, "module", &value));

    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<A>";
    for (int i = 0; i < 100000; ++i)
        deep += "</A>";
    std::string text2;
    ASSERT_TRUE(Find("<Reply>" + deep + "</Reply>", "A", &text2));
    // The outer pair is cut from the text: 700000 characters less 3 for the opening tag and 4 for
    // the closing one leaves 699993.
    EXPECT_EQ(text2.size(), deep.size() - 7);
}

TEST(GcPortalXml, NumbersMustBeWholeText) {
    int64_t value;
    // The eleven-digit value would fit in 64 bits and is still refused.
    for (const char* bad : {"", "-", "1x", " 1", "12345678901", "+3"})
        EXPECT_FALSE(XmlNumber({bad, static_cast<uint32_t>(strlen(bad))}, true, &value)) << bad;
}
