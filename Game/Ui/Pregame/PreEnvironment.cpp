/*
 * Public calls do the shared bookkeeping and pass the chapter's own work to the On... hooks. Load
 * sets the flag that ApplyEnvironment asserts and Release checks before unloading. The free
 * functions choose a chapter, set a pass's view and drive the wind from the scene's clock.
 */
#include "Game/Ui/Pregame/PreEnvironment.h"

#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/PostProc.h"

#include <cmath>

void CPreEnvironment::Release() {
    if (m_loaded) {
        OnUnload();
        m_loaded = 0;
    }
    DEL(this);
}

void CPreEnvironment::Load() {
    ModelSetView(0, 0, 0, 0, 1, 0);
    PostProcResetParams();
    OnLoad();
    m_activated = 1;
    m_loaded = 1;
}

void CPreEnvironment::ApplyEnvironment() {
    ASSERT(m_loaded);
    OnApplyEnvironment();
}

void CPreEnvironment::Render(float seconds, const Vec3& eye, const Vec3& lookAt) {
    OnDraw(seconds, eye, lookAt);
}

void CPreEnvironment::SetSelected(UiChModel* model) {
    // Stored before the hook runs, so OnSelect already sees the new model through Selected(); null
    // is passed on too.
    m_selected = model;
    OnSelect(model);
}

uint32_t CPreEnvironment::HasCameraPath() {
    return 0;
}

uint32_t CPreEnvironment::WantsHighQualityMaterials() {
    return 1;
}

uint32_t CPreEnvironment::GetCamera(float seconds, Vec3* eye, Vec3* lookAt, float* fov) {
    return OnGetCamera(seconds, eye, lookAt, fov);
}

void CPreEnvironment::OnSelect(UiChModel*) {}

uint32_t CPreEnvironment::OnGetCamera(float, Vec3*, Vec3*, float*) {
    return 0;
}

uint32_t PreChapterForScene(uint32_t value) {
    // Comparing before adding keeps 0xFFFFFFFF from wrapping round to chapter 0.
    return value <= 2 ? value + 1 : 4;
}

CPreEnvironment* PreChapterCreate(uint32_t chapter) {
    switch (chapter) {
        case 1:
            return PreChapter1Create();
        case 2:
            return PreChapter2Create();
        case 3:
            return PreChapter3Create();
        default:
            return PreChapter4Create();
    }
}

void PreSceneSetView(const Vec3& eye, const Vec3& target, const Vec3& up, bool mirror, bool centred) {
    Vec3 e = eye;
    Vec3 t = target;
    if (centred) {
        // The target shifts before the eye's x and y are cleared; z stays, so eye (100, 50, -90)
        // and target (100, 49, -90) become (0, 0, -90) and (0, -1, -90).
        t.x -= e.x;
        t.y -= e.y;
        e.x = 0;
        e.y = 0;
    }
    if (mirror) {
        e.z = -e.z;
        t.z = -t.z;
    }
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &e, &t, &up);
}

Vec3 PreSceneWind(float t) {
    // Only the direction varies: at t = 0 this is about (0.124, 0), which normalises to (1, 0) and
    // gives a wind of (5.6, 0, 0).
    Vec3 d = {std::sin(3.223f * t + 0.1243123f), std::sin(2.223f * t), 0.0f};
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Both sines vanish together only on a measure-zero set; keep the wind still there.
    if (length > 0.0f) {
        d.x /= length;
        d.y /= length;
    }
    return {5.6f * d.x, 5.6f * d.y, 0.0f};
}

void PreSceneUpdateWind(CPreEnvironment* scene, float seconds) {
    scene->m_windClock += seconds;
    ModelSetWind(PreSceneWind(scene->m_windClock));
}
