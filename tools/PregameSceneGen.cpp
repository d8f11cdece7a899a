#include "tools/PregameSceneGen.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/GrImage.h"
#include "Testing/ModelFileWriter.h"
#include "Testing/ModelPackWriter.h"
#include "tools/Mp3Writer.h"

#include <array>
#include <cmath>
#include <cstring>

namespace PregameScene {
namespace {

constexpr uint32_t LINK_PLACEMENT_PATH = 0x5F84D798;
constexpr uint32_t LINK_PLACEMENT = 0x8EBF;
constexpr uint32_t LINK_BIRDS_A = 0x5F84D798;
constexpr uint32_t LINK_BIRDS_B = 0x23EDD3;
constexpr uint32_t SEQ_FLOCK = 0x3049478F;
constexpr uint32_t SEQ_BIRD = 0x9D32401F;
constexpr uint32_t SEQ_CAMERA_PATH = 0x300016BD;
constexpr uint32_t SEQ_PLACEMENT = 0x3001B0A7;

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A packed model of one mesh drawn with one texture (the archive file of the id given), on the
// one-bone skeleton of two sequences without which a model is not built.
std::string TexturedMeshModel(const std::vector<Testing::PackedVertex>& vertices,
                              const std::vector<uint16_t>& indices, uint32_t textureId) {
    const Testing::Bytes skeleton = Testing::PackedSkeleton({{0, 0, 0}}, {});
    char16_t path[3];
    MakeArchiveFilePath(textureId, path);
    return Text(Testing::PackContainer(
        2, {{3000, Testing::PackedGeometryTextured({Testing::PackedMesh(vertices, indices, 0)},
                                                   {Testing::ModelTexLayer{}}, 1)},
            {3001, skeleton},
            {3003, Testing::PackedTexNames({std::u16string(path, 2)})}}));
}

// A writer holding one square of two triangles.
Testing::ModelFileWriter Square(float half, float z) {
    Testing::ModelFileWriter w;
    w.layered.push_back({});
    Testing::ModelGeosetDesc set;
    set.indices[0] = {0, 1, 2, 0, 2, 3};
    set.indices[1] = set.indices[0];
    set.indices[2] = set.indices[0];
    set.modelFvf = 0x1;
    const float positions[12] = {-half, -half, z, half, -half, z, half, half, z, -half, half, z};
    set.vertices.resize(sizeof positions);
    std::memcpy(set.vertices.data(), positions, sizeof positions);
    w.geosets = {set};
    return w;
}

Testing::ModelLinkPointDesc Point(uint32_t key, float x, float y, float z) {
    Testing::ModelLinkPointDesc point;
    point.key = key;
    point.position[0] = x;
    point.position[1] = y;
    point.position[2] = z;
    return point;
}

// The characters stand at the origin, where the orbit camera looks.
std::string Placement(uint32_t key, uint32_t points, float half) {
    Testing::ModelFileWriter w = Square(half, 0);
    for (uint32_t i = 0; i < points; ++i) {
        // Only the last of a path's points is the standing place; the others lead up to it.
        const float lead = float(points - 1 - i) * 40.0f;
        w.linkPoints.push_back(Point(key, 0, lead, 0));
    }
    w.sequences = {{0, key == LINK_PLACEMENT_PATH ? SEQ_PLACEMENT : 0, 0, 100000}};
    return Text(w.Save());
}

// The login screen's view: from 260 out and 90 up, towards the standing place.
std::string CameraPath() {
    Testing::ModelFileWriter w = Square(1, 0);
    w.sequences = {{0, SEQ_CAMERA_PATH, 0, 2000000}};
    Testing::ModelCameraDesc camera;
    camera.id = 0;
    // The scene sets its eye at the negated position.
    camera.position[0] = 0;
    camera.position[1] = -260;
    camera.position[2] = 90;
    camera.fov = 1.1f;
    w.cameras = {camera};
    w.camerasChunk = true;
    return Text(w.Save());
}

}  // namespace

std::string Flock(uint32_t points) {
    Testing::ModelFileWriter w = Square(3, 0);
    for (uint32_t i = 0; i < points; ++i) {
        const float a = float(i) * 0.6283185f;
        w.linkPoints.push_back(Point(i < points / 2 ? LINK_BIRDS_A : LINK_BIRDS_B, 400 * std::cos(a),
                                     400 * std::sin(a) - 600, -350 - 20 * float(i % 3)));
    }
    w.sequences = {{0, SEQ_FLOCK, 0, 400000}, {0, SEQ_BIRD, 0, 60000}};
    return Text(w.Save());
}

std::string Ground(float half, float z) {
    return Text(Square(half, z).Save());
}

std::string Tone(float hertz, float seconds) {
    const uint32_t rate = 44100;
    const uint32_t count = uint32_t(float(rate) * seconds);
    std::vector<int16_t> samples(count);
    for (uint32_t i = 0; i < count; ++i) {
        // A soft start and end, so that the tone does not click.
        const float t = float(i) / float(rate);
        const float edge = std::fmin(1.0f, std::fmin(t, seconds - t) * 20.0f);
        samples[i] = int16_t(std::sin(6.2831853f * hertz * t) * 6000.0f * edge);
    }
    std::string out;
    Mp3WriteMono(samples.data(), count, rate, 128, &out);
    return out;
}

// The packed skeleton with link points: the test writer's one-bone skeleton of two sequences, its
// link block (24 bytes a point: key, position, bone, visibility track) spliced in after the
// cylinder, where the flag 0x08 says it stands.
Testing::Bytes PackedSkeletonWithPoints(const std::vector<Testing::ModelLinkPointDesc>& points,
                                        std::array<uint32_t, 2> sequences) {
    Testing::Bytes out = Testing::PackedSkeleton({}, {}, sequences);
    if (points.empty())
        return out;
    uint32_t flags;
    std::memcpy(&flags, out.data() + 0x08, 4);
    flags |= 0x08;
    std::memcpy(out.data() + 0x08, &flags, 4);
    Testing::Bytes links;
    Testing::PackU32(&links, uint32_t(points.size()));
    for (const Testing::ModelLinkPointDesc& p : points) {
        Testing::PackU32(&links, p.key);
        for (float f : p.position)
            Testing::PackF32(&links, f);
        Testing::PackU32(&links, p.bone);
        Testing::PackU32(&links, p.visTrack);
    }
    out.insert(out.begin() + 44 + 16, links.begin(), links.end());
    return out;
}

std::string PackedWithPoints(float half, const std::vector<Testing::ModelLinkPointDesc>& points,
                             std::array<uint32_t, 2> sequences, const Testing::Bytes& cameras = {},
                             uint32_t textureId = 0) {
    std::vector<std::pair<uint32_t, Testing::Bytes>> chunks = {
        {3000, textureId ? Testing::PackedGeometryTextured({Testing::PackedBox(half, 1)},
                                                           {Testing::ModelTexLayer{}}, 1)
                         : Testing::PackedGeometry({Testing::PackedBox(half, 1)}, 0, 0)},
        {3001, PackedSkeletonWithPoints(points, sequences)}};
    if (!cameras.empty())
        chunks.push_back({3006, cameras});
    // A ground that stands under the characters draws the ground's picture, not a blank white.
    if (textureId) {
        char16_t path[3];
        MakeArchiveFilePath(textureId, path);
        chunks.push_back({3003, Testing::PackedTexNames({std::u16string(path, 2)})});
    }
    return Text(Testing::PackContainer(2, chunks));
}

std::string PackedBox(float half, float height, uint32_t textureId) {
    // A model without a sequence is not built (it shows the placeholder prism): the box carries the
    // one-bone skeleton of two sequences.
    const Testing::Bytes skeleton = Testing::PackedSkeleton({{0, 0, 0}}, {});
    if (!textureId)
        return Text(Testing::PackContainer(
            2,
            {{3000, Testing::PackedGeometry({Testing::PackedBox(half, height)}, 0, 0)}, {3001, skeleton}}));
    // One texture layer drawing the first (and only) name of the list: the texture's archive path.
    char16_t path[3];
    MakeArchiveFilePath(textureId, path);
    return Text(
        Testing::PackContainer(2, {{3000, Testing::PackedGeometryTextured({Testing::PackedBox(half, height)},
                                                                          {Testing::ModelTexLayer{}}, 1)},
                                   {3001, skeleton},
                                   {3003, Testing::PackedTexNames({std::u16string(path, 2)})}}));
}

std::string PackedRing(float half, float bar, float above, float thickness, uint32_t textureId) {
    // Four bars round a square hole, each a box whose faces point outward; up is -z.
    std::vector<Testing::PackedVertex> vertices;
    std::vector<uint16_t> indices;
    const auto box = [&](float x0, float y0, float x1, float y1) {
        const float low = -above, high = -(above + thickness);
        const float xs[2] = {x0, x1}, ys[2] = {y0, y1}, zs[2] = {low, high};
        // Each face: the axis it faces along, its side, and its corners in order round the face.
        for (uint32_t axis = 0; axis < 3; ++axis)
            for (uint32_t side = 0; side < 2; ++side) {
                float normal[3] = {0, 0, 0};
                normal[axis] = side ? 1.0f : -1.0f;
                if (axis == 2)
                    normal[2] = side ? -1.0f : 1.0f;  // zs[1] is the top
                const uint16_t base = uint16_t(vertices.size());
                const uint32_t u = (axis + 1) % 3, v = (axis + 2) % 3;
                const uint32_t order[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                for (const auto& corner : order) {
                    float p[3];
                    const float* values[3] = {xs, ys, zs};
                    p[axis] = values[axis][side];
                    p[u] = values[u][corner[0]];
                    p[v] = values[v][corner[1]];
                    vertices.push_back({{p[0], p[1], p[2]},
                                        {normal[0], normal[1], normal[2]},
                                        {float(corner[0]), float(corner[1])}});
                }
                // Both windings: the ring is seen from every side, from above and from below.
                for (const uint16_t i : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2})
                    indices.push_back(uint16_t(base + i));
            }
    };
    box(-half, -half, half, -half + bar);
    box(-half, half - bar, half, half);
    box(-half, -half + bar, -half + bar, half - bar);
    box(half - bar, -half + bar, half, half - bar);
    return TexturedMeshModel(vertices, indices, textureId);
}

std::string CheckerTexture(const uint32_t colors[2]) {
    constexpr uint32_t SIDE = 32;
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, {SIDE, SIDE}, 1, nullptr);
    for (uint32_t y = 0; y < SIDE; ++y)
        for (uint32_t x = 0; x < SIDE; ++x) {
            const uint32_t texel = 0xFF000000u | colors[(x / 8 + y / 8) & 1];
            std::memcpy(argb[0] + (y * SIDE + x) * 4, &texel, 4);
        }
    uint8_t** dxt = GrImageAlloc(GR_FORMAT_DXT1, {SIDE, SIDE}, 1, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT1, argb, nullptr, GR_FORMAT_ARGB_8888, {SIDE, SIDE}, 1, 0);
    TArray<uint8_t> file;
    GrImageSave(&file, u"dds", dxt, nullptr, GR_FORMAT_DXT1, {SIDE, SIDE}, 1);
    GrImageFree(dxt);
    GrImageFree(argb);
    std::string out(reinterpret_cast<const char*>(file.Ptr()), file.Count());
    file.Destroy();
    return out;
}

