// Combining part geometries: sets by material and visibility track, shared texture names, welded
// seams and their skinning, and parts left out whole when any of their data is unsound.
#include "Engine/Model/ModelCombine.h"
#include "Engine/Model/Tests/ModelInstFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using ModelTesting::SkinnedMesh;
using ModelTesting::SkinnedVertex;
using ModelTesting::Triangle;
using Testing::ModelFileWriter;

// A part with one layered material on one texture, no skeleton of its own.
ModelFileWriter Part(std::vector<Testing::ModelGeosetDesc> meshes, std::u16string texture = u"tex/a.dds") {
    ModelFileWriter w;
    w.skeleton = false;
    Testing::ModelLayeredMtlDesc material;
    material.layers.push_back({});
    w.layered = {material};
    w.texPaths = {std::move(texture)};
    w.geosets = std::move(meshes);
    return w;
}

// A cloth square hanging on one transform, with a cylinder collider on another.
Testing::Bytes HangingCloth(uint32_t material, uint32_t transform, uint32_t colliderTransform) {
    Testing::Bytes r = Testing::ModelClothSquare(0, material);
    const uint32_t one = 1;
    memcpy(r.data() + 4, &one, 4);   // one transform reference
    memcpy(r.data() + 30, &one, 4);  // one collider row
    // After the header (no vertex groups) the reference; after the full level's indices the row.
    const size_t rowAt = 46 + 4 * (1 + 2) + 20 * 4 + 2 * 6;
    uint8_t ref[4];
    memcpy(ref, &transform, 4);
    r.insert(r.begin() + 46, ref, ref + 4);
    uint8_t row[36] = {};
    memcpy(row + 4, &colliderTransform, 4);
    r.insert(r.begin() + rowAt, row, row + 36);
    return r;
}

class ModelCombineTest : public ModelTesting::ModelInstTest {
protected:
    void TearDown() override {
        m_dest.Empty();
        for (CModelData* data : m_data)
            ModelDataRelease(data, false);
        ModelInstTest::TearDown();
    }
    CModelGeometry* Load(const ModelFileWriter& writer) {
        CModelGeometry* g = nullptr;
        ModelLoadFile(Write(writer).c_str(), &g, nullptr, nullptr);
        EXPECT_NE(g, nullptr);
        ModelDataAddRef(g);
        m_data.push_back(g);
        return g;
    }
    CModelSkeleton* Skeleton(uint32_t bones = 4, uint32_t tracks = 1) {
        ModelFileWriter w;
        w.geometry = false;
        // Each transform's rest position names it, so that it can be told after the pruning.
        w.bones.assign(bones, Testing::ModelBoneDesc());
        for (uint32_t i = 0; i < bones; ++i)
            w.bones[i].rest[0] = float(i);
        w.visTracks.assign(tracks, std::vector<uint32_t>{0});
        return Derived(w);
    }
    // The combine adapts the skeleton in place: it gets an instance's private copy.
    CModelSkeleton* Derived(const ModelFileWriter& w) {
        CModelSkeleton* s = nullptr;
        ModelLoadFile(Write(w).c_str(), nullptr, &s, nullptr);
        EXPECT_NE(s, nullptr);
        ModelDataAddRef(s);
        m_data.push_back(s);
        CModelSkeleton* copy = ModelDeriveSkeleton(s);
        ModelDataAddRef(copy);
        m_data.push_back(copy);
        return copy;
    }
    std::vector<uint32_t> Combine(std::vector<CModelGeometry*> parts, CModelSkeleton* skeleton,
                                  const uint32_t* blits = nullptr) {
        m_dest.Empty();
        m_dest = CModelGeometry();
        // As a composite does when its parts are set again: the skeleton starts from its source.
        ModelRederiveSkeleton(skeleton);
        return CombineAsIs(std::move(parts), skeleton, blits);
    }
    // With the skeleton as the test left it.
    std::vector<uint32_t> CombineAsIs(std::vector<CModelGeometry*> parts, CModelSkeleton* skeleton,
                                      const uint32_t* blits = nullptr) {
        m_dest.Empty();
        m_dest = CModelGeometry();
        m_skeleton = skeleton;
        std::vector<uint32_t> out(parts.size(), 0xFFFFFFFF);
        ModelCombineGeometry(&m_dest, uint32_t(parts.size()), parts.data(), skeleton, blits, out.data());
        return out;
    }
    const SkinnedVertex& Vertex(const ModelGeoset& s, uint32_t index) const {
        return reinterpret_cast<const SkinnedVertex*>(s.vertices.Ptr())[index];
    }

    // The skeleton transforms behind the combined skinning matrices, told by their rest positions.
    std::vector<uint32_t> MatrixSources() const {
        std::vector<uint32_t> sources;
        for (uint32_t i = 0; i < m_skeleton->m_boneCount; ++i) {
            float rest;
            uint32_t flags;
            memcpy(&rest, m_skeleton->m_bones.Ptr() + i * 16, 4);
            memcpy(&flags, m_skeleton->m_bones.Ptr() + i * 16 + 12, 4);
            if (!(flags & 0x10000000))
                sources.push_back(uint32_t(rest));
        }
        return sources;
    }
    // Each group of a combined mesh as the skeleton transforms that skin it.
    std::vector<std::vector<uint32_t>> Groups(const ModelGeoset& s) const {
        const std::vector<uint32_t> sources = MatrixSources();
        std::vector<std::vector<uint32_t>> groups;
        uint32_t at = 0;
        for (uint32_t size : s.groupSizes) {
            groups.emplace_back();
            for (uint32_t k = 0; k < size; ++k) {
                const uint32_t matrix = s.transforms[at + k];
                groups.back().push_back(matrix < sources.size() ? sources[matrix] : 0xFFFFFFFF);
            }
            at += size;
        }
        return groups;
    }

