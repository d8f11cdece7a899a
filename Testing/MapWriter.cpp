#include "Testing/MapWriter.h"

#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cstring>

namespace Testing {

void PutU8(Bytes* out, uint8_t value) {
    out->push_back(value);
}
void PutU16(Bytes* out, uint16_t value) {
    out->push_back(uint8_t(value));
    out->push_back(uint8_t(value >> 8));
}
void PutU32(Bytes* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(value >> (8 * i)));
}
void PutF32(Bytes* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}
void PutText(Bytes* out, const std::u16string& text) {
    for (char16_t c : text)
        PutU16(out, uint16_t(c));
    PutU16(out, 0);
}

uint32_t MapChunkDataId(uint32_t kind, uint32_t stage) {
    return kind | stage << 28;
}
uint32_t MapChunkDependencyId(uint32_t kind, uint32_t stage) {
    return kind | stage << 28 | 0x1000000;
}

MapWriter& MapWriter::Chunk(uint32_t id, const Bytes& bytes) {
    for (auto& chunk : m_chunks) {
        if (chunk.first == id) {
            chunk.second = bytes;
            return *this;
        }
    }
    m_chunks.emplace_back(id, bytes);
    return *this;
}

MapWriter& MapWriter::Remove(uint32_t id) {
    m_chunks.erase(
        std::remove_if(m_chunks.begin(), m_chunks.end(), [id](const auto& c) { return c.first == id; }),
        m_chunks.end());
    return *this;
}

Bytes MapWriter::Save(uint8_t containerType) const {
    Bytes out = {'f', 'f', 'l', 'h', containerType};
    for (const auto& chunk : m_chunks) {
        PutU32(&out, chunk.first);
        PutU32(&out, uint32_t(chunk.second.size()));
        out.insert(out.end(), chunk.second.begin(), chunk.second.end());
    }
    return out;
}

Bytes MapWriter::DependencyList(const std::vector<std::u16string>& names, uint32_t signature,
                                uint8_t version) {
    Bytes out;
    PutU32(&out, signature);
    PutU8(&out, version);
    for (const auto& name : names)
        PutText(&out, name);
    return out;
}

Bytes MapHeaderChunk(uint32_t version, uint32_t signature) {
    Bytes out;
    PutU32(&out, signature);
    PutU32(&out, version);
    return out;
}

uint32_t MapParamsKey(const std::u16string& filename) {
    return (StrHashI(filename.c_str() + 1, 0xFFFFFFFF) * 2) ^ StrHashI(filename.c_str(), 0xFFFFFFFF);
}

Bytes MapParamsChunk(const MapParamsFixture& params, const std::u16string& filename) {
    Bytes out;
    PutU32(&out, params.signature);
    PutU8(&out, params.format);
    for (float v : params.rect)
        PutF32(&out, v);
    PutU32(&out, params.flags);
    const uint32_t key = MapParamsKey(filename);
    for (uint32_t word : params.guid)
        PutU32(&out, word ^ key);
    return out;
}

Bytes MapMissionChunk(const MapMissionFixture& mission) {
    Bytes out;
    PutU32(&out, 0x40010020);
    PutU8(&out, 10);
    for (float v : mission.eye)
        PutF32(&out, v);
    for (float v : mission.target)
        PutF32(&out, v);
    for (const auto& list : mission.lists) {
        PutU16(&out, uint16_t(list.size()));
        for (const auto& s : list) {
            PutU32(&out, uint32_t(s.x));
            PutU32(&out, uint32_t(s.y));
            PutU8(&out, uint8_t(s.angle));
            PutU32(&out, s.value);
        }
    }
    PutU16(&out, uint16_t(mission.points.size()));
    for (const auto& p : mission.points) {
        PutF32(&out, p.first);
        PutF32(&out, p.second);
    }
    return out;
}

