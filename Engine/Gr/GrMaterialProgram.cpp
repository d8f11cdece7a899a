// Material programs and the materials drawn with them.
#include "Base/Rtl/Array.h"
#include "Base/Rtl/HashBytes.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrMaterialObjInt.h"

#include <cstring>

namespace GrMaterialProgramDetail {

// Shares vertex and pixel programs, with the names of their constants, and builds multi-pass
// materials from them. GrMaterialProgramCreate looks for a live program with equal type and bytes,
// adds a new one with its own id when there is none, and returns a handle. GrMaterialCreateShader
// turns such handles into a list of stage records, a run of textures and one closing record per
// pass, then looks up the shared shader, texture set and material. Programs and name lists are
// reference counted and take themselves out of their share set on destruction. The two GetData
// functions read a program back by its id.
constexpr uint32_t GR_KEY_PROGRAM = HandleKey("grmp");

class CIGrConstantNames {
public:
    ~CIGrConstantNames();
    void AddRef() { m_refCount.fetch_add(1); }
    void Release() {
        // fetch_sub returns the count from before the decrement, so 1 means that this call gave
        // back the last reference.
        const int32_t prevCount = m_refCount.fetch_sub(1);
        ASSERT(prevCount);
        if (prevCount == 1)
            delete this;
    }
    // Starts at zero, so a new list belongs to nobody until NamesFind adds the first reference.
    std::atomic<int32_t> m_refCount{0};
    // Copies owned by the list, kept in the caller's order because NamesFind compares them index
    // by index.
    TArray<char*> m_names;
    THashLink<CIGrConstantNames> m_hashLink;  // under the hash of all names' characters in order
};

GrMaterialObjDetail::TGrShareSet<CIGrConstantNames>& NameLists() {
    // The set is allocated on first use and never deleted, so lists released while statics are
    // being destroyed still find it.
    static auto* s_lists =
        new GrMaterialObjDetail::TGrShareSet<CIGrConstantNames>(&CIGrConstantNames::m_hashLink);
    return *s_lists;
}

CIGrConstantNames::~CIGrConstantNames() {
    // The list leaves the set before its strings are freed, so the set never links to a list with
    // dead names.
    NameLists().Remove(this);
    for (char* name : m_names)
        MemFree(name);
}

// Returns a list with one reference added for the caller, whether it was found or made. No
// separator goes into the hash, so {"ab", "c"} and {"a", "bc"} may collide; the index-by-index
// comparison tells them apart.
CIGrConstantNames* NamesFind(uint32_t count, const char* const* names) {
    CHashBytes hash;
    for (uint32_t index = 0; index < count; ++index)
        HashBytes(&hash, names[index], StrLenA(names[index]));
    CIGrConstantNames* list = NameLists().Find(hash.m_value, [&](const CIGrConstantNames* candidate) {
        // The count has to match first, since the loop below indexes the candidate's names up to
        // count.
        if (candidate->m_names.Count() != count)
            return false;
        for (uint32_t index = 0; index < count; ++index) {
            if (StrCmpA(candidate->m_names[index], names[index], 0xFFFFFFFF))
                return false;
        }
        return true;
    });
    if (list) {
        list->AddRef();
        return list;
    }
    list = new CIGrConstantNames;
    for (uint32_t index = 0; index < count; ++index)
        list->m_names.Add(StrDupA(names[index]));
    list->AddRef();
    NameLists().Add(list, hash.m_value);
    return list;
}

class CIGrMaterialProgram : public CGrIdObject {
public:
    ~CIGrMaterialProgram() override;
    TArray<uint8_t> m_bytes;
    uint32_t m_programType = 0;
    // Null when the program was created without constants; otherwise one counted reference that
    // the destructor gives back.
    CIGrConstantNames* m_names = nullptr;
    THashLink<CIGrMaterialProgram> m_hashLink;  // under the hash of the type and the bytes
};

GrMaterialObjDetail::TGrShareSet<CIGrMaterialProgram>& Programs() {
    static auto* s_programs =
        new GrMaterialObjDetail::TGrShareSet<CIGrMaterialProgram>(&CIGrMaterialProgram::m_hashLink);
    return *s_programs;
}

CIGrMaterialProgram::~CIGrMaterialProgram() {
    Programs().Remove(this);
    if (m_names)
        m_names->Release();
}

// A caller that stores the result adds its own reference, as GrMaterialCreateShader does for each
// pass.
CIGrMaterialProgram* ProgramFromHandle(HGrMaterialProgram program) {
    CIGrMaterialProgram* ptr = static_cast<CIGrMaterialProgram*>(
        HandleGetObject(reinterpret_cast<const HandleRec*>(program), GR_KEY_PROGRAM));
    ASSERT(ptr);
    return ptr;
}

// The pointers handed out aim into the program's own arrays, so they are good only while the
// program lives. Without names the count is 0 and the list null.
void ProgramGetData(uint32_t type, uint32_t programId, uint32_t* size, const void** data,
                    uint32_t* constantCount, const char* const** constants) {
    CIGrMaterialProgram* program = IGrIdLookupAs<CIGrMaterialProgram>(type, programId);
    *size = program->m_bytes.Count();
    *data = program->m_bytes.Ptr();
    *constantCount = program->m_names ? program->m_names->m_names.Count() : 0;
    *constants = program->m_names ? program->m_names->m_names.Ptr() : nullptr;
}

// Holds one entry per pass in m_pixel, m_vertex and m_textureCount, while m_records strings the
// passes together with one record per texture plus a closing one. Texture counts {2, 1} give 3 + 2
// = 5 records, and pass 1 starts at record 3.
class CIGrShaderProgram : public GrMaterialObjDetail::CIGrMaterialShader {
public:
    ~CIGrShaderProgram() override {
        for (CIGrMaterialProgram* program : m_pixel)
            program->Release();
        for (CIGrMaterialProgram* program : m_vertex)
            if (program)
                program->Release();
    }
    uint32_t Kind() const override { return 3; }
    // stageCount[pass] goes in as the room in out and comes back as the number of records written.
    // A pass with 2 textures needs room for 3; with less room, or a pass out of range, nothing is
    // written and the result is false.
    bool GetPass(uint32_t pass, uint32_t* stageCount, GrMaterialStage* out, bool* lastPass) override {
        if (pass >= m_textureCount.Count() || stageCount[pass] < m_textureCount[pass] + 1)
            return false;
        uint32_t first = 0;
        for (uint32_t earlier = 0; earlier < pass; ++earlier)
            first += m_textureCount[earlier] + 1;
        stageCount[pass] = m_textureCount[pass] + 1;
        std::memcpy(out, m_records.Ptr() + first, stageCount[pass] * sizeof(GrMaterialStage));
        *lastPass = pass + 1 == m_textureCount.Count();
        return true;
    }
    bool SameData(const CIGrMaterialShader* other) const override {
        const CIGrShaderProgram* program = static_cast<const CIGrShaderProgram*>(other);
        // Comparing program pointers is enough, because equal programs are shared as one object.
        // The pass counts are compared first so that the memcmp calls cover arrays of equal
        // length, and equal texture counts mean equal record counts for the loop below.
        if (program->m_textureCount.Count() != m_textureCount.Count() ||
            std::memcmp(program->m_textureCount.Ptr(), m_textureCount.Ptr(), m_textureCount.Bytes()) ||
            std::memcmp(program->m_pixel.Ptr(), m_pixel.Ptr(), m_pixel.Bytes()) ||
            std::memcmp(program->m_vertex.Ptr(), m_vertex.Ptr(), m_vertex.Bytes()))
            return false;
        for (uint32_t index = 0; index < m_records.Count(); ++index) {
            const GrMaterialStage& a = m_records[index];
            const GrMaterialStage& b = program->m_records[index];
            if (a.colorOp != b.colorOp || a.texFlags != b.texFlags || a.texArray != b.texArray ||
                a.texTransform != b.texTransform)
                return false;
        }
        return true;
    }

