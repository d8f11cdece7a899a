// The map window's camera and layers, shared by the window and the layers' own file.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"
#include "Game/Ui/Game/Map/GmMapMarkers.h"
#include "Game/Ui/Game/Map/GmMapWindow.h"

#include <cstdint>
#include <memory>

// The camera: where the window looks, in map pixels (y downward), and how far it may go.
class CMapCamera {
public:
    CMapCamera(HFrame frame, bool missionImage);
    virtual ~CMapCamera() = default;
    // May change the visible size and centre (the fixed camera of a window cut by its parent).
    virtual void FitVisible(Vec2* size, Vec2* centre) const = 0;
    virtual float GetZoom() const = 0;
    virtual bool IsFree() const = 0;
    virtual void SetTarget(const Vec2& point, bool snap) = 0;

    void SetZoom(float zoom);
    Vec2 ClampCentre(const Vec2& point) const;
    Vec2 ScreenToMap(const Vec2& framePoint) const;
    Vec2 MapToGame(const Vec2& pixel) const;
    Vec2 GameToMap(const Vec2& position) const;
    // The visible size and centre after FitVisible.
    void Visible(Vec2* size, Vec2* centre) const;
    // Sets the view and projection for drawing in map pixels (x right, y = minus map y).
    void ApplyTransforms() const;
    // The map pixel of the agent the game view follows, else of the followed marker, else the
    // last point found; stored as the follow point.
    Vec2 GetFollowPoint();
    void Advance(float elapsed) { MathSpring2Update(&m_spring, elapsed); }

    Vec2 followPoint = {0, 0};
    HFrame frame;
    Vec2 frameSize = {1, 1};
    Spring2 m_spring = {1.0f, {0, 0}, {0, 0}, {0, 0}};
    uint32_t bounds[4] = {0, 0, 0, 0};
    uint32_t world = 0;
    uint32_t mapRect[4] = {0, 0, 0, 0};
    bool missionImage = false;
};

class CMapCameraFree : public CMapCamera {
public:
    using CMapCamera::CMapCamera;
    void FitVisible(Vec2*, Vec2*) const override {}
    float GetZoom() const override;
    bool IsFree() const override { return true; }
    void SetTarget(const Vec2& point, bool snap) override;
};

class CMapCameraFixed : public CMapCamera {
public:
    using CMapCamera::CMapCamera;
    void FitVisible(Vec2* size, Vec2* centre) const override;
    float GetZoom() const override { return 1.0f; }
    bool IsFree() const override { return false; }
    void SetTarget(const Vec2& point, bool snap) override;
};

class CMapLayer {
public:
    explicit CMapLayer(CMapCamera* camera) : m_camera(camera) {}
    virtual ~CMapLayer() = default;
    virtual GmMapLayerKind Kind() const = 0;
    virtual void Update(float) {}
    virtual bool OnMouseDown(const FrameMouseMsg&) { return false; }
    virtual void OnMouseMove(const FrameMouseMsg&) {}
    virtual void OnGameMessage(uint32_t, const void*) {}
    virtual void OnZoomChanged() {}
    virtual void Render() {}
    virtual void RenderOverlay() {}
    virtual void Inspect(GmMapWindowInfo*) const {}

protected:
    CMapCamera* m_camera;
};

// The layers, made by the window in its stacking order.
std::unique_ptr<CMapLayer> GmMapLayerWorldCreate(CMapCamera* camera);
std::unique_ptr<CMapLayer> GmMapLayerMissionImageCreate(CMapCamera* camera);
std::unique_ptr<CMapLayer> GmMapLayerFlagsCreate(CMapCamera* camera);
std::unique_ptr<CMapLayer> GmMapLayerMarkersCreate(CMapCamera* camera);
std::unique_ptr<CMapLayer> GmMapLayerAgentsCreate(CMapCamera* camera);

namespace GmMapWindowDetail {
void WinClose(const void* handle);
void WinSetIdentity(HGrModel model);
// A one-layer material of an archive image; null when the archive lacks it.
HGrMaterial WinImageMaterial(uint32_t fileId, uint32_t textureFlags, uint32_t op, uint32_t arg,
                             uint32_t materialFlags, uint32_t sort);
// A quad of four vertices (x, y, colour, u, v), triangles (0, 1, 2) and (2, 1, 3).
struct WinColorVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
constexpr uint32_t WIN_COLOR_FVF = 0x109;
void WinSetTooltip(HFrame frame, const char16_t* coded, const FrameMouseMsg& msg, const Vec2& size);
}  // namespace GmMapWindowDetail
