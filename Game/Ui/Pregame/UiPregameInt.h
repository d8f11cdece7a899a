// The scene object of the pre-game frame, shared by the frame procedure and its camera.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Math.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"
#include "Game/Ui/Char/UiChSummary.h"

#include <cstdint>

class CPreEnvironment;
struct UiChModel;

constexpr uint32_t UI_PREGAME_NONE = ~0u;
constexpr uint32_t UI_PREGAME_NAME_CHARS = 20;

struct UiPregameSlot {
    UiChSummary summary;
    UiChModel* model = nullptr;  // one reference held
    char16_t name[UI_PREGAME_NAME_CHARS + 1] = {};
};

// Camera states.
enum : uint32_t {
    UI_PREGAME_CAMERA_LOGIN = 0,
    UI_PREGAME_CAMERA_CREATE = 1,
    UI_PREGAME_CAMERA_CLOSE_UP = 2,
    UI_PREGAME_CAMERA_SELECT = 3,
};

struct UiPregameScene {
    HFrame frame = 0;
    uint32_t chapterIndex = 4;
    CPreEnvironment* chapter = nullptr;

    Spring pitch = {1.0f, 0, 0, 0};
    Spring2 lookAtOffset = {1.0f, {-50, 75}, {-50, 75}, {0, 0}};
    Spring distance = {1.0f, 100, 100, 0};
    Spring fov = {1.0f, 1.308997f, 1.308997f, 0};
    Spring yaw = {1.0f, 0, 0, 0};
    uint32_t cameraState = UI_PREGAME_CAMERA_LOGIN;
    Vec3 eye = {0, 0, 0};
    Vec3 lookAt = {0, 0, 0};
    float modelHeight = 70;
    float modelCentre[2] = {70, 70};

    TArray<HGrModel> renderList{64};
    uint32_t charCreation = UI_PREGAME_NONE;
    uint32_t selected = UI_PREGAME_NONE;
    uint32_t savedSelected = UI_PREGAME_NONE;
    TArray<UiPregameSlot*> slots{2};
    uint32_t createSlot = UI_PREGAME_NONE;
    TArray<uint32_t> deferred{16};  // slot indexes whose appearance files are still on their way
};

// The campaign whose starter outfit a slot wears while its own parts download.
uint32_t UiPregameSlotCampaign(const UiChSummary& summary);
// The scene of the frame that exists, or null.
UiPregameScene* UiPregameGetScene();

// ---- Camera ----
uint32_t UiPregameCameraMask(uint32_t state);
void UiPregameOrbit(const UiPregameScene& scene, bool targets, Vec3* eye, Vec3* lookAt);
// The field-of-view mode handed to the frame's 3-D view.
uint32_t UiPregameViewMode(const UiPregameScene& scene);
void UiPregameSetCameraState(UiPregameScene* scene, uint32_t state);
void UiPregameResetCamera(UiPregameScene* scene);
void UiPregameReframe(UiPregameScene* scene, bool applyComposite);
// The visible height at the character and the height target for a model height (state 1 reads the
// model's centre instead).
float UiPregameVisibleHeight(const Vec3& eye, const Vec3& base, const Vec3& nearTop, const Vec3& nearBottom);
float UiPregameHeightTarget(uint32_t state, float visible, float modelHeight, float centreSecond);
void UiPregamePrepare(UiPregameScene* scene, float dt);
void UiPregameRender3d(UiPregameScene* scene, float seconds);
uint32_t UiPregameMouseDown(UiPregameScene* scene, const FrameMouseMsg& msg);
void UiPregameMouseDelta(UiPregameScene* scene, const FrameMouseMsg& msg);
void UiPregameMouseWheel(UiPregameScene* scene, const FrameMouseMsg& msg);
void UiPregameCreationBand(UiPregameScene* scene, float out[2]);
float UiPregameWrapAngle(float angle);
UiChModel* UiPregamePresentedModel(const UiPregameScene& scene);
