// The pre-game camera: it orbits the point where the chapter places the characters, moves smoothly
// between the login, creation, close-up and character-select states, keeps the presented character
// framed whatever its height, and yields to a chapter's own camera path while the login is up.
#include "Base/Os/Assert.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrTransform.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/Sound.h"
#include "Game/Composite/Composite.h"
#include "Game/Param/Param.h"
#include "Game/Ui/Char/UiChModel.h"
#include "Game/Ui/Pregame/PreEnvironment.h"
#include "Game/Ui/Pregame/UiCharModel.h"
#include "Game/Ui/Pregame/UiPregameInt.h"

#include <cmath>

namespace UiPregameCameraDetail {

constexpr float PI = 3.14159265358979f;
constexpr float FOV_WIDE = 1.308997f;
constexpr float FAR_PLANE = 48000.0f;
constexpr float PITCH_RAISED = 0.0190058f;
constexpr float TURN_PER_UNIT = 0.0013962634f;
constexpr float PITCH_MIN = -0.24504423f;
constexpr float PITCH_MAX = 0.9424779f;
constexpr float DISTANCE_MIN = 85.0f;
constexpr float DISTANCE_MAX = 250.0f;
constexpr float EMPTY_HEIGHT = 70.0f;
// World z grows downwards, so the up vector is negative z and heights in this code are subtracted
// from a base point's z.
constexpr Vec3 UP = {0, 0, -1};
constexpr uint32_t MASK_PITCH = 0x1;
constexpr uint32_t MASK_YAW = 0x2;
constexpr uint32_t MASK_ZOOM = 0x4;
constexpr uint32_t BUTTON_MIDDLE = 1;
constexpr uint32_t BUTTON_RIGHT = 2;
constexpr uint32_t HELD_MIDDLE = 1u << BUTTON_MIDDLE;
constexpr uint32_t HELD_RIGHT = 1u << BUTTON_RIGHT;

float AsFloat(uint32_t bits) {
    float value;
    static_assert(sizeof value == sizeof bits);
    __builtin_memcpy(&value, &bits, sizeof value);
    return value;
}

// Targets for one camera state, with angles in radians. yawZero turns the orbit back to yaw 0;
// without it the yaw stays where the login turn or the player's drag left it.
struct CameraStateRow {
    float pitch;
    float distance;
    float fov;
    bool yawZero;
};
// The creation distance is the float just above 120 and the close-up field of view the float just
// below 50 degrees: the framing rules compare against them.
const CameraStateRow CAMERA_STATES[4] = {
    {0.0f, 100.0f, FOV_WIDE, false},
    {PITCH_RAISED, AsFloat(0x42F00001), FOV_WIDE, false},
    {PITCH_RAISED, 85.0f, AsFloat(0x3F5F66F4), true},
    {PITCH_RAISED, 100.0f, FOV_WIDE, true},
};

// A zero-length vector comes back as zero, so the division is not reached with a length of 0.
Vec3 Normalised(Vec3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length <= 0.0f)
        return {0, 0, 0};
    return {v.x / length, v.y / length, v.z / length};
}

// The orbit centre is the chapter's slot placement, or the world origin while no chapter is set.
Vec3 Base(const UiPregameScene& scene) {
    Vec3 base = {0, 0, 0};
    if (scene.chapter)
        scene.chapter->GetSlotPlacement(&base, nullptr);
    return base;
}

// Ends a movement at once. The velocity is cleared as well, since a leftover one would carry the
// value past its target on the next update.
void Snap(Spring* spring) {
    spring->value = spring->target;
    spring->velocity = 0;
}

// For input that must act immediately: the target moves with the value, otherwise the spring would
// pull the value back to the old target.
void SetBoth(Spring* spring, float value) {
    spring->value = value;
    spring->target = value;
}

// Bounds of a model, with empty bounds (a model still loading) counting as a 70-high character.
void ModelBounds(UiChModel* model, float centre[2], float* height) {
    float heights[2] = {0, 0};
    float h = 0;
    UiChModelGetBounds(model, heights, &h);
    if (heights[0] == 0.0f && heights[1] == 0.0f) {
        centre[0] = centre[1] = EMPTY_HEIGHT;
        *height = EMPTY_HEIGHT;
        return;
    }
    centre[0] = heights[0];
    centre[1] = heights[1];
    *height = h;
}

void LookFrom(const Vec3& eye, const Vec3& target) {
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &UP);
}

