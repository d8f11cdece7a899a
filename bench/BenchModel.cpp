// Loading a model from memory: our run-time model file (20,000 vertices, 60 bones) through the
// container, the geometry and the skeleton readers, beside tinygltf reading the same vertices,
// indices and bones as binary glTF.
#include "Base/Services/Riff.h"
#include "Engine/Model/ModelFile.h"
#include "Testing/ModelFileWriter.h"
#include "bench/BenchRatio.h"

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Stays below 65536, so each index fits in 16 bits and the remainders in TheMesh never wrap. The
// bounds written into the glTF JSON are literals for 20,000 vertices and have to change with this
// number.
constexpr uint32_t VERTICES = 20000;
constexpr uint32_t BONES = 60;
constexpr uint32_t INDICES = 3 * (VERTICES - 2);

struct Mesh {
    std::vector<float> vertices;  // position, normal, texture coordinates: 8 floats each
    std::vector<uint16_t> indices;
};

// Built once, on the first call, and then shared by both file builders, so the two readers are
// measured on the same vertices and indices.
const Mesh& TheMesh() {
    static const Mesh mesh = [] {
        Mesh m;
        // Vertex 2, for example, comes out as position (2, 1, -2), normal (0, 0, -1) and texture
        // coordinates (0.0001, 0.9999).
        for (uint32_t i = 0; i < VERTICES; ++i) {
            const float f = float(i);
            const float v[8] = {f, f * 0.5f, -f, 0, 0, -1, f / VERTICES, 1 - f / VERTICES};
            m.vertices.insert(m.vertices.end(), v, v + 8);
        }
        // Neighbouring triangles share two vertices: (0,1,2), (1,2,3) and so on, 19,998 triangles
        // or 59,994 indices. Writing the test as i + 2 < VERTICES avoids an unsigned subtraction
        // that would wrap for fewer than two vertices.
        for (uint32_t i = 0; i + 2 < VERTICES; ++i) {
            m.indices.push_back(uint16_t(i % 65536));
            m.indices.push_back(uint16_t((i + 1) % 65536));
            m.indices.push_back(uint16_t((i + 2) % 65536));
        }
        return m;
    }();
    return mesh;
}

const Testing::Bytes& OurFile() {
    static const Testing::Bytes file = [] {
        const Mesh& mesh = TheMesh();
        Testing::ModelFileWriter w;
        w.layered.push_back({});
        Testing::ModelGeosetDesc set;
        // The same list goes into all three index slots here, whereas the glTF file holds it once.
        set.indices[0] = mesh.indices;
        set.indices[1] = mesh.indices;
        set.indices[2] = mesh.indices;
        set.modelFvf = 0x15;  // position, normal, one texture set
        // The writer takes vertices as raw bytes: 160,000 floats become 640,000 bytes, copied in
        // the layout TheMesh gave them.
        set.vertices.resize(mesh.vertices.size() * 4);
        std::memcpy(set.vertices.data(), mesh.vertices.data(), set.vertices.size());
        w.geosets.push_back(set);
        w.bones.assign(BONES, Testing::ModelBoneDesc());
        return w.Save(2);
    }();
    return file;
}

// Binary glTF wants each chunk to end on a 4-byte boundary. A length of 10 gains two pad bytes,
// and a length that is already a multiple of 4 gains none.
void PadTo4(std::string* s, char pad) {
    while (s->size() % 4)
        s->push_back(pad);
}

