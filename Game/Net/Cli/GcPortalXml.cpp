/*
 * Finds elements, attributes and numbers in a short XML text by scanning it in place, with no tree
 * and no allocation. XmlRoot and XmlFind hop from one '<' to the next through NextTag and ReadTag
 * and hand back spans that point into the caller's buffer, so that buffer must outlive them. The
 * attribute span of a found element goes on to XmlAttr, and a value span to XmlIs or XmlNumber. No
 * state is kept between calls, and entities are not decoded.
 */
#include "Game/Net/Cli/GcPortalXml.h"

#include <cstring>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A tag at p ('<'): whether it ends, its name, and the position after its '>'.
struct Tag {
    bool closing;
    bool empty;
    bool special;  // "<?" or "<!"
    XmlSpan name;
    XmlSpan attrs;
    const char* after;
};

// p must be at a '<'. On false the text ended before the tag's '>' and tag is only partly filled,
// so after must not be used.
bool ReadTag(const char* p, const char* end, Tag* tag) {
    *tag = {};
    ++p;
    if (p < end && (*p == '?' || *p == '!')) {
        tag->special = true;
        const char* close = static_cast<const char*>(memchr(p, '>', end - p));
        if (!close)
            return false;
        tag->after = close + 1;
        return true;
    }
    if (p < end && *p == '/') {
        tag->closing = true;
        ++p;
    }
    const char* name = p;
    while (p < end && !IsSpace(*p) && *p != '>' && *p != '/')
        ++p;
    tag->name = {name, static_cast<uint32_t>(p - name)};
    const char* attrs = p;
    char quote = 0;
    // A '>' inside double quotes does not end the tag: with title="a>b" the scan passes the first
    // '>' and stops at the one behind the closing quote.
    while (p < end && (quote || *p != '>')) {
        if (*p == '"')
            quote = quote ? 0 : '"';
        ++p;
    }
    if (p >= end)
        return false;
    // In an empty tag without attributes the name stops at the slash, so attrs begins there and
    // its length is 1 - 1 = 0.
    tag->empty = p > attrs && p[-1] == '/';
    tag->attrs = {attrs, static_cast<uint32_t>(p - attrs - (tag->empty ? 1 : 0))};
    tag->after = p + 1;
    return true;
}

// The next tag at or after p; false when there is none or it is cut off.
bool NextTag(const char* p, const char* end, const char** open, Tag* tag) {
    *open = static_cast<const char*>(memchr(p, '<', end - p));
    return *open && ReadTag(*open, end, tag);
}

// Spans are not null-terminated; comparing the lengths first keeps memcmp inside both texts.
bool SameName(const XmlSpan& span, const char* name, uint32_t nameLen) {
    return span.n == nameLen && memcmp(span.p, name, nameLen) == 0;
}

}  // namespace

bool XmlIs(const XmlSpan& span, const char* text) {
    return SameName(span, text, static_cast<uint32_t>(strlen(text)));
}

// Matches in document order at whatever depth the element lies. attrs is written as soon as a
// start tag matches, so it may have changed even when the result is false; text is set only on
// success.
bool XmlFind(const char* begin, const char* end, const char* name, XmlSpan* attrs, XmlSpan* text) {
    uint32_t nameLen = static_cast<uint32_t>(strlen(name));
    const char* p = begin;
    while (p < end) {
        const char* open;
        Tag tag;
        if (!NextTag(p, end, &open, &tag))
            return false;
        p = tag.after;
        if (tag.special || tag.closing || !SameName(tag.name, name, nameLen))
            continue;
        *attrs = tag.attrs;
        if (tag.empty) {
            *text = {tag.after, 0};
            return true;
        }
        // The matching end tag, counting elements of the same name inside.
        uint32_t depth = 1;
        // For an item that holds one other item, depth goes 1, 2, 1, 0, and the text ends at the
        // '<' of the outer end tag. Empty tags of the same name have no end tag, so they must not
        // be counted.
        const char* q = tag.after;
        while (q < end) {
            const char* inner;
            Tag next;
            if (!NextTag(q, end, &inner, &next))
                return false;
            q = next.after;
            if (next.special || !SameName(next.name, name, nameLen) || next.empty)
                continue;
            if (!next.closing) {
                ++depth;
            } else if (--depth == 0) {
                *text = {tag.after, static_cast<uint32_t>(inner - tag.after)};
                return true;
            }
        }
        return false;
    }
    return false;
}

bool XmlRoot(const char* begin, const char* end, XmlSpan* name, XmlSpan* attrs, XmlSpan* text) {
    const char* p = begin;
    while (p < end) {
        const char* open;
        Tag tag;
        if (!NextTag(p, end, &open, &tag) || tag.closing)
            return false;
        if (tag.special) {
            p = tag.after;
            continue;
        }
        // XmlFind wants a null-terminated name, hence the copy: 64 characters and the null fill
        // rootName exactly.
        if (tag.name.n == 0 || tag.name.n > 64)
            return false;
        char rootName[65];
        memcpy(rootName, tag.name.p, tag.name.n);
        rootName[tag.name.n] = 0;
        *name = tag.name;
        // The search starts again at the root's own '<', so its first match is the root itself.
        return XmlFind(open, end, rootName, attrs, text);
    }
    return false;
}

// Takes the pairs from left to right, and the first one with the name wins. Names are compared
// with case, and the '=' must follow the name directly.
bool XmlAttr(const XmlSpan& attrs, const char* name, XmlSpan* value) {
    uint32_t nameLen = static_cast<uint32_t>(strlen(name));
    const char* p = attrs.p;
    const char* end = attrs.p + attrs.n;
    while (p < end) {
        while (p < end && IsSpace(*p))
            ++p;
        const char* attrName = p;
        while (p < end && *p != '=' && !IsSpace(*p))
            ++p;
        XmlSpan found{attrName, static_cast<uint32_t>(p - attrName)};
        if (p >= end || *p != '=') {
            if (p == attrName)
                ++p;
            continue;
        }
        ++p;
        const char* start;
        if (p < end && *p == '"') {
            start = ++p;
            while (p < end && *p != '"')
                ++p;
        } else {
            start = p;
            while (p < end && !IsSpace(*p))
                ++p;
        }
        XmlSpan text{start, static_cast<uint32_t>(p - start)};
        // Steps over the closing quote, which would otherwise become the start of the next name.
        if (p < end && *p == '"')
            ++p;
        if (SameName(found, name, nameLen)) {
            *value = text;
            return true;
        }
    }
    return false;
}

// value is written only on success. Ten digits at most, leading zeros included, so the largest
// result, 9999999999, cannot overflow int64_t; a caller that needs 32 bits must check the range
// itself.
bool XmlNumber(const XmlSpan& span, bool isSigned, int64_t* value) {
    uint32_t i = 0;
    bool negative = false;
    if (isSigned && span.n && span.p[0] == '-') {
        negative = true;
        i = 1;
    }
    // Also refuses empty text and a lone '-', where i and n are both 1.
    if (i >= span.n || span.n - i > 10)
        return false;
    int64_t number = 0;
    for (; i < span.n; ++i) {
        if (span.p[i] < '0' || span.p[i] > '9')
            return false;
        number = number * 10 + (span.p[i] - '0');
    }
    *value = negative ? -number : number;
    return true;
}