// Positive z moves the eye away, negative z brings it closer. The distance is clamped to 85..250,
// so 13.75 closer from 90 stops at 85 and not at 76.25. States without the zoom bit ignore the
// call.
void Zoom(UiPregameScene* scene, float z) {
    if (!(UiPregameCameraMask(scene->cameraState) & MASK_ZOOM))
        return;
    float d = scene->distance.value + z;
    d = d < DISTANCE_MIN ? DISTANCE_MIN : (d > DISTANCE_MAX ? DISTANCE_MAX : d);
    SetBoth(&scene->distance, d);
}

}  // namespace UiPregameCameraDetail

// Indexed by camera state, with bits for pitch (1), yaw (2) and zoom (4). The login accepts no
// input, creation only turning, and the last two states all three. An unknown state gets 0 and so
// takes no input.
uint32_t UiPregameCameraMask(uint32_t state) {
    static const uint32_t masks[4] = {0, 2, 7, 7};
    return state < 4 ? masks[state] : 0;
}

// Brings an angle into the range above -PI up to and including PI, so a spring that later returns
// the yaw to 0 travels half a turn at most.
float UiPregameWrapAngle(float angle) {
    using UiPregameCameraDetail::PI;
    while (angle > PI)
        angle -= 2 * PI;
    while (angle <= -PI)
        angle += 2 * PI;
    return angle;
}

// With targets set, this gives the view the camera is heading for; otherwise the view at this
// moment. Offset x runs along the eye's own horizontal direction, not sideways, and offset y is a
// height. For the login's offset (-50, 75) at base 0, yaw 0, pitch 0 and distance 100, the look-at
// point is (0, -50, -75) and the eye (0, 50, -75): the camera looks across the base. A positive
// pitch raises the eye.
void UiPregameOrbit(const UiPregameScene& scene, bool targets, Vec3* eye, Vec3* lookAt) {
    const Vec3 base = UiPregameCameraDetail::Base(scene);
    const float p = targets ? scene.pitch.target : scene.pitch.value;
    const float d = targets ? scene.distance.target : scene.distance.value;
    const float y = targets ? scene.yaw.target : scene.yaw.value;
    const Vec2 offset = targets ? scene.lookAtOffset.target : scene.lookAtOffset.value;
    *lookAt = {base.x + offset.x * std::sin(y), base.y + offset.x * std::cos(y), base.z - offset.y};
    *eye = {lookAt->x + d * std::cos(p) * std::sin(y), lookAt->y + d * std::cos(p) * std::cos(y),
            lookAt->z - d * std::sin(p)};
}

// The chapter's camera path decides first, whatever the camera state; the old field of view flag
// counts only without one.
uint32_t UiPregameViewMode(const UiPregameScene& scene) {
    if (scene.chapter && scene.chapter->HasCameraPath())
        return 1;
    return ParamGetFlag(PARAM_FLAG_OLDFOV) ? 0 : 2;
}

// A selected character takes precedence over the creation preview. The result is null when the
// index is outside the slots or the slot has no model yet, so callers must test it.
UiChModel* UiPregamePresentedModel(const UiPregameScene& scene) {
    const uint32_t slot = scene.selected != UI_PREGAME_NONE ? scene.selected : scene.charCreation;
    return slot < scene.slots.Count() ? scene.slots[slot]->model : nullptr;
}

// Estimates how much height the view covers at the characters' distance. Both near-plane points
// are carried along their view rays by r, the horizontal distance from the lower point to the
// base. With z values -34 and -36, ray slopes 0.5 and -0.5 and r = 99, the ends are 15.5 and
// -85.5, so 101 units are visible. Bottom minus top is positive because z grows downwards.
float UiPregameVisibleHeight(const Vec3& eye, const Vec3& base, const Vec3& nearTop, const Vec3& nearBottom) {
    using UiPregameCameraDetail::Normalised;
    const Vec3 u1 = Normalised({nearBottom.x - eye.x, nearBottom.y - eye.y, nearBottom.z - eye.z});
    const Vec3 u2 = Normalised({nearTop.x - eye.x, nearTop.y - eye.y, nearTop.z - eye.z});
    const float dx = nearBottom.x - base.x;
    const float dy = nearBottom.y - base.y;
    const float r = std::sqrt(dx * dx + dy * dy);
    return (nearBottom.z + u1.z * r) - (nearTop.z + u2.z * r);
}

// Returns the height to look at. A model that fits is centred; a taller one is framed from the
// top. With 100 visible, a height of 80 gives 40 and one of 120 gives 70, which puts the top edge
// at 120. Creation uses the second bound and keeps a tenth of the view free above it: 70 gives 35,
// 90 gives 50. The two formulas meet at the limit, so the target does not jump as the height
// changes.
float UiPregameHeightTarget(uint32_t state, float visible, float modelHeight, float centreSecond) {
    if (state == UI_PREGAME_CAMERA_CREATE)
        return 0.8f * visible < centreSecond ? centreSecond - 0.4f * visible : 0.5f * centreSecond;
    return modelHeight > visible ? modelHeight - 0.5f * visible : 0.5f * modelHeight;
}

