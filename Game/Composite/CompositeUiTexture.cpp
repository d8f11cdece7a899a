/*
 * Answers every UI texture request with a null handle and loads nothing.
 */
#include "Game/Composite/CompositeInt.h"

HGrTexture CompositeLoadItemUiTexture(uint32_t) {
    return nullptr;
}
HGrTexture CompositeLoadUiTexture(uint32_t) {
    return nullptr;
}
HGrTexture CompositeLoadUiTextureFlags(uint32_t, uint32_t) {
    return nullptr;
}
HGrTexture CompositeLoadUiTextureDyed(uint32_t, uint32_t, uint32_t, uint32_t) {
    return nullptr;
}
void CompositeLoadUiTextureFile(const char16_t*, HGrTexture* texture, uint32_t, HGrTexture* mask, uint32_t) {
    *texture = nullptr;
    // The mask output is optional, but texture is written unconditionally and must not be null.
    if (mask)
        *mask = nullptr;
}
