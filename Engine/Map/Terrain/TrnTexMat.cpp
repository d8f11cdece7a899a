// The chunk materials. A device that takes programs as programs (capability 0x200) gets shader or
// pass materials, validated once where the choice can be refused; one that takes them only as
// material data gets the built-in material files. Layer materials close the chain.
#include "Engine/Map/Terrain/TrnTexMat.h"

#include "Base/Os/Assert.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Terrain/TrnTable.h"
#include "Engine/Map/Terrain/TrnTex.h"

#include "TrnMaterials.inc"

namespace {

// F: each kind copies the layer flags once, at its first creation.
uint32_t s_kindFlags[TRN_KINDS];
bool s_kindMade[TRN_KINDS];

// The copy is taken before the material is made or validated, so even a refused material fixes its
// kind's flags. Later changes to the layer flags do not reach the kind until
// TrnTexResetMaterialKinds.
uint32_t KindFlags(TrnMaterialKind kind) {
    if (!s_kindMade[kind]) {
        s_kindMade[kind] = true;
        s_kindFlags[kind] = TrnTexGetLayerFlags();
    }
    return s_kindFlags[kind];
}

void Close(HGrMaterial material) {
    HandleClose(reinterpret_cast<HandleRec*>(material));
}

// Bit 0: not asked yet; bit 1: asked and usable; 0: do not use.
HGrMaterial Validated(HGrMaterial material, uint32_t* flags) {
    // A material that could not be made says nothing about the device's verdict, so the flags stay
    // as they are and the next chunk can ask again.
    if (!material)
        return nullptr;
    // The flag word goes from 1 to 2 on success, and later materials pass unasked. On refusal it
    // goes to 0, which callers test before building this variant again. A refused material is
    // closed here, so its handle must not be used afterwards.
    if (*flags & 1) {
        *flags &= ~1u;
        if (GrDeviceValidateMaterial(nullptr, material)) {
            *flags |= 2;
        } else {
            *flags &= ~2u;
            Close(material);
            return nullptr;
        }
    }
    return material;
}

// Holds the program handles while a material is built from them and closes them at the end of the
// scope, whichever return is taken. Slots are indexed by TrnProgram and stay null for programs not
// asked for. It must not be copied, since each copy would close the same handles.
struct Programs {
    HGrMaterialProgram p[TRN_PROGRAMS] = {};
    Programs(std::initializer_list<TrnProgram> which) {
        for (TrnProgram w : which)
            p[w] = TrnTexCreateProgram(w);
    }
    ~Programs() {
        for (HGrMaterialProgram h : p)
            if (h)
                HandleClose(reinterpret_cast<HandleRec*>(h));
    }
};

// With no current device the result is 0, which sends plain and shiny chunks alike to the built-in
// files.
uint32_t Caps() {
    return GrDeviceGetCurrentId() != DDI_INVALID_ID ? GrDeviceGetMetric(nullptr, 19) : 0;
}

// The shiny materials need both at once, as their second pass has a vertex and a pixel program.
bool ShaderPair(uint32_t caps) {
    return (caps & TRN_CAP_VERTEX_SHADERS) && (caps & TRN_CAP_PIXEL_SHADERS);
}

HGrMaterial Builtin(const TrnTexState* tex, TrnBuiltinMaterial which, uint32_t count,
                    const HGrTexture* textures, uint32_t flags) {
    uint32_t bytes = 0;
    const uint8_t* data = TrnTexBuiltinMaterial(which, tex->materialVariant, &bytes);
    return GrMaterialCreateFromData(bytes, data, count, textures, 0, nullptr, flags);
}

// The normal map, or a flat one made on first need (pointing up for the atlas path, straight out
// of the map for the colour path).
HGrTexture NormalMap(TrnTexState* tex, bool high) {
    // The high argument picks the colour only while there is no texture yet. After that the stored
    // handle is returned as it is.
    if (!tex->shinyNormalTexture)
        tex->shinyNormalTexture =
            reinterpret_cast<HandleRec*>(GrTextureCreateColor(high ? 0xFF0000FF : 0xFF8080FF));
    return reinterpret_cast<HGrTexture>(tex->shinyNormalTexture);
}

// On a device with programs this tries a shader material, then passes, then plain layers, moving
// on when creation fails or validation refuses. The colour texture goes in three times, each with
// its own coordinate set, and the light map fourth. The last step leaves out the light map and is
// not validated, so a null from it reaches the caller.
HGrMaterial HighPlain(TrnTexState* tex, uint32_t caps, HGrTexture a, HGrTexture lm) {
    if (!(caps & TRN_CAP_PROGRAMS)) {
        const HGrTexture textures[4] = {a, a, a, lm};
        return Builtin(tex, TRN_BUILTIN_MEDIUM, 4, textures, 0);
    }
    // After a refusal programFlags is 0, which saves creating the program as well.
    if (tex->programFlags && (caps & TRN_CAP_PIXEL_SHADERS) && (caps & TRN_CAP_PASSES)) {
        const uint32_t f = KindFlags(TRN_KIND_H1_SHADER);
        Programs programs{TRN_P128};
        const HGrTexture textures[4] = {a, a, a, lm};
        const uint32_t texFlags[4] = {f, f, f, 0x180};
        const int32_t sets[4] = {0, 1, 2, 3};
        const uint32_t count = 4, blend = 0;
        HGrMaterial m = GrMaterialCreateShader(1, &programs.p[TRN_P128], nullptr, &count, textures, texFlags,
                                               sets, nullptr, &blend, 0x1000400, 1);
        if ((m = Validated(m, &tex->programFlags)))
            return m;
    }
    // No capability is tested here; the device's verdict alone decides whether passes stay in use.
    if (tex->passFlags) {
        const uint32_t f = KindFlags(TRN_KIND_H1_PASSES);
        const uint32_t bufferOp = 0, stageCount = 4;
        const uint32_t argBits[4] = {3, 3, 3, 0x30};
        const HGrTexture textures[4] = {a, a, a, lm};
        const uint32_t colorOp[4] = {0, 7, 7, 0xD};
        const uint32_t alphaOp[4] = {0x10, 0x10, 0x10, 0x10};
        const uint32_t texFlags[4] = {f, f, f, 0};
        const int32_t sets[4] = {0, 1, 2, -1};
        HGrMaterial m = GrMaterialCreatePasses(1, &bufferOp, &stageCount, 4, argBits, textures, colorOp,
                                               alphaOp, texFlags, sets, nullptr, 0x1000000, 1);
        if ((m = Validated(m, &tex->passFlags)))
            return m;
    }
    // Read fresh and not through KindFlags, so new materials of this sort follow every change of
    // the layer flags.
    const uint32_t fp = TrnTexGetLayerFlags() | 0x62;
    const HGrTexture textures[3] = {a, a, a};
    const uint32_t ops[3] = {0, 7, 7};
    const uint32_t flags[3] = {fp, fp, fp};
    const int32_t sets[3] = {0, 1, 2};
    return GrMaterialCreate(3, textures, ops, flags, sets, nullptr, 0, 1);
}

// Takes the colour texture once and has no pass variant between the shader and the single layer.
// Its own flag word keeps a refusal here from turning off the full-detail shader, and the other
// way round.
HGrMaterial LowPlain(TrnTexState* tex, uint32_t caps, HGrTexture t, HGrTexture lm) {
    if (!(caps & TRN_CAP_PROGRAMS)) {
        const HGrTexture textures[2] = {t, lm};
        return Builtin(tex, TRN_BUILTIN_LOW, 2, textures, 0);
    }
    if (tex->loProgramFlags && (caps & TRN_CAP_PIXEL_SHADERS) && (caps & TRN_CAP_PASSES)) {
        const uint32_t f = KindFlags(TRN_KIND_L1_SHADER);
        Programs programs{TRN_P72};
        const HGrTexture textures[2] = {t, lm};
        const uint32_t texFlags[2] = {f, 0x180};
        const uint32_t count = 2, blend = 0;
        HGrMaterial m = GrMaterialCreateShader(1, &programs.p[TRN_P72], nullptr, &count, textures, texFlags,
                                               nullptr, nullptr, &blend, 0x1000400, 1);
        if ((m = Validated(m, &tex->loProgramFlags)))
            return m;
    }
    const uint32_t op = 0, flags = TrnTexGetLayerFlags() | 0x62;
    return GrMaterialCreate(1, &t, &op, &flags, nullptr, nullptr, 0, 1);
}

// H2 and L2: the shiny pass over the plain pass, with normal maps at quality 3, else without.
HGrMaterial Shiny(TrnTexState* tex, uint32_t caps, bool high, HGrTexture color, HGrTexture lm,
                  HGrTexture cube) {
    // Without both shader kinds or a cube map the chunk gets its plain material. Further down, a
    // failed creation leads to the next simpler material and in the end to the plain one too; the
    // shiny materials themselves do not go through Validated.
    if (!ShaderPair(caps) || !cube)
        return high ? HighPlain(tex, caps, color, lm) : LowPlain(tex, caps, color, lm);
    const uint32_t base = high ? 4 : 2;  // textures of the plain pass
    // Only the first base entries are used: colour three times and the light map for full detail,
    // else colour and light map. The light map is last in both cases, which is what i + 1 == base
    // picks out below.
    const HGrTexture plain[4] = {color, high ? color : lm, color, lm};
    if (tex->quality > 2) {
        const uint32_t f = KindFlags(high ? TRN_KIND_H2_SHADER : TRN_KIND_L2_SHADER);
        const HGrTexture n = NormalMap(tex, high);
        HGrTexture textures[8];
        uint32_t texFlags[8];
        for (uint32_t i = 0; i < base; ++i) {
            textures[i] = plain[i];
            texFlags[i] = i + 1 == base ? 0x180 : f;
        }
        // The second pass takes the normal map three times and then the cube map, which makes 4 +
        // 4 = 8 entries for full detail and 2 + 4 = 6 otherwise.
        for (uint32_t i = 0; i < 3; ++i) {
            textures[base + i] = n;
            texFlags[base + i] = 0;
        }
        textures[base + 3] = cube;
        texFlags[base + 3] = 0;
        HGrMaterial m = nullptr;
        if (caps & TRN_CAP_PROGRAMS) {
            Programs programs{high ? TRN_P128 : TRN_P72, TRN_P64, TRN_V592};
            const HGrMaterialProgram pixel[2] = {programs.p[high ? TRN_P128 : TRN_P72], programs.p[TRN_P64]};
            const HGrMaterialProgram vertex[2] = {nullptr, programs.p[TRN_V592]};
            const uint32_t counts[2] = {base, 4}, blend[2] = {0, 3};
            const int32_t sets[8] = {0, 1, 2, 3, 0, 0, 0, 0};
            m = GrMaterialCreateShader(2, pixel, vertex, counts, textures, texFlags, high ? sets : nullptr,
                                       nullptr, blend, 0x1000400, 1);
        } else {
            const HGrTexture data[6] = {textures[0], textures[1], textures[2], textures[3], n, cube};
            const HGrTexture dataLow[4] = {color, lm, n, cube};
            m = high ? Builtin(tex, TRN_BUILTIN_HIGH_SHINY, 6, data, 0x1000000)
                     : Builtin(tex, TRN_BUILTIN_LOW_SHINY, 4, dataLow, 0x1000000);
        }
        if (m)
            return m;
    }
    // Reached below quality 3, or when the normal-mapped material could not be made. The second
    // pass now has just the cube map, so there are 5 or 3 textures.
    const uint32_t f = KindFlags(high ? TRN_KIND_H2_SHADER2 : TRN_KIND_L2_SHADER2);
    HGrTexture textures[5];
    uint32_t texFlags[5];
    for (uint32_t i = 0; i < base; ++i) {
        textures[i] = plain[i];
        texFlags[i] = i + 1 == base ? 0x180 : f;
    }
    textures[base] = cube;
    texFlags[base] = 0;
    HGrMaterial m = nullptr;
    if (caps & TRN_CAP_PROGRAMS) {
        Programs programs{high ? TRN_P128 : TRN_P72, TRN_P28, TRN_V496};
        const HGrMaterialProgram pixel[2] = {programs.p[high ? TRN_P128 : TRN_P72], programs.p[TRN_P28]};
        const HGrMaterialProgram vertex[2] = {nullptr, programs.p[TRN_V496]};
        const uint32_t counts[2] = {base, 1}, blend[2] = {0, 3};
        const int32_t sets[5] = {0, 1, 2, 3, 0};
        m = GrMaterialCreateShader(2, pixel, vertex, counts, textures, texFlags, high ? sets : nullptr,
                                   nullptr, blend, 0x1000400, 1);
    } else {
        m = Builtin(tex, high ? TRN_BUILTIN_HIGH_SHINY2 : TRN_BUILTIN_LOW_SHINY2, base + 1, textures,
                    0x1000000);
    }
    if (m)
        return m;
    return high ? HighPlain(tex, caps, color, lm) : LowPlain(tex, caps, color, lm);
}

HGrTexture Black(TrnTexState* tex) {
    if (!tex->blackTexture)
        tex->blackTexture = reinterpret_cast<HandleRec*>(GrTextureCreateColor(0));
    return reinterpret_cast<HGrTexture>(tex->blackTexture);
}

// H4 / L4: the colour drawn, then black added in the light map's place.
HGrMaterial BlackLayers(TrnTexState* tex, bool high, HGrTexture color) {
    // The capabilities are not consulted, so every device gets layers here, with the layer flags
    // as they stand at the call.
    const uint32_t fp = TrnTexGetLayerFlags();
    const HGrTexture b = Black(tex);
    if (high) {
        const HGrTexture textures[4] = {color, color, color, b};
        const uint32_t ops[4] = {0, 7, 7, 0xD};
        const uint32_t flags[4] = {fp, fp, fp, 0x400180};
        const int32_t sets[4] = {0, 1, 2, 3};
        return GrMaterialCreate(4, textures, ops, flags, sets, nullptr, 0, 1);
    }
    const HGrTexture textures[2] = {color, b};
    const uint32_t ops[2] = {0, 0xD};
    const uint32_t flags[2] = {fp, 0x400180};
    return GrMaterialCreate(2, textures, ops, flags, nullptr, nullptr, 0, 1);
}

// Needs m_overlayTexture to be set, which the caller checks. The overlay takes the last layer,
// where the light map would otherwise be, and is the only one given transform index 0; the colour
// layers pass -1.
HGrMaterial Overlay(TrnTexState* tex, bool high, HGrTexture color) {
    const uint32_t fp = TrnTexGetLayerFlags();
    const HGrTexture o = reinterpret_cast<HGrTexture>(tex->m_overlayTexture);
    if (high) {
        const HGrTexture textures[4] = {color, color, color, o};
        const uint32_t ops[4] = {0, 7, 7, 3};
        const uint32_t flags[4] = {fp, fp, fp, 0x980};
        const int32_t sets[4] = {0, 1, 2, 3};
        const int32_t transforms[4] = {-1, -1, -1, 0};
        return GrMaterialCreate(4, textures, ops, flags, sets, transforms, 0, 1);
    }
    const HGrTexture textures[2] = {color, o};
    const uint32_t ops[2] = {0, 3};
    const uint32_t flags[2] = {fp, 0x980};
    const int32_t transforms[2] = {-1, 0};
    return GrMaterialCreate(2, textures, ops, flags, nullptr, transforms, 0, 1);
}

}  // namespace

