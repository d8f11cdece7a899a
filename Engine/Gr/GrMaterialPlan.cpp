// The stage planner: layers become passes of stage records, one pass at a time, with earlier
// passes re-planned from the record counts their caller kept.
#include "Base/Os/Assert.h"
#include "Engine/Gr/GrMaterialInt.h"

#include <bit>

// One stage and its closing record. The closing one has GR_TEXOPS as its alpha op and no layer,
// the same form Planner::EndPass gives the end of a planned pass.
const GrMaterialStage GrMaterialDefaultPass[2] = {
    {0x10, 0, GR_TEXOP_PASS_ALPHA, 0, -1, -1, -1, 0xFFFFFFFF, 0xFFFFFFFF},
    {0, 0, GR_TEXOPS, 0, -1, -1, -1, 0xFFFFFFFF, 0xFFFFFFFF},
};

namespace GrMaterialPlanDetail {

// Both tables are indexed by op. An op may repeat within a group if CHAIN is set for it (3, 4, 6
// and 13); when the group's first layer is not a load op, CHAIN_AFTER_BLEND must be set too, which
// leaves 3 and 13.
constexpr uint8_t CHAIN_AFTER_BLEND[16] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
constexpr uint8_t CHAIN[16] = {0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0};
// Gives the op to use when the two operands swap places, so that a later layer can be drawn before
// the one it is combined with. Op 3 maps to itself, 1 to 18.
constexpr uint8_t REVERSE[16] = {0, 18, 17, 3, 20, 19, 6, 22, 21, 10, 9, 12, 11, 13, 14, 24};
// A group is held in 32-bit layer sets; a longer run of chained layers starts a new group.
constexpr uint32_t MAX_GROUP = 32;

bool InChain(uint32_t op) {
    return op < 16 && CHAIN[op];
}
bool InChainAfterBlend(uint32_t op) {
    return op < 16 && CHAIN_AFTER_BLEND[op];
}
// Isolates the lowest set bit, so 0b110 gives 0b010; zero stays zero.
uint32_t LowBit(uint32_t bits) {
    return bits & (0u - bits);
}
// Needs exactly one set bit: for zero, countr_zero returns 32, which is no valid layer offset.
uint32_t BitIndex(uint32_t bit) {
    return uint32_t(std::countr_zero(bit));
}

// Holds the state of one walk over the layers. The walk starts at layer 0 and pass 0 for each
// requested pass and goes through the earlier passes without writing records, so the state on
// reaching the wanted pass depends only on the layers and the kept counts.
struct Planner {
    uint32_t layerCount;
    const uint32_t* ops;
    const uint32_t* flags;
    // One entry per pass, closing record included. The wanted pass's entry is a limit on entry and
    // the used count on return; entries of earlier passes must already hold their used counts.
    uint32_t* stageCount;
    GrMaterialStage* out;
    bool fromFile;

    uint32_t pass = 0;
    uint32_t currentPass = 0;
    uint32_t currentStage = 0;
    uint32_t groupBase = 0;
    uint32_t groupSize = 0;
    // The op written to the closing record of the pass. It also decides whether stage 0 must
    // supply alpha and whether further layers may join the pass.
    uint32_t bufferOp = 0;
    // The op that the group's load layer takes at stage 1 when a later layer was drawn before it;
    // GR_TEXOP_LOAD means that no swap is pending.
    uint32_t loadReversedOp = GR_TEXOP_LOAD;
    bool forcedBreak = false;
    // Flag bits that every following stage of the pass inherits. EndPass clears the new-pass bit,
    // but the diffuse-pass bit carries on into later passes.
    uint32_t sticky = 0;
    bool placedNewPass = false;

    // Work still to be placed, as layer sets in which bit 0 is layer groupBase. A textured layer
    // with an argument op is in both texture and colorOp, so its texture and its argument can go
    // into separate stages; an identity layer is in identity alone.
    uint32_t texture = 0;
    uint32_t identity = 0;
    uint32_t colorOp = 0;
    // Holds at most one bit: the layer whose argument op cannot be reordered with the group's op.
    // Only the load stage can place it, so it has to open a pass.
    uint32_t nonCommutativeColor = 0;

    // A broken rule: file layers fail the pass, API layers broke a creation rule.
    bool Check(bool ok, const char* text) {
        if (!ok && !fromFile)
            AssertFailed(text, __FILE__, __LINE__);
        return ok;
    }
    uint32_t Layer(uint32_t bit) const { return groupBase + BitIndex(bit); }
    bool GroupEmpty() const { return !(texture | identity | colorOp | nonCommutativeColor); }

