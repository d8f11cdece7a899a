#include "Testing/MarkupRuns.h"

#include "Engine/Controls/CtlTextMlInt.h"
#include "Engine/Frame/FrInt.h"
#include "Engine/Frame/FrameText.h"

namespace Testing {
namespace {

struct Walk {
    std::vector<MarkupRun>* runs;
};

void Run(const CtlTextMl::TextMlStyle& style, const GrRect&, float pen[2], GrRect*, uint32_t* count,
         const char16_t* text, void* param) {
    auto* runs = static_cast<Walk*>(param)->runs;
    const uint32_t anchor = style.inAnchor ? style.anchorId : 0;
    if (!runs->empty() && runs->back().anchorId == anchor)
        runs->back().text.append(text, *count);
    else
        runs->push_back({std::u16string(text, *count), anchor});
    pen[0] += float(*count);
}

}  // namespace

std::vector<MarkupRun> MarkupRuns(const std::u16string& text) {
    std::vector<MarkupRun> runs;
    CtlTextMl::TextMlStyle base = {};
    base.textStyle = FRAME_TEXT_STYLE_DEFAULT;
    Walk walk = {&runs};
    // A rectangle no run fills: every run is reported whole.
    const CtlTextMl::MarkupArgs args = {
        &base, 16.0f, {0, 0, 1.0e9f, 1.0e9f}, nullptr, text.c_str(), nullptr, 0, nullptr, Run, &walk};
    CtlTextMl::Markup(args);
    return runs;
}

std::u16string MarkupShownText(const std::u16string& text) {
    std::u16string shown;
    for (const MarkupRun& run : MarkupRuns(text))
        shown += run.text;
    return shown;
}

}  // namespace Testing
