// Drawing helpers that many windows share (the highlight behind list entries, the bottom band of
// the pre-game screens, the loading screen's border band, a textured quad for model widgets) and
// three small frame procedures; and the account's unlock credits by unlock type.
#pragma once

#include "Engine/Frame/FrameModel.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"

#include <cstdint>
#include <vector>

// Draws the selected and highlighted frame (grown by 2 on every side) on the layer; 0 and
// nothing drawn when neither state is set.
uint32_t UiArtSetHighlight(HFrame frameId, const GrRect& rect, uint32_t layer, uint32_t selected,
                           uint32_t highlighted, HGrModel* outModel);
// The 64-unit band along the bottom of a screen width wide.
void UiArtCreateLayer(HFrame frameId, const float* width, uint32_t layer);
// The loading screen's border band along the top of a screen of the size.
void UiArtCreateBorderModel(HFrame frameId, const Vec2* size, uint32_t layer);
// A model of the geometry textured with the art file (texture flags as given, op 7 / 18, material
// flags 0x20003E0) as the layer's only model; nothing when the art does not load.
void UiArtSetLayerGeometry(HFrame frameId, uint32_t artFile, uint32_t textureFlags,
                           const FrameModelGeometry& g, uint32_t layer);
// The band's eight vertices (four columns by two rows, the row y = H first in each column) and
// its 18 indices.
void UiArtBorderGeometry(float width, float height, FrameModelGeometry* out);
// A quad of width x height with n texture-coordinate sets; the vertex format is position plus n
// sets (1 | ((1 << n) - 1) << 8).
HGrGeoset UiArtCreateQuadGeoset(const Vec2* size, uint32_t n, const Vec2* origins, const Vec2* sizes);
uint32_t UiArtQuadFormat(uint32_t n);
// The quad's vertex words: four vertices of a position and n pairs each.
std::vector<float> UiArtQuadVertices(const Vec2& size, uint32_t n, const Vec2* origins, const Vec2* sizes);

uint32_t UiArtFieldIconProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiArtSmallButtonProc(const FrameMsgHdr& hdr, void* data, void* out);
uint32_t UiArtPanelProc(const FrameMsgHdr& hdr, void* data, void* out);
// The look of a button that opens a menu, added over any game button: its background art resting,
// while open or under the pointer, and disabled.
uint32_t UiArtDropButtonProc(const FrameMsgHdr& hdr, void* data, void* out);

constexpr uint32_t ACCOUNT_UNLOCK_TYPES = 5;
// The unlock type a feature's credits count for; ACCOUNT_UNLOCK_TYPES for none.
uint32_t UiAccountFeatureGetUnlockType(uint32_t feature);
// The name text of an unlock type and its credits left (features 44 and 2, 45 and 3 summed).
uint32_t UiAccountFeatureGetNameTextId(uint32_t unlockType);
uint32_t UiAccountFeatureCount(uint32_t unlockType);