    bool FormGroup();
    void Place(uint32_t layer, bool withTexture, uint32_t stageColorOp, uint32_t stageAlphaOp);
    bool Cycle(bool* placed);
    bool PassEnds() const;
    bool EndPass(bool* lastPass, bool* done);
    bool Run(bool* lastPass);
};

// Collects the run of layers from groupBase that can be drawn in any order. With a load op first,
// the second layer's op sets the rule: ops {0, 4, 4, 3} without flags give a group of three, as 3
// differs from 4. Ops {4, 4} give groups of one, since 4 may not chain after a blend. The first
// layer is always taken, so each group moves the walk forward.
bool Planner::FormGroup() {
    if (!Check(groupBase < layerCount, "groupBase < layerCount"))
        return false;
    const uint32_t first = groupBase;
    const uint32_t firstOp = ops[first];
    const bool firstLoad = GrStageIsLoadOp(firstOp);
    const uint32_t refPos = (firstLoad && first + 1 < layerCount) ? first + 1 : first;
    const uint32_t refOp = ops[refPos];
    texture = identity = colorOp = nonCommutativeColor = 0;
    forcedBreak = false;
    uint32_t layer = first;
    for (; layer < layerCount && layer - first < MAX_GROUP; ++layer) {
        const uint32_t layerFlags = flags[layer];
        // The flag on the group's own first layer is ignored here; otherwise the group would be
        // empty and the walk would stand still.
        if (layer > first && (layerFlags & GR_TEXFLAG_NEW_PASS)) {
            forcedBreak = true;
            break;
        }
        const uint32_t argOp = GrStageOpArgOp(layerFlags);
        bool nonCommutative = false;
        if (argOp != GR_TEXOPS) {
            // The argument op can be reordered only if it equals the group's op and that op
            // chains. Results 7 and 14 of GrStageOpArgOp are not in CHAIN, so such layers always
            // count as non-commutative.
            nonCommutative = (firstLoad && layerCount - first == 1) || argOp != refOp || !InChain(argOp);
            // A second non-commutative argument would also need stage 0, and a later layer can
            // only move there if its op has a reverse. In either case the layer is left for the
            // next group.
            if (nonCommutative &&
                (nonCommutativeColor || (layer > first && GrStageReverseOp(ops[layer]) == GR_TEXOPS)))
                break;
        }
        if (layer > refPos &&
            (ops[layer] != refOp || !InChain(refOp) || (!firstLoad && !InChainAfterBlend(refOp))))
            break;
        const uint32_t bit = 1u << (layer - first);
        if (layerFlags & GR_TEXFLAG_TEXTURE_IDENTITY) {
            if (!Check(argOp != GR_TEXOPS, "colorOp != GR_TEXOPS"))
                return false;
            identity |= bit;
        } else {
            texture |= bit;
            if (argOp != GR_TEXOPS)
                colorOp |= bit;
            if (nonCommutative)
                nonCommutativeColor |= bit;
        }
    }
    groupSize = layer - first;
    // A group formed in the middle of a pass must keep the op chosen by the pass's first stage.
    if (currentStage == 0)
        bufferOp = firstOp;
    loadReversedOp = GR_TEXOP_LOAD;
    return true;
}

// Adds a stage to the current pass. The sticky flags and the stage counter advance for skipped
// passes too, because the replay must end each of them at the same stage; only the wanted pass is
// written to out.
void Planner::Place(uint32_t layer, bool withTexture, uint32_t stageColorOp, uint32_t stageAlphaOp) {
    const uint32_t stageFlags = flags[layer] | sticky;
    sticky |= stageFlags & (GR_TEXFLAG_NEW_PASS | GR_TEXFLAG_DIFFUSE_PASS);
    if (stageFlags & GR_TEXFLAG_NEW_PASS)
        placedNewPass = true;
    if (currentPass == pass) {
        GrMaterialStage& stage = out[currentStage];
        stage = {0, stageColorOp, stageAlphaOp, stageFlags, withTexture ? int32_t(layer) : -1, 0,
                 0, 0xFFFFFFFF,   0xFFFFFFFF};
    }
    ++currentStage;
}

// One cycle of load, texture and op-argument stages. False on a broken rule.
bool Planner::Cycle(bool* placed) {
    const uint32_t budget = stageCount[currentPass];
    *placed = false;
    // Load stage: a layer that is an argument of a colour op goes first so the op can take it.
    if (currentStage == 0 && (texture & colorOp)) {
        // Example with ops {GR_TEXOP_LOAD, 3} and flag 0x1 on layer 1: its argument op is 3, so
        // layer 1 goes to stage 0 with op 3. REVERSE[3] is 3, and layer 0 then follows at stage 1
        // with op 3 in place of its load.
        uint32_t chosen = LowBit(texture & colorOp);
        if (nonCommutativeColor) {
            if (!Check(nonCommutativeColor == LowBit(nonCommutativeColor),
                       "bits->nonCommutativeColor == MathLowBitValue(bits->nonCommutativeColor)") ||
                !Check(nonCommutativeColor & texture, "bits->nonCommutativeColor & bits->texture"))
                return false;
            chosen = nonCommutativeColor;
        }
        const uint32_t layer = Layer(chosen);
        uint32_t reversed = GR_TEXOP_LOAD;
        bool place = true;
        // Only a layer that overtakes the group's load layer needs a reversed op; bit 1 is the
        // load layer itself.
        if (chosen != 1 && GrStageIsLoadOp(ops[groupBase])) {
            reversed = GrStageReverseOp(ops[layer]);
            if (!Check(reversed != GR_TEXOPS, "loadReversedOp != GR_TEXOPS"))
                return false;
            place = reversed < GR_TEXOP_FIRST_EFFECT || budget >= 2;
        }
        if (place) {
            loadReversedOp = reversed;
            const uint32_t argOp = GrStageOpArgOp(flags[layer]);
            const bool alpha =
                (reversed != GR_TEXOP_LOAD && GrStageNeedsAlpha(reversed)) || GrStageNeedsAlpha(bufferOp);
            Place(layer, true, argOp, alpha ? argOp : GR_TEXOP_PASS_ALPHA);
            texture &= ~chosen;
            identity &= ~chosen;
            colorOp &= ~chosen;
            nonCommutativeColor &= ~chosen;
            *placed = true;
        }
    }
    // Texture stage.
    const uint32_t drawable = (texture | identity) & ~nonCommutativeColor;
    // The +1 keeps one record free for the closing record, so a limit of 3 allows two stages.
    if (currentStage + 1 < budget && drawable) {
        const uint32_t bit = LowBit(drawable);
        const uint32_t layer = Layer(bit);
        uint32_t stageColorOp = GR_TEXOP_LOAD;
        uint32_t stageAlphaOp = GR_TEXOP_PASS_ALPHA;
        if (currentStage == 0) {
            if (GrStageNeedsAlpha(bufferOp))
                stageAlphaOp = GR_TEXOP_LOAD;
        } else {
            if (!Check(GrStageIsLoadOp(ops[layer]) || currentStage != 1 || loadReversedOp == GR_TEXOP_LOAD,
                       "CheckLoadOp(colorOp) || state->currentStage != 1 || state->loadReversedOp == "
                       "GR_TEXOP_LOAD"))
                return false;
            // The load layer arrives here after the layer that overtook it, so it must combine by
            // the reversed op; a plain load would discard stage 0.
            stageColorOp = ops[layer] == GR_TEXOP_LOAD ? loadReversedOp : ops[layer];
        }
        const bool withTexture = (texture & bit) != 0;
        Place(layer, withTexture, stageColorOp, stageAlphaOp);
        texture &= ~bit;
        identity &= ~bit;
        *placed = true;
    }
    // Op-argument stage, once every texture is drawn.
    const uint32_t argLayers = colorOp & ~nonCommutativeColor;
    // Stage 1 is kept for the load layer while a reversed op is pending, so no argument may slip
    // in between.
    if (currentStage + 1 < budget && !(texture & ~nonCommutativeColor) && argLayers &&
        !(currentStage == 1 && loadReversedOp != GR_TEXOP_LOAD)) {
        const uint32_t bit = LowBit(argLayers);
        const uint32_t layer = Layer(bit);
        const uint32_t argOp = GrStageOpArgOp(flags[layer]);
        if (currentStage == 0) {
            if (!Check(argOp != GR_TEXOPS, "layerFlags & GR_TEXFLAG_MODULATE_2X_ARG"))
                return false;
            // With nothing before it in the pass, the argument is loaded and its op moves to the
            // closing record.
            bufferOp = argOp;
            Place(layer, false, GR_TEXOP_LOAD,
                  GrStageNeedsAlpha(bufferOp) ? GR_TEXOP_LOAD : GR_TEXOP_PASS_ALPHA);
        } else {
            Place(layer, false, argOp, GR_TEXOP_PASS_ALPHA);
        }
        identity &= ~bit;
        colorOp &= ~bit;
        nonCommutativeColor &= ~bit;
        *placed = true;
    }
    return true;
}

// Asked after every cycle. Textures and arguments count as work left; identity layers do not, so
// they cannot keep a pass open by themselves.
bool Planner::PassEnds() const {
    const uint32_t left = texture | colorOp;
    const bool lastGroup = groupBase + groupSize >= layerCount;
    if (currentStage + 1 >= stageCount[currentPass])
        return true;
    // The remaining layer fits only at stage 0, so waiting for another cycle in this pass would
    // place nothing.
    if (nonCommutativeColor && !((texture | identity | colorOp) & ~nonCommutativeColor))
        return true;
    // Ops 1 and 2 let further groups join. Ops 3 and 13 hold the pass open only while this group
    // has work left, and any other nonzero op ends it after one cycle.
    if (bufferOp != 0 && (!(bufferOp == 1 || bufferOp == 2 || InChainAfterBlend(bufferOp)) ||
                          (!GrStageIsLoadOp(bufferOp) && !left)))
        return true;
    if ((lastGroup || forcedBreak) && !left)
        return true;
    return placedNewPass;
}

// Writes the closing record and settles the count. For the wanted pass the used count replaces the
// limit; an earlier pass must come out at exactly its kept count, or the replay no longer matches
// the records the caller already has.
bool Planner::EndPass(bool* lastPass, bool* done) {
    const bool wanted = currentPass == pass;
    if (wanted)
        out[currentStage] = {
            0, bufferOp,   GR_TEXOPS, sticky & (GR_TEXFLAG_NEW_PASS | GR_TEXFLAG_DIFFUSE_PASS), -1, 0,
            0, 0xFFFFFFFF, 0xFFFFFFFF};
    identity &= ~1u;
    const uint32_t count = currentStage + 1;
    if (wanted) {
        if (!Check(count <= stageCount[currentPass], "state.currentStage <= stageCount[state.currentPass]"))
            return false;
        stageCount[currentPass] = count;
    } else if (!Check(count == stageCount[currentPass],
                      "(state.currentPass == state.pass) || (state.currentStage == "
                      "stageCount[state.currentPass])")) {
        return false;
    }
    currentStage = 0;
    loadReversedOp = GR_TEXOP_LOAD;
    sticky &= ~GR_TEXFLAG_NEW_PASS;
    forcedBreak = false;
    placedNewPass = false;
    // If the group has layers left, they continue in the next pass on top of what is drawn, so
    // they use the group's last op and not its load op.
    bufferOp = ops[groupBase + groupSize - 1];
    *lastPass = !(texture | colorOp) && groupBase + groupSize >= layerCount;
    *done = wanted || *lastPass;
    ++currentPass;
    return true;
}

// Alternates cycles and pass ends until the wanted pass is closed. A group may spread over several
// passes, and a pass may take in several groups.
bool Planner::Run(bool* lastPass) {
    if (!FormGroup())
        return false;
    for (;;) {
        if (GroupEmpty()) {
            groupBase += groupSize;
            if (!FormGroup())
                return false;
        }
        if (!Check(stageCount[currentPass] >= 2, "stageCount[state.currentPass] >= 2"))
            return false;
        bool placed = false;
        if (!Cycle(&placed))
            return false;
        if (PassEnds()) {
            bool done = false;
            if (!EndPass(lastPass, &done))
                return false;
            // If the layers run out in an earlier pass, this returns false although *lastPass is
            // already true, so the result must be tested first.
            if (done)
                return currentPass == pass + 1;
        } else if (!placed && GroupEmpty() == false) {
            // Layers are left that no stage can take: the list breaks a creation rule.
            return Check(false, "stage placed");
        }
    }
}

}  // namespace GrMaterialPlanDetail