TrnFindCubeMapProc g_trnFindCubeMap;

// Makes a new material at each call and returns null when creation fails. The display mode can
// outrank the chunk's own arguments: the overlay and modes 3 and 4 ignore shiny, and the overlay
// and the black layers leave out the light map.
HGrMaterial TrnTexCreateChunkMaterial(TrnTexState* tex, const TrnMaterialArgs& args) {
    const uint32_t caps = Caps();
    const bool high = args.fullDetail;
    switch (tex->m_displayMode) {
        case 1:
            // The overlay mode may be set before its texture arrives: until then chunks draw
            // plainly.
            if (tex->m_overlayTexture)
                return Overlay(tex, high, args.color);
            [[fallthrough]];
        case 0:
            return args.shiny ? Shiny(tex, caps, high, args.color, args.lightMap, args.cube)
                              : (high ? HighPlain(tex, caps, args.color, args.lightMap)
                                      : LowPlain(tex, caps, args.color, args.lightMap));
        case 2:
            // Only shiny chunks lose their light map in this mode, which sets them apart from the
            // rest.
            return args.shiny ? BlackLayers(tex, high, args.color)
                              : (high ? HighPlain(tex, caps, args.color, args.lightMap)
                                      : LowPlain(tex, caps, args.color, args.lightMap));
        case 3:
            return BlackLayers(tex, high, args.color);
        case 4: {
            const HGrTexture high4[4] = {args.color, args.color, args.color, args.lightMap};
            const HGrTexture low2[2] = {args.color, args.lightMap};
            return high ? Builtin(tex, TRN_BUILTIN_HIGH_DEBUG, 4, high4, 0)
                        : Builtin(tex, TRN_BUILTIN_LOW_DEBUG, 2, low2, 0);
        }
        default:
            AssertFailed("No valid case for switch variable 'm_displayMode'", __FILE__, __LINE__);
            return nullptr;
    }
}

