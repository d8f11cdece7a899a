// Runs a decoded mark-up text through the mark-up control's parser and returns the text runs it
// would draw, each with the anchor it belongs to, so tests can see what a text shows literally.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

struct MarkupRun {
    std::u16string text;
    uint32_t anchorId;  // 0 outside anchors
};

// The runs in drawing order; runs of one anchor that follow each other are joined.
std::vector<MarkupRun> MarkupRuns(const std::u16string& text);
// All runs' text joined.
std::u16string MarkupShownText(const std::u16string& text);

}  // namespace Testing