bool GrStageIsLoadOp(uint32_t op) {
    return op <= 2;
}

uint32_t GrStageReverseOp(uint32_t op) {
    return op < 16 ? GrMaterialPlanDetail::REVERSE[op] : GR_TEXOPS;
}

// Looks at the reversed op as well, since an op may be applied in either operand order.
bool GrStageNeedsAlpha(uint32_t op) {
    return op >= GR_TEXOP_FIRST_EFFECT ||
           (op < 16 && GrMaterialPlanDetail::REVERSE[op] >= GR_TEXOP_FIRST_EFFECT) || op == 11 || op == 12;
}

// The first match wins: flags 0x3 give 3, not 13. GR_TEXOPS means that the layer has no argument
// op.
uint32_t GrStageOpArgOp(uint32_t texFlags) {
    if (texFlags & 0x1)
        return 3;
    if (texFlags & GR_TEXFLAG_DXTL)
        return 7;
    if (texFlags & 0x2)
        return 13;
    if (texFlags & GR_TEXFLAG_MODULATE_2X_ARG)
        return 14;
    return GR_TEXOPS;
}

// Passes must be asked for in order from 0 with the same stageCount array, as each call replays
// the earlier passes from their entries. out needs room for stageCount[pass] records; a limit
// below 2 fails without an assertion.
bool GrMaterialPlanPass(uint32_t layerCount, const uint32_t* texOp, const uint32_t* texFlags, uint32_t pass,
                        uint32_t* stageCount, GrMaterialStage* out, bool* lastPass, bool fromFile) {
    ASSERT(texOp && texFlags && stageCount && out && lastPass);
    *lastPass = false;
    if (!layerCount) {
        if (!fromFile)
            AssertFailed("layerCount", __FILE__, __LINE__);
        return false;
    }
    if (stageCount[pass] < 2)
        return false;
    GrMaterialPlanDetail::Planner planner{layerCount, texOp, texFlags, stageCount, out, fromFile};
    planner.pass = pass;
    return planner.Run(lastPass);
}