    CModelGeometry m_dest;
    CModelSkeleton* m_skeleton = nullptr;
    std::vector<CModelData*> m_data;
};

TEST_F(ModelCombineTest, EqualMaterialsShareASetPerVisibilityTrack) {
    CModelSkeleton* skeleton = Skeleton();
    CModelGeometry* a = Load(Part({SkinnedMesh(Triangle(0, 0)), SkinnedMesh(Triangle(20, 0))}, u"Tex/A.DDS"));
    CModelGeometry* b = Load(Part({SkinnedMesh(Triangle(40, 0))}, u"tex/a.dds"));
    EXPECT_EQ(Combine({a, b}, skeleton), (std::vector<uint32_t>{0, 0}));
    ASSERT_EQ(m_dest.m_geosets.Count(), 1u);
    const ModelGeoset& s = m_dest.m_geosets[0];
    EXPECT_EQ(s.vertexCount, 9u);
    EXPECT_EQ(s.indexCount[0], 9u);
    // Every source triangle in order, through the remap, keeps its positions.
    const float x0[3] = {0, 20, 40};
    for (uint32_t t = 0; t < 3; ++t)
        for (uint32_t k = 0; k < 3; ++k) {
            const SkinnedVertex& v = Vertex(s, s.indices[0][3 * t + k]);
            EXPECT_EQ(v.position[0], x0[t] + (k == 1 ? 10 : 0));
            EXPECT_EQ(v.uv[0], k == 1 ? 1.0f : 0.0f);
        }
    // Names differing only in case are one texture.
    EXPECT_EQ(m_dest.m_texPaths.count, 1u);
    EXPECT_EQ(m_dest.m_layeredMtls.Count(), 1u);

    // The same material on another visibility track is another set.
    ModelFileWriter tracked = Part({SkinnedMesh(Triangle(40, 0))});
    tracked.visLists = {{{0, 0}}};
    CModelGeometry* c = Load(tracked);
    Combine({a, c}, skeleton);
    ASSERT_EQ(m_dest.m_geosets.Count(), 2u);
    EXPECT_EQ(m_dest.m_visListCount, 1u);
    uint32_t list[3];
    ASSERT_EQ(m_dest.m_visLists.Count(), 12u);
    memcpy(list, m_dest.m_visLists.Ptr(), 12);
    EXPECT_EQ(list[0], 1u);
    EXPECT_EQ(list[1], 0u);  // a mesh
    EXPECT_EQ(list[2], 1u);  // the second combined one
}

TEST_F(ModelCombineTest, TexturesOfOneBlitIdShareThePathOfTheFirst) {
    CModelSkeleton* skeleton = Skeleton();
    ModelFileWriter first = Part({SkinnedMesh(Triangle(0, 0))}, u"skin1.dds");
    first.texModes = 1;
    first.layered[0].layers[0].mode = 3;  // the file's blit id 2
    ModelFileWriter second = Part({SkinnedMesh(Triangle(0, 0))}, u"skin2.dds");
    second.texModes = 1;
    second.layered[0].layers[0].mode = 3;
    second.layered[0].value = 5;  // another material all the same
    Combine({Load(first), Load(second)}, skeleton);
    ASSERT_EQ(m_dest.m_layeredMtls.Count(), 2u);
    EXPECT_EQ(m_dest.m_texPaths.count, 1u);
    EXPECT_EQ(m_dest.m_layeredTextures[0].fileIndex & 0x7F, 0u);
    EXPECT_EQ(m_dest.m_layeredTextures[1].fileIndex & 0x7F, 0u);
    // A recombined composite leaves out what needs a blit texture it does not have.
    ModelFileWriter recombined = first;
    recombined.layered[0].value = 7;
    CModelGeometry* part = Load(recombined);
    part->m_geometryFlags |= 0x10;
    const uint32_t none[6] = {};
    Combine({part}, skeleton, none);
    EXPECT_EQ(m_dest.m_geosets.Count(), 0u);
    const uint32_t present[6] = {0, 0, 1, 0, 0, 0};
    Combine({part}, skeleton, present);
    EXPECT_EQ(m_dest.m_geosets.Count(), 1u);
}