    TArray<CIGrMaterialProgram*> m_pixel;
    // Null for a pass without a vertex program, so the index still equals the pass.
    TArray<CIGrMaterialProgram*> m_vertex;
    TArray<uint32_t> m_textureCount;
    TArray<GrMaterialStage> m_records;
};

}  // namespace GrMaterialProgramDetail

HGrMaterialProgram GrMaterialProgramCreate(uint32_t type, uint32_t size, const void* data,
                                           uint32_t constantCount, const char* const* constants) {
    using namespace GrMaterialProgramDetail;
    ASSERT(PropIsInteractive());
    ASSERT(size);
    ASSERT(data);
    ASSERT(!constantCount || constants);
    ASSERT(type == GR_PROGRAM_VERTEX || type == GR_PROGRAM_PIXEL);
    // Bad arguments give a null handle even where ASSERT lets execution go on.
    if (!size || !data || (constantCount && !constants))
        return nullptr;
    CHashBytes hash;
    // The type is part of the key, so the same bytes used as a vertex and as a pixel program make
    // two objects.
    HashBytes(HashBytes(&hash, data, size), &type, sizeof(type));
    CIGrMaterialProgram* found = Programs().Find(hash.m_value, [&](const CIGrMaterialProgram* program) {
        return program->m_programType == type && program->m_bytes.Count() == size &&
               !std::memcmp(program->m_bytes.Ptr(), data, size);
    });
    if (!found) {
        found = new CIGrMaterialProgram;
        found->m_bytes.SetCount(size);
        std::memcpy(found->m_bytes.Ptr(), data, size);
        found->m_programType = type;
        if (constantCount)
            found->m_names = NamesFind(constantCount, constants);
        // The id type chosen here must agree with the one that the matching GetData function looks
        // up.
        found->AssignId(type == GR_PROGRAM_VERTEX ? DDI_ID_VERTEX_PROGRAM : DDI_ID_PIXEL_PROGRAM);
        Programs().Add(found, hash.m_value);
    }
    // No reference is taken here; the handle is what keeps a new program alive.
    return reinterpret_cast<HGrMaterialProgram>(
        HandleCreate(found, "HGrMaterialProgram", GR_KEY_PROGRAM, nullptr, nullptr));
}

