// A small line-of-sight scene for the tests: collision files in a temporary folder, prop and zone
// placement records naming them, and the layer built, bloated and loaded from them.
#pragma once

#include "Engine/Map/Sight/StInt.h"
#include "Testing/SightFixture.h"
#include "Testing/Testing.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace SightTesting {

constexpr Rect ST_MAP_RECT{-1000.0f, -1000.0f, 1000.0f, 1000.0f};

// Facing +y and standing up (-z), a placement's model space is the world moved to its position.
constexpr Vec3 FORWARD{0.0f, 1.0f, 0.0f};
constexpr Vec3 UP{0.0f, 0.0f, -1.0f};

inline std::vector<uint8_t> Stripped() {
    return {'T', 'H', 'G', 'S', 2, 0, 0, 0, 255};
}

class CScene {
public:
    // A collision file of these solids; the name stays valid as long as the scene.
    const char16_t* Model(const std::string& name, const std::vector<Testing::SightSolid>& solids) {
        Testing::WriteFileBytes(m_dir.File(name), Testing::SightCollisionFile(solids));
        return Name(name);
    }
    // The full path of a file in the scene's folder, written or not.
    const char16_t* Name(const std::string& name) {
        m_names.push_back(Testing::Wide(m_dir.File(name)));
        return m_names.back().c_str();
    }
    // A box model (kind 4: flags 8) of half-size h around the model's origin.
    const char16_t* Box(const std::string& name, float h, uint32_t kind = 4) {
        return Model(name, {{kind, Testing::SightBox(-h, -h, -h, h, h, h)}});
    }
    PropsPlacement& Prop(const char16_t* file, const Vec3& position, uint32_t key = ST_KEY_NONE,
                         float scale = 1.0f, uint32_t flags = 0) {
        props.push_back(
            PropsPlacement{file, position, FORWARD, UP, scale, key, flags, uint32_t(props.size())});
        return props.back();
    }
    StBuildInput Input() const {
        StBuildInput input;
        input.props = props.data();
        input.propCount = uint32_t(props.size());
        input.zones = zones.data();
        input.zoneCount = uint32_t(zones.size());
        return input;
    }
    std::vector<uint8_t> Bloat(const Rect& mapRect = ST_MAP_RECT) const {
        const std::vector<uint8_t> stripped = Stripped();
        TArray<uint8_t> out;
        EXPECT_TRUE(StBloat(mapRect, uint32_t(stripped.size()), stripped.data(), Input(), &out));
        return std::vector<uint8_t>(out.begin(), out.end());
    }
    CSight* Load(const Rect& mapRect = ST_MAP_RECT) const {
        const std::vector<uint8_t> chunk = Bloat(mapRect);
        return StLoad(mapRect, mapRect, chunk.data(), uint32_t(chunk.size()));
    }

    std::vector<PropsPlacement> props;
    std::vector<ZnPlacement> zones;

private:
    Testing::TempDir m_dir;
    std::deque<std::u16string> m_names;
};

// The blocks of a built layer.
struct Blocks {
    TArray<uint8_t> nodes, placements, models;
    explicit Blocks(const StBuildInput& input, const Rect& mapRect = ST_MAP_RECT) {
        StBuild(input, mapRect, &nodes, &placements, &models);
    }
};

// One node of a nodes block.
struct Node {
    uint32_t children[2];
    float split;
    std::vector<uint32_t> indices;
};
inline Node ReadNode(const TArray<uint8_t>& nodes, uint32_t offset) {
    Node node{{StLoadU32(nodes.Ptr() + offset), StLoadU32(nodes.Ptr() + offset + 4)},
              StLoadF32(nodes.Ptr() + offset + 8),
              {}};
    const uint32_t count = StLoadU32(nodes.Ptr() + offset + 12);
    for (uint32_t i = 0; i < count; ++i)
        node.indices.push_back(StLoadU32(nodes.Ptr() + offset + 16 + 4 * i));
    return node;
}

}  // namespace SightTesting