// Recomputes only the look-at target; the spring does the moving. It reads the pitch, distance,
// yaw and fov targets and the camera state, so those must be set beforehand.
void UiPregameReframe(UiPregameScene* scene, bool applyComposite) {
    using namespace UiPregameCameraDetail;
    if (scene->cameraState == UI_PREGAME_CAMERA_LOGIN) {
        scene->lookAtOffset.target = {-50, 75};
        return;
    }
    // A fixed trial height for the measurement below. UiPregameOrbit reads this target, so without
    // it the visible height would depend on the result of the previous reframe.
    scene->lookAtOffset.target = {0, 35};
    Vec3 eye;
    Vec3 lookAt;
    UiPregameOrbit(*scene, true, &eye, &lookAt);
    const Vec3 base = Base(*scene);
    // The screen-to-world calls below depend on the view and projection set here. They hold the
    // target camera, and UiPregameRender3d sets them again from the current values before drawing.
    FrameSet3dView(scene->frame, scene->fov.target, FAR_PLANE, UiPregameViewMode(*scene));
    LookFrom(eye, Vec3{base.x, base.y, lookAt.z});
    Vec3 bottom;
    Vec3 top;
    GrTransformScreenToWorld(&bottom, 0, -1, false);
    GrTransformScreenToWorld(&top, 0, 1, false);
    const float visible = UiPregameVisibleHeight(eye, base, top, bottom);
    // Without a presented model, the centre and height of the last one stay in use.
    if (UiChModel* model = UiPregamePresentedModel(*scene)) {
        if (applyComposite)
            CompositeUpdateAll();
        ModelBounds(model, scene->modelCentre, &scene->modelHeight);
    }
    const float h =
        UiPregameHeightTarget(scene->cameraState, visible, scene->modelHeight, scene->modelCentre[1]);
    scene->lookAtOffset.target = {0, h};
}

// Sets the targets for a new state, and the springs then glide there, except when the view comes
// off a chapter's camera path.
void UiPregameSetCameraState(UiPregameScene* scene, uint32_t state) {
    using namespace UiPregameCameraDetail;
    ASSERT(state < 4);
    const CameraStateRow& row = CAMERA_STATES[state];
    const uint32_t current = scene->cameraState;
    // Entering character select from creation or the close-up keeps the pitch, distance and yaw
    // targets, so the camera does not swing round; only the field of view and the framing change.
    if (state != UI_PREGAME_CAMERA_SELECT || current == UI_PREGAME_CAMERA_LOGIN) {
        scene->pitch.target = row.pitch;
        scene->distance.target = row.distance;
        if (row.yawZero)
            scene->yaw.target = 0;
    }
    scene->fov.target = row.fov;
    Vec3 eye;
    Vec3 lookAt;
    float fov = 0;
    // Only the success of GetCamera matters here; the eye, look-at point and angle it delivers are
    // not used. It tells whether the login view was following a path, in which case the orbit
    // values are not what was on screen and gliding from them would be meaningless.
    const bool snap = current == UI_PREGAME_CAMERA_LOGIN && state != current && scene->chapter &&
                      scene->chapter->GetCamera(0, &eye, &lookAt, &fov);
    // Must come before the reframe, which chooses its framing rule by the scene's state.
    scene->cameraState = state;
    UiPregameReframe(scene, snap);
    if (!snap)
        return;
    // The view jumps from the chapter's camera path straight to the orbit.
    Snap(&scene->pitch);
    Snap(&scene->distance);
    Snap(&scene->fov);
    Snap(&scene->yaw);
    scene->lookAtOffset.value = scene->lookAtOffset.target;
    scene->lookAtOffset.velocity = {0, 0};
}

// Without a scene the result is false and atRest is left unwritten. Only distances to the targets
// are compared, not velocities.
bool UiPregameCameraAtRest(bool* atRest) {
    const UiPregameScene* scene = UiPregameGetScene();
    if (!scene)
        return false;
    // Within a hundredth of a unit or radian of every target: no longer visibly moving.
    constexpr float NEAR = 0.01f;
    const auto still = [](const Spring& s) { return std::fabs(s.value - s.target) < NEAR; };
    const Spring2& offset = scene->lookAtOffset;
    *atRest = still(scene->pitch) && still(scene->distance) && still(scene->fov) && still(scene->yaw) &&
              std::fabs(offset.value.x - offset.target.x) < NEAR &&
              std::fabs(offset.value.y - offset.target.y) < NEAR;
    return true;
}

