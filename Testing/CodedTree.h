// Prints a coded text as a readable tree, so that tests can compare composed texts with goldens:
// a segment is its text id, followed by its parameters in brackets; numbers read "#5" (kind 1) or
// "#2:5" (kinds 2 to 6), literals 'text', nested coded texts as trees. Segments joined in one text
// read "a + b"; a nested text of several segments is put in square brackets.
// Example: "2353(<base>, 2071, 8(2394))"; a text that does not validate prints "<invalid>".
#pragma once

#include "Engine/Text/Text.h"

#include <string>

namespace Testing {

std::string CodedTree(CodedString coded);

}  // namespace Testing
