// The base class of every agent view: the link to its engine agent, a smoothed copy of the agent's
// position and facing, the ground under it, the orientation of its model, its pick cylinder, its
// opacity, the selection flags with the name-label notifications they cause, the selection ring
// and the floating-text notifications. The manager, the selection and picking drive every view
// through its nine virtual operations.
#pragma once

#include "Base/Rtl/List.h"
#include "Engine/Model/Model.h"
#include "Engine/Services/Partition.h"
#include "Game/AgentView/AgentView.h"

namespace IAgentView {

struct Cylinder {
    float radius;
    float height;
};

class CAgent {
public:
    CAgent(AgentId agent, uint32_t viewType);
    CAgent(const CAgent&) = delete;
    CAgent& operator=(const CAgent&) = delete;

    // The nine operations, in slot order.
    virtual void GetSelectInfo(int highlight, AvSelectInfo* out);
    virtual void GetNameInfo(AvNameInfo* name, AvNameInfo* title);
    virtual ~CAgent();
    virtual void Update(float elapsed);
    virtual void FlushActions() {}
    virtual int HitTest(const Vec3& origin, const Vec3& dir, float* distance);
    // Non-zero when models were appended to list.
    virtual int Render(int culled, float elapsed, TArray<HGrModel>* list) = 0;
    // The view type AND the mask; weight 0.
    virtual uint32_t TestFlag(uint32_t mask, float* weight);
    virtual void OnAction(CTrigger*) {}

    // Sets or clears bits, telling the interface when the name label comes up, changes or goes.
    void SetFlags(uint32_t mask, bool on);
    uint32_t IsLabelShown() const;
    // Sends the label again while it is shown, so that it takes a new name colour.
    void ResendLabel();
    void SetHover(bool on);
    void SetTargeted(bool on);
    void SetSecondaryTarget(bool on);
    void CreateSelectArt(int highlight);
    void AttachModel(HModel model);
    void ReleaseModel();
    void SetScale(float scale, bool applyToModel);
    void SetOpacityLimit(uint8_t limit);
    void SetTranslucent(bool on);
    void SetAlignToGround(bool on);
    void UpdateFade();
    float GroundAltitude(const AgentPosition& point, Vec3* normal);
    void GetVelocity(Vec3* out);
    void GetLinkPointOrCenter(uint32_t key, Vec3* out);
    int NearRay(const Vec3& origin, const Vec3& dir, float length, float tolerance);
    int HitTestDrawnModel(HGrModel model, const Vec3& origin, const Vec3& dir, float* distance);
    void ShowFloatText(uint32_t a1, const char16_t* text, const uint32_t* a3, uint32_t a4, uint32_t a5);
    void ShowFloatValue(uint32_t a1, uint32_t a2, uint32_t value);
    void ShowFloatSkill(uint32_t skill, uint32_t a2, uint32_t a3, uint32_t a4);
    // A text by its id with a number, in a colour, of a kind and a text style.
    void ShowFloatNote(uint32_t textId, uint32_t number, uint32_t colour, uint32_t kind, uint32_t style);

    AgentId Agent() const { return m_agent; }
    uint32_t ViewType() const { return m_viewType; }
    uint32_t Flags() const { return m_flags; }
    const Vec3& Position() const { return m_position; }
    const Vec2& Facing() const { return m_facing; }
    float FacingAngle() const { return m_facingAngle; }
    uint32_t Plane() const { return m_plane; }
    float PickRadius() const { return m_cylinder[1].radius; }
    float PickHeight() const { return m_cylinder[1].height; }
    uint8_t Opacity() const { return m_opacity; }
    uint8_t OpacityLimit() const { return m_opacityLimit; }
    HModel Model() const { return m_model; }
    HMapOverlay SelectArt() const { return m_selectArt; }
    const Vec3& Forward() const { return m_forward; }
    const Vec3& Up() const { return m_up; }
    const Vec3& GroundNormal() const { return m_groundNormal; }
    float GroundZ() const { return m_groundZ; }
    // Kept for the character view, which reports its agent's status here.
    uint32_t StatusFlags() const { return m_statusFlags; }
    void SetStatusFlags(uint32_t flags) { m_statusFlags = flags; }
    // The view's range in the manager's frame-model list of the last render.
    uint16_t DrawnFirst() const { return m_drawnFirst; }
    uint16_t DrawnCount() const { return m_drawnCount; }
    // The manager's, at each render.
    void SetDrawnModels(uint16_t first, uint16_t count) {
        m_drawnFirst = first;
        m_drawnCount = count;
    }

    // Kept by the manager; public so that it and the partition can reach them by offset.
    IPartition::Record m_part;
    TLink<CAgent> m_managerLink;
    TLink<CAgent> m_selectLink;

protected:
    // The turn step: true when the facing changed.
    bool TurnStep(float elapsed);
    void Orient(const Vec3& normal);
    void PlaceModel();
    // Floating texts go out only while views are enabled, for a view within 5000 of the eye that
    // is not (nearly) invisible.
    bool FloatAllowed() const;
    void SendLabel(uint32_t message);

    AgentId m_agent;
    float m_groundZ = 0;
    Cylinder m_cylinder[3] = {};
    float m_facingAngle = 0;
    Vec2 m_facing = {1, 0};
    uint32_t m_flags = 0;
    uint32_t m_plane = 0;
    HModel m_model = nullptr;
    Vec3 m_groundNormal = {0, 0, -1};
    uint8_t m_opacity = 255;
    uint8_t m_opacityLimit = 255;
    AgentPosition m_groundKey;
    Vec3 m_position = {0, 0, 0};
    uint16_t m_drawnCount = 0;
    uint16_t m_drawnFirst = 0;
    float m_scale = 1.0f;
    HMapOverlay m_selectArt = nullptr;
    uint32_t m_viewType;
    Vec3 m_motion = {0, 0, 0};
    Vec3 m_forward = {1, 0, 0};
    Vec3 m_up = {0, 0, -1};
    uint32_t m_statusFlags = 0;
};

}  // namespace IAgentView
