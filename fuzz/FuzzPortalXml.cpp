// Portal replies from the network: whatever the bytes, finding the root, its children and the
// error attributes ends, and every span it gives lies inside the input.
#include "Game/Net/Cli/GcPortalXml.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace FuzzPortalXmlLocal {

namespace {

void CheckInside(const XmlSpan& span, const char* begin, const char* end) {
    FuzzCheck(span.p >= begin && span.p + span.n <= end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* begin = reinterpret_cast<const char*>(data);
    const char* end = begin + size;
    XmlSpan name, attrs, text, value;
    if (XmlRoot(begin, end, &name, &attrs, &text)) {
        CheckInside(name, begin, end);
        CheckInside(attrs, begin, end);
        CheckInside(text, begin, end);
        for (const char* attr : {"code", "server", "module", "line"}) {
            if (XmlAttr(attrs, attr, &value)) {
                CheckInside(value, begin, end);
                int64_t number;
                XmlNumber(value, true, &number);
            }
        }
        for (const char* child : {"Session", "UserId", "AuthType", "KeyData", "Token", "Row", "Alias"}) {
            XmlSpan childAttrs, childText;
            if (XmlFind(text.p, text.p + text.n, child, &childAttrs, &childText)) {
                CheckInside(childAttrs, begin, end);
                CheckInside(childText, begin, end);
            }
        }
    }
    return 0;
}

}  // namespace FuzzPortalXmlLocal