// Sets targets only, so a camera already in view glides back, and the yaw is left alone. The
// numbers repeat the login row of CAMERA_STATES and the login offset in UiPregameReframe, and must
// be changed together with them.
void UiPregameResetCamera(UiPregameScene* scene) {
    scene->cameraState = UI_PREGAME_CAMERA_LOGIN;
    scene->pitch.target = 0;
    scene->distance.target = 100;
    scene->fov.target = UiPregameCameraDetail::FOV_WIDE;
    scene->lookAtOffset.target = {-50, 75};
}

// Advances the scene by one step. Framing comes first so that the springs already run towards the
// new targets, then composites and models, and last the lighting of what the models put in the
// render list.
void UiPregamePrepare(UiPregameScene* scene, float dt) {
    using namespace UiPregameCameraDetail;
    if (UiChModel* model = UiPregamePresentedModel(*scene)) {
        float centre[2];
        float height;
        ModelBounds(model, centre, &height);
        if (std::fabs(height - scene->modelHeight) > 1.0f) {
            if (scene->selected != UI_PREGAME_NONE && scene->chapter)
                scene->chapter->SetSelected(model);
            UiPregameReframe(scene, true);
        }
    }
    if (scene->cameraState == UI_PREGAME_CAMERA_LOGIN) {
        // The idle turn: 0.01 radians per unit of dt, a full circle in about 628 units. Value and
        // target move together, which is why UiPregameCameraAtRest still reports rest.
        float yaw = scene->yaw.value + 0.01f * dt;
        if (yaw > PI)
            yaw -= 2 * PI;
        SetBoth(&scene->yaw, yaw);
    }
    MathSpringUpdate(&scene->pitch, dt);
    MathSpring2Update(&scene->lookAtOffset, dt);
    MathSpringUpdate(&scene->distance, dt);
    MathSpringUpdate(&scene->fov, dt);
    MathSpringUpdate(&scene->yaw, dt);
    CompositeUpdateAll();
    ModelUpdate(dt);
    // The list is filled by the UiChModelUpdate calls below and serves only to light this step's
    // models; it is emptied again at the end.
    scene->renderList.Clear();
    for (UiPregameSlot* slot : scene->slots) {
        if (!slot->model)
            continue;
        // A preview whose composite has not made its model yet has no effect to carry.
        if (UiChModelGetModel(slot->model))
            UiChModelApplyEffect(slot->model);
        UiChModelUpdate(slot->model, dt, &scene->renderList);
    }
    const uint32_t count = scene->renderList.Count();
    // The chapter's light zone takes precedence; the character models' own zone is used only when
    // the chapter supplies none.
    if (HGrLightZone zone = scene->chapter ? scene->chapter->GetLightZone() : nullptr)
        GrModelSetLightZone(count, scene->renderList.Ptr(), zone);
    else if (count && UiCharModelLightUsers())
        UiCharModelSetLightZone(count, scene->renderList.Ptr());
    scene->renderList.Clear();
}

// Draws from the spring values left by UiPregamePrepare, or from the chapter's path during the
// login. The sound listener follows the same eye, so sound and picture agree.
void UiPregameRender3d(UiPregameScene* scene, float seconds) {
    using namespace UiPregameCameraDetail;
    Vec3 eye;
    Vec3 lookAt;
    float fov = scene->fov.value;
    const bool path = scene->cameraState == UI_PREGAME_CAMERA_LOGIN && scene->chapter &&
                      scene->chapter->GetCamera(seconds, &eye, &lookAt, &fov);
    // GetCamera may have written to these variables even without success, so all three are set
    // again from the orbit.
    if (!path) {
        UiPregameOrbit(*scene, false, &eye, &lookAt);
        fov = scene->fov.value;
    }
    scene->eye = eye;
    scene->lookAt = lookAt;
    const Vec3 forward = Normalised({lookAt.x - eye.x, lookAt.y - eye.y, lookAt.z - eye.z});
    SndSetListener(SndVec3{eye.x, eye.y, eye.z}, SndVec3{forward.x, forward.y, forward.z});
    if (GrDeviceIsCreated())
        GrDeviceFlush(nullptr);
    // A camera path may carry no usable angle; the frame's view needs one.
    if (!(fov > 0.0f))
        fov = FOV_WIDE;
    FrameSet3dView(scene->frame, fov, FAR_PLANE, UiPregameViewMode(*scene));
    LookFrom(eye, lookAt);
    Vec3 centre;
    Vec3 ray;
    // The screen centre and its ray come from the transforms just set, so ModelSetView has to
    // follow FrameSet3dView and LookFrom.
    GrTransformScreenToWorld(&centre, 0, 0, false);
    GrTransformScreenToRay(&ray, 0, 0);
    ModelSetView(centre.x, centre.y, centre.z, ray.x, ray.y, ray.z);
    if (scene->chapter)
        scene->chapter->Render(seconds, eye, lookAt);
}