const std::vector<unsigned char>& PeerFile() {
    static const std::vector<unsigned char> file = [] {
        const Mesh& mesh = TheMesh();
        std::string bin(reinterpret_cast<const char*>(mesh.vertices.data()), mesh.vertices.size() * 4);
        // Offsets are taken from the buffer as it grows, so they must be read just before the
        // block they describe is appended. The indices start at 640,000.
        const size_t indexOffset = bin.size();
        bin.append(reinterpret_cast<const char*>(mesh.indices.data()), mesh.indices.size() * 2);
        PadTo4(&bin, 0);
        // Read after the padding, which keeps the matrix floats on a 4-byte boundary whatever the
        // index count. Here 119,988 index bytes need no padding and the matrices start at 759,988.
        const size_t matrixOffset = bin.size();
        for (uint32_t b = 0; b < BONES; ++b) {
            const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            bin.append(reinterpret_cast<const char*>(identity), sizeof identity);
        }
        // Eight floats of 4 bytes. The three vertex accessors share one interleaved view and
        // differ only in their byte offsets 0, 12 and 24.
        const size_t stride = 32;
        std::string nodes, joints;
        for (uint32_t b = 0; b < BONES; ++b) {
            nodes += (b ? "," : "") + std::string("{\"translation\":[0,0,0]}");
            joints += (b ? "," : "") + std::to_string(b);
        }
        // The bones take nodes 0 to 59, so this mesh node is number 60, which is why the scene at
        // the end of the JSON names BONES as its root node.
        nodes += ",{\"mesh\":0,\"skin\":0}";
        std::string json =
            "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) +
            "}],\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" +
            std::to_string(indexOffset) + ",\"byteStride\":" + std::to_string(stride) +
            "},{\"buffer\":0,\"byteOffset\":" + std::to_string(indexOffset) +
            ",\"byteLength\":" + std::to_string(mesh.indices.size() * 2) + "},{\"buffer\":0,\"byteOffset\":" +
            std::to_string(matrixOffset) + ",\"byteLength\":" + std::to_string(BONES * 64) +
            "}],\"accessors\":["
            "{\"bufferView\":0,\"byteOffset\":0,\"componentType\":5126,\"count\":" +
            std::to_string(VERTICES) + ",\"type\":\"VEC3\",\"min\":[0,0,-20000],\"max\":[20000,10000,0]}," +
            "{\"bufferView\":0,\"byteOffset\":12,\"componentType\":5126,\"count\":" + std::to_string(VERTICES) +
            ",\"type\":\"VEC3\"}," + "{\"bufferView\":0,\"byteOffset\":24,\"componentType\":5126,\"count\":" +
            std::to_string(VERTICES) + ",\"type\":\"VEC2\"}," +
            "{\"bufferView\":1,\"componentType\":5123,\"count\":" + std::to_string(mesh.indices.size()) +
            ",\"type\":\"SCALAR\"}," + "{\"bufferView\":2,\"componentType\":5126,\"count\":" +
            std::to_string(BONES) + ",\"type\":\"MAT4\"}]," +
            "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2},"
            "\"indices\":3}]}],\"nodes\":[" +
            nodes + "],\"skins\":[{\"inverseBindMatrices\":4,\"joints\":[" + joints +
            "]}],\"scenes\":[{\"nodes\":[" + std::to_string(BONES) + "]}],\"scene\":0}";
        // Spaces are used because white space after the closing brace is still valid JSON. This
        // must come before the lengths are written, as they count the padding.
        PadTo4(&json, ' ');
        std::vector<unsigned char> out;
        // Writes the low byte first, as the format requires: 0x46546C67 goes out as 67 6C 54 46,
        // the letters "glTF" in reading order.
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
        };
        put32(0x46546C67);  // "glTF"
        put32(2);
        // The total covers the 12-byte file header, an 8-byte header for each of the two chunks,
        // and both padded payloads.
        put32(uint32_t(12 + 8 + json.size() + 8 + bin.size()));
        put32(uint32_t(json.size()));
        put32(0x4E4F534A);  // "JSON"
        out.insert(out.end(), json.begin(), json.end());
        put32(uint32_t(bin.size()));
        put32(0x004E4942);  // "BIN"
        out.insert(out.end(), bin.begin(), bin.end());
        return out;
    }();
    return file;
}

void BM_Load_Ours(benchmark::State& state) {
    const Testing::Bytes& file = OurFile();
    for (auto _ : state) {
        HRiff riff = RiffOpen(RIFF_OPEN_KEEP_DATA, uint32_t(file.size()), file.data());
        CModelGeometry geometry;
        CModelSkeleton skeleton;
        ModelReadStringList(riff, MODEL_CHUNK_TEX_PATHS, &geometry.m_texPaths);
        uint32_t bytes = 0;
        const void* data = RiffChunkRead(riff, MODEL_CHUNK_GEOMETRY, &bytes);
        // A result other than zero means failure here, the reverse of the tinygltf call in
        // BM_Load_Peer, which returns true on success.
        if (ModelReadGeometry(&geometry, static_cast<const uint8_t*>(data), bytes))
            state.SkipWithError("geometry");
        // The chunk is released only after the reader has finished with the data pointer, and the
        // same order holds for the skeleton below.
        RiffChunkRelease(riff, MODEL_CHUNK_GEOMETRY);
        data = RiffChunkRead(riff, MODEL_CHUNK_SKELETON, &bytes);
        if (ModelReadSkeleton(&skeleton, static_cast<const uint8_t*>(data), bytes))
            state.SkipWithError("skeleton");
        RiffChunkRelease(riff, MODEL_CHUNK_SKELETON);
        benchmark::DoNotOptimize(geometry.m_geosets[0].vertices.Ptr());
        // Emptying the results and closing the container fall inside the timed loop, just as the
        // peer's model is destroyed at the end of each of its rounds.
        geometry.Empty();
        skeleton.Empty();
        RiffClose(riff);
    }
}

void BM_Load_Peer(benchmark::State& state) {
    const std::vector<unsigned char>& file = PeerFile();
    for (auto _ : state) {
        // Loader, model and strings are made afresh each round, so nothing parsed earlier carries
        // over and their clean-up is timed too.
        tinygltf::TinyGLTF loader;
        tinygltf::Model model;
        std::string error, warning;
        if (!loader.LoadBinaryFromMemory(&model, &error, &warning, file.data(), uint32_t(file.size())))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(model.buffers.data());
    }
}

BENCHMARK(BM_Load_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load_Peer)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return BenchRunWithRatios(argc, argv);
}
