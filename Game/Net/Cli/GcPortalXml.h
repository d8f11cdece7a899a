// The portal's small XML replies, read in place: elements found by name, their text and their
// attributes. Nesting costs no memory; a malformed document simply finds nothing.
#pragma once

#include <cstdint>

struct XmlSpan {
    const char* p;
    uint32_t n;
};

// The first element named name within [begin, end): its attribute text and its own text (empty
// for an empty tag). False when there is none or its end tag is missing.
bool XmlFind(const char* begin, const char* end, const char* name, XmlSpan* attrs, XmlSpan* text);
// The document's first element.
bool XmlRoot(const char* begin, const char* end, XmlSpan* name, XmlSpan* attrs, XmlSpan* text);
// An attribute's value, quoted in double quotes or running to white space.
bool XmlAttr(const XmlSpan& attrs, const char* name, XmlSpan* value);
bool XmlIs(const XmlSpan& span, const char* text);
// Whole text as a number (an optional '-' only when signed is set).
bool XmlNumber(const XmlSpan& span, bool isSigned, int64_t* value);