std::string PackedSky(float half, uint32_t textureId) {
    std::vector<Testing::PackedVertex> vertices;
    std::vector<uint16_t> indices;
    // Corners of the box: x, y, z each at -half or +half, z from 200 below the ground (z grows down)
    // to half above it.
    const auto corner = [half](uint32_t i) {
        return std::array<float, 3>{(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? -half : 200.0f};
    };
    const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& face : faces) {
        const uint16_t base = uint16_t(vertices.size());
        for (uint32_t k = 0; k < 4; ++k) {
            const auto p = corner(face[k]);
            // Lit alike from any side: the normal points at the middle of the box.
            float n[3] = {-p[0], -p[1], -p[2]};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            vertices.push_back(
                {{p[0], p[1], p[2]}, {n[0] / length, n[1] / length, n[2] / length}, {uv[k][0], uv[k][1]}});
        }
        for (const uint16_t i : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2})
            indices.push_back(uint16_t(base + i));
    }
    return TexturedMeshModel(vertices, indices, textureId);
}

std::vector<std::pair<uint32_t, std::string>> ModelFiles() {
    std::vector<std::pair<uint32_t, std::string>> files;
    for (uint32_t id : {386733u, 164374u, 386747u, 229377u, 229360u, 229361u, 164377u, 301044u, 229431u,
                        301072u, 300852u, 300851u, 301016u, 301026u})
        files.push_back({id, Ground(id == 386733 || id == 229377 ? 1500.0f : 60.0f, 0)});
    for (uint32_t id : {386743u, 386815u, 301069u})
        files.push_back({id, Ground(8000, -3000)});
    files.push_back({386736, Flock(10)});
    files.push_back({164367, Flock(10)});
    files.push_back({386737, CameraPath()});
    files.push_back({386738, Placement(LINK_PLACEMENT_PATH, 4, 1)});
    for (uint32_t id : {386797u, 164364u, 301007u})
        files.push_back({id, Placement(LINK_PLACEMENT, 1, 1500)});
    return files;
}

