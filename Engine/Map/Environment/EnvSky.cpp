// The sky's texture cache: base sky textures by interned name for the map's lifetime.
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Environment/EnvInt.h"

bool EnvSkyAddTexture(CEnvironment* env, const char16_t* name) {
    if (!name)
        return false;
    // A fireworks display can ask before the first update has made the sky: make the placeholder
    // on first need, not at the sky's creation.
    if (!env->skyPlaceholder)
        env->skyPlaceholder = GrTextureCreateColor(0x00000000u);
    const char16_t* interned = EnvNameAcquire(name);
    for (const CEnvironment::SkyTexture& t : env->skyTextures)
        if (t.name == interned) {
            EnvNameRelease(interned);
            return true;
        }
    HGrTexture texture = GrTextureCreateFromFile(interned, 0);
    if (!texture)
        texture = GrTextureDuplicate(env->skyPlaceholder);
    env->skyTextures.Add(CEnvironment::SkyTexture{interned, texture});
    return true;
}

void EnvSkyInvalidate(CEnvironment* env) {
    env->skyKey.Clear();
    env->skyKey.Add(ENV_SELECT_REBUILD);
}

void EnvSkyFreeTextures(CEnvironment* env) {
    for (const CEnvironment::SkyTexture& t : env->skyTextures) {
        GrTextureClose(t.texture);
        EnvNameRelease(t.name);
    }
    env->skyTextures.Destroy();
    if (env->skyPlaceholder)
        GrTextureClose(env->skyPlaceholder);
    env->skyPlaceholder = nullptr;
}
