/*
 * Turns a coded text into a string in one pass, with a single cursor that the helpers move forward
 * as they read. CodedTree validates first, since the helpers check no bounds and rely on the
 * terminators being present. CodedTreeString splits the text into segments and literals, and
 * recurses through CodedTreeSegment for coded parameters.
 */
#include "Testing/CodedTree.h"

namespace Testing {
namespace {

uint64_t CodedTreeNumber(const char16_t** data) {
    return TextReadNumber64(data);
}

std::string CodedTreeLiteral(const char16_t** data) {
    std::string out = "'";
    for (; **data != TERM_INTERMEDIATE; ++*data) {
        const char16_t ch = **data;
        // Characters from 0x80 up print as '?', which keeps the tree plain ASCII.
        out += ch < 0x80 ? char(ch) : '?';
    }
    ++*data;
    return out + "'";
}

std::string CodedTreeString(const char16_t** data, bool nested);

std::string CodedTreeSegment(const char16_t** data) {
    std::string out = std::to_string(CodedTreeNumber(data));
    if (**data & WORD_BIT_MORE)
        CodedTreeNumber(data);  // the security value
    std::string params;
    // A word up to CONCAT_LITERAL ends the list and stays unread, so that CodedTreeString can tell
    // a terminator from a join.
    while (**data > CONCAT_LITERAL) {
        const uint32_t kind = *(*data)++ - WORD_VALUE_BASE;
        if (!params.empty())
            params += ", ";
        if (kind >= TEXT_PARAM_CODED1 && kind <= TEXT_PARAM_CODED3)
            params += CodedTreeString(data, true);
        else if (kind >= TEXT_PARAM_LITERAL1 && kind <= TEXT_PARAM_LITERAL3)
            params += CodedTreeLiteral(data);
        else
            params += "#" + (kind == TEXT_PARAM_NUM1 ? "" : std::to_string(kind) + ":") +
                      std::to_string(CodedTreeNumber(data));
    }
    return params.empty() ? out : out + "(" + params + ")";
}

std::string CodedTreeString(const char16_t** data, bool nested) {
    std::string out;
    uint32_t segments = 0;
    for (;;) {
        // The terminator is consumed here, which leaves a parent segment's cursor on its next
        // parameter.
        if (**data == TERM_FINAL || **data == TERM_INTERMEDIATE) {
            ++*data;
            break;
        }
        if (segments++)
            out += " + ";
        if (**data == CONCAT_LITERAL) {
            ++*data;
            out += CodedTreeLiteral(data);
            continue;
        }
        if (**data == CONCAT_CODED)
            ++*data;
        out += CodedTreeSegment(data);
    }
    return nested && segments > 1 ? "[" + out + "]" : out;
}

}  // namespace

std::string CodedTree(CodedString coded) {
    if (!coded)
        return "<null>";
    if (!TextValidateCoded(coded))
        return "<invalid>";
    return CodedTreeString(&coded, false);
}

}  // namespace Testing