Bytes MapLightChunk(const std::vector<MapLightFixture>& lights, uint8_t version) {
    Bytes out;
    PutU32(&out, 0x4554494C);
    PutU8(&out, version);
    PutU16(&out, uint16_t(lights.size()));
    for (const auto& l : lights) {
        PutU32(&out, uint32_t(l.x));
        PutU32(&out, uint32_t(l.y));
        PutU32(&out, uint32_t(l.z));
        PutU32(&out, l.nearRange);
        PutU32(&out, l.farRange);
        out.insert(out.end(), l.color, l.color + 3);
        PutU8(&out, l.code);
    }
    return out;
}

Bytes MapVisDataChunk(uint32_t cellsX, uint32_t cellsY, const std::vector<MapVisCellFixture>& cells,
                      float allowance) {
    Bytes payload(size_t(cellsX) * cellsY * 4);
    for (uint32_t i = 0; i < cellsX * cellsY; ++i) {
        uint32_t offset = 0xFFFFFFFF;
        if (i < cells.size() && cells[i].present) {
            offset = uint32_t(payload.size());
            PutF32(&payload, cells[i].base);
            PutF32(&payload, cells[i].scale);
            payload.insert(payload.end(), cells[i].codes.begin(), cells[i].codes.end());
        }
        std::memcpy(payload.data() + i * 4, &offset, 4);
    }
    Bytes out;
    PutU32(&out, 0x44534956);
    PutU32(&out, 0);
    PutF32(&out, allowance);
    PutU32(&out, uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes CollisionChunk(const std::vector<CollOutlineFixture>& outlines, uint32_t totalPoints, uint8_t version) {
    uint32_t total = 0;
    for (const auto& o : outlines)
        total += uint32_t(o.points.size());
    Bytes out;
    PutU32(&out, 0xfa9a8550);
    PutU8(&out, version);
    PutU16(&out, uint16_t(outlines.size()));
    PutU16(&out, uint16_t(totalPoints ? totalPoints : total));
    for (const auto& o : outlines) {
        PutU8(&out, uint8_t(o.points.size()));
        for (const auto& p : o.points) {
            PutU32(&out, uint32_t(p.x));
            PutU32(&out, uint32_t(p.y));
            PutU8(&out, p.flags);
        }
    }
    return out;
}

Bytes LocationsChunk(const std::vector<std::pair<uint8_t, std::vector<LocEntryFixture>>>& lists,
                     bool endTag) {
    Bytes out;
    PutU32(&out, 0x090923f8);
    PutU32(&out, 0);
    for (const auto& [tag, entries] : lists) {
        PutU8(&out, tag);
        PutU32(&out, uint32_t(2 + entries.size() * 16));
        PutU16(&out, uint16_t(entries.size()));
        for (const auto& e : entries) {
            PutF32(&out, e.x);
            PutF32(&out, e.y);
            PutU32(&out, e.a);
            PutU32(&out, e.b);
        }
    }
    if (endTag) {
        PutU8(&out, 255);
        PutU32(&out, 0);
    }
    return out;
}

Bytes MapClientFixture(const std::u16string& filename, uint32_t stage) {
    MapWriter writer;
    writer.Data(0, stage, MapHeaderChunk());
    writer.Data(12, stage, MapParamsChunk(MapParamsFixture(), filename));
    MapMissionFixture mission;
    mission.lists[0] = {{100, 200, 127, 7}};
    mission.points = {{1.5f, 2.5f}};
    writer.Data(7, stage, MapMissionChunk(mission));
    writer.Data(15, stage, MapLightChunk({{10, 20, -30, 100, 400, {1, 2, 3}, 128}}));
    writer.Data(14, stage, CollisionChunk({{{{0, 0, 0}, {100, 0, 1}, {100, 100, 0}}}}));
    writer.Data(10, stage, LocationsChunk({{0, {{1, 2, 3, 4}}}, {1, {}}}));
    // The layers' own chunks: a few bytes each, read by their stand-ins.
    for (uint32_t kind : {2u, 3u, 4u, 6u, 8u, 9u, 16u, 17u, 18u, 19u, 21u})
        writer.Data(kind, stage, Bytes{uint8_t(kind), 0xA5, 0x5A});
    writer.Dependencies(4, stage, {u"props\\tree.mdl", u"props\\rock.mdl"});
    return writer.Save(stage == 2 ? 3 : 1);
}

}  // namespace Testing
