// The game view's world drawing: the view transform from the camera, the models of each frame and
// the post-processing pass.
#include "Base/Os/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/PostProc.h"
#include "Game/AgentView/AgentView.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Param/Param.h"
#include "Game/Ui/Game/GmViewInt.h"

#include <cmath>

namespace GmViewDetail {
namespace {

const Vec3 UP = {0.0f, 0.0f, -1.0f};
constexpr uint32_t PARAM_FLAG_PLAIN_VIEW = 25;

// Corners beyond the world's reach, or not numbers at all, mean the camera broke down.
bool BoundValid(float value) {
    return std::isfinite(value) && value >= -FRUSTUM_LIMIT && value <= FRUSTUM_LIMIT;
}

}  // namespace

void ApplyCamera(HFrame frame, const Vec3& eye, const Vec3& target, float viewAngle) {
    State& s = View();
    s.lastEye = eye;
    s.lastTarget = target;
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &UP);
    if (viewAngle == 0.0f)
        AssertFailed("fov != 0.0f", __FILE__, __LINE__);
    const uint32_t mode = (CinematicCliIsPlaying() || ParamGetFlag(PARAM_FLAG_PLAIN_VIEW)) ? 0 : 2;
    FrameSet3dView(frame, viewAngle, FAR_PLANE, mode);
    // Near corners first, each in the order (-1, -1), (-1, 1), (1, -1), (1, 1).
    Vec3 corners[8];
    for (uint32_t i = 0; i < 8; ++i) {
        const float x = (i & 2) ? 1.0f : -1.0f;
        const float y = (i & 1) ? 1.0f : -1.0f;
        GrTransformScreenToWorld(&corners[i], x, y, i >= 4);
    }
    bool valid = true;
    for (const Vec3& c : corners)
        valid = valid && BoundValid(c.x) && BoundValid(c.y) && BoundValid(c.z);
    if (valid)
        return;
    LogMsg(LOG_ERROR, "Invalid frustum:");
    LogMsg(LOG_ERROR, "Fov = %f", double(viewAngle));
    LogMsg(LOG_ERROR, "Position = %f, %f, %f", double(eye.x), double(eye.y), double(eye.z));
    LogMsg(LOG_ERROR, "Target = %f, %f, %f", double(target.x), double(target.y), double(target.z));
    LogMsg(LOG_ERROR, "Fov = %f", double(viewAngle));
    for (uint32_t i = 0; i < 8; ++i)
        LogMsg(LOG_ERROR, "Point %u: %f, %f, %f", i, double(corners[i].x), double(corners[i].y),
               double(corners[i].z));
    GrTransformIdentity(GR_TRANSFORM_VIEW);
}

void PrepareFrame(HFrame frame, float elapsed) {
    State& s = View();
    s.renderModels.Clear();
    const bool draws = MapIsCreated() && s.viewAngle != 0.0f;
    uint32_t first = 0;
    uint32_t count = 0;
    if (draws) {
        ModelUpdate(elapsed);
        Vec3 viewDir = {};
        MapUpdate(elapsed, s.eye, s.target, UP, &viewDir);
        ModelSetView(s.eye.x, s.eye.y, s.eye.z, viewDir.x, viewDir.y, viewDir.z);
        MapSetRenderPhase(1);
        AvRender(elapsed, &s.renderModels, &first, &count);
        // The agents' models are given this frame's frustum with the map's; the last one goes.
        if (count)
            GrModelResetFrustum(count, s.renderModels.Ptr() + first);
        MapSetRenderPhase(0);
    }
    PickAndCursor(frame);
    // The map draws through the device's frustums and targets: with no device (a world kept
    // without one) the frame stops at the agents' collection and the pick.
    if (!draws || !GrDeviceIsCreated())
        return;
    ModelViewPush();
    if (s.flags & GM_VIEW_FLAG_AGENTS_TO_MAP)
        MapBuildRenderModels(elapsed, count, s.renderModels.Ptr() + first);
    else
        MapBuildRenderModels(elapsed, 0, nullptr);
    ModelViewPop();
    uint32_t clear = 0;
    MapRenderModels(elapsed, &s.renderModels, nullptr, &clear, &s.clearColor);
    if (clear)
        s.flags |= GM_VIEW_FLAG_CLEAR;
    else
        s.flags &= ~GM_VIEW_FLAG_CLEAR;
    GrDeviceFlush(nullptr);
}

void Render3d() {
    State& s = View();
    if (s.flags & GM_VIEW_FLAG_CINEMATIC_PENDING)
        return;
    if ((s.flags & GM_VIEW_FLAG_WORLD_MAP) && !s.showMask[GM_VIEW_CHILD_WORLD_MAP])
        return;
    if (s.viewAngle == 0.0f)
        return;
    PostProcRender(&s.renderModels, nullptr, (s.flags & GM_VIEW_FLAG_CLEAR) ? 1 : 0, s.clearColor);
}

}  // namespace GmViewDetail

void GmViewApplyCamera(HFrame view, const Vec3& eye, const Vec3& target, float viewAngle) {
    GmViewDetail::ApplyCamera(view, eye, target, viewAngle);
}

void GmViewPrepareFrame(HFrame view, float elapsed) {
    GmViewDetail::PrepareFrame(view, elapsed);
}
