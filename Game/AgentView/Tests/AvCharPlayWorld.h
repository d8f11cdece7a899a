// The character view's world with the built animation, linked-object and sound hooks in force,
// and model files written by the model file writer into a temporary folder.
#pragma once

#include "Engine/Model/Model.h"
#include "Game/AgentView/AvCharAnim.h"
#include "Game/AgentView/Tests/AvCharTestWorld.h"
#include "Testing/ModelFileWriter.h"

#include <cstring>
#include <string>
#include <vector>

namespace AvTest {

// A sequence of the model: its id, its length and its events {id, seconds from its start}.
struct SeqDesc {
    uint32_t id;
    float seconds = 1.0f;
    std::vector<std::pair<uint8_t, float>> events = {};
};

inline Testing::ModelFileWriter CharModelWriter(const std::vector<SeqDesc>& seqs) {
    Testing::ModelFileWriter w;
    w.layered.push_back({});
    Testing::ModelGeosetDesc set;
    set.indices[0] = {0, 1, 2};
    set.indices[1] = set.indices[0];
    set.indices[2] = set.indices[0];
    set.modelFvf = 0x1;
    const float positions[9] = {0, 0, 0, 10, 0, 0, 0, 10, 0};
    set.vertices.resize(sizeof positions);
    std::memcpy(set.vertices.data(), positions, sizeof positions);
    w.geosets = {set};
    w.sequences.clear();
    int32_t at = 0;
    for (const SeqDesc& s : seqs) {
        Testing::ModelSequenceDesc d;
        d.id = s.id;
        d.start = at;
        d.end = at + int32_t(s.seconds * 100000.0f + 0.5f);
        d.firstEvent = uint8_t(w.eventIds.size());
        for (const auto& [id, t] : s.events) {
            w.eventIds.push_back(id);
            w.eventTimes.push_back(uint32_t(t * 100000.0f + 0.5f));  // from the sequence's start
        }
        d.endEvent = uint8_t(w.eventIds.size());
        w.sequences.push_back(d);
        at = d.end;
    }
    if (w.sequences.empty())
        w.sequences.push_back({});
    return w;
}

class AvCharPlayWorld : public AvCharWorld {
protected:
    void SetUp() override {
        AvCharWorld::SetUp();
        IAgentView::AvCharHooks h = RecordingCharHooks();
        h.PlayAnimation = nullptr;
        h.ChooseMovement = nullptr;
        h.ChooseIdle = nullptr;
        h.ApplySequence = nullptr;
        h.ReleaseAnimData = nullptr;
        h.LinkObjectAdd = nullptr;
        h.LinkObjectsRemove = nullptr;
        h.LinkObjectsClear = nullptr;
        h.PendingGhostAdd = nullptr;
        h.PendingGhostsRemove = nullptr;
        h.FootstepSound = nullptr;
        h.ArmorSound = nullptr;
        AvCharPlaySetHooks(&h);
        // What a test wants to see of its neighbours' calls stays recorded.
        h.FootstepSound = [](IAgentView::CChar*, uint32_t foot, uint32_t set, uint32_t kind, const Vec3&,
                             bool followed) {
            CharHookLog::Line("FootstepSound", foot, set, kind, followed);
        };
        h.ArmorSound = nullptr;
        IAgentView::AvCharSetHooks(&h);
    }
    void TearDown() override {
        for (HModel m : m_models)
            ModelClose(m);
        m_models.clear();
        AvCharWorld::TearDown();
        AvCharPendingShutdown();
        AvCharAnimShutdown();
        ModelShutdown();
    }
    std::u16string WriteModel(const std::string& name, const Testing::ModelFileWriter& w) {
        const std::string path = m_dir.File(name);
        EXPECT_TRUE(w.WriteFile(path, 2));
        return Testing::Wide(path);
    }
    HModel Load(const std::u16string& file) {
        m_models.push_back(ModelCreate(file.c_str(), Vec3{0, 0, 0}));
        EXPECT_EQ(ModelIsLoaded(m_models.back()), 1u);
        return m_models.back();
    }
    HModel LoadSeqs(const std::string& name, const std::vector<SeqDesc>& seqs) {
        return Load(WriteModel(name, CharModelWriter(seqs)));
    }
    // A character of the given class whose model is a written one, with its animation data.
    CTestChar* CharWithModel(AgentId id, HModel model, uint32_t playerId = 0) {
        CTestChar* view = Char(id, 1, 1, playerId);
        view->SetModel(model);
        view->m_animData = AvCharAnimGet(view->Model(), false);
        return view;
    }

    Testing::TempDir m_dir;
    std::vector<HModel> m_models;
};

}  // namespace AvTest