std::vector<std::pair<uint32_t, std::string>> Files() {
    std::vector<std::pair<uint32_t, std::string>> files;
    // Grounds wide and flat, props small; the placements, flocks and camera path carry their points,
    // sequences and camera as the scene asks for them.
    for (uint32_t id : {386733u, 229377u})
        files.push_back({id, PackedBox(1500, 1, GROUND_TEXTURE_ID)});
    for (uint32_t id :
         {164374u, 386747u, 229360u, 229361u, 164377u, 301044u, 229431u, 300852u, 300851u, 301016u, 301026u})
        files.push_back({id, PackedBox(id == 386747 || id == 164377 ? 25.0f : 8.0f, 4, PROP_TEXTURE_ID)});
    // The fourth chapter's model that stands at the chosen character's head point: a ring floating
    // over the crown, which marks the character and leaves the face to be seen.
    files.push_back(
        {CHARACTER_MARK_ID, PackedRing(CHARACTER_MARK_HALF, 2, CHARACTER_MARK_ABOVE, 1.5f, PROP_TEXTURE_ID)});
    // The skies stand round the whole scene, so that no part of the picture is left undrawn.
    for (uint32_t id : {386743u, 386815u, 301069u})
        files.push_back({id, PackedSky(6000, SKY_TEXTURE_ID)});
    files.push_back({SKY_TEXTURE_ID, CheckerTexture(SKY_COLORS)});
    files.push_back({GROUND_TEXTURE_ID, CheckerTexture(GROUND_COLORS)});
    files.push_back({PROP_TEXTURE_ID, CheckerTexture(PROP_COLORS)});
    std::vector<Testing::ModelLinkPointDesc> path;
    for (uint32_t i = 0; i < 4; ++i)
        path.push_back(Point(LINK_PLACEMENT_PATH, 0, float(3 - i) * 40.0f, 0));
    files.push_back({386738, PackedWithPoints(1, path, {SEQ_PLACEMENT, SEQ_PLACEMENT + 1})});
    for (uint32_t id : {386797u, 164364u, 301007u})
        files.push_back(
            {id, PackedWithPoints(1500, {Point(LINK_PLACEMENT, 0, 0, 0)}, {1, 2}, {}, GROUND_TEXTURE_ID)});
    std::vector<Testing::ModelLinkPointDesc> birds;
    for (uint32_t i = 0; i < 10; ++i) {
        const float a = float(i) * 0.6283185f;
        birds.push_back(Point(i < 5 ? LINK_BIRDS_A : LINK_BIRDS_B, 400 * std::cos(a), 400 * std::sin(a) - 600,
                              -350 - 20 * float(i % 3)));
    }
    // The skeleton's two sequences go in ascending order.
    for (uint32_t id : {386736u, 164367u})
        files.push_back({id, PackedWithPoints(3, birds, {SEQ_FLOCK, SEQ_BIRD})});
    Testing::ModelFileWriter camera;
    Testing::ModelCameraDesc view;
    view.position[1] = -260;
    view.position[2] = 90;
    view.fov = 1.1f;
    camera.cameras = {view};
    files.push_back(
        {386737, PackedWithPoints(1, {}, {SEQ_CAMERA_PATH, SEQ_CAMERA_PATH + 1}, camera.CamerasChunk())});
    // The background sound and the sound the scene starts with; the carousel's and the page's.
    files.push_back({BACKGROUND_SOUND_ID, Tone(220, 2.0f)});
    files.push_back({96693, Tone(330, 0.3f)});
    for (uint32_t id : {175324u, 175326u, 175328u, 175330u})
        files.push_back({id, Tone(440 + float(id % 8) * 55, 0.1f)});
    return files;
}

}  // namespace PregameScene
