// Paging of the world picture's detailed chunks: the chunks around the visible rectangle are
// opened, decoded one per update, faded in over a quarter second and dropped ten seconds after the
// view last touched them. Loading goes through GmMapChunkLoader, which owns the files, textures
// and models; the table decides when.
//
// Main thread only.
#pragma once

#include "Base/Rtl/Math.h"

#include <cstdint>
#include <list>
#include <map>

constexpr float GM_MAP_CHUNK_FADE = 0.25f;      // seconds to fade a new chunk in
constexpr float GM_MAP_CHUNK_LIFETIME = 10.0f;  // seconds a chunk outlives its last touch

// Handles are the loader's own; 0 is none.
class GmMapChunkLoader {
public:
    virtual ~GmMapChunkLoader() = default;
    // Starts reading the chunk's image; 0 when the chunk has none.
    virtual uint64_t Open(uint32_t chunkX, uint32_t chunkY) = 0;
    virtual bool Ready(uint64_t file) = 0;
    // The file's image as a texture; 0 when it does not decode.
    virtual uint64_t Decode(uint64_t file) = 0;
    // Whether the device draws the two-stage chunk material; asked once per table.
    virtual bool ValidateMaterial(uint64_t texture) = 0;
    // The chunk's model, which takes the texture.
    virtual uint64_t MakeModel(uint64_t texture, uint32_t chunkX, uint32_t chunkY) = 0;
    virtual void Close(uint64_t file) = 0;
    virtual void ReleaseTexture(uint64_t texture) = 0;
    virtual void ReleaseModel(uint64_t model) = 0;
};

struct GmMapChunk {
    uint32_t x, y;
    float fade = GM_MAP_CHUNK_FADE;
    uint64_t file = 0;
    float lastUsed = 0;
    uint64_t model = 0;
    bool loading = false;
    bool fading = false;
};

class GmMapChunkTable {
public:
    GmMapChunkTable(GmMapChunkLoader* loader, uint32_t chunkCX, uint32_t chunkCY);
    ~GmMapChunkTable();
    GmMapChunkTable(const GmMapChunkTable&) = delete;
    GmMapChunkTable& operator=(const GmMapChunkTable&) = delete;

    // The visible rectangle in world-map pixels: sets the window of chunks and touches them.
    void SetVisibleRect(const Rect& visible);
    // Advances the clock; loads at most one chunk, fades, touches the window and evicts.
    void Update(float elapsed);
    // Rebuilds the models of loaded chunks in [x0, x1) x [y0, y1) (after the explored map changed).
    template <typename F>
    void ForLoaded(int64_t x0, int64_t y0, int64_t x1, int64_t y1, F&& f) const {
        for (const auto& [key, chunk] : m_chunks)
            if (chunk.model && chunk.x >= x0 && chunk.x < x1 && chunk.y >= y0 && chunk.y < y1)
                f(chunk);
    }
    // The chunks of the window with a model, row by row, with their opacity factor.
    template <typename F>
    void ForDrawn(F&& f) const {
        for (uint32_t j = 0; j < m_windowCY; ++j)
            for (uint32_t i = 0; i < m_windowCX; ++i) {
                const int64_t x = m_windowX + int64_t(i), y = m_windowY + int64_t(j);
                if (x < 0 || y < 0 || x >= m_chunkCX || y >= m_chunkCY)
                    continue;
                const auto it = m_chunks.find(Key(uint32_t(x), uint32_t(y)));
                if (it != m_chunks.end() && it->second.model)
                    f(it->second, it->second.fade > 0 ? 1.0f - 4.0f * it->second.fade : 1.0f);
            }
    }

    const GmMapChunk* Find(uint32_t x, uint32_t y) const;
    uint32_t Count() const { return (uint32_t)m_chunks.size(); }
    uint32_t MaterialFlags() const { return m_materialFlags; }
    uint32_t WindowCX() const { return m_windowCX; }
    uint32_t WindowCY() const { return m_windowCY; }
    int64_t WindowX() const { return m_windowX; }
    int64_t WindowY() const { return m_windowY; }
    float Clock() const { return m_clock; }

private:
    static uint64_t Key(uint32_t x, uint32_t y) { return uint64_t(x) << 32 | y; }
    void Touch();
    bool LoadOne(GmMapChunk& chunk);
    void Free(GmMapChunk& chunk);

    GmMapChunkLoader* m_loader;
    uint32_t m_chunkCX, m_chunkCY;
    std::map<uint64_t, GmMapChunk> m_chunks;
    std::list<GmMapChunk*> m_loading;
    std::list<GmMapChunk*> m_fadingList;
    uint32_t m_materialFlags = 1;  // 1 unchecked, 2 accepted, 0 rejected for good
    float m_clock = 0;
    uint32_t m_windowCX = 0, m_windowCY = 0;
    int64_t m_windowX = 0, m_windowY = 0;
    float m_sourceW = 0, m_sourceH = 0;
};