// Looks without copying, so asking about a kind does not fix its flags. A result of 0 means either
// a kind not made yet or one whose copied flags were 0.
uint32_t TrnTexKindLayerFlags(TrnMaterialKind kind) {
    return s_kindMade[kind] ? s_kindFlags[kind] : 0;
}

// The next creation of each kind copies the layer flags afresh. Validation results live in
// TrnTexState and are not reset here, so the device is not asked again.
void TrnTexResetMaterialKinds() {
    for (uint32_t k = 0; k < TRN_KINDS; ++k)
        s_kindMade[k] = false;
}

const uint8_t* TrnTexBuiltinMaterial(TrnBuiltinMaterial which, uint32_t variant, uint32_t* bytes) {
    struct Entry {
        const uint8_t* data[2];
        uint32_t bytes[2];
    };
// A macro because sizeof must see the arrays themselves; as function arguments they would decay to
// pointers and lose their size.
#define TRN_BOTH(a, b)           \
    {                            \
        {a, b}, {                \
            sizeof(a), sizeof(b) \
        }                        \
    }
    // Indexed by TrnBuiltinMaterial, so the rows must follow the order of the enum. The four shiny
    // files have a single form, listed for both variants.
    static const Entry entries[TRN_BUILTINS] = {
        TRN_BOTH(s_trnMatMedium0, s_trnMatMedium1),
        TRN_BOTH(s_trnMatHighShiny, s_trnMatHighShiny),
        TRN_BOTH(s_trnMatHighShiny2, s_trnMatHighShiny2),
        TRN_BOTH(s_trnMatHighDebug0, s_trnMatHighDebug1),
        TRN_BOTH(s_trnMatLow0, s_trnMatLow1),
        TRN_BOTH(s_trnMatLowShiny, s_trnMatLowShiny),
        TRN_BOTH(s_trnMatLowShiny2, s_trnMatLowShiny2),
        TRN_BOTH(s_trnMatLowDebug0, s_trnMatLowDebug1),
    };
#undef TRN_BOTH
    ASSERT(which < TRN_BUILTINS && variant < 2);
    *bytes = entries[which].bytes[variant];
    return entries[which].data[variant];
}

HGrMaterialProgram TrnTexCreateProgram(TrnProgram program) {
    struct Entry {
        uint32_t type;
        const uint32_t* words;
        uint32_t bytes;
    };
    // Indexed by TrnProgram, so the rows must follow the order of the enum. Sizes are in bytes,
    // not words.
    static const Entry entries[TRN_PROGRAMS] = {
        {GR_PROGRAM_PIXEL, s_trnP128, sizeof(s_trnP128)},  {GR_PROGRAM_PIXEL, s_trnP72, sizeof(s_trnP72)},
        {GR_PROGRAM_PIXEL, s_trnP64, sizeof(s_trnP64)},    {GR_PROGRAM_PIXEL, s_trnP28, sizeof(s_trnP28)},
        {GR_PROGRAM_VERTEX, s_trnV592, sizeof(s_trnV592)}, {GR_PROGRAM_VERTEX, s_trnV496, sizeof(s_trnV496)},
    };
    ASSERT(program < TRN_PROGRAMS);
    const Entry& e = entries[program];
    return GrMaterialProgramCreate(e.type, e.bytes, e.words, 15, s_trnConstantNames);
}

const char* const* TrnTexConstantNames() {
    return s_trnConstantNames;
}
