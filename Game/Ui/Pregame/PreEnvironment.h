// The campaign chapter scenes behind the pre-game screens. Every chapter is an object of a class
// derived from CPreEnvironment; the character-select scene owns exactly one at a time, asks it where
// characters stand, lets it light, draw and animate the world around them, and may take its camera.
//
// Calling protocol: create with a factory; Load; ApplyEnvironment; place every character through
// GetSlotPlacement; each frame put the character models into GetLightZone's zone (null: the shared
// character zone) and Render inside the frame's 3-D pass; SetSelected whenever the presented
// character changes; Release when the scene is replaced or closed.
#pragma once

#include "Base/Rtl/Math.h"
#include "Engine/Gr/GrModel.h"

#include <cstdint>

struct UiChModel;

class CPreEnvironment {
public:
    // Unloads when loaded, then frees the object.
    virtual void Release();
    virtual void Load();
    virtual void ApplyEnvironment();
    virtual void Render(float seconds, const Vec3& eye, const Vec3& lookAt);
    virtual void SetSelected(UiChModel* model);
    // Null: the characters use the shared character light zone.
    virtual HGrLightZone GetLightZone() = 0;
    // Either output may be null.
    virtual void GetSlotPlacement(Vec3* position, Vec3* facing) = 0;
    virtual uint32_t HasCameraPath();
    virtual uint32_t WantsHighQualityMaterials();
    // 0 when the chapter has no camera of its own; the outputs are then untouched.
    virtual uint32_t GetCamera(float seconds, Vec3* eye, Vec3* lookAt, float* fov);

    UiChModel* Selected() const { return m_selected; }
    uint32_t IsLoaded() const { return m_loaded; }
    // The chapter's running wind clock (seconds since creation, advanced once per drawn frame).
    float m_windClock = 0.0f;

    virtual ~CPreEnvironment() = default;

protected:
    virtual void OnLoad() = 0;
    virtual void OnUnload() = 0;
    virtual void OnApplyEnvironment() = 0;
    virtual void OnDraw(float seconds, const Vec3& eye, const Vec3& lookAt) = 0;
    virtual void OnSelect(UiChModel* model);
    virtual uint32_t OnGetCamera(float seconds, Vec3* eye, Vec3* lookAt, float* fov);

    UiChModel* m_selected = nullptr;
    uint32_t m_activated = 0;
    uint32_t m_loaded = 0;
};

// Chapter factories: the object comes back unloaded.
CPreEnvironment* PreChapter1Create();
CPreEnvironment* PreChapter2Create();
CPreEnvironment* PreChapter3Create();
CPreEnvironment* PreChapter4Create();
// The chapter of a PregameScene value: 0, 1, 2 give chapters 1, 2, 3, anything else chapter 4.
uint32_t PreChapterForScene(uint32_t value);
CPreEnvironment* PreChapterCreate(uint32_t chapter);

// The view of a drawing pass: centred moves the eye over the origin (the target keeps its offset),
// mirror reflects both points in the plane z = 0.
void PreSceneSetView(const Vec3& eye, const Vec3& target, const Vec3& up, bool mirror, bool centred);
// The wind at wind-clock time t, and the once-per-frame update that advances a scene's clock.
Vec3 PreSceneWind(float t);
void PreSceneUpdateWind(CPreEnvironment* scene, float seconds);
