// The built-in font: one memory range of glyph records for '!' to '~'.
#include "Engine/Gr/GrFont.h"

#include "Base/Os/Assert.h"

namespace GrFontDetail {

#include "Engine/Gr/GrFontDefault.inc"

}  // namespace GrFontDetail

HGrFont GrFontCreateDefault() {
    static constexpr uint32_t DESC[2] = {18, 21};
    HGrFont font = GrFontCreate(0, DESC);
    bool added = GrFontAddMemory(font, 0x21, GrFontDetail::s_defaultFontRecords,
                                 sizeof(GrFontDetail::s_defaultFontRecords));
    ASSERT(added);
    return font;
}