void IGrVertexProgramGetData(uint32_t programId, uint32_t* size, const void** data, uint32_t* constantCount,
                             const char* const** constants) {
    GrMaterialProgramDetail::ProgramGetData(DDI_ID_VERTEX_PROGRAM, programId, size, data, constantCount,
                                            constants);
}

void IGrPixelProgramGetData(uint32_t programId, uint32_t* size, const void** data, uint32_t* constantCount,
                            const char* const** constants) {
    GrMaterialProgramDetail::ProgramGetData(DDI_ID_PIXEL_PROGRAM, programId, size, data, constantCount,
                                            constants);
}

// Program, texture count and blend arrays have one entry per pass. The texture, flag, array and
// transform arrays have one entry per texture, running on across passes. vertexProgram, texFlags,
// texArray and texTransform may be null.
HGrMaterial GrMaterialCreateShader(uint32_t passCount, const HGrMaterialProgram* pixelProgram,
                                   const HGrMaterialProgram* vertexProgram, const uint32_t* textureCount,
                                   const HGrTexture* texture, const uint32_t* texFlags,
                                   const int32_t* texArray, const int32_t* texTransform,
                                   const uint32_t* frameBlend, uint32_t flags, uint32_t sortOrder) {
    using namespace GrMaterialProgramDetail;
    using namespace GrMaterialObjDetail;
    ASSERT(PropIsInteractive());
    ASSERT(pixelProgram);
    ASSERT(textureCount);
    ASSERT(frameBlend);
    ASSERT(sortOrder < GR_SORTS);
    ASSERT(passCount);
    if (!pixelProgram || !textureCount || !frameBlend || !passCount || sortOrder >= GR_SORTS)
        return nullptr;
    CIGrShaderProgram* shader = new CIGrShaderProgram;
    TArray<CIGrTexture*> textures;
    uint32_t renderTargetMask = 0;
    // Starting at -1 makes the ranges below come out as 0 when no index is used.
    int32_t maxArray = -1;
    int32_t maxTransform = -1;
    uint32_t passFlags = IGrMaterialMapPublicFlags(flags, sortOrder) | 0x10000000;
    for (uint32_t pass = 0; pass < passCount; ++pass) {
        CIGrMaterialProgram* pixel = ProgramFromHandle(pixelProgram[pass]);
        pixel->AddRef();
        shader->m_pixel.Add(pixel);
        CIGrMaterialProgram* vertex =
            vertexProgram && vertexProgram[pass] ? ProgramFromHandle(vertexProgram[pass]) : nullptr;
        if (vertex) {
            vertex->AddRef();
            passFlags |= 0x20000000;
        }
        shader->m_vertex.Add(vertex);
        shader->m_textureCount.Add(textureCount[pass]);
        for (uint32_t index = 0; index < textureCount[pass]; ++index) {
            ASSERT(texture);
            // Counts textures over all passes: with texture counts {2, 1}, the texture of pass 1
            // is number 2.
            const uint32_t number = textures.Count();
            CIGrTexture* tex = IGrTextureFromHandle(texture[number]);
            // The mask has 32 bits and the number wraps, so textures 0 and 32 share bit 0.
            if (tex->m_data->IsRenderTarget())
                renderTargetMask |= 1u << (number & 31);
            textures.Add(tex);
            const int32_t array = texArray ? texArray[number] : 0;
            // A negative array index selects procedural coordinates and, being below 0, does not
            // widen the array range.
            const uint32_t stageFlags =
                (texFlags ? texFlags[number] : 0) | (array < 0 ? DDI_TEXFLAG_PROCEDURAL_3D : 0);
            const int32_t transform =
                (stageFlags & GR_TEXFLAG_TRANSFORM) && texTransform ? texTransform[number] : -1;
            if (array > maxArray)
                maxArray = array;
            if ((stageFlags & GR_TEXFLAG_TRANSFORM) && transform > maxTransform)
                maxTransform = transform;
            if (stageFlags & GR_TEXFLAG_BUMP_ENV)
                passFlags |= 0x4000;
            shader->m_records.Add({3, 0, GR_TEXOP_PASS_ALPHA, stageFlags, int32_t(number), array, transform,
                                   0xFFFFFFFF, 0xFFFFFFFF});
        }
        const uint32_t op = frameBlend[pass];
        ASSERT(op < GR_TEXOPS);
        // The closing record of the pass carries the blend op and the program ids, with 0xFFFFFFFF
        // where there is no vertex program.
        shader->m_records.Add({0x7FFFFFFF, op, GR_TEXOPS, 0, -1, 0x7FFFFFFF, 0x7FFFFFFF, pixel->m_id,
                               vertex ? vertex->m_id : 0xFFFFFFFF});
        if (op != 3 && op != 13)
            passFlags |= 0x400000;  // kept only when translucent, below
    }
    // The blend of the first pass alone decides translucency. If it is a load op, the 0x400000 bit
    // is cleared again, even when a later pass set it.
    const bool translucent = !GrStageIsLoadOp(frameBlend[0]);
    if (translucent)
        passFlags |= 0x4000000;
    else
        passFlags &= ~0x400000u;
    shader->m_passFlags = passFlags;
    // A range is the highest index plus one: transforms 0 and 2 give a range of 3.
    shader->m_texArrayRange = uint32_t(maxArray + 1);
    shader->m_texTransformRange = uint32_t(maxTransform + 1);
    shader->m_renderTargetMask = renderTargetMask;
    CIGrMaterialTextures* set = TexturesFind(textures.Count(), textures.Ptr());
    // The shader must be complete by now, because the material is built on what ShaderFind
    // returns.
    return MakeHandle(MaterialFind(set, ShaderFind(shader), flags, sortOrder));
}