uint32_t UiPregameMouseDown(UiPregameScene* scene, const FrameMouseMsg& msg) {
    using namespace UiPregameCameraDetail;
    // The drag that turns or zooms the camera holds the pointer: its motion arrives as relative
    // motion while the button is down.
    if (msg.button == BUTTON_MIDDLE && !(msg.buttonState & HELD_RIGHT))
        return FrameIsInputDown(BUTTON_MIDDLE);
    // One drag at a time: a button is refused while the other is held. Turning is also refused for
    // a chapter with a camera path, while the middle button is not.
    if (msg.button == BUTTON_RIGHT && !(msg.buttonState & HELD_MIDDLE) &&
        !(scene->chapter && scene->chapter->HasCameraPath()))
        return FrameIsInputDown(BUTTON_RIGHT);
    return 0;
}

// Drags write value and target together, so the camera follows the hand without spring lag. If
// both buttons are held, the right one wins and there is no zoom.
void UiPregameMouseDelta(UiPregameScene* scene, const FrameMouseMsg& msg) {
    using namespace UiPregameCameraDetail;
    const uint32_t mask = UiPregameCameraMask(scene->cameraState);
    if (msg.buttonState & HELD_RIGHT) {
        if ((mask & MASK_YAW) && msg.x != 0.0f)
            SetBoth(&scene->yaw, UiPregameWrapAngle(scene->yaw.value + TURN_PER_UNIT * msg.x));
        if ((mask & MASK_PITCH) && msg.y != 0.0f) {
            // The clamp allows about 14 degrees below the horizontal and 54 above, which keeps the
            // eye away from the vertical, where the look-at would lose its up direction.
            float pitch = scene->pitch.value - TURN_PER_UNIT * msg.y;
            pitch = pitch < PITCH_MIN ? PITCH_MIN : (pitch > PITCH_MAX ? PITCH_MAX : pitch);
            SetBoth(&scene->pitch, pitch);
        }
    } else if ((msg.buttonState & HELD_MIDDLE) && msg.y != 0.0f) {
        Zoom(scene, -750.0f * msg.y);
    }
}

// A wheel step of 120 moves the eye 13.75 closer: from 100 to 86.25, then to the limit of 85. In
// creation the wheel does nothing, because that state's mask has no zoom bit.
void UiPregameMouseWheel(UiPregameScene* scene, const FrameMouseMsg& msg) {
    if (msg.wheel != 0.0f && scene->cameraState != UI_PREGAME_CAMERA_LOGIN)
        UiPregameCameraDetail::Zoom(scene, (msg.wheel / -120.0f) * 13.75f);
}

// Projects the model's two bound heights above the base and returns their vertical screen
// positions, smaller first. It uses the camera's targets, so the band is where the model will
// stand once the camera has settled.
void UiPregameCreationBand(UiPregameScene* scene, float out[2]) {
    using namespace UiPregameCameraDetail;
    // Both values stay 0 when there is no creation model or its bounds are still empty; the
    // substitute height of 70 is not applied here.
    out[0] = out[1] = 0;
    if (scene->charCreation >= scene->slots.Count() || !scene->slots[scene->charCreation]->model)
        return;
    float heights[2] = {0, 0};
    UiChModelGetBounds(scene->slots[scene->charCreation]->model, heights, nullptr);
    if (heights[0] == 0.0f && heights[1] == 0.0f)
        return;
    const Vec3 base = Base(*scene);
    Vec3 eye;
    Vec3 lookAt;
    UiPregameOrbit(*scene, true, &eye, &lookAt);
    FrameSet3dView(scene->frame, scene->fov.target, FAR_PLANE, UiPregameViewMode(*scene));
    LookFrom(eye, lookAt);
    float a[2];
    float b[2];
    const Vec3 low = {base.x, base.y, base.z - heights[0]};
    const Vec3 high = {base.x, base.y, base.z - heights[1]};
    GrTransformProjectPoint(a, &low);
    GrTransformProjectPoint(b, &high);
    out[0] = a[1] < b[1] ? a[1] : b[1];
    out[1] = a[1] < b[1] ? b[1] : a[1];
}
