// Decals. The classes are fixed; the frame tick ages every decal and walks it through its
// scaling, fading and showing in a fixed order, so that a decal whose fade ends in the frame in
// which it expires still has its final alpha set before it goes.
#include "Game/AgentView/AvDecal.h"

#include "Base/Os/Assert.h"
#include "Base/Rtl/Math.h"

namespace {

struct DecalClass {
    float showAt;
    float lifetime;
    float scaleStart, scaleEnd;
    float fadeInStart, fadeInEnd;
    float fadeOutStart, fadeOutEnd;
    float scaleFrom, scaleTo;
    uint32_t colour;  // only the alpha byte counts
    const char16_t* textureName;
};
constexpr DecalClass kDecalClass[AV_DECAL_CLASSES] = {
    {0, 180, 0, 0, 0, 1, 160, 180, 1, 1, 0xFFFFFFFF, nullptr},
    {0, 30, 0, 0, 0, 0, 20, 30, 1, 1, 0x80000000, nullptr},
};
HGrTexture s_decalTexture[AV_DECAL_CLASSES] = {};

struct Decal {
    uint32_t decalClass;
    HMapOverlay overlay;
    float age;
    uint32_t flags;
};
TArray<Decal> s_decals;

uint8_t DecalAlpha(const DecalClass& c, float fraction) {
    return uint8_t(MathRoundToUnsigned(float(c.colour >> 24) * fraction));
}

// Advances one decal; false when it has expired.
bool DecalStep(Decal* d, float elapsed) {
    if (d->decalClass >= AV_DECAL_CLASSES)
        AssertFailed("ptr->decalClass < arrsize(s_decalClass)", __FILE__, __LINE__);
    const DecalClass& c = kDecalClass[d->decalClass];
    d->age += elapsed;
    const float a = d->age;
    if (d->flags & AV_DECAL_SCALING) {
        if (a > c.scaleEnd) {
            MapOverlaySetScale(d->overlay, c.scaleTo);
            d->flags &= ~AV_DECAL_SCALING;
        } else if (a > c.scaleStart) {
            float span = c.scaleEnd - c.scaleStart;
            MathFastRecip(&span);
            MapOverlaySetScale(d->overlay,
                               c.scaleFrom + (a - c.scaleStart) * (c.scaleTo - c.scaleFrom) * span);
        }
    }
    if (d->flags & AV_DECAL_FADING_IN) {
        if (a > c.fadeInEnd) {
            MapOverlaySetAlpha(d->overlay, uint8_t(c.colour >> 24));
            d->flags &= ~AV_DECAL_FADING_IN;
        } else if (a > c.fadeInStart) {
            MapOverlaySetAlpha(d->overlay,
                               DecalAlpha(c, (a - c.fadeInStart) / (c.fadeInEnd - c.fadeInStart)));
        }
    }
    if (d->flags & AV_DECAL_FADING_OUT) {
        if (a > c.fadeOutEnd) {
            MapOverlayDisable(d->overlay);
            d->flags &= ~AV_DECAL_FADING_OUT;
        } else if (a > c.fadeOutStart) {
            MapOverlaySetAlpha(d->overlay,
                               DecalAlpha(c, 1.0f - (a - c.fadeOutStart) / (c.fadeOutEnd - c.fadeOutStart)));
        }
    }
    if ((d->flags & AV_DECAL_NOT_SHOWN) && a > c.showAt) {
        MapOverlayEnable(d->overlay);
        d->flags &= ~AV_DECAL_NOT_SHOWN;
    }
    return !(a > c.lifetime);
}

}  // namespace

void AvDecalInit() {
    for (uint32_t i = 0; i < AV_DECAL_CLASSES; ++i)
        if (kDecalClass[i].textureName)
            s_decalTexture[i] = GrTextureCreateFromFile(kDecalClass[i].textureName, 32);
}

void AvDecalUpdate(float elapsed) {
    bool removed = false;
    for (uint32_t i = 0; i < s_decals.Count();) {
        if (DecalStep(&s_decals[i], elapsed)) {
            ++i;
            continue;
        }
        // The last decal takes the slot and is aged in this same pass.
        MapOverlayClose(s_decals[i].overlay);
        s_decals.DeleteUnordered(i);
        removed = true;
    }
    if (removed)
        s_decals.SetAlloc(s_decals.Count(), s_decals.Count());
}

void AvDecalShutdown() {
    for (const Decal& d : s_decals)
        MapOverlayClose(d.overlay);
    s_decals.Destroy();
    for (HGrTexture& texture : s_decalTexture) {
        if (texture)
            GrTextureClose(texture);
        texture = nullptr;
    }
}

void AvDecalTestAdd(uint32_t decalClass, HMapOverlay overlay, uint32_t flags) {
    s_decals.Add({decalClass, overlay, 0.0f, flags});
}

uint32_t AvDecalCount() {
    return s_decals.Count();
}

void AvDecalSetViewHooks(AvHooks* hooks) {
    hooks->AvDecalInit = AvDecalInit;
    hooks->AvDecalUpdate = AvDecalUpdate;
    hooks->AvDecalShutdown = AvDecalShutdown;
}