TEST_F(ModelCombineTest, SeamsWeldWithTheFirstPartsPositionAndTheUnionOfTransforms) {
    CModelSkeleton* skeleton = Skeleton(4);
    std::vector<SkinnedVertex> left = Triangle(0, 0), right = Triangle(30, 0);
    right[0].position[2] = 0.5f;  // off by a little: the first copy's position wins
    right[0].normal[0] = 1;
    Testing::ModelGeosetDesc a = SkinnedMesh(left, 0, {1}, {1});
    Testing::ModelGeosetDesc b = SkinnedMesh(right, 0, {1}, {2});
    a.seams = {0, 5, 6};
    b.seams = {0, 5, 6};
    Combine({Load(Part({a})), Load(Part({b}))}, skeleton);
    ASSERT_EQ(m_dest.m_geosets.Count(), 1u);
    const ModelGeoset& s = m_dest.m_geosets[0];
    EXPECT_EQ(s.vertexCount, 5u);
    // Both triangles' first corner is the one welded vertex, at the first part's place.
    EXPECT_EQ(s.indices[0][0], s.indices[0][3]);
    const SkinnedVertex& welded = Vertex(s, s.indices[0][0]);
    EXPECT_EQ(welded.position[0], 0.0f);
    EXPECT_EQ(welded.position[2], 0.0f);
    EXPECT_EQ(welded.normal[0], 0.0f);
    // Skinned by both parts' transforms: the groups are {1}, {2} and {1, 2}.
    const std::vector<std::vector<uint32_t>> groups = Groups(s);
    EXPECT_EQ(groups[welded.group], (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(groups[Vertex(s, s.indices[0][1]).group], (std::vector<uint32_t>{1}));
    EXPECT_EQ(groups[Vertex(s, s.indices[0][4]).group], (std::vector<uint32_t>{2}));

    // Texture coordinates apart by more than 1/256 keep two vertices, both at the first place.
    right[0].uv[0] = 0.01f;
    Testing::ModelGeosetDesc c = SkinnedMesh(right, 0, {1}, {2});
    c.seams = {0, 5, 6};
    Combine({Load(Part({a})), Load(Part({c}))}, skeleton);
    const ModelGeoset& t = m_dest.m_geosets[0];
    EXPECT_EQ(t.vertexCount, 6u);
    EXPECT_NE(t.indices[0][0], t.indices[0][3]);
    EXPECT_EQ(Vertex(t, t.indices[0][3]).position[2], 0.0f);
    EXPECT_EQ(Vertex(t, t.indices[0][3]).uv[0], 0.01f);
    // Off seams equal vertices never merge.
    Combine({Load(Part({SkinnedMesh(left)})), Load(Part({SkinnedMesh(left)}))}, skeleton);
    EXPECT_EQ(m_dest.m_geosets[0].vertexCount, 6u);
}

TEST_F(ModelCombineTest, UnsoundPartsAreLeftOutWholeWithOneLine) {
    CModelSkeleton* skeleton = Skeleton(4);
    struct Case {
        const char* what;
        std::function<void(CModelGeometry*)> spoil;
    };
    const Case cases[] = {
        {"lights", [](CModelGeometry* g) { g->m_lightCount = 1; }},
        {"streaks", [](CModelGeometry* g) { g->m_streakGroupCount = 1; }},
        {"visibility object",
         [](CModelGeometry* g) {
             const uint32_t list[3] = {1, 1, 0};
             g->m_visLists.Clear();
             g->m_visLists.Append(reinterpret_cast<const uint8_t*>(list), 12);
             g->m_visListCount = 1;
         }},
        {"visibility object",
         [](CModelGeometry* g) {
             const uint32_t list[3] = {1, 0, 9};
             g->m_visLists.Clear();
             g->m_visLists.Append(reinterpret_cast<const uint8_t*>(list), 12);
             g->m_visListCount = 1;
         }},
        {"geoset material", [](CModelGeometry* g) { g->m_geosets[0].material = 3; }},
        {"vertex format", [](CModelGeometry* g) { g->m_geosets[0].grFvf |= 0x8; }},
        {"texture index", [](CModelGeometry* g) { g->m_layeredTextures[0].fileIndex = 5; }},
        {"layered textures", [](CModelGeometry* g) { g->m_layeredMtls[0].texCount = 16; }},
        {"vertex group",
         [](CModelGeometry* g) {
             const uint32_t word = 1;
             memcpy(g->m_geosets[0].vertices.Ptr() + 12, &word, 4);
         }},
        {"transforms", [](CModelGeometry* g) { g->m_geosets[0].transforms[0] = 4; }},
        {"group sizes", [](CModelGeometry* g) { g->m_geosets[0].groupSizes[0] = 2; }},
        {"indices", [](CModelGeometry* g) { g->m_geosets[0].indices[0][1] = 3; }},
        {"seam records",
         [](CModelGeometry* g) {
             g->m_geosets[0].seams.Append(std::vector<uint32_t>{3, 1, 1}.data(), 3);
         }},
        {"seam records",
         [](CModelGeometry* g) {
             g->m_geosets[0].seams.Append(std::vector<uint32_t>{1, 1, 1, 1, 2, 2}.data(), 6);
         }},
        {"emitter scale",
         [](CModelGeometry* g) {
             g->m_emitterGroupCount = 1;
             g->m_emitterGroups.Clear();
             g->m_emitterGroups.New(88);
             memset(g->m_emitterGroups.Ptr(), 0, 88);
             const float scale = -1;
             memcpy(g->m_emitterGroups.Ptr() + 12, &scale, 4);
         }},
        {"emitter transform",
         [](CModelGeometry* g) {
             g->m_emitterGroupCount = 1;
             g->m_emitterGroups.Clear();
             g->m_emitterGroups.New(88);
             memset(g->m_emitterGroups.Ptr(), 0, 88);
             const int32_t transform = 4;  // past the skeleton's
             memcpy(g->m_emitterGroups.Ptr() + 4, &transform, 4);
         }},
        {"cloth transforms",
         [](CModelGeometry* g) {
             // A cloth hanging on a transform past the skeleton's.
             const Testing::Bytes cloth = HangingCloth(0, 4, 0);
             g->m_cloth.Clear();
             g->m_cloth.Append(cloth.data(), uint32_t(cloth.size()));
             g->m_clothOffsets.Clear();
             g->m_clothOffsets.Add(0);
             g->m_clothCount = 1;
         }},
        {"cloth transforms",
         [](CModelGeometry* g) {
             const Testing::Bytes cloth = HangingCloth(0, 0, 4);  // a collider on it
             g->m_cloth.Clear();
             g->m_cloth.Append(cloth.data(), uint32_t(cloth.size()));
             g->m_clothOffsets.Clear();
             g->m_clothOffsets.Add(0);
             g->m_clothCount = 1;
         }},
    };
    uint32_t n = 0;
    for (const Case& c : cases) {
        ModelFileWriter good = Part({SkinnedMesh(Triangle(0, 0))});
        good.classFlags = 0x40;
        good.layered[0].value = ++n;  // a file of its own for each case
        CModelGeometry* sound = Load(good);
        CModelGeometry* bad = Load(good);
        ModelFileWriter spoiled = good;
        spoiled.layered[0].value = 1000 + n;
        bad = Load(spoiled);
        c.spoil(bad);
        m_log.Clear();
        EXPECT_EQ(Combine({bad, sound}, skeleton), (std::vector<uint32_t>{0, 0x40})) << c.what;
        EXPECT_EQ(m_dest.m_geosets.Count(), 1u) << c.what;
        EXPECT_EQ(m_log.Lines().size(), 1u) << c.what;
        EXPECT_TRUE(m_log.Contains(std::string("(") + c.what + ")")) << c.what;
    }
    // Made for another skeleton or visibility layout: left out, the others combine.
    ModelFileWriter other = Part({SkinnedMesh(Triangle(0, 0))});
    other.skeletonIdentity = 9;
    ModelFileWriter good = Part({SkinnedMesh(Triangle(0, 0))});
    EXPECT_EQ(Combine({Load(other), Load(good)}, skeleton)[0], 0u);
    EXPECT_EQ(m_dest.m_geosets.Count(), 1u);
}

}  // namespace

namespace {

// Seeded random parts re-expanded through the combined geometry: every source triangle, in
// order, finds its vertices with their texture coordinates, the first copy's position and normal
// on seams and its own elsewhere, skinned by its own transforms or, on a seam, by the union of
// every copy's.
TEST_F(ModelCombineTest, RandomPartsReExpandToTheirSources) {
    CModelSkeleton* skeleton = Skeleton(8, 2);
    struct Source {
        uint32_t material, vis;
        std::vector<SkinnedVertex> vertices;
        std::vector<uint16_t> indices;
        std::vector<std::vector<uint32_t>> groups;
        std::vector<int32_t> seamKey;  // per vertex, -1 off seams
    };
    uint32_t welded = 0;
    for (uint32_t seed = 1; seed <= 25; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
        std::vector<std::vector<Source>> parts(2 + pick(2));
        std::vector<CModelGeometry*> loaded;
        for (auto& part : parts) {
            ModelFileWriter w = Part({});
            Testing::ModelLayeredMtlDesc second = w.layered[0];
            second.value = 1;
            w.layered.push_back(second);
            w.visLists = {{}, {}};
            for (uint32_t g = 0, geosets = 1 + pick(3); g < geosets; ++g) {
                Source s;
                s.material = pick(2);
                s.vis = pick(3);  // 0 none, else track vis - 1
                // Groups: one to three of one or two transforms among 0..3, each used off seams.
                const uint32_t groupCount = 1 + pick(3);
                std::vector<uint32_t> sizes, transforms;
                for (uint32_t k = 0; k < groupCount; ++k) {
                    std::vector<uint32_t> group = {pick(4)};
                    if (pick(2) && group[0] != 3)
                        group.push_back(group[0] + 1);
                    s.groups.push_back(group);
                    sizes.push_back(uint32_t(group.size()));
                    transforms.insert(transforms.end(), group.begin(), group.end());
                }
                const uint32_t vertexCount = 3 * groupCount + pick(9);
                std::vector<uint32_t> seams;
                for (uint32_t v = 0; v < vertexCount; ++v) {
                    SkinnedVertex x = {{float(pick(1000)), float(pick(1000)), float(pick(1000))},
                                       v < 3 * groupCount ? v / 3 : pick(groupCount),
                                       {float(pick(3)), 1, 0},
                                       {float(pick(64)) / 64, float(pick(64)) / 64}};
                    int32_t key = -1;
                    if (v >= 3 * groupCount && pick(3) == 0) {
                        key = int32_t(pick(4));
                        x.uv[0] = 0.125f * float(key);
                        x.uv[1] = 0.5f;
                        seams.insert(seams.end(), {v, uint32_t(key), 100u + uint32_t(key)});
                    }
                    s.vertices.push_back(x);
                    s.seamKey.push_back(key);
                }
                for (uint32_t i = 0, n = 3 * (1 + pick(6)); i < n; ++i)
                    s.indices.push_back(uint16_t(pick(vertexCount)));
                Testing::ModelGeosetDesc mesh =
                    SkinnedMesh(s.vertices, uint16_t(s.material), sizes, transforms);
                for (auto& level : mesh.indices)
                    level = s.indices;
                mesh.seams = seams;
                if (s.vis)
                    w.visLists[s.vis - 1].push_back({0, g});
                w.geosets.push_back(mesh);
                part.push_back(std::move(s));
            }
            loaded.push_back(Load(w));
        }
        Combine(loaded, skeleton);

        // The sets in the order the combine makes them, and their sources in gathering order.
        std::vector<std::pair<uint32_t, uint32_t>> setKeys;
        std::vector<std::vector<const Source*>> setSources;
        for (const auto& part : parts)
            for (const Source& s : part) {
                const auto key = std::make_pair(s.material, s.vis);
                auto it = std::find(setKeys.begin(), setKeys.end(), key);
                if (it == setKeys.end()) {
                    setKeys.push_back(key);
                    setSources.emplace_back();
                    it = setKeys.end() - 1;
                }
                setSources[size_t(it - setKeys.begin())].push_back(&s);
            }
        // Seam points: the first copy met (sets in order, then sources, then vertices) and the
        // union of every copy's transforms.
        std::map<int32_t, const SkinnedVertex*> first;
        std::map<int32_t, std::set<uint32_t>> unions;
        for (const auto& sources : setSources)
            for (const Source* s : sources)
                for (uint32_t v = 0; v < s->vertices.size(); ++v)
                    if (s->seamKey[v] >= 0) {
                        first.emplace(s->seamKey[v], &s->vertices[v]);
                        const auto& group = s->groups[s->vertices[v].group];
                        unions[s->seamKey[v]].insert(group.begin(), group.end());
                    }
        ASSERT_EQ(m_dest.m_geosets.Count(), setKeys.size()) << seed;
        for (size_t k = 0; k < setKeys.size(); ++k) {
            const ModelGeoset& out = m_dest.m_geosets[uint32_t(k)];
            const std::vector<std::vector<uint32_t>> groups = Groups(out);
            uint32_t index = 0;
            for (const Source* s : setSources[k])
                for (uint16_t i : s->indices) {
                    ASSERT_LT(index, out.indices[0].Count()) << seed;
                    const SkinnedVertex& got = Vertex(out, out.indices[0][index++]);
                    const SkinnedVertex& want = s->vertices[i];
                    const int32_t key = s->seamKey[i];
                    const SkinnedVertex& place = key >= 0 ? *first[key] : want;
                    EXPECT_EQ(0, memcmp(got.uv, want.uv, 8)) << seed;
                    EXPECT_EQ(0, memcmp(got.position, place.position, 12)) << seed;
                    EXPECT_EQ(0, memcmp(got.normal, place.normal, 12)) << seed;
                    ASSERT_LT(got.group, groups.size()) << seed;
                    std::vector<uint32_t> skin = s->groups[want.group];
                    if (key >= 0)
                        skin.assign(unions[key].begin(), unions[key].end());
                    std::sort(skin.begin(), skin.end());
                    skin.erase(std::unique(skin.begin(), skin.end()), skin.end());
                    EXPECT_EQ(groups[got.group], skin) << seed;
                }
            EXPECT_EQ(index, out.indices[0].Count()) << seed;
            EXPECT_EQ(out.indexCount[1], out.indexCount[0]);
            uint32_t sourceVertices = 0;
            for (const Source* s : setSources[k])
                sourceVertices += uint32_t(s->vertices.size());
            welded += sourceVertices - out.vertexCount;
        }
    }
    // The seeds weld a fair number of seam copies.
    EXPECT_GT(welded, 20u);
}

}  // namespace

namespace {

TEST_F(ModelCombineTest, EmitterGroupsFollowTheirMaterialsAndTracks) {
    CModelSkeleton* skeleton = Skeleton(4, 1);
    ModelFileWriter a = Part({SkinnedMesh(Triangle(0, 0))});
    Testing::ModelEmitterGroupDesc group;
    group.emitterActionPoints = {2, 0};
    a.emitterGroups = {group};
    ModelFileWriter b = Part({SkinnedMesh(Triangle(0, 0))});
    Testing::ModelLayeredMtlDesc other = b.layered[0];
    other.value = 9;
    b.layered.push_back(other);
    group.material = 1;
    group.emitterActionPoints = {1};
    b.emitterGroups = {group};
    b.visLists = {{{2, 0}}};
    EXPECT_EQ(Combine({Load(a), Load(b)}, skeleton), (std::vector<uint32_t>{0, 0}));
    ASSERT_EQ(m_dest.m_emitterGroupCount, 2u);
    EXPECT_EQ(m_dest.m_emitterCount, 3u);
    // The second part's group keeps its own material, now the combined second one.
    uint32_t materials[2];
    memcpy(&materials[0], m_dest.m_emitterGroups.Ptr() + 8, 4);
    memcpy(&materials[1], m_dest.m_emitterGroups.Ptr() + 88 + 8, 4);
    EXPECT_EQ(materials[0], 0u);
    EXPECT_EQ(materials[1], 1u);
    // Materials that draw particles are marked so when read: the second part's mesh material no
    // longer equals the first part's, which its cloud shares.
    EXPECT_EQ(m_dest.m_layeredMtls.Count(), 3u);
    // Each emitter has a link point of its own (the skeleton has none that they name: all on the
    // default transform, in emitter order), and joins its cloud in that order.
    ASSERT_EQ(skeleton->m_linkPointCount, 3u);
    for (uint32_t e = 0; e < 3; ++e) {
        EXPECT_EQ(m_dest.m_emitters[e * 80 + 16], e);
        EXPECT_EQ(skeleton->m_linkPoints[e * 6], 0u);  // no key
    }
    EXPECT_EQ(std::vector<uint32_t>(m_dest.m_emitterGroup.begin(), m_dest.m_emitterGroup.end()),
              (std::vector<uint32_t>{0, 0, 1}));
    EXPECT_EQ(std::vector<uint32_t>(m_dest.m_emitterOrdinal.begin(), m_dest.m_emitterOrdinal.end()),
              (std::vector<uint32_t>{0, 1, 0}));
    // The second group is on the skeleton's track.
    uint32_t list[3];
    ASSERT_EQ(m_dest.m_visLists.Count(), 12u);
    memcpy(list, m_dest.m_visLists.Ptr(), 12);
    EXPECT_EQ(list[1], 2u);
    EXPECT_EQ(list[2], 1u);
}

}  // namespace

namespace {

TEST_F(ModelCombineTest, ASeamOfFiveTransformsIsSkinnedByTheFirstFour) {
    CModelSkeleton* skeleton = Skeleton(8);
    std::vector<CModelGeometry*> parts;
    for (uint32_t t = 0; t < 5; ++t) {
        // Transform 4 - t skins the seam corner and the rest of the triangle.
        Testing::ModelGeosetDesc mesh = SkinnedMesh(Triangle(float(20 * t), 0), 0, {1}, {4 - t});
        mesh.seams = {0, 1, 2};
        parts.push_back(Load(Part({mesh})));
    }
    m_log.Clear();
    Combine(parts, skeleton);
    EXPECT_TRUE(m_log.Contains("too many seam groups for combine"));
    const ModelGeoset& s = m_dest.m_geosets[0];
    EXPECT_EQ(s.vertexCount, 11u);
    const SkinnedVertex& welded = Vertex(s, s.indices[0][0]);
    ASSERT_EQ(s.groupSizes[welded.group], 4u);
    // The first four met, in part order: transforms 4, 3, 2 and 1, sorted.
    EXPECT_EQ(Groups(s)[welded.group], (std::vector<uint32_t>{1, 2, 3, 4}));
}

}  // namespace

namespace {

TEST_F(ModelCombineTest, MeshesThatCannotJoinTheirSetAreLeftOutWithALine) {
    CModelSkeleton* skeleton = Skeleton();
    // Another vertex format under the same material.
    Testing::ModelGeosetDesc plain = SkinnedMesh(Triangle(0, 0));
    plain.modelFvf = 0x7;
    plain.vertices.clear();
    for (const SkinnedVertex& v : Triangle(0, 0)) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&v);
        plain.vertices.insert(plain.vertices.end(), bytes, bytes + 28);
    }
    m_log.Clear();
    EXPECT_EQ(Combine({Load(Part({SkinnedMesh(Triangle(0, 0)), plain}))}, skeleton)[0], 0u);
    ASSERT_EQ(m_dest.m_geosets.Count(), 1u);
    EXPECT_EQ(m_dest.m_geosets[0].vertexCount, 3u);
    EXPECT_TRUE(m_log.Contains("differs in vertex format"));
    // A mesh that would take its set past 65536 vertices: indices keep 16 bits.
    std::vector<SkinnedVertex> many(40000, Triangle(0, 0)[0]);
    m_log.Clear();
    Combine({Load(Part({SkinnedMesh(Triangle(0, 0)), SkinnedMesh(many), SkinnedMesh(many)}))}, skeleton);
    ASSERT_EQ(m_dest.m_geosets.Count(), 1u);
    EXPECT_EQ(m_dest.m_geosets[0].vertexCount, 40003u);
    EXPECT_TRUE(m_log.Contains("past 65536 vertices"));
}

}  // namespace

