/*
 * Decides which picture chunks are held in memory and when each is opened, decoded and freed.
 * SetVisibleRect sets a window of chunks, Touch stamps those in it with the clock and opens the
 * new ones, and Update decodes, fades and evicts. The loading and fading lists point into
 * m_chunks, which works because std::map entries stay in place; Free must unlink a chunk before
 * its entry is erased. The loader has to outlive the table, since the destructor still calls it.
 */
#include "Game/Ui/Game/Map/GmMapChunks.h"

#include "Base/Os/Assert.h"
#include "Game/Ui/Game/Map/GmMapExplored.h"

#include <cmath>

namespace {

constexpr float WINDOW_TOLERANCE = 0.01f;

}  // namespace

GmMapChunkTable::GmMapChunkTable(GmMapChunkLoader* loader, uint32_t chunkCX, uint32_t chunkCY)
    : m_loader(loader), m_chunkCX(chunkCX), m_chunkCY(chunkCY) {
    ASSERT(loader);
}

GmMapChunkTable::~GmMapChunkTable() {
    for (auto& [key, chunk] : m_chunks)
        Free(chunk);
}

const GmMapChunk* GmMapChunkTable::Find(uint32_t x, uint32_t y) const {
    const auto it = m_chunks.find(Key(x, y));
    return it == m_chunks.end() ? nullptr : &it->second;
}

void GmMapChunkTable::SetVisibleRect(const Rect& v) {
    // A rectangle from a broken camera must not turn into a window of billions of chunks.
    if (!std::isfinite(v.x0) || !std::isfinite(v.y0) || !std::isfinite(v.x1) || !std::isfinite(v.y1))
        return;
    const float w = v.x1 - v.x0, h = v.y1 - v.y0;
    // Float noise from panning must not change the window's size, so it is worked out again only
    // on a real change.
    if (std::fabs(w - m_sourceW) > WINDOW_TOLERANCE || std::fabs(h - m_sourceH) > WINDOW_TOLERANCE) {
        m_sourceW = w;
        m_sourceH = h;
        // One extra chunk because the rectangle rarely starts on a chunk edge: a width of 2.5
        // chunks can touch 4. The limits are applied as doubles, since casting an out-of-range
        // value to uint32_t is undefined.
        const double cx = std::ceil(double(w) / GM_MAP_CHUNK_SIZE) + 1;
        const double cy = std::ceil(double(h) / GM_MAP_CHUNK_SIZE) + 1;
        m_windowCX = uint32_t(std::fmin(std::fmax(cx, 0.0), double(m_chunkCX) + 1));
        m_windowCY = uint32_t(std::fmin(std::fmax(cy, 0.0), double(m_chunkCY) + 1));
    }
    // Floor, not truncation: a left edge half a chunk before the picture gives -1, which Touch
    // skips, rather than 0.
    m_windowX = int64_t(std::floor(double(v.x0) / GM_MAP_CHUNK_SIZE));
    m_windowY = int64_t(std::floor(double(v.y0) / GM_MAP_CHUNK_SIZE));
    Touch();
}

void GmMapChunkTable::Touch() {
    for (uint32_t j = 0; j < m_windowCY; ++j) {
        for (uint32_t i = 0; i < m_windowCX; ++i) {
            const int64_t x = m_windowX + int64_t(i), y = m_windowY + int64_t(j);
            if (x < 0 || y < 0 || x >= m_chunkCX || y >= m_chunkCY)
                continue;
            const uint64_t key = Key(uint32_t(x), uint32_t(y));
            const auto it = m_chunks.find(key);
            if (it != m_chunks.end()) {
                it->second.lastUsed = m_clock;
                continue;
            }
            // After the material is rejected no new chunks are opened, though those already held
            // are still touched.
            if (!m_materialFlags)
                continue;
            // The entry stays even when Open returns 0, so a chunk without an image is not asked
            // for again on every touch.
            GmMapChunk& chunk = m_chunks[key];
            chunk.x = uint32_t(x);
            chunk.y = uint32_t(y);
            chunk.lastUsed = m_clock;
            chunk.file = m_loader->Open(chunk.x, chunk.y);
            if (chunk.file) {
                chunk.loading = true;
                m_loading.push_back(&chunk);
            }
        }
    }
}

// True when the chunk is done loading, with or without a model.
bool GmMapChunkTable::LoadOne(GmMapChunk& chunk) {
    ASSERT(!chunk.model);
    ASSERT(chunk.file);
    // False leaves the chunk in the loading list for a later update.
    if (!m_materialFlags || !m_loader->Ready(chunk.file))
        return false;
    const uint64_t texture = m_loader->Decode(chunk.file);
    if (!texture) {
        // A corrupt image is tried once; the chunk stays without a model until evicted.
        m_loader->Close(chunk.file);
        chunk.file = 0;
        return true;
    }
    // The first decoded texture settles the material for the whole table. On rejection no model
    // takes the texture, so it is released here; the file stays open until Free.
    if (m_materialFlags == 1) {
        if (!m_loader->ValidateMaterial(texture)) {
            m_materialFlags = 0;
            m_loader->ReleaseTexture(texture);
            return true;
        }
        m_materialFlags = 2;
    }
    chunk.model = m_loader->MakeModel(texture, chunk.x, chunk.y);
    return true;
}

void GmMapChunkTable::Update(float elapsed) {
    m_clock += elapsed;
    for (auto it = m_loading.begin(); it != m_loading.end(); ++it) {
        GmMapChunk* chunk = *it;
        // A chunk whose file is not ready does not hold up those behind it.
        if (!LoadOne(*chunk))
            continue;
        // This invalidates the iterator, so the loop must end in this pass; a failed decode also
        // uses up the update's one load.
        m_loading.erase(it);
        chunk->loading = false;
        if (chunk->model) {
            chunk->fading = true;
            m_fadingList.push_back(chunk);
        }
        break;  // one decode per update
    }
    for (auto it = m_fadingList.begin(); it != m_fadingList.end();) {
        GmMapChunk* chunk = *it;
        // The fade counts down from 0.25, starting in the update that made the model; ForDrawn
        // turns 0.125 left into half opacity.
        chunk->fade -= elapsed;
        if (chunk->fade <= 0) {
            chunk->fading = false;
            it = m_fadingList.erase(it);
        } else {
            ++it;
        }
    }
    // Must come before eviction: it stamps the window with the new clock, so even a long frame
    // cannot drop a visible chunk.
    Touch();
    for (auto it = m_chunks.begin(); it != m_chunks.end();) {
        if (m_clock - it->second.lastUsed >= GM_MAP_CHUNK_LIFETIME) {
            Free(it->second);
            it = m_chunks.erase(it);
        } else {
            ++it;
        }
    }
}

void GmMapChunkTable::Free(GmMapChunk& chunk) {
    // The flags tell which list holds the chunk, which spares a search of the others.
    if (chunk.loading)
        m_loading.remove(&chunk);
    if (chunk.fading)
        m_fadingList.remove(&chunk);
    chunk.loading = chunk.fading = false;
    if (chunk.file)
        m_loader->Close(chunk.file);
    if (chunk.model)
        m_loader->ReleaseModel(chunk.model);
    chunk.file = chunk.model = 0;
}