// Fills in what the planner leaves open: argument bits, programs, and each layer's array and
// transform. Both input arrays are indexed by layer, not by stage, and need layerCount entries. On
// failure the records before the bad one are already changed.
bool GrMaterialCompleteStages(GrMaterialStage* records, uint32_t count, uint32_t layerCount,
                              const int32_t* texArray, const int32_t* texTransform, bool fromFile) {
    for (uint32_t index = 0; index < count; ++index) {
        GrMaterialStage& curr = records[index];
        const bool first = index == 0;
        const bool hasTexture = curr.texLayer != -1;
        // The closing record draws nothing itself, so it keeps its ops and argument bits.
        if (index + 1 < count) {
            curr.pixelProgram = curr.vertexProgram = 0xFFFFFFFF;
            const uint32_t flags = curr.texFlags;
            uint32_t args = 0;
            if (!hasTexture) {
                if (flags & 0x20)
                    args |= 0x10;
                else if (flags & 0x08)
                    args |= 0x4;
                else
                    curr.colorOp = GR_TEXOP_PASS_ALPHA;
            } else if (!first) {
                args |= 0x1;
            } else if (flags & 0x20) {
                args |= 0x401;
            } else if (flags & (0x08 | GR_TEXFLAG_DXTL)) {
                args |= 0x101;
            } else {
                args |= 0x1;
                curr.colorOp = GR_TEXOP_LOAD;
            }
            // Each alpha bit is twice its colour counterpart. A textured first stage with flags
            // 0x18 and an active alpha op gets 0x101 | 0x202 = 0x303.
            if (curr.alphaOp != GR_TEXOP_PASS_ALPHA) {
                if (!hasTexture) {
                    if (flags & 0x40)
                        args |= 0x20;
                    else if (flags & 0x10)
                        args |= 0x8;
                    else
                        curr.alphaOp = GR_TEXOP_PASS_ALPHA;
                } else if (!first) {
                    args |= 0x2;
                } else if (flags & 0x40) {
                    args |= 0x802;
                } else if (flags & 0x10) {
                    args |= 0x202;
                } else {
                    args |= 0x2;
                    // The first stage has no earlier result to combine with, so without an
                    // argument flag its op falls back to a load.
                    curr.alphaOp = GR_TEXOP_LOAD;
                }
            }
            curr.argBits = args;
        }
        if (!hasTexture) {
            curr.texArray = int32_t(GR_MATERIAL_NO_ARRAY);
            curr.texTransform = -1;
        } else {
            // Only -1 stands for no texture; other negative values are refused like layers past
            // the end.
            if (curr.texLayer < 0 || uint32_t(curr.texLayer) >= layerCount) {
                if (!fromFile)
                    AssertFailed("curr->texLayer < m_data->normal.texArray.Count()", __FILE__, __LINE__);
                return false;
            }
            curr.texArray = texArray[curr.texLayer];
            curr.texTransform = texTransform[curr.texLayer];
        }
    }
    return true;
}