namespace {

// A skeleton whose transforms hang on the given parents (number plus 1, 0 for a root); each
// transform's rest position names it.
ModelFileWriter Tree(const std::vector<uint32_t>& parents) {
    ModelFileWriter w;
    w.geometry = false;
    w.visTracks.assign(1, std::vector<uint32_t>{0});
    w.bones.clear();
    for (uint32_t i = 0; i < parents.size(); ++i) {
        Testing::ModelBoneDesc bone;
        bone.rest[0] = float(i);
        bone.flags = parents[i];
        w.bones.push_back(bone);
    }
    return w;
}

uint32_t Word(const TArray<uint8_t>& bytes, size_t at) {
    uint32_t word;
    memcpy(&word, bytes.Ptr() + at, 4);
    return word;
}

TEST_F(ModelCombineTest, TheSkeletonKeepsWhatTheCombinationNeedsWithPopCountsAndLinkPoints) {
    // 0 ─ 1 ─ 2        2 and 4 skin the mesh; 5 carries the skeleton's own link point; 6 nothing.
    //   └ 3 ─ 4
    // 5 ─ 6
    ModelFileWriter tree = Tree({0, 1, 2, 1, 4, 0, 6});
    tree.bones[2].flags |= 0x40000000;  // a facing flag stays
    tree.linkPoints.push_back({0x1234, {1, 2, 3}, 5, 1});
    CModelSkeleton* skeleton = Derived(tree);
    ModelFileWriter part =
        Part({SkinnedMesh(Triangle(0, 0), 0, {1}, {2}), SkinnedMesh(Triangle(20, 0), 0, {1}, {4})});
    Testing::ModelEmitterGroupDesc group;
    group.emitterActionPoints = {0, 0};  // both at the skeleton's point
    part.emitterGroups = {group};
    CModelGeometry* loaded = Load(part);
    Combine({loaded}, skeleton);

    ASSERT_EQ(skeleton->m_boneCount, 6u);
    const uint32_t NO = 0x10000000;
    const uint32_t flags[6] = {NO, NO, 0x40000000, NO | 2, 0, NO | 3 << 8 | 3};
    for (uint32_t i = 0; i < 6; ++i) {
        float rest;
        memcpy(&rest, skeleton->m_bones.Ptr() + i * 16, 4);
        EXPECT_EQ(rest, float(i));
        EXPECT_EQ(Word(skeleton->m_bones, i * 16 + 12), flags[i]) << i;
    }
    EXPECT_EQ(skeleton->m_lastPopCount, 1u);
    // The meshes' groups are matrices 0 and 1, behind them transforms 2 and 4.
    ASSERT_EQ(m_dest.m_geosets.Count(), 1u);
    EXPECT_EQ(
        std::vector<uint32_t>(m_dest.m_geosets[0].transforms.begin(), m_dest.m_geosets[0].transforms.end()),
        (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(Groups(m_dest.m_geosets[0]), (std::vector<std::vector<uint32_t>>{{2}, {4}}));
    // The default transform carries the emitters' group: the skinning matrices are all it needs.
    ASSERT_TRUE(m_dest.m_geometryFlags & 0x01);
    EXPECT_EQ(m_dest.m_transformCount, 2u);
    // The skeleton's point first, then one of its own for each emitter, at the point's place.
    ASSERT_EQ(skeleton->m_linkPointCount, 3u);
    EXPECT_EQ(skeleton->m_linkPoints[0], 0x1234u);
    for (uint32_t row = 1; row < 3; ++row) {
        EXPECT_EQ(skeleton->m_linkPoints[row * 6], 0u);
        EXPECT_EQ(skeleton->m_linkPoints[row * 6 + 4], 5u);
        float y;
        memcpy(&y, &skeleton->m_linkPoints[row * 6 + 2], 4);
        EXPECT_EQ(y, 2.0f);
        EXPECT_EQ(m_dest.m_emitters[(row - 1) * 80 + 16], row);
    }
    // The visibility track lists the skeleton's point.
    ASSERT_EQ(m_dest.m_visLists.Count(), 12u);
    EXPECT_EQ(Word(m_dest.m_visLists, 0), 1u);
    EXPECT_EQ(Word(m_dest.m_visLists, 4), 3u);
    EXPECT_EQ(Word(m_dest.m_visLists, 8), 0u);

    // A recombined composite drops the skeleton's own points: only the emitters' remain.
    loaded->m_geometryFlags |= 0x10;
    Combine({loaded}, skeleton);
    loaded->m_geometryFlags &= ~0x10u;
    EXPECT_EQ(skeleton->m_linkPointCount, 2u);
    EXPECT_EQ(skeleton->m_linkPoints[0], 0u);
    EXPECT_EQ(Word(m_dest.m_visLists, 0), 0u);

    // An emitter naming no point of the skeleton hangs on the default transform, ahead of the
    // skeleton's point: the visibility track names the point's merged row, which the action
    // points are made from.
    part.emitterGroups[0].emitterActionPoints = {9};
    Combine({Load(part)}, skeleton);
    ASSERT_EQ(skeleton->m_linkPointCount, 2u);
    EXPECT_EQ(skeleton->m_linkPoints[4], 0u);
    EXPECT_EQ(skeleton->m_linkPoints[6], 0x1234u);
    EXPECT_EQ(m_dest.m_emitters[16], 0u);
    ASSERT_EQ(m_dest.m_visLists.Count(), 12u);
    EXPECT_EQ(Word(m_dest.m_visLists, 4), 3u);
    EXPECT_EQ(Word(m_dest.m_visLists, 8), 1u);
}

TEST_F(ModelCombineTest, LineageTransformListsAndTextureAnimationsFollowThePruning) {
    ModelFileWriter tree = Tree({0, 1, 2, 1, 4, 0, 6});
    tree.records16 = {3};
    tree.texTransforms = {{1, 0}, {0, 1}, {2, 0}};
    CModelSkeleton* skeleton = Derived(tree);
    // An animation source of the same transforms, with keys of its own on each.
    ModelFileWriter source = tree;
    for (uint32_t i = 0; i < 7; ++i)
        source.bones[i].positionKeys = uint16_t(i);
    CModelSkeleton* kin = Derived(source);
    ModelDataAddRef(kin);
    skeleton->m_lineage.Add(kin);
    const uint32_t numbers[3] = {6, 7, 2};  // transforms 5, 6 (dropped) and 1, plus 1
    for (CModelSkeleton* s : {skeleton, kin})
        memcpy(s->m_records16.Ptr() + 16, numbers, 12);
    const uint32_t hashes[3] = {0xA, 0xB, 0xA};
    for (uint32_t i = 0; i < 3; ++i)
        memcpy(skeleton->m_texTransforms.Ptr() + i * 20 + 16, &hashes[i], 4);
    CModelGeometry* part =
        Load(Part({SkinnedMesh(Triangle(0, 0), 0, {1}, {2}), SkinnedMesh(Triangle(20, 0), 0, {1}, {4}),
                   SkinnedMesh(Triangle(40, 0), 0, {1}, {5})}));
    part->m_layeredTextures[0].transformHash = 0xA;
    part->m_layeredTextures[0].flags |= 0x800;  // a transformed texture
    CombineAsIs({part}, skeleton);

    ASSERT_EQ(skeleton->m_boneCount, 6u);
    ASSERT_EQ(kin->m_boneCount, 6u);
    for (CModelSkeleton* s : {skeleton, kin}) {
        uint32_t list[3];
        memcpy(list, s->m_records16.Ptr() + 16, 12);
        EXPECT_EQ(std::vector<uint32_t>(list, list + 3), (std::vector<uint32_t>{6, 0, 2}));
    }
    // The source keeps the combined headers and its own keys: transform i has i position keys.
    EXPECT_EQ(0, memcmp(kin->m_bones.Ptr(), skeleton->m_bones.Ptr(), 6 * 16));
    size_t at = 6 * 16;
    for (uint32_t i = 0; i < 6; ++i) {
        uint16_t keys;
        memcpy(&keys, kin->m_bones.Ptr() + at, 2);
        EXPECT_EQ(keys, i);
        at += 6 + size_t(keys) * 16;
    }
    EXPECT_EQ(at, kin->m_bones.Count());
    // The first animation of the combined texture's hash stays, with its keys.
    ASSERT_EQ(skeleton->m_texTransformCount, 1u);
    EXPECT_EQ(Word(skeleton->m_texTransforms, 16), 0xAu);
    EXPECT_EQ(skeleton->m_texTransforms.Count(), 20u + 4 + 16);
}

TEST_F(ModelCombineTest, AnUnsoundSkeletonCombinesNothing) {
    struct Case {
        const char* what;
        std::vector<uint32_t> parents;
        std::function<void(CModelSkeleton*)> spoil;
    };
    std::vector<uint32_t> chain(256);
    for (uint32_t i = 0; i < 256; ++i)
        chain[i] = std::min(i, 255u);
    const std::vector<uint32_t> tree = {0, 1, 2, 1};
    const Case cases[] = {
        {"a parent after its child", {0, 4, 2, 0}, nullptr},
        {"a parent off the path", {0, 1, 1, 2}, nullptr},
        {"deeper than 255", chain, nullptr},
        {"31 link points on one transform", tree,
         [](CModelSkeleton* s) {
             for (uint32_t i = 0; i < 31; ++i) {
                 const uint32_t row[6] = {i + 1, 0, 0, 0, 2, 0};
                 s->m_linkPoints.Append(row, 6);
             }
             s->m_linkPointCount = 31;
         }},
        {"a transform list past the transforms", tree,
         [](CModelSkeleton* s) {
             const uint32_t record[5] = {0, 0, 0, 1, 5};
             s->m_records16.Append(reinterpret_cast<const uint8_t*>(record), 20);
         }},
        {"a lineage of other transforms", tree,
         [this](CModelSkeleton* s) {
             CModelSkeleton* kin = Derived(Tree({0, 1}));
             ModelDataAddRef(kin);
             s->m_lineage.Add(kin);
         }},
    };
    CModelGeometry* part = Load(Part({SkinnedMesh(Triangle(0, 0))}));
    for (const Case& c : cases) {
        CModelSkeleton* skeleton = Derived(Tree(c.parents));
        if (c.spoil)
            c.spoil(skeleton);
        m_log.Clear();
        EXPECT_EQ(CombineAsIs({part}, skeleton), std::vector<uint32_t>{0}) << c.what;
        EXPECT_EQ(m_dest.m_geosets.Count(), 0u) << c.what;
        EXPECT_TRUE(m_log.Contains("is unsound")) << c.what;
        EXPECT_EQ(skeleton->m_boneCount, uint32_t(c.parents.size())) << c.what;
    }
}

TEST_F(ModelCombineTest, AnEmitterGroupThatWouldTakeATransformPast30LinkPointsIsLeftOut) {
    ModelFileWriter tree = Tree({0, 1});
    for (uint32_t i = 0; i < 28; ++i)
        tree.linkPoints.push_back({i + 1, {}, 1, 0});
    CModelSkeleton* skeleton = Derived(tree);
    ModelFileWriter part = Part({SkinnedMesh(Triangle(0, 0))});
    Testing::ModelEmitterGroupDesc group;
    group.emitterActionPoints = {0, 0, 0};  // 31 on transform 1
    Testing::ModelEmitterGroupDesc fits = group;
    fits.emitterActionPoints = {0, 0};  // 30
    part.emitterGroups = {group, fits};
    m_log.Clear();
    Combine({Load(part)}, skeleton);
    EXPECT_EQ(m_dest.m_geosets.Count(), 1u);
    EXPECT_TRUE(m_log.Contains("past 30 link points"));
    EXPECT_EQ(m_dest.m_emitterGroupCount, 1u);
    EXPECT_EQ(m_dest.m_emitterCount, 2u);
    ASSERT_EQ(skeleton->m_linkPointCount, 30u);
    EXPECT_EQ(Word(skeleton->m_bones, 16 + 12), 0x10000000u | 30 << 8);
}

}  // namespace

namespace {

TEST_F(ModelCombineTest, ClothsJoinTheSetOfTheirMaterialWithTheirTransformsAsMatrices) {
    CModelSkeleton* skeleton = Derived(Tree({0, 1, 2, 1}));
    ModelFileWriter a = Part({SkinnedMesh(Triangle(0, 0), 0, {1}, {1})});
    Testing::ModelLayeredMtlDesc other = a.layered[0];
    other.value = 4;
    a.layered.push_back(other);
    a.clothCount = 1;
    a.cloth = HangingCloth(1, 3, 2);
    a.visLists = {{{4, 0}}};
    ModelFileWriter b = Part({SkinnedMesh(Triangle(20, 0), 0, {1}, {1})});
    b.layered.push_back(other);
    b.clothCount = 1;
    b.cloth = HangingCloth(1, 3, 3);
    CModelGeometry* partA = Load(a);
    ASSERT_EQ(partA->m_clothCount, 1u);
    m_log.Clear();
    Combine({partA, Load(b)}, skeleton);
    EXPECT_FALSE(m_log.Contains("left out"));
    // Transforms 1 (the meshes), 2 and 3 (the cloths) get matrices 0, 1 and 2; their parent 0 none.
    ASSERT_EQ(skeleton->m_boneCount, 4u);
    EXPECT_EQ(MatrixSources(), (std::vector<uint32_t>{1, 2, 3}));
    // The first part's cloth is on a visibility track, the second's not: two sets of one material,
    // gathered before the meshes (combined materials 0 and 2), with matrix numbers.
    ASSERT_EQ(m_dest.m_clothCount, 2u);
    ASSERT_EQ(m_dest.m_geosets.Count(), 1u);
    EXPECT_EQ(m_dest.m_layeredMtls.Count(), 3u);
    const uint32_t colliders[2] = {1, 2}, materials[2] = {0, 2};
    for (uint32_t i = 0; i < 2; ++i) {
        const size_t at = m_dest.m_clothOffsets[i];
        EXPECT_EQ(Word(m_dest.m_cloth, at + 8), materials[i]);
        EXPECT_EQ(Word(m_dest.m_cloth, at + 46), 2u);
        EXPECT_EQ(Word(m_dest.m_cloth, at + 46 + 4 * 3 + 20 * 4 + 2 * 6 + 4), colliders[i]);
    }
    EXPECT_EQ(m_dest.m_cloth.Count(), 2 * a.cloth.size());
    // The tracked cloth is the combined first.
    ASSERT_EQ(m_dest.m_visLists.Count(), 12u);
    EXPECT_EQ(Word(m_dest.m_visLists, 4), 4u);
    EXPECT_EQ(Word(m_dest.m_visLists, 8), 0u);
}

}  // namespace
