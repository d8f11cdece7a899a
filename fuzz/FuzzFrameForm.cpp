// Form files: whatever the bytes, loading ends, and every form applied to a small tree of frames
// named after its keys lays out in several parent sizes without an assertion; every frame and
// form goes away at the end.
#include "Base/Rtl/Profile.h"
#include "Engine/Frame/FrInt.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace FuzzFrameFormLocal {

namespace {

constexpr uint32_t FUZZ_FORM_CHILDREN = 24;

// The section names and the first keys of each, as the profile reader sees the same bytes.
void FuzzFormNames(const uint8_t* data, size_t size, std::vector<std::u16string>* sections,
                   std::vector<std::vector<std::u16string>>* keys) {
    std::vector<char16_t> text(size / 2);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    HProfile profile = ProfileCreate();
    ProfileAddText(profile, text.data(), uint32_t(text.size()));
    HProfSectionEnum sectionEnum = ProfileSectionEnumOpen(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sectionEnum)) {
        sections->push_back(section);
        keys->emplace_back();
        HProfKeyEnum keyEnum = ProfileKeyEnumOpen(profile, section);
        while (const char16_t* key = ProfileKeyEnumNext(keyEnum)) {
            if (keys->back().size() < FUZZ_FORM_CHILDREN)
                keys->back().push_back(key);
        }
        ProfileKeyEnumClose(keyEnum);
    }
    ProfileSectionEnumClose(sectionEnum);
    ProfileClose(profile);
}

uint32_t FuzzFormProc(const FrameMsgHdr& hdr, void* data, void* out) {
    return FrameDefProc(hdr, data, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    FrameIdTableReset();
    FrameLayoutReset();
    FrameCreateRoot();
    FrameComputeUiScale(800, 600, 1.0f);
    FrameFormLoadBytes(data, uint32_t(size));

    std::vector<std::u16string> sections;
    std::vector<std::vector<std::u16string>> keys;
    FuzzFormNames(data, size, &sections, &keys);
    const Vec2 sizes[] = {{400, 300}, {0, 0}, {1, 70000}, {2000, 3}};
    for (size_t s = 0; s < sections.size() && s < 8; ++s) {
        const HFrame parent = FrameCreate(0, 0, 1, FuzzFormProc, nullptr, nullptr);
        const HFrame popup = FrameCreate(parent, FRAME_STYLE_POPUP, 2, FuzzFormProc, nullptr, nullptr);
        uint32_t code = 3;
        for (const std::u16string& key : keys[s]) {
            FrameCreate(parent, (code & 1) ? uint32_t(FRAME_STYLE_CLIENT_CLIP) : 0u, code, FuzzFormProc,
                        nullptr, key.c_str());
            FrameCreate(popup, 0, code, FuzzFormProc, nullptr, key.c_str());
            ++code;
        }
        FrameApplyForm(parent, sections[s].c_str());
        FrameApplyForm(popup, sections[s].c_str());
        for (const Vec2& parentSize : sizes) {
            FrameSetRect(parent, {10, 10}, parentSize);
            FrameLayoutRun();
        }
        FrameDestroy(parent);
    }
    FrameDestroyRoot();
    FrameLayoutRun();
    FrameReleaseDeadIds();
    FuzzCheck(FrameLiveCount() == 0);
    FrameFormsReset();
    FrameLayoutReset();
    return 0;
}

}  // namespace FuzzFrameFormLocal
