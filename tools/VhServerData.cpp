#include "tools/VhServerData.h"
#include "tools/PregameSceneGen.h"
#include "tools/ProgramStrip.h"
#include "tools/VhServerCharacters.h"
#include "tools/VhServerChat.h"
#include "tools/VhServerHeroGear.h"
#include "tools/VhServerLooks.h"
#include "tools/VhServerParty.h"
#include "tools/VhServerPeople.h"
#include "tools/VhServerSound.h"
#include "tools/VhServerWorld.h"

#include "Base/Compress/Compress.h"
#include "Base/Os/Assert.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Str.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Props/Props.h"
#include "Engine/Text/Text.h"
#include "Game/Account/AccountCli.h"
#include "Game/AgentView/AvSound.h"
#include "Game/Char/CharCli.h"
#include "Game/Char/CharMsg.h"
#include "Game/Cinematic/Cinematic.h"
#include "Game/Comm/CommCli.h"
#include "Game/Const/Const.h"
#include "Game/Gadget/GadgetCli.h"
#include "Game/Guild/GuildCli.h"
#include "Game/Item/ItemCliInt.h"
#include "Game/Mission/MissionCliInt.h"
#include "Game/Net/Cli/GcInt.h"
#include "Game/Party/PartyCli.h"
#include "Game/Pref/Pref.h"
#include "Game/Trade/TradeCli.h"
#include "Game/Ui/Controls/UiMapThumb.h"
#include "Game/Ui/Loading/LdFrame.h"
#include "Testing/AmetWriter.h"
#include "Testing/CompositeDataWriter.h"
#include "Testing/EnvChunkWriter.h"
#include "Testing/ItemModel.h"
#include "Testing/MapWriter.h"
#include "Testing/ModelPackWriter.h"
#include "Testing/MsgPeerScript.h"
#include "Testing/PathWriter.h"
#include "Testing/PropsChunkWriter.h"
#include "Testing/StringFileWriter.h"
#include "Testing/TerrainWriter.h"
#include "Testing/ZnChunkWriter.h"
#include "tools/ConstPlaceholders.h"
#include "tools/TextNames.h"
#include "tools/UiArtGen.h"
#include "tools/UiStartFiles.h"
#include "tools/VhServerInventory.h"
#include "tools/VhServerModels.h"
#include "tools/VhServerPortal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

std::string VhServerPlaceholder(uint32_t fileId) {
    // The sound system reads these at start: they hold what its settings format allows.
    if (fileId == VH_SERVER_SOUND_CATEGORY_FILE_ID)
        return VhServerSoundCategoryFile();
    if (fileId == VH_SERVER_SOUND_REVERB_FILE_ID)
        return VhServerSoundReverbFile();
    return "placeholder of file " + std::to_string(fileId);
}

std::string VhServerEffectsFile() {
    // The effect ids the game gives its models, each drawn as one colour layer over the model's
    // own: ops and layer flags in the model file's encoding (op 1 adds, op 6 modulates).
    struct Look {
        uint8_t id;
        uint32_t flags;  // 0x1: the instance's tint colour applies
        uint32_t op;
        uint32_t color;
    };
    static constexpr Look kLooks[] = {
        {3, 0, 6, 0xFF9090FF},   // the status that darkens a character to blue
        {4, 0, 1, 0xFF202020},   // the preview's highlight
        {5, 0, 1, 0xFF404040},   // the hovered agent
        {8, 0, 1, 0xFF803030},   // the hit flash
        {10, 1, 6, 0xFFFFFFFF},  // the colour overlay: white, so that the tint colour shows
    };
    constexpr uint32_t kLookCount = sizeof(kLooks) / sizeof(kLooks[0]);
    Testing::AmetWriter w;
    w.flags = 0x1;
    for (const Look& look : kLooks)
        w.colors.push_back(look.color);
    // An instance holds up to four ids in descending order, read as one little-endian key: every
    // choice of one to four of the ids gets its entry, the layers in the key's order.
    for (uint32_t mask = 1; mask < (1u << kLookCount); ++mask) {
        if (std::popcount(mask) > 4)
            continue;
        Testing::AmetEffect effect;
        uint32_t shift = 0;
        for (uint32_t i = kLookCount; i--;) {
            if (!(mask & (1u << i)))
                continue;
            effect.id |= uint32_t(kLooks[i].id) << shift;
            effect.flags |= kLooks[i].flags;
            effect.layers.push_back({kLooks[i].op, 0, i, 0, 0});
            shift += 8;
        }
        w.effects.push_back(effect);
    }
    std::sort(w.effects.begin(), w.effects.end(),
              [](const Testing::AmetEffect& a, const Testing::AmetEffect& b) { return a.id < b.id; });
    w.entries.resize(w.effects.size());
    const std::vector<uint8_t> bytes = w.Bytes();
    return std::string(bytes.begin(), bytes.end());
}

std::string VhServerSolidDds(uint32_t side, uint32_t rgb) {
    std::string out = "DDS ";
    const auto u32 = [&out](uint32_t v) {
        for (uint32_t i = 0; i < 4; ++i)
            out.push_back(char(v >> (8 * i) & 0xFF));
    };
    const uint32_t blocks = (side / 4) * (side / 4);
    u32(124);
    u32(0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, pixel format, linear size
    u32(side);
    u32(side);
    u32(blocks * 8);
    u32(0);  // depth
    u32(1);  // levels
    for (uint32_t i = 0; i < 11; ++i)
        u32(0);
    u32(32);   // pixel format size
    u32(0x4);  // a FourCC
    out += "DXT1";
    for (uint32_t i = 0; i < 5; ++i)
        u32(0);
    u32(0x1000);  // a texture
    for (uint32_t i = 0; i < 4; ++i)
        u32(0);
    const uint32_t c565 = (rgb >> 19 & 0x1F) << 11 | (rgb >> 10 & 0x3F) << 5 | (rgb >> 3 & 0x1F);
    for (uint32_t i = 0; i < blocks; ++i) {
        u32(c565 | c565 << 16);  // both end colours, so every index gives the colour
        u32(0);
    }
    return out;
}

namespace {

// The base parts every profession lists, in the catalogue's order: skeletons, then faces and hair for
// sex 1 and sex 0, then the four base body parts, then the previews' skeletons. Profession 1's come
// first, then its armour, then each further profession's parts followed by its armour.
constexpr uint32_t kBaseParts = ConstPlaceholders::COMPOSITE_BASE_PARTS;
static_assert(VhServerModels::ARMOUR_PIECES == ConstPlaceholders::COMPOSITE_ARMOUR_PIECES);
constexpr uint32_t kArmourKinds[VhServerModels::ARMOUR_PIECES] = {14, 18, 15, 16};

// A profession's skin and the colours of its armour pieces: the clothes and the breastplate tell
// the professions apart (profession 1 keeps the traveller's brown and grey and the violet plate).
struct ProfessionLook {
    VhServerModels::PersonColors skin;
    uint32_t armour[VhServerModels::ARMOUR_PIECES];
};
const ProfessionLook kProfessionLooks[CHAR_PROFESSIONS] = {
    {{0x3A2A1A, 0xD8A880, 0x8A6038, 0xC0C0C8, 0x484850}, {0, 0, 0, 0}},
    {{0x3A2A1A, 0xD8A880, 0x8A6038, 0xC0C0C8, 0x484850},
     {VhServerModels::ARMOUR_CHEST_COLOR, VhServerModels::ARMOUR_LEGS_COLOR,
      VhServerModels::ARMOUR_ARMS_COLOR, VhServerModels::ARMOUR_FEET_COLOR}},
    {{0x5A3A1E, 0xE0B090, 0x3C8040, 0xD8C060, 0x4A3020}, {0x2E7A30, 0x6A4828, 0xA8B0A0, 0x3A2414}},
    {{0xE8E0C8, 0xE8C0A0, 0xE8E8F0, 0x3060C0, 0x606878}, {0xF0F0F8, 0x3060C0, 0xD0D8E0, 0x505868}},
    {{0x101010, 0xB08868, 0x303038, 0x70B030, 0x202020}, {0x202028, 0x58A020, 0x808890, 0x101010}},
    {{0x6A2A8A, 0xE0B8A0, 0xA040C0, 0xE0C040, 0x382848}, {0x8A30B0, 0xE0C040, 0xC0A0D0, 0x301838}},
    {{0xC84020, 0xD8A078, 0xC03028, 0xF0A020, 0x3A2020}, {0xD03020, 0xF0A020, 0xE0C0A0, 0x401010}},
    {{0x282830, 0xC89068, 0x20A0A0, 0xE0E0E0, 0x202838}, {0x1898A0, 0x203040, 0xB0C8D0, 0x182028}},
    {{0xF0D080, 0xE8C8A8, 0xF0D060, 0x4080E0, 0x806030}, {0xF0C830, 0x4080E0, 0xF0E8C0, 0x604020}},
    {{0x503020, 0xC88860, 0x906040, 0x3A7A8A, 0x584838}, {0x8A5A30, 0x3A7A8A, 0xB09070, 0x302010}},
    {{0x8A8A8A, 0xE0C0A8, 0x5050C8, 0xC8C8C8, 0x383858}, {0x4848C0, 0xC8C8C8, 0x9098C8, 0x282848}},
};

// A woman's colours beside a man's of the same profession: the clothes of the profession, hair of
// another shade, the trim the man's and leggings a darker cloth of the clothes.
VhServerModels::PersonColors WomanColors(const VhServerModels::PersonColors& man) {
    const uint32_t hair = man.hair == 0x3A2A1A ? 0xA04818u : (man.hair ^ 0x406020u);
    uint32_t leggings = 0;
    for (uint32_t shift : {16u, 8u, 0u})
        leggings |= ((man.clothes >> shift & 0xFF) * 5 / 8) << shift;
    return {hair, man.face, man.clothes, man.trim, leggings};
}

uint32_t ArmourTextureId(uint32_t profession) {
    return profession == 1 ? VH_SERVER_ARMOUR_TEXTURE_ID
                           : VH_SERVER_PROFESSION_ARMOUR_TEXTURE_ID + profession;
}

uint32_t ArmourGeometryId(uint32_t profession, uint32_t piece) {
    return profession == 1 ? VH_SERVER_ARMOUR_GEOMETRY_ID + piece
                           : VH_SERVER_PROFESSION_ARMOUR_GEOMETRY_ID + 4 * profession + piece;
}

}  // namespace

uint32_t VhServerProfessionSkinId(uint32_t profession, uint32_t sex) {
    if (sex)
        return VH_SERVER_FEMALE_SKIN_ID + 2 * profession;
    return profession == 1 ? VH_SERVER_COMPOSITE_TEXTURE_ID : VH_SERVER_PROFESSION_SKIN_ID + 2 * profession;
}

uint32_t VhServerArmourCompositeId(uint32_t profession, uint32_t piece) {
    return ConstPlaceholders::StarterArmourComposite(profession) + piece;
}

namespace {

// The faces and hair styles a character of each profession, race and sex chooses from: as many as
// the game data's appearance counts, the profession's own first one and then the shared designs,
// so that every choice shows a face or a mass of hair of its own (one at least where a race offers
// none, as a profession of a later chapter finds in the first).
void VhServerAddLookLists(Testing::CompositeDataWriter* w, const uint16_t (&firstLook)[CHAR_PROFESSIONS][4]) {
    using namespace VhServerLooks;
    uint16_t shared[4][std::max(FACE_DESIGNS, HAIR_DESIGNS)] = {};
    for (uint32_t design = 1; design < std::max(FACE_DESIGNS, HAIR_DESIGNS); ++design)
        for (uint32_t sex = 0; sex < 2; ++sex) {
            const uint32_t face = 10 + (sex == 0), hair = 12 + (sex == 0);
            const uint32_t base = sex ? 5 : 0;  // a woman's files from the sixth slot
            std::array<uint32_t, 11> files = {};
            if (design < FACE_DESIGNS) {
                files[base] = FacePartId(design, sex);
                files[base + 3] = FacePictureId(design, sex);
                shared[face - 10][design] = w->Add(face, ConstPlaceholders::FIRST_SERVED_PROFESSION, files);
            }
            files = {};
            if (design < HAIR_DESIGNS) {
                files[base] = HairPartId(design, sex);
                files[base + 1] = HAIR_PICTURE_ID;
                shared[hair - 10][design] = w->Add(hair, ConstPlaceholders::FIRST_SERVED_PROFESSION, files);
            }
        }
    for (uint32_t profession = ConstPlaceholders::FIRST_SERVED_PROFESSION; profession < CHAR_PROFESSIONS;
         ++profession)
        for (uint32_t race = 0; race < w->races; ++race)
            for (uint32_t sex = 0; sex < 2; ++sex)
                for (const uint32_t feature : {0u, 2u}) {
                    const uint32_t kind = (feature == 0 ? 10 : 12) + (sex == 0);
                    const uint32_t designs = feature == 0 ? FACE_DESIGNS : HAIR_DESIGNS;
                    const uint32_t n =
                        std::clamp(ConstCharGetAppearanceCount(feature, race, profession, sex), 1u, designs);
                    std::vector<uint16_t> ids = {firstLook[profession][kind - 10]};
                    for (uint32_t design = 1; design < n; ++design)
                        ids.push_back(shared[kind - 10][design]);
                    w->lists.push_back({race, profession, kind, ids});
                }
}

}  // namespace

std::string VhServerCompositeFile() {
    Testing::CompositeDataWriter w;
    w.races = 3;
    const uint32_t s = VH_SERVER_COMPOSITE_SKELETON_ID;
    w.Add(0, 0, {});                               // entry 0 is never listed
    uint16_t firstLook[CHAR_PROFESSIONS][4] = {};  // each profession's own first face and hair
    struct Part {
        uint32_t kind;
        std::array<uint32_t, 11> files;
    };
    for (uint32_t profession = ConstPlaceholders::FIRST_SERVED_PROFESSION; profession < CHAR_PROFESSIONS;
         ++profession) {
        // A part's files: a man's (sex 0) first, from the sixth a woman's (sex 1); the faces and
        // hair of kinds 11 and 13 are a man's, of 10 and 12 a woman's. Each profession's first face
        // and hair style are its own entries; the further ones all professions share.
        using namespace VhServerLooks;
        const auto body = [profession](BodyPiece piece) {
            return std::array<uint32_t, 11>{BodyPartId(profession, piece, 0), 0, 0, 0, 0,
                                            BodyPartId(profession, piece, 1)};
        };
        const Part parts[kBaseParts] = {
            {1, {s, 0, 0, 0, 0, s}},
            {10, {0, 0, 0, 0, 0, FacePartId(0, 1), 0, 0, FacePictureId(0, 1)}},
            {11, {FacePartId(0, 0), 0, 0, FacePictureId(0, 0)}},
            {12, {0, 0, 0, 0, 0, HairPartId(0, 1), HAIR_PICTURE_ID}},
            {13, {HairPartId(0, 0), HAIR_PICTURE_ID}},
            {3, body(BODY_ARMS)},
            {4, body(BODY_TORSO)},
            {5, body(BODY_FEET)},
            {6, body(BODY_LEGS)},
            // The second skeleton list, which the character list's previews are built from.
            {2, {s, 0, 0, 0, 0, s}},
        };
        for (const Part& part : parts) {
            const uint16_t id = w.Add(part.kind, profession, part.files);
            if (part.kind >= 10 && part.kind <= 13)
                firstLook[profession][part.kind - 10] = id;
            else
                for (uint32_t race = 0; race < w.races; ++race)
                    w.lists.push_back({race, profession, part.kind, {id}});
        }
        // The armour pieces, items drawn over the body (overlay), one geometry for both sexes: the
        // breastplate (kind 14), greaves (18), bracers (15) and boots (16).
        for (uint32_t piece = 0; piece < VhServerModels::ARMOUR_PIECES; ++piece) {
            const uint32_t geometry = ArmourGeometryId(profession, piece);
            const uint16_t id =
                w.Add(kArmourKinds[piece], profession, {geometry, 0, 0, 0, 0, geometry}, 0x4000);
            ASSERT(id == VhServerArmourCompositeId(profession, piece));
        }
    }
    static_assert(VH_SERVER_ARMOUR_COMPOSITE_ID == ConstPlaceholders::STARTER_ARMOUR_COMPOSITE);
    // The emblem that team colours and guild capes are painted for, one entry listed for every served
    // profession in every race; the figure wears no cape to show it, so it names no file.
    const uint16_t emblem = w.Add(9, ConstPlaceholders::FIRST_SERVED_PROFESSION, {});
    for (uint32_t profession = ConstPlaceholders::FIRST_SERVED_PROFESSION; profession < CHAR_PROFESSIONS;
         ++profession)
        for (uint32_t race = 0; race < w.races; ++race)
            w.lists.push_back({race, profession, 9, {emblem}});
    VhServerAddLookLists(&w, firstLook);
    return w.Save();
}

namespace {

// The faces' and hair styles' parts and pictures (tools/VhServerLooks.h), each drawing the game
// data's rectangle of its component (the face 0 in the skin blit, the hair 2 in the armour blit) of
// the first served profession, whose layout every served profession and sex shares.
void VhServerAddLookFiles(std::vector<std::pair<uint32_t, std::string>>* files) {
    using namespace VhServerLooks;
    const auto rectOf = [](uint32_t sex, uint32_t blitId, uint32_t component, uint32_t(&rect)[4],
                           uint32_t(&dims)[2]) {
        uint32_t count = 0;
        const ConstCompositeRect* r = ConstCompositeGetTexture(ConstPlaceholders::FIRST_SERVED_PROFESSION,
                                                               sex, blitId, component, &count);
        ASSERT(count);
        rect[0] = r->x0, rect[1] = r->y0, rect[2] = r->x1, rect[3] = r->y1;
        dims[0] = ConstCompositeGetBlitDims(blitId)->x, dims[1] = ConstCompositeGetBlitDims(blitId)->y;
    };
    for (uint32_t sex = 0; sex < 2; ++sex) {
        uint32_t faceRect[4], faceDims[2], hairRect[4], hairDims[2];
        rectOf(sex, SKIN_BLIT, 0, faceRect, faceDims);
        rectOf(sex, HAIR_BLIT, 2, hairRect, hairDims);
        for (uint32_t design = 0; design < FACE_DESIGNS; ++design) {
            files->push_back({FacePictureId(design, sex), FacePicture(sex, design, LOOK_PICTURE_SIDE)});
            files->push_back(
                {FacePictureId(design, sex) + 1, FacePicture(sex, design, LOOK_PICTURE_SIDE / 2)});
            files->push_back(
                {FacePartId(design, sex), BlitPartFile(FaceBlocks(sex, design, faceRect, faceDims), SKIN_BLIT,
                                                       FacePictureId(design, sex))});
        }
        for (uint32_t design = 0; design < HAIR_DESIGNS; ++design)
            files->push_back(
                {HairPartId(design, sex),
                 BlitPartFile(HairBlocks(sex, design, hairRect, hairDims), HAIR_BLIT, HAIR_PICTURE_ID)});
    }
    files->push_back({HAIR_PICTURE_ID, HairPicture(LOOK_PICTURE_SIDE)});
    files->push_back({HAIR_PICTURE_ID + 1, HairPicture(LOOK_PICTURE_SIDE / 2)});
}

}  // namespace

// The catalogue's files, in the download's packed model form.
std::vector<std::pair<uint32_t, std::string>> VhServerCompositeFiles() {
    const auto text = [](const Testing::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); };
    // The player's skeleton, composited (it takes the parts' geometry): after its first two
    // sequences, the plain idle, the walk and the run forward of an empty-handed character (letter
    // 'u'), so that the Hero stands, walks and runs;
    // the walk and the run put the left foot down at a quarter of their second (event 2) and the
    // right at three quarters (event 6), which is when footsteps sound.
    const std::vector<std::pair<uint8_t, uint32_t>> footfalls = {{2, 25000}, {6, 75000}};
    // Every footstep slot, each ground and step kind and both feet, names the one short sound.
    std::vector<uint32_t> slotIds;
    for (uint32_t tile = 1; tile <= 12; ++tile)
        for (uint32_t kind = 0; kind < 10; ++kind)
            for (uint32_t foot = 0; foot < 2; ++foot)
                if (const uint32_t slot = AvSoundFootstepSlot(tile, kind, foot))
                    slotIds.push_back(slot);
    std::sort(slotIds.begin(), slotIds.end());
    slotIds.erase(std::unique(slotIds.begin(), slotIds.end()), slotIds.end());
    std::vector<std::array<uint32_t, 3>> slots;
    for (const uint32_t slot : slotIds)
        slots.push_back({0, 0, slot});
    char16_t stepPath[3];
    MakeArchiveFilePath(VH_SERVER_FOOTSTEP_SOUND_ID, stepPath);
    const Testing::Bytes skeleton = Testing::PackContainer(
        2, {{3001,
             Testing::PackedSkeletonEvents({{0, 0, 0}}, {},
                                           {{11, {{7, 100}, {8, 200}}},
                                            {12, {}},
                                            {0x8985FC38, {}},
                                            {0xC2416C88, footfalls},
                                            {0xC2420D5A, footfalls}},
                                           slots, 0x1, VhServerModels::PlayerLinkPoints(),
                                           // The figure's own height, by which the character
                                           // doll fits it whole into its window.
                                           VhServerModels::BlocksCylinder(VhServerModels::PersonBlocks()))},
            {3004, Testing::PackedSoundNames({std::u16string(stepPath, 2)})}});
    // A body piece of a profession's man or woman, naming the skin of its profession and sex, so
    // that the figure shows both. Its vertices carry their group word (section flag 0x01), without
    // which a part cannot be combined into the character and the character stays a placeholder.
    const auto bodyPiece = [&](uint32_t profession, uint32_t sex, VhServerLooks::BodyPiece piece) {
        char16_t skinPath[3];
        MakeArchiveFilePath(VhServerProfessionSkinId(profession, sex), skinPath);
        Testing::Bytes part = Testing::PackedGeometryTextured(
            {VhServerModels::BlocksMesh(VhServerLooks::BodyBlocks(sex, piece))}, {Testing::ModelTexLayer{}},
            1);
        part[0x08] |= 0x01;
        return text(Testing::PackContainer(
            2, {{3000, part}, {3003, Testing::PackedTexNames({std::u16string(skinPath, 2)})}}));
    };
    // Each profession's skin with its half-size companion, and its armour pieces' parts, each with
    // the picture the inventory shows for it.
    std::vector<std::pair<uint32_t, std::string>> files = {
        {VH_SERVER_COMPOSITE_FILE_ID, VhServerCompositeFile()},
        {VH_SERVER_COMPOSITE_SKELETON_ID, text(skeleton)},
        {VH_SERVER_FOOTSTEP_SOUND_ID, PregameScene::Tone(180, 0.08f)},
    };
    std::vector<std::pair<uint32_t, std::string>> armour;
    for (uint32_t profession = ConstPlaceholders::FIRST_SERVED_PROFESSION; profession < CHAR_PROFESSIONS;
         ++profession) {
        const ProfessionLook& look = kProfessionLooks[profession];
        const uint32_t skin = VhServerProfessionSkinId(profession, 0);
        files.push_back({skin, VhServerModels::PersonTexture(look.skin)});
        files.push_back({skin + 1, VhServerSolidDds(ConstPlaceholders::SERVED_SKIN_COMPANION_SIDE,
                                                    profession == 1 ? 0xC09070 : look.skin.clothes)});
        const uint32_t womanSkin = VhServerProfessionSkinId(profession, 1);
        files.push_back({womanSkin, VhServerModels::WomanTexture(WomanColors(look.skin))});
        files.push_back({womanSkin + 1,
                         VhServerSolidDds(ConstPlaceholders::SERVED_SKIN_COMPANION_SIDE, look.skin.clothes)});
        for (uint32_t sex : {0u, 1u})
            for (uint32_t piece = 0; piece < VhServerLooks::BODY_PIECES; ++piece)
                files.push_back({VhServerLooks::BodyPartId(profession, VhServerLooks::BodyPiece(piece), sex),
                                 bodyPiece(profession, sex, VhServerLooks::BodyPiece(piece))});
        const uint32_t texture = ArmourTextureId(profession);
        armour.push_back({texture, VhServerModels::ArmourTexture(look.armour)});
        for (uint32_t piece = 0; piece < VhServerModels::ARMOUR_PIECES; ++piece)
            armour.push_back({ArmourGeometryId(profession, piece),
                              VhServerModels::CompositePartFile(
                                  VhServerModels::ArmourBlocks(VhServerModels::ArmourPiece(piece)), texture,
                                  VhServerSolidDds(32, look.armour[piece]))});
    }
    files.insert(files.end(), armour.begin(), armour.end());
    VhServerAddLookFiles(&files);
    return files;
}

namespace {

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A delivered terrain tile texture (DXT3, 256 texels square, "attx"): two shades of one colour
// speckled block by block, so that the ground reads as ground and its tiling shows.
std::string VhServerTerrainTexture(uint32_t rgb) {
    constexpr uint32_t kSide = 256, kRow = kSide / 4;
    const auto c565 = [](uint32_t c) {
        return uint16_t((c >> 19 & 0x1F) << 11 | (c >> 10 & 0x3F) << 5 | (c >> 3 & 0x1F));
    };
    const uint32_t darker =
        ((rgb >> 16 & 0xFF) * 3 / 4) << 16 | ((rgb >> 8 & 0xFF) * 3 / 4) << 8 | (rgb & 0xFF) * 3 / 4;
    const uint16_t colors[2] = {c565(rgb), c565(darker)};
    uint8_t** bits = GrImageAlloc(GR_FORMAT_DXT3, {kSide, kSide}, 1, nullptr);
    for (uint32_t block = 0; block < kRow * kRow; ++block) {
        uint8_t* b = bits[0] + block * 16;
        memset(b, 0xFF, 8);  // opaque
        memcpy(b + 8, &colors[0], 2);
        memcpy(b + 10, &colors[1], 2);
        const uint32_t indices = (block * 2654435761u) >> 7 & 0x55555555u;  // texels of colour 0 or 1
        memcpy(b + 12, &indices, 4);
    }
    TArray<uint8_t> file;
    GrImageSave(&file, u"attx", bits, nullptr, GR_FORMAT_DXT3, {kSide, kSide}, 1);
    GrImageFree(bits);
    std::string out(reinterpret_cast<const char*>(file.Ptr()), file.Count());
    file.Destroy();
    return out;
}

// A prop's model in the download's packed form: its textured blocks and its ground outline, a
// closed run of walls (no obstacle id: the prop is no ground of its own), so that the path map goes
// round it.
std::string VhServerPropModel(float halfWidth, const std::vector<VhServerModels::Block>& blocks,
                              uint32_t textureFileId) {
    Testing::Bytes outline;
    Testing::PackU32(&outline, 2);
    Testing::PackU32(&outline, 5);
    const float corners[5][2] = {{-halfWidth, -halfWidth},
                                 {halfWidth, -halfWidth},
                                 {halfWidth, halfWidth},
                                 {-halfWidth, halfWidth},
                                 {-halfWidth, -halfWidth}};
    for (uint32_t i = 0; i < 5; ++i) {
        for (uint8_t b : {uint8_t(0), uint8_t(i == 4 ? PROPS_POINT_ENDS_RUN : 0), uint8_t(0), uint8_t(0)})
            outline.push_back(b);
        Testing::PackF32(&outline, corners[i][0]);
        Testing::PackF32(&outline, corners[i][1]);
        Testing::PackF32(&outline, 0.0f);
    }
    std::vector<std::pair<uint32_t, Testing::Bytes>> chunks =
        VhServerModels::TexturedChunks(blocks, textureFileId);
    chunks.insert(chunks.begin() + 2, {3002, outline});
    return Text(Testing::PackContainer(2, chunks));
}

struct VhServerProp {
    uint32_t file;
    float x, y;
    uint8_t heading;  // steps of 2 pi / 256
};
// Crates and pillars about the flat ground, off the way from Hero to the trigger and beyond.
constexpr VhServerProp kProps[] = {
    {VH_SERVER_CRATE_FILE_ID, 300, 900, 0},    {VH_SERVER_CRATE_FILE_ID, 950, 250, 32},
    {VH_SERVER_PILLAR_FILE_ID, 1600, 600, 0},  {VH_SERVER_PILLAR_FILE_ID, 400, 1500, 0},
    {VH_SERVER_CRATE_FILE_ID, 1700, 1400, 64},
};

// The outpost map's terrain, by tile (96 units; columns from the left, rows from the top edge down):
// the hills' height in the map's steps (0 on the flat), and whether the tile is bare earth (the
// hills) or grass.
int32_t OutpostHillSteps(uint32_t column, uint32_t row) {
    const int32_t up = int32_t(column / 4) - 3, north = 4 - int32_t(row / 4);
    return up > 0 && north > 0 ? std::min(up, north) : 0;
}
bool OutpostTileIsEarth(uint32_t column, uint32_t row) {
    return column >= 16 && row < 16;
}

std::u16string Utf16(const std::string& utf8) {
    std::vector<char16_t> wide(utf8.size() + 1);
    StrUtf8ToWide(wide.data(), utf8.c_str(), uint32_t(wide.size()));
    return std::u16string(wide.data());
}

std::u16string ArchivePath(uint32_t fileId) {
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    return std::u16string(path);
}

}  // namespace

std::vector<std::pair<uint32_t, std::string>> VhServerOutpostMapFiles() {
    return {
        {VH_SERVER_CRATE_FILE_ID,
         VhServerPropModel(40, VhServerModels::CrateBlocks(40, 80), VH_SERVER_CRATE_TEXTURE_ID)},
        {VH_SERVER_PILLAR_FILE_ID,
         VhServerPropModel(25, VhServerModels::PillarBlocks(25, 300), VH_SERVER_PILLAR_TEXTURE_ID)},
        {VH_SERVER_CRATE_TEXTURE_ID, VhServerModels::CrateTexture()},
        {VH_SERVER_PILLAR_TEXTURE_ID, VhServerModels::PillarTexture()},
        {VH_SERVER_GRASS_FILE_ID, VhServerTerrainTexture(0x4C8A32)},
        {VH_SERVER_EARTH_FILE_ID, VhServerTerrainTexture(0x8A6A40)},
        {VH_SERVER_SKY_FILE_ID, VhServerSolidDds(64, 0x87B8E8)},
    };
}

std::vector<std::pair<uint32_t, std::string>> VhServerPeopleFiles() {
    // A standing figure about a man's height (legs, body, arms and head), with a skeleton of its
    // own (one bone, its two sequences), so that a monster class's model animates. Every class
    // wears it: its one texture layer is the skin's slot, which the class's skin takes (the
    // guide's when a class names none).
    // Colours {hair, face, clothes, trim, trousers}: the guide in blue and gold, the sparring
    // partner in red and black, the henchmen in green and brown.
    return {
        {VH_SERVER_FIGURE_FILE_ID,
         Text(Testing::PackContainer(
             2, VhServerModels::FigureChunks(VhServerModels::PersonBlocks(), VH_SERVER_GUIDE_SKIN_FILE_ID)))},
        {VH_SERVER_GUIDE_SKIN_FILE_ID,
         VhServerModels::PersonTexture(
             {0x5A3A1E, 0xE0B090, VH_SERVER_GUIDE_CLOTHES_COLOR, 0xE0C040, 0x303848})},
        {VH_SERVER_SPARRING_SKIN_FILE_ID,
         VhServerModels::PersonTexture({0x181818, 0xC89068, 0xC03028, 0x202020, 0x4A3020})},
        {VH_SERVER_HENCHMAN_SKIN_FILE_ID,
         VhServerModels::PersonTexture({0xD8C060, 0xE8B898, 0x3C8040, 0x6A4828, 0x5A4630})},
    };
}

std::vector<std::pair<uint32_t, std::string>> VhServerThingFiles() {
    const auto textured = [](const std::vector<VhServerModels::Block>& blocks, uint32_t textureFileId) {
        return Text(Testing::PackContainer(2, VhServerModels::TexturedChunks(blocks, textureFileId)));
    };
    std::vector<std::pair<uint32_t, std::string>> files = {
        {VH_SERVER_CHEST_FILE_ID, textured(VhServerModels::ChestBlocks(), VH_SERVER_CHEST_TEXTURE_ID)},
        {VH_SERVER_SIGNPOST_FILE_ID,
         textured(VhServerModels::SignpostBlocks(), VH_SERVER_SIGNPOST_TEXTURE_ID)},
        {VH_SERVER_CHEST_TEXTURE_ID, VhServerModels::ChestTexture()},
        {VH_SERVER_SIGNPOST_TEXTURE_ID, VhServerModels::SignpostTexture()},
        {VH_SERVER_ITEMS_TEXTURE_ID, VhServerModels::ItemsTexture()},
    };
    // The sword, the shield, the armour, the material, the reward's cloth, the book and its loose
    // page. Each carries the picture the inventory and the vendors show for it (chunk 4003, which
    // the game unpacks into the file's stream 1): a square in the item's own colour.
    constexpr uint32_t kPictureChunk = 4003;
    constexpr uint32_t kPictureColours[] = {0xB8C0C8, 0x8A5A2A, 0x707880, 0xC8A060,
                                            0x4A6A9A, 0x6A2A1A, 0xE8E0C8};
    for (uint32_t item = 0; item < std::size(kPictureColours); ++item) {
        auto chunks =
            VhServerModels::TexturedChunks(VhServerModels::ItemBlocks(item), VH_SERVER_ITEMS_TEXTURE_ID);
        const std::string picture = VhServerSolidDds(32, kPictureColours[item]);
        chunks.push_back({kPictureChunk, Testing::Bytes(picture.begin(), picture.end())});
        files.push_back({VH_SERVER_ITEM_FILE_ID + item, Text(Testing::PackContainer(2, chunks))});
    }
    files.push_back(
        {VH_SERVER_BAG_FILE_ID, textured(VhServerModels::BagBlocks(), VH_SERVER_ITEMS_TEXTURE_ID)});
    return files;
}

std::string VhServerOutpostMapFile() {
    // One terrain chunk of 32 x 32 tiles, 96 units each: the map is 0..3072 square. Sub-block
    // (column c, band b) holds vertex columns 4c..4c+3 and rows 4b..4b+3 counted from the top edge
    // (y 3072) down. Hero and the trigger stand on the flat ground of the lower left; hills rise
    // toward the upper right in low steps, their tops in the far corner.
    Testing::TerrainStrip terrain;
    std::vector<int16_t> coefficients(64 * 16, 0);
    for (uint32_t band = 0; band < 8; ++band)
        for (uint32_t column = 0; column < 8; ++column)
            coefficients[(band * 8 + column) * 16] = int16_t(OutpostHillSteps(column * 4, band * 4) * 40);
    terrain.coefficients = {coefficients};
    // Grass (tile texture 0) on the flat, bare earth (1) where the hills rise.
    terrain.tileIds.assign(terrain.DimsX() * terrain.DimsY(), 0);
    for (uint32_t row = 0; row < terrain.DimsY(); ++row)
        for (uint32_t column = 0; column < terrain.DimsX(); ++column)
            if (OutpostTileIsEarth(column, row))
                terrain.tileIds[row * terrain.DimsX() + column] = 1;
    // No cell lies in the terrain's own shadow: the sun is high over open ground.
    terrain.masks.assign(size_t(terrain.chunksX) * terrain.chunksY * 128, 0);
    Testing::MapParamsFixture params;
    params.rect[0] = params.rect[1] = 0;
    params.rect[2] = params.rect[3] = 3072;
    // The map's parameters are read under the archive path the client gives the file.
    Testing::MapWriter writer;
    writer.Data(0, 1, Testing::MapHeaderChunk())
        .Data(12, 1, Testing::MapParamsChunk(params, ArchivePath(VH_SERVER_OUTPOST_MAP_FILE_ID)));
    // A clear day: a sky dome of its one texture, light haze and a high sun; colours are
    // {blue, green, red}.
    Testing::EnvChunkWriter environment = Testing::EnvChunkWriter::OneRowEach();
    environment.tables[2] = {Testing::EnvFogRow({235, 206, 135}, 2000, 9000, 1500, 9000)};
    environment.tables[3] = {Testing::EnvLightRow({200, 190, 180}, 120, {200, 230, 255}, 200)};
    environment.tables[5] = {Testing::EnvSkyRow(
        0, 100, {0, Testing::ENV_NO_NAME, Testing::ENV_NO_NAME, Testing::ENV_NO_NAME}, 60, 0, 0, 40)};
    environment.sunAngle = 64;
    writer.Data(9, 1, environment.Save()).Dependencies(9, 1, {ArchivePath(VH_SERVER_SKY_FILE_ID)});
    // No ground cover: the zones layer takes an empty chunk.
    writer.Data(3, 1, Testing::ZnChunkWriter().SaveStripped());
    Testing::PropsChunkWriter props;
    const std::vector<std::u16string> models = {ArchivePath(VH_SERVER_CRATE_FILE_ID),
                                                ArchivePath(VH_SERVER_PILLAR_FILE_ID)};
    for (const VhServerProp& p : kProps) {
        Testing::PropsStrippedProp prop;
        prop.name = p.file == VH_SERVER_CRATE_FILE_ID ? 0 : 1;
        prop.position = {p.x, p.y, 0.0f};
        prop.g = p.heading;
        props.stripped.push_back(prop);
    }
    writer.Data(4, 1, props.SaveStripped()).Dependencies(4, 1, models);
    // The path map grows over the terrain from where Hero stands when the client bloats the file;
    // the chunk carries the checksum of what grows there (the planes' and the obstacle grid's), as
    // the server's own path data would, so the client finds its path data in step with the server.
    writer.Data(2, 1, Testing::WriteTerrainStrip(terrain))
        .Dependencies(2, 1, {ArchivePath(VH_SERVER_GRASS_FILE_ID), ArchivePath(VH_SERVER_EARTH_FILE_ID)})
        .Data(8, 1, Testing::PathStrippedChunk({{600, 500}}, VH_SERVER_OUTPOST_PATH_CHECKSUM));
    // A client map container (the download bloats it) holding the stripped chunks.
    return Text(writer.Save(3));
}

uint32_t VhServerOutpostTopView(uint32_t column, uint32_t row) {
    for (const VhServerProp& p : kProps) {
        // Each prop covers about two tiles across, seen from above.
        const float px = p.x / 96, py = (3072 - p.y) / 96;
        if (std::fabs(float(column) + 0.5f - px) < 1.0f && std::fabs(float(row) + 0.5f - py) < 1.0f)
            return p.file == VH_SERVER_CRATE_FILE_ID ? 0xFF6A4420 : 0xFFA0A0A8;
    }
    const uint32_t base = OutpostTileIsEarth(column, row) ? 0x8A6A40 : 0x4C8A32;
    // Higher ground reads lighter.
    const uint32_t lift = uint32_t(OutpostHillSteps(column, row)) * 0x0C0C0C;
    return 0xFF000000 | (base + lift);
}

std::string VhServerTuningFile() {
    // The interface's tuning keys at their usual values, as UTF-16 text with its mark.
    const char* text =
        "GamepadAutorunCancelAngle = 45\r\nGamepadCursorAccelerationTime = 0.5\r\n"
        "GamepadCursorMaxSnapArea = 10000\r\nGamepadCursorDiameter = 40\r\nGamepadCursorOverlaySize = 14\r\n"
        "GamepadCursorSpeeds = 1, 1, 1\r\nGamepadCursorXDeadzone = 0.05\r\nGamepadCursorYDeadzone = 0.05\r\n"
        "GamepadFlickThreshold = 0.8\r\nGamepadFlickTimeout = 0.3\r\nTouchSynthMouseDeltaScale = 1\r\n"
        "GameViewMissionStartGlowSpeed = 0.3\r\nGameViewMissionStartGlowIntensityMin = 0\r\n"
        "GameViewMissionStartGlowIntensityMax = 0.8\r\nGameViewTapHoldTime = 0.2\r\n"
        "GameViewTapDragDistance = 3\r\nGameViewSwipeZoneUnitConfig = 3, 0.75, 6, 1.25, 1\r\n";
    std::string bytes = "\xFF\xFE";
    for (const char* c = text; *c; ++c) {
        bytes += *c;
        bytes += '\0';
    }
    return bytes;
}

namespace {

// Every text the code or the data tables name reads as a few English words; any other reads as its
// own id, so a screen shows which text it asks for. The server's literal texts come through the one
// text that shows its parameter as it is. Every language reads the same words; made once.
const std::vector<std::string>& StringFileBytes() {
    static const std::vector<std::string> files = [] {
        constexpr uint32_t STRINGS_PER_FILE = VH_SERVER_STRINGS_PER_FILE;
        std::vector<std::string> records;
        records.reserve(size_t(CONST_STRING_FILES) * STRINGS_PER_FILE);
        for (uint32_t id = 0; id < CONST_STRING_FILES * STRINGS_PER_FILE; ++id)
            records.push_back(Testing::StringRecordPackedAuto(Utf16(VhServerTextWords(id))));
        return Testing::StringFilesSplit(records, STRINGS_PER_FILE);
    }();
    return files;
}

}  // namespace

std::string VhServerTextWords(uint32_t id, VhServerTextSource* source) {
    VhServerTextSource unused;
    source = source ? source : &unused;
    std::string words;
    bool written = false;
    if (id == Testing::MSG_PEER_LITERAL_TEXT_ID) {
        *source = VhServerTextSource::Literal;
        return "%str1%";
    }
    if (const char* named = UiStartFiles::Text(id)) {
        *source = VhServerTextSource::LoginScreen;
        return named;
    }
    if (TextNames::Lookup(id, &words, &written)) {
        *source = written ? VhServerTextSource::Written : VhServerTextSource::Generated;
        return words;
    }
    *source = VhServerTextSource::Id;
    return "Text " + std::to_string(id);
}

std::vector<std::pair<uint32_t, std::string>> VhServerStringFiles(uint32_t language) {
    const std::vector<std::string>& files = StringFileBytes();
    std::vector<std::pair<uint32_t, std::string>> out;
    const ConstFileName* names = ConstTextGetFileId(language);
    for (uint32_t i = 0; i < files.size() && i < CONST_STRING_FILES; ++i) {
        if (const uint32_t id = ExtractArchiveFileId(names[i]))
            out.push_back({id, files[i]});
    }
    return out;
}

void VhServerAddFiles(Testing::FilePeerStore* store) {
    for (uint32_t i = 0; i < VH_SERVER_EXTRA_FILES; ++i) {
        const uint32_t id = VH_SERVER_EXTRA_BASE_ID + i;
        store->Add({id, id, VhServerPlaceholder(id), {}});
    }
    // The effects file is no manifest file: the interface reads it from the archive at start, so
    // it comes as a dependency of the manifest's first file.
    store->Add({VH_SERVER_EFFECTS_FILE_ID, VH_SERVER_EFFECTS_FILE_ID, VhServerEffectsFile(), {}});
    // The game reads the composite catalogue at start; it is no manifest file either.
    const auto composite = VhServerCompositeFiles();
    for (const auto& [id, bytes] : composite)
        store->Add({id, id, bytes, {}});
    // The map's props and textures come before the map, whose bloat places the props' outlines.
    std::vector<uint32_t> mapFiles;
    for (const auto& [id, bytes] : VhServerOutpostMapFiles()) {
        store->Add({id, id, bytes, {}});
        mapFiles.push_back(id);
    }
    store->Add(
        {VH_SERVER_OUTPOST_MAP_FILE_ID, VH_SERVER_OUTPOST_MAP_FILE_ID, VhServerOutpostMapFile(), mapFiles});
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    // The sound settings come with the start-up download too, as dependencies where the manifest
    // does not name them.
    std::vector<uint32_t> soundFiles;
    for (uint32_t id : {VH_SERVER_SOUND_CATEGORY_FILE_ID, VH_SERVER_SOUND_REVERB_FILE_ID}) {
        if (std::find(ids, ids + count, id) == ids + count) {
            store->Add({id, id, VhServerPlaceholder(id), {}});
            soundFiles.push_back(id);
        }
    }
    const auto fontList = UiStartFiles::FontFiles();
    const std::map<uint32_t, std::string> fontFiles(fontList.begin(), fontList.end());
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint32_t> depends;
        if (i < VH_SERVER_EXTRA_FILES)
            depends.push_back(VH_SERVER_EXTRA_BASE_ID + i);
        if (i == 0) {
            depends.push_back(VH_SERVER_EFFECTS_FILE_ID);
            for (const auto& file : composite)
                depends.push_back(file.first);
            depends.insert(depends.end(), soundFiles.begin(), soundFiles.end());
            depends.push_back(VH_SERVER_OUTPOST_MAP_FILE_ID);
            auto models = VhServerPeopleFiles();
            for (auto& file : VhServerThingFiles())
                models.push_back(std::move(file));
            for (auto& file : VhServerWorldFiles())
                models.push_back(std::move(file));
            for (const auto& [id, bytes] : models) {
                store->Add({id, id, bytes, {}});
                depends.push_back(id);
            }
            // The art after the models: an art id that a placeholder model also has stays the model's.
            VhServerAddUiArt(store, &depends);
            VhServerAddSkillIcons(store, &depends);
            VhServerAddUnlockIcons(store);
            VhServerAddGuildEmblems(store, &depends);
            VhServerAddCapeFiles(store, &depends);
            VhServerAddPregameScene(store, &depends);
            VhServerAddGameSounds(store, &depends);
            VhServerAddWorldMapArt(store, &depends);
            VhServerAddGroundArt(store, &depends);
            VhServerAddLoadingPictures(store, &depends);
            VhServerAddMapPictures(store);
            // The interface's tuning profile, read at its start.
            store->Add({VH_SERVER_TUNING_FILE_ID, VH_SERVER_TUNING_FILE_ID, VhServerTuningFile(), {}});
            depends.push_back(VH_SERVER_TUNING_FILE_ID);
            // The form file and the font rows' glyph files, read as the interface starts.
            store->Add(
                {UiStartFiles::FORM_FILE_ID, UiStartFiles::FORM_FILE_ID, UiStartFiles::FormFile(), {}});
            depends.push_back(UiStartFiles::FORM_FILE_ID);
            // The user agreement's texts, which the login screen reads when an account must accept them.
            for (uint32_t id = 381417; id <= 381420; ++id) {
                store->Add({id, id, UiStartFiles::AgreementFile(id), {}});
                depends.push_back(id);
            }
            for (const auto& [id, bytes] : fontFiles) {
                if (!store->Find(id) && std::find(ids, ids + count, id) == ids + count) {
                    store->Add({id, id, bytes, {}});
                    depends.push_back(id);
                }
            }
            // English string files, asked for when a text first needs one.
            for (const auto& [id, bytes] : VhServerStringFiles(0)) {
                if (!store->Find(id))
                    store->Add({id, id, bytes, {}});
            }
            // The other languages' files (the same words), made when first asked for: the
            // options name each language in its own, and a list waits for every name.
            for (uint32_t language = 1; language <= TEXT_LANGUAGE_RUSSIAN; ++language) {
                const ConstFileName* names = ConstTextGetFileId(language);
                for (uint32_t f = 0; f < CONST_STRING_FILES && f < StringFileBytes().size(); ++f) {
                    const uint32_t id = ExtractArchiveFileId(names[f]);
                    if (id && !store->Holds(id))
                        store->AddMade(id, [f] { return StringFileBytes()[f]; });
                }
            }
        }
        // A manifest id that a font row names too holds that row's glyphs.
        const auto font = fontFiles.find(ids[i]);
        store->Add(
            {ids[i], ids[i], font != fontFiles.end() ? font->second : VhServerPlaceholder(ids[i]), depends});
    }
}

std::vector<uint32_t> VhServerMissingFiles::Note(const Testing::FilePeerStore& store,
                                                 const std::string& message) {
    std::vector<uint32_t> missing;
    if (message.size() < 4 || message[1] != 3)
        return missing;
    for (size_t at = 4; at + 8 <= message.size(); at += 8) {
        uint32_t id = 0;
        for (uint32_t k = 0; k < 4; ++k)
            id |= uint32_t(uint8_t(message[at + k])) << (8 * k);
        if (id != store.DependFileId() && !store.Holds(id) && m_named.insert(id).second)
            missing.push_back(id);
    }
    return missing;
}

void VhServerAddUiArt(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies) {
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    for (const UiArt::Spec& spec : UiArt::Specs()) {
        // A manifest file of the same id is served as the manifest has it.
        if (std::find(ids, ids + count, spec.fileId) != ids + count || store->Find(spec.fileId))
            continue;
        store->Add({spec.fileId, spec.fileId, UiArt::File(spec), {}});
        dependencies->push_back(spec.fileId);
    }
}

void VhServerAddSkillIcons(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies) {
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    for (uint32_t skillId = 1; skillId <= 8; ++skillId) {
        const ConstSkill* skill = ConstSkillGet(skillId);
        for (const uint32_t id : {skill->fileId, skill->images[0], skill->images[1]}) {
            // A manifest file of the same id is served as the manifest has it.
            if (!id || store->Find(id) || std::find(ids, ids + count, id) != ids + count)
                continue;
            store->Add({id, id, UiArt::IconFile(id, 64), {}});
            dependencies->push_back(id);
        }
    }
}

void VhServerAddGuildEmblems(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies) {
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    for (uint32_t emblem = 0; emblem < GUILD_EMBLEM_IMAGES; ++emblem) {
        const uint32_t id = *ConstGuildGetEmblemFileId(emblem);
        // A manifest file of the same id is served as the manifest has it.
        if (!id || store->Find(id) || std::find(ids, ids + count, id) != ids + count)
            continue;
        // In the emblem texture's format, which a cape's emblem is blended into.
        store->Add({id, id, VhServerModels::Dxt5Dds(UiArt::EmblemFile(emblem, 64)), {}});
        // The designer's picker loads every emblem as it opens, from the archive: they come with
        // the start-up files.
        dependencies->push_back(id);
    }
}

void VhServerAddCapeFiles(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies) {
    // The cape's size: the emblem texture's at full resolution.
    const Coord2u dims = *ConstCompositeGetBlitDims(2);
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    const auto add = [&](uint32_t id, const std::function<std::string()>& make) {
        // A manifest file of the same id is served as the manifest has it.
        if (!id || store->Find(id) || std::find(ids, ids + count, id) != ids + count)
            return;
        store->Add({id, id, make(), {}});
        dependencies->push_back(id);
    };
    for (uint32_t shape = 0; shape < ConstGuildGetShapeCount(); ++shape) {
        const uint32_t* files = ConstGuildGetShapeFiles(shape);
        add(files[0], [&] { return VhServerModels::CapeClothFile(dims, shape); });
        add(files[1], [&] { return VhServerModels::CapeTrimFile(dims, shape); });
    }
    for (uint32_t pattern = 0; pattern < ConstGuildGetPatternCount(); ++pattern)
        add(*ConstGuildGetPatternFileId(pattern),
            [&] { return VhServerModels::CapePatternFile(dims, pattern); });
}

std::vector<uint32_t> VhServerGameSounds() {
    std::vector<uint32_t> sounds(std::begin(VH_SERVER_GAME_SOUNDS), std::end(VH_SERVER_GAME_SOUNDS));
    // A fight in the mission map sounds each strike by the strike tables.
    TArray<uint32_t> strikes;
    AvSoundGetStrikeFiles(&strikes);
    for (uint32_t i = 0; i < strikes.Count(); ++i)
        if (std::find(sounds.begin(), sounds.end(), strikes[i]) == sounds.end())
            sounds.push_back(strikes[i]);
    return sounds;
}

void VhServerAddGameSounds(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies) {
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    for (const uint32_t id : VhServerGameSounds()) {
        // A manifest file of the same id is served as the manifest has it.
        if (store->Find(id) || std::find(ids, ids + count, id) != ids + count)
            continue;
        // A pitch of each sound's own, so that a listener tells them apart.
        store->Add({id, id, PregameScene::Tone(300 + float(id % 13) * 40, 0.12f), {}});
        dependencies->push_back(id);
    }
}

void VhServerAddGroundArt(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies) {
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    const std::pair<uint32_t, std::string> files[] = {
        {VH_SERVER_FOOTPRINT_FILE_ID, UiArt::FootprintAtlasFile(false)},
        {VH_SERVER_LIT_FOOTPRINT_FILE_ID, UiArt::FootprintAtlasFile(true)},
        {VH_SERVER_SHADOW_BLOB_FILE_ID, UiArt::ShadowBlobFile()},
    };
    for (const auto& [id, bytes] : files) {
        // A manifest file of the same id is served as the manifest has it.
        if (store->Find(id) || std::find(ids, ids + count, id) != ids + count)
            continue;
        store->Add({id, id, bytes, {}});
        dependencies->push_back(id);
    }
}

void VhServerAddLoadingPictures(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies) {
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    for (uint32_t kind = 0; kind < LD_FRAME_PICTURE_KINDS; ++kind) {
        const uint32_t id = LD_FRAME_PICTURES[kind];
        // A manifest file of the same id is served as the manifest has it.
        if (store->Holds(id) || std::find(ids, ids + count, id) != ids + count)
            continue;
        store->Add({id, id, UiArt::LoadingPictureFile(kind), {}});
        dependencies->push_back(id);
    }
}

void VhServerAddMapPictures(Testing::FilePeerStore* store) {
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const uint32_t id = map ? ConstMissionGetClientData(map)->imageFileId : UI_MAP_THUMB_DEFAULT_FILE;
        if (id && !store->Holds(id))
            store->AddMade(id, [map] { return UiArt::MapPictureFile(map); });
    }
}

namespace {

// The chunks around the outpost's picture rectangle (x0, y0, x1, y1; x1 and y1 exclusive): the
// outpost and the chunk beyond it on every side, inside the world's grid.
void OutpostChunks(uint32_t out[4]) {
    const ConstMission* outpost = ConstMissionGetClientData(VhServerOutpostMap());
    const ConstWorld* row = ConstWorldGetData(outpost->group);
    const uint32_t cx = (outpost->rect2[0] + outpost->rect2[2]) / 2 / 512;
    const uint32_t cy = (outpost->rect2[1] + outpost->rect2[3]) / 2 / 512;
    out[0] = cx ? cx - 1 : 0;
    out[1] = cy ? cy - 1 : 0;
    out[2] = std::min(cx + 2, row->chunkCX);
    out[3] = std::min(cy + 2, row->chunkCY);
}

}  // namespace

void VhServerAddWorldMapArt(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies) {
    uint32_t count = 0;
    const uint32_t* ids = ConstManifestGet(0, &count);
    auto add = [&](uint32_t id, std::string bytes) {
        // A manifest file of the same id is served as the manifest has it.
        if (!id || bytes.empty() || store->Find(id) || std::find(ids, ids + count, id) != ids + count)
            return;
        store->Add({id, id, std::move(bytes), {}});
        dependencies->push_back(id);
    };
    add(52024, UiArt::WorldMapDetailFile());
    add(111829, UiArt::WorldMapMarkersFile());
    add(66630, UiArt::WorldMapFootprintFile());
    const ConstMission* outpost = ConstMissionGetClientData(ConstPlaceholders::MAP_OUTPOST.map);
    const uint32_t world = outpost->group;
    const ConstWorld* row = ConstWorldGetData(world);
    if (!ConstWorldMapGetGrid(world))
        return;
    for (uint32_t y = 0; y < row->parchmentCY; ++y)
        for (uint32_t x = 0; x < row->parchmentCX; ++x)
            if (const ConstFileName name = ConstWorldMapGetParchmentFile(world, {x, y}))
                add(ExtractArchiveFileId(name), UiArt::WorldMapTileFile(x, y, 64, false));
    // The chunks around the outpost's picture rectangle: the detailed picture where the player is.
    uint32_t chunks[4];
    OutpostChunks(chunks);
    for (uint32_t y = chunks[1]; y < chunks[3]; ++y)
        for (uint32_t x = chunks[0]; x < chunks[2]; ++x)
            if (const ConstFileName name = ConstWorldMapGetChunkFile(world, {x, y}))
                add(ExtractArchiveFileId(name), VhServerWorldChunkFile(world, x, y));
}

namespace {

constexpr uint32_t EXPLORED_BLOCK_PIXELS = 32;
constexpr uint32_t EXPLORED_CHUNK_BLOCKS = 512 / EXPLORED_BLOCK_PIXELS;
constexpr uint32_t EXPLORED_BAND_ROWS = 16;

// One run of the band code: the first run of a band counts from 0, every later one from 1 (a run
// is never empty after the first); 255 carries on into the next byte.
void PutRun(std::vector<uint8_t>* out, uint64_t run, bool first) {
    uint64_t left = first ? run : run - 1;
    for (; left >= 255; left -= 255)
        out->push_back(255);
    out->push_back(uint8_t(left));
}

}  // namespace

VhServerExploredMap VhServerExploredImage(uint32_t dimsX, uint32_t dimsY, const uint32_t blocks[4]) {
    VhServerExploredMap image = {dimsX, dimsY, {}};
    const uint32_t x0 = std::min(blocks[0], dimsX), x1 = std::min(blocks[2], dimsX);
    const uint32_t y0 = std::min(blocks[1], dimsY), y1 = std::min(blocks[3], dimsY);
    if (x0 >= x1 || y0 >= y1)
        return image;
    const uint32_t lastBand = (y1 - 1) / EXPLORED_BAND_ROWS;
    for (uint32_t band = 0; band <= lastBand; ++band) {
        std::vector<uint8_t> codes;
        // The band's bits row by row; every band is coded to its end, as its decoder stores
        // whole words only.
        bool value = false, first = true;
        uint64_t run = 0;
        for (uint32_t row = band * EXPLORED_BAND_ROWS; row < (band + 1) * EXPLORED_BAND_ROWS; ++row)
            for (uint32_t x = 0; x < dimsX; ++x) {
                const bool bit = row >= y0 && row < y1 && x >= x0 && x < x1;
                if (bit != value) {
                    PutRun(&codes, run, first);
                    first = false;
                    value = bit;
                    run = 0;
                }
                ++run;
            }
        if (band * EXPLORED_BAND_ROWS + EXPLORED_BAND_ROWS <= y0)
            codes.clear();  // an empty band: nothing to set
        else
            PutRun(&codes, run, first);
        image.bytes.push_back(uint8_t(codes.size()));
        image.bytes.push_back(uint8_t(codes.size() >> 8));
        image.bytes.insert(image.bytes.end(), codes.begin(), codes.end());
    }
    return image;
}

VhServerExploredMap VhServerOutpostExplored() {
    const ConstWorld* row = ConstWorldGetData(ConstMissionGetClientData(VhServerOutpostMap())->group);
    uint32_t chunks[4];
    OutpostChunks(chunks);
    uint32_t blocks[4];
    for (uint32_t i = 0; i < 4; ++i)
        blocks[i] = chunks[i] * EXPLORED_CHUNK_BLOCKS;
    return VhServerExploredImage(row->chunkCX * EXPLORED_CHUNK_BLOCKS, row->chunkCY * EXPLORED_CHUNK_BLOCKS,
                                 blocks);
}

const char* VhServerDefaultScript() {
    return
#include "VhServerScript.inc"
        ;
}

uint32_t VhServerOutpostMap() {
    return ConstPlaceholders::MAP_OUTPOST.map;
}

uint32_t VhServerSecondOutpostMap() {
    return ConstPlaceholders::MAP_OUTPOST2.map;
}

void VhServerAddProtocols(Testing::MsgPeer* peer, Testing::MsgPeerScript* script) {
    const MsgSendDef* send;
    const MsgRecvDef* recv;
    uint32_t sendCount, recvCount;
    GcAuthCmdGetTables(&send, &sendCount, &recv, &recvCount);
    script->AddProtocol(peer, "login",
                        {GC_PROTOCOL_LOGIN, 4, GC_LOGIN_HEADER_BYTES, send, sendCount, recv, recvCount});
    const auto game = [&] {
        script->AddProtocol(peer, "game",
                            {GC_PROTOCOL_GAME, 5, GC_GAME_HEADER_BYTES, send, sendCount, recv, recvCount});
    };
    GcGameCmdGetTables(&send, &sendCount, &recv, &recvCount);
    game();
    AgentGetTables(&send, &sendCount, &recv, &recvCount);
    game();
    // Each game-state client's rows: its senders (none: null) and its receivers (none: null).
    using SendRows = const MsgSendDef* (*)(uint32_t*);
    using RecvRows = const MsgRecvDef* (*)(uint32_t*);
    const std::pair<SendRows, RecvRows> clients[] = {
        {MissionCliSendRows, MissionCliRecvRows},
        {CharMsgSendRows, CharMsgRecvRows},
        {ItemCliSendRows, ItemCliRecvRows},
        {PartyCliSendRows, PartyCliRecvRows},
        {TradeCliSendRows, TradeCliRecvRows},
        {GuildCliSendRows, GuildCliRecvRows},
        {nullptr, GadgetCliRecvRows},
        {nullptr, AccountCliRecvRows},
        {CinematicCliSendRows, CinematicCliRecvRows},
        {CommCliSendRows, CommCliRecvRows},
    };
    for (const auto& [sendRows, recvRows] : clients) {
        send = nullptr;
        recv = nullptr;
        sendCount = recvCount = 0;
        if (sendRows)
            send = sendRows(&sendCount);
        if (recvRows)
            recv = recvRows(&recvCount);
        game();
    }
    script->SetValue("outpost", VhServerOutpostMap());
    script->SetValue("outpost2", VhServerSecondOutpostMap());
    script->SetValue("missionOutpost", ConstPlaceholders::MAP_MISSION_OUTPOST.map);
    script->SetValue("mission", ConstPlaceholders::MAP_MISSION.map);
    script->SetValue("battleOutpost", ConstPlaceholders::MAP_BATTLE_OUTPOST.map);
    script->SetValue("explorable", ConstPlaceholders::MAP_EXPLORABLE.map);
    script->SetText("playName", u"Hero");
    script->SetBytes("heroSummary", VhServerCharacterSummary(false));
    script->SetBytes("pvpSummary", VhServerCharacterSummary(true));
    script->SetBytes("motdFile", VhServerDataFileTransfer(UiStartFiles::MotdFile()));
    VhServerKeepAccountSettings(script);
    const VhServerExploredMap explored = VhServerOutpostExplored();
    std::vector<uint8_t> words = explored.bytes;
    words.resize((words.size() + 3) / 4 * 4);
    // Hero is a warrior; Ally, the second player, a monk, whose team colour paints his cape from the
    // served cape files; Bran, out of sight, a ranger.
    constexpr uint32_t kAllyProfession = 3;
    script->SetValue("allyLook", 0x00001234 | CharCliAppearanceSet(3, kAllyProfession));
    for (uint32_t piece = 0; piece < VhServerModels::ARMOUR_PIECES; ++piece)
        script->SetValue("allyArmour" + std::to_string(piece),
                         VhServerArmourCompositeId(kAllyProfession, piece));
    VhServerAddPlayedCharacter(script);
    VhServerAddCharacters(script);
    VhServerAddParty(script);
    VhServerAddHeroGear(script);
    VhServerAddPeople(script);
    VhServerAddInventories(script);
    script->SetValue("exploredX", explored.dimsX);
    script->SetValue("exploredY", explored.dimsY);
    script->SetValue("exploredBytes", uint32_t(explored.bytes.size()));
    script->SetBytes("explored", words);
    VhServerSetPort(script, 0);
}

std::vector<uint8_t> VhServerSecondAccountSettings() {
    // The flags record ('f'): a byte count n (whole words), n bytes of which flags are present,
    // n bytes of their values; flag 37 is present and set, every other one keeps its default.
    constexpr uint32_t SKILL_TEXT_OFFER = 37;
    constexpr uint8_t BYTES = 8;
    std::vector<uint8_t> blob = {uint8_t(PREF_ACCOUNT_VERSION),
                                 uint8_t(PREF_ACCOUNT_VERSION >> 8),
                                 'f',
                                 uint8_t(1 + 2 * BYTES),
                                 0,
                                 BYTES};
    blob.resize(blob.size() + 2 * BYTES, 0);
    blob[6 + SKILL_TEXT_OFFER / 8] |= uint8_t(1u << (SKILL_TEXT_OFFER % 8));
    blob[6 + BYTES + SKILL_TEXT_OFFER / 8] |= uint8_t(1u << (SKILL_TEXT_OFFER % 8));
    return blob;
}

void VhServerKeepAccountSettings(Testing::MsgPeerScript* script) {
    // Written as 33 {trans, bytes}, then chunks 32 {trans, count, up to 512 bytes}; a write whose
    // chunks fall short of its size is not kept. Each account keeps its own: the login session's
    // user id (56) tells whose they are.
    struct Written {
        std::mutex lock;
        uint32_t expected = 0;
        std::vector<uint8_t> bytes;
        std::map<const Testing::MsgPeerSession*, bool> second;  // login sessions of the second account
    };
    auto written = std::make_shared<Written>();
    script->SetBytes("accountSettings", {});
    script->SetBytes("secondAccountSettings", VhServerSecondAccountSettings());
    script->SetValue("secondUser", VhServerPortalUserWord(VH_SERVER_SECOND_USER));
    const auto word = [](const Testing::MsgPeerMessage& message, size_t index) {
        uint32_t value = 0;
        if (message.record.size() >= index * 4 + 4)
            std::memcpy(&value, message.record.data() + index * 4, 4);
        return value;
    };
    const uint32_t secondUser = VhServerPortalUserWord(VH_SERVER_SECOND_USER);
    VhServerOnMessage(
        script, GC_PROTOCOL_LOGIN, 56,
        [written, word, secondUser](const VhServerReply& reply, const Testing::MsgPeerMessage& message) {
            std::lock_guard<std::mutex> guard(written->lock);
            written->second[&reply.Session()] = word(message, 2) == secondUser;
        });
    // The second account's game sessions carry its game-master right, once the player is in the
    // map (the client's languages, 145, follow the map).
    VhServerOnMessage(script, GC_PROTOCOL_GAME, 145,
                      [written, script](const VhServerReply& reply, const Testing::MsgPeerMessage&) {
                          const Testing::MsgPeerSession* login =
                              script->Partner(reply.Session(), GC_PROTOCOL_LOGIN);
                          bool second = false;
                          {
                              std::lock_guard<std::mutex> guard(written->lock);
                              auto it = written->second.find(login);
                              second = login && it != written->second.end() && it->second;
                          }
                          if (second)
                              reply.Send({VH_SERVER_RIGHTS_MESSAGE, VH_SERVER_SECOND_ACCOUNT_RIGHTS});
                      });
    VhServerOnMessage(script, GC_PROTOCOL_LOGIN, 33,
                      [written, word](const VhServerReply&, const Testing::MsgPeerMessage& message) {
                          std::lock_guard<std::mutex> guard(written->lock);
                          written->expected = word(message, 2);
                          written->bytes.clear();
                      });
    VhServerOnMessage(
        script, GC_PROTOCOL_LOGIN, 32,
        [written, word, script](const VhServerReply& reply, const Testing::MsgPeerMessage& message) {
            std::lock_guard<std::mutex> guard(written->lock);
            constexpr size_t CHUNK_AT = 12;
            const uint32_t count = word(message, 2);
            if (message.record.size() < CHUNK_AT || count > message.record.size() - CHUNK_AT ||
                written->bytes.size() + count > written->expected)
                return;
            written->bytes.insert(written->bytes.end(), message.record.begin() + CHUNK_AT,
                                  message.record.begin() + CHUNK_AT + count);
            if (written->bytes.size() == written->expected) {
                const bool second = written->second[&reply.Session()];
                script->SetBytes(second ? "secondAccountSettings" : "accountSettings", written->bytes);
                script->Log(std::string("login: kept the ") + (second ? "second " : "") +
                            "account's settings, " + std::to_string(written->bytes.size()) + " bytes");
            }
        });
}

namespace {

// The text of a message's string field at byte offset at: a short or unterminated record is read
// only as far as it goes.
std::u16string RecordText(const std::vector<uint8_t>& record, size_t at) {
    std::u16string text;
    for (; at + 1 < record.size(); at += 2) {
        const char16_t ch = char16_t(record[at] | record[at + 1] << 8);
        if (!ch)
            break;
        text.push_back(ch);
    }
    return text;
}

}  // namespace

VhServerCharacter VhServerCharacterOf(const std::u16string& name) {
    // The PvP character is an elementalist; every other one (Hero, Warden, a character just made) a
    // warrior, as the creation's summary says.
    constexpr uint32_t WARRIOR = 1, ELEMENTALIST = 6;
    const bool pvp = name == u"Vexa";
    VhServerCharacter c;
    c.profession = pvp ? ELEMENTALIST : WARRIOR;
    c.look = 0x00001234 | CharCliAppearanceSet(3, c.profession);
    c.level = 20;
    c.pvp = pvp;
    return c;
}

namespace {

// The host value under which the look a character was made with is kept.
std::string CreatedLookKey(const std::u16string& name) {
    std::string key = "createdLook";
    for (const char16_t ch : name)
        key += ":" + std::to_string(uint32_t(ch));
    return key;
}

}  // namespace

void VhServerSetPlayedCharacter(Testing::MsgPeerScript* script, const std::u16string& name) {
    VhServerCharacter c = VhServerCharacterOf(name);
    // A character the account keeps enters as its summary shows it (one made on the creation map),
    // with the look it was made with.
    VhServerKeptCharacterLook(script, name, &c);
    const std::vector<uint8_t> created = script->Bytes(CreatedLookKey(name));
    if (created.size() == 4) {
        std::memcpy(&c.look, created.data(), 4);
        if (const uint32_t profession = CharCliAppearanceGet(3, c.look))
            c.profession = profession;
    }
    script->SetValue("playLook", c.look);
    // The summary's flags: bit 11 marks the character made for player-versus-player play, whose
    // equipment the templates and the PvP item creation serve.
    script->SetValue("playFlags", c.pvp ? VH_SERVER_PVP_SUMMARY_FLAG : 0);
    script->SetValue("playProfession", c.profession);
    script->SetValue("playLevel", c.level);
    for (uint32_t piece = 0; piece < VhServerModels::ARMOUR_PIECES; ++piece)
        script->SetValue("armour" + std::to_string(piece), VhServerArmourCompositeId(c.profession, piece));
}

void VhServerAddPlayedCharacter(Testing::MsgPeerScript* script) {
    VhServerSetPlayedCharacter(script, u"Hero");
    // The play request (10 {trans, name}): the game session that follows shows the character played,
    // as the character list showed it.
    VhServerOnMessage(script, GC_PROTOCOL_LOGIN, 10,
                      [script](const VhServerReply&, const Testing::MsgPeerMessage& message) {
                          VhServerSetPlayedCharacter(script, RecordText(message.record, 8));
                      });
    // A create request (139 {name of 20 characters, the appearance's 8 bytes, options}): the
    // character keeps the look chosen, its hair, skin, face and profession, when it is played.
    VhServerOnMessage(script, GC_PROTOCOL_GAME, 139,
                      [script](const VhServerReply&, const Testing::MsgPeerMessage& message) {
                          constexpr size_t NAME_AT = 4, LOOK_AT = NAME_AT + 2 * MISSION_PLAYER_NAME_CHARS;
                          if (message.record.size() < LOOK_AT + 4)
                              return;
                          const std::u16string name =
                              RecordText(message.record, NAME_AT).substr(0, MISSION_PLAYER_NAME_CHARS);
                          script->SetBytes(CreatedLookKey(name),
                                           std::vector<uint8_t>(message.record.begin() + LOOK_AT,
                                                                message.record.begin() + LOOK_AT + 4));
                      });
}

std::vector<uint8_t> VhServerCharacterSummary(bool pvp) {
    const VhServerCharacter c = VhServerCharacterOf(pvp ? u"Vexa" : u"Hero");
    MissionSummary summary = {};
    summary.appearance = c.look;
    summary.chapter = pvp ? 0 : 1;
    summary.level = c.level;
    summary.pvp = pvp ? 1 : 0;
    summary.mapId = VhServerOutpostMap();
    summary.summaryValue = 0x6E657762;
    TArray<uint8_t> bytes;
    MissionCliEncodeSummary(summary, &bytes);
    return std::vector<uint8_t>(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

std::vector<uint8_t> VhServerDataFileTransfer(const std::string& file) {
    std::vector<uint8_t> compressed(file.size() + 64);
    uint32_t compressedBytes = uint32_t(compressed.size());
    CmpCompress(compressed.data(), &compressedBytes, file.data(), uint32_t(file.size()), nullptr, 0, 0);
    std::vector<uint8_t> out(8);
    const uint32_t bytes = uint32_t(file.size());
    const uint32_t crc = Crc32(0, file.data(), file.size());
    std::memcpy(out.data(), &bytes, 4);
    std::memcpy(out.data() + 4, &crc, 4);
    out.insert(out.end(), compressed.begin(), compressed.begin() + compressedBytes);
    return out;
}

void VhServerSetPort(Testing::MsgPeerScript* script, uint16_t port) {
    script->SetValue("port", port);
    script->SetBytes("addr", Testing::MsgPeerLoopbackAddress(port));
}

namespace {

// One script's handlers. The script's host functions hold it; the registry finds it by script
// while the script lives (an expired entry is a script that has ended).
struct VhServerDispatcher {
    struct Entry {
        uint32_t protocol;
        uint32_t id;
        VhServerHandler handler;
    };
    std::vector<Entry> handlers;
    std::vector<VhServerSentHandler> sent;
    // Whether the script's inventories are kept already: every map program sends them, so every
    // server has them, and a host that adds them again keeps the one set.
    bool inventories = false;
    std::shared_ptr<VhServerInventories> kept;
};

std::mutex s_dispatchersLock;
std::map<Testing::MsgPeerScript*, std::weak_ptr<VhServerDispatcher>> s_dispatchers;

std::shared_ptr<VhServerDispatcher> Dispatcher(Testing::MsgPeerScript* script) {
    std::lock_guard<std::mutex> guard(s_dispatchersLock);
    std::shared_ptr<VhServerDispatcher> d = s_dispatchers[script].lock();
    if (d)
        return d;
    std::erase_if(s_dispatchers, [](const auto& entry) { return entry.second.expired(); });
    d = std::make_shared<VhServerDispatcher>();
    s_dispatchers[script] = d;
    VhServerDispatcher* raw = d.get();
    script->SetHost(
        [d, script](Testing::MsgPeerSession& session, const Testing::MsgPeerMessage& message) {
            const VhServerReply reply(script, &session);
            for (const VhServerDispatcher::Entry& e : d->handlers)
                if (e.protocol == session.Protocol() && (e.id == VH_SERVER_ANY_MESSAGE || e.id == message.id))
                    e.handler(reply, message);
            return std::vector<std::vector<uintptr_t>>();
        },
        [raw](Testing::MsgPeerSession& session, const std::vector<uintptr_t>& values) {
            // The script owns the dispatcher through its answer function, which outlives this one.
            for (const VhServerSentHandler& sent : raw->sent)
                sent(session, values);
        });
    return d;
}

}  // namespace

void VhServerReply::Send(const std::vector<uintptr_t>& values) const {
    m_script->HostSend(*m_session, values);
}

bool VhServerReply::SendOn(uint32_t protocol, const std::vector<uintptr_t>& values) const {
    Testing::MsgPeerSession* other = m_script->Partner(*m_session, protocol);
    if (!other) {
        m_script->Log("no session of protocol " + std::to_string(protocol) + " for message " +
                      std::to_string(values.empty() ? 0 : values[0]));
        return false;
    }
    m_script->HostSend(*other, values);
    return true;
}

void VhServerOnMessage(Testing::MsgPeerScript* script, uint32_t protocol, uint32_t id,
                       VhServerHandler handler) {
    Dispatcher(script)->handlers.push_back({protocol, id, std::move(handler)});
}

void VhServerOnSent(Testing::MsgPeerScript* script, VhServerSentHandler sent) {
    Dispatcher(script)->sent.push_back(std::move(sent));
}

void VhServerAddInventories(Testing::MsgPeerScript* script) {
    if (std::exchange(Dispatcher(script)->inventories, true))
        return;
    // The names of the items the model makes, words of the server's string files (coded text ids,
    // as the script's text:ID): by the type of a new item, else "Goods".
    const auto coded = [](uint32_t text) { return std::u16string(1, char16_t(0x100 + text)); };
    static const std::u16string kBaseName = coded(VH_SERVER_GOODS_TEXT);
    const std::map<uint32_t, std::u16string> typeNames = {
        {2, coded(1657)},  {24, coded(1658)}, {4, coded(1659)},  {9, coded(1660)}, {7, coded(1668)},
        {13, coded(1667)}, {19, coded(1666)}, {11, coded(1738)}, {8, coded(1743)}, {10, coded(1742)},
    };
    // The journal's (book 0's) pages 1 to 4: each page's title, the title while it is missing, its
    // text and the fourth text (the text again), which come before the book opens.
    static const std::vector<Testing::ItemModel::BookPage> kJournalPages = {
        {coded(1744), coded(1654), coded(1745), coded(1745)},
        {coded(1746), coded(1654), coded(1747), coded(1747)},
        {coded(1748), coded(1654), coded(1749), coded(1749)},
        {coded(1655), coded(1654), coded(1656), coded(1656)},
    };
    auto inventories = std::make_shared<VhServerInventories>();
    inventories->baseName = kBaseName;
    Dispatcher(script)->kept = inventories;
    VhServerOnMessage(
        script, GC_PROTOCOL_GAME, VH_SERVER_ANY_MESSAGE,
        [inventories, script](const VhServerReply& reply, const Testing::MsgPeerMessage& message) {
            std::vector<Testing::ItemModelMsg> answers;
            std::string trade;
            // Held while the answers leave: they may name the model's texts and lists.
            std::shared_ptr<Testing::ItemModel> model;
            {
                std::lock_guard<std::mutex> guard(inventories->lock);
                auto it = inventories->models.find(&reply.Session());
                if (it == inventories->models.end() || !it->second)
                    return;
                model = it->second;
                if (message.id == 50) {
                    // A weapon set asked for: the set becomes the current one and
                    // takes the hands; a set outside the four is not answered.
                    uint32_t set = 4;
                    if (message.record.size() >= 8)
                        std::memcpy(&set, message.record.data() + 4, 4);
                    if (set < 4)
                        answers = it->second->SwitchSet(set);
                } else {
                    answers = it->second->Answer(message);
                    trade = it->second->DescribeTrade(answers);
                }
            }
            // What a vendor deal was and how the model answered it, for whoever
            // follows a run in the log.
            const std::string deal = Testing::ItemModel::DescribeDeal(message, answers);
            if (!deal.empty())
                script->Log("game: " + deal);
            for (const Testing::ItemModelMsg& answer : answers)
                reply.Send(answer);
            // What the trade moved and what the inventory holds once it has: the
            // gold and the bags as the answers leave them.
            if (!trade.empty()) {
                std::lock_guard<std::mutex> guard(inventories->lock);
                auto it = inventories->models.find(&reply.Session());
                if (it != inventories->models.end() && it->second)
                    script->Log("game: " + trade + "; then " + it->second->DescribeCarried());
            }
        });
    VhServerOnSent(script, [inventories, typeNames, script](Testing::MsgPeerSession& session,
                                                            const std::vector<uintptr_t>& values) {
        if (session.Protocol() != GC_PROTOCOL_GAME)
            return;
        std::string failed;
        {
            std::lock_guard<std::mutex> guard(inventories->lock);
            std::shared_ptr<Testing::ItemModel>& model = inventories->models[&session];
            // A new inventory starts the session's model afresh (an answer on its way out holds the
            // model it came from); one sent again continues the character's kept model.
            if (values[0] == 324) {
                model = std::make_shared<Testing::ItemModel>(uint32_t(values[1]), kBaseName);
                if (const auto earlier = inventories->arriving.find(&session);
                    earlier != inventories->arriving.end())
                    model->ContinueFrom(*earlier->second);
                // What the inventory makes (a split, a PvP item, a page taken out) wears a
                // model the server serves, with its picture.
                model->SetMadeItemFile(VH_SERVER_ITEM_FILE_ID + 3);
                model->SetTypeNames(typeNames);
                model->SetBookPages(0, kJournalPages);
                // The backpack's tome (the script's item 24) teaches a skill of the fourth profession,
                // not an elite one: three of the account's unlocked skills are such.
                constexpr uint32_t TOME_ITEM = 24, TOME_PROFESSION = 4;
                model->SetTome(TOME_ITEM, TOME_PROFESSION, false);
            }
            if (model)
                model->Apply(values);
            // A kept inventory's change goes to its file as it leaves.
            const auto it = inventories->models.find(&session);
            if (!inventories->path.empty() && VhServerInventoryKeeps(uint32_t(values[0])) &&
                it != inventories->models.end() && it->second &&
                std::any_of(inventories->kept.begin(), inventories->kept.end(),
                            [&](const auto& kept) { return kept.second == it->second; }))
                failed = inventories->Save();
        }
        if (!failed.empty())
            script->Log(failed);
    });
    VhServerKeepInventories(script, inventories);
    VhServerGiveMissionRewards(script, inventories);
}

std::shared_ptr<VhServerInventories> VhServerInventoriesOf(Testing::MsgPeerScript* script) {
    return Dispatcher(script)->kept;
}

void VhServerAddAttributes(Testing::MsgPeerScript* script) {
    // The ranks bought, by session, agent and attribute, as the server last sent them (58, 59).
    struct Ranks {
        std::mutex lock;
        std::map<Testing::MsgPeerSession*, std::map<std::pair<uint32_t, uint32_t>, uint32_t>> base;
    };
    auto ranks = std::make_shared<Ranks>();
    auto word = [](const uint8_t* bytes, size_t index) {
        return uint32_t(bytes[4 * index]) | uint32_t(bytes[4 * index + 1]) << 8 |
               uint32_t(bytes[4 * index + 2]) << 16 | uint32_t(bytes[4 * index + 3]) << 24;
    };
    VhServerOnSent(script,
                   [ranks, word](Testing::MsgPeerSession& session, const std::vector<uintptr_t>& values) {
                       if (session.Protocol() != GC_PROTOCOL_GAME || values.size() < 4)
                           return;
                       std::lock_guard<std::mutex> guard(ranks->lock);
                       auto& own = ranks->base[&session];
                       if (values[0] == 58 && values[3]) {
                           // {agent, word count, words}: the attributes, then their bases, then their values.
                           const size_t third = size_t(values[2]) / 3;
                           const auto* bytes = reinterpret_cast<const uint8_t*>(values[3]);
                           for (size_t i = 0; i < third; ++i)
                               own[{uint32_t(values[1]), word(bytes, i)}] = word(bytes, third + i);
                       } else if (values[0] == 59) {
                           own[{uint32_t(values[1]), uint32_t(values[2])}] = uint32_t(values[3]);
                       }
                   });
    VhServerOnMessage(script, GC_PROTOCOL_GAME, 15,
                      [ranks, word](const VhServerReply& reply, const Testing::MsgPeerMessage& message) {
                          // {agent, sequence, attribute}: confirmed, and the rank one higher.
                          if (message.record.size() < 16)
                              return;
                          const uint8_t* bytes = message.record.data();
                          const uint32_t agent = word(bytes, 1), sequence = word(bytes, 2);
                          const uint32_t attrib = word(bytes, 3);
                          if (attrib >= CHAR_ATTRIBS)
                              return;
                          uint32_t rank = 0;
                          {
                              std::lock_guard<std::mutex> guard(ranks->lock);
                              rank = ranks->base[&reply.Session()][{agent, attrib}];
                          }
                          rank = std::min<uint32_t>(rank + 1, CHAR_ATTRIB_MAX_LEVEL);
                          reply.Send({54, agent, sequence});
                          reply.Send({59, agent, attrib, rank, rank});
                      });
}

void VhServerAddChat(Testing::MsgPeerScript* script) {
    // The player every session plays as, the text a said line reads in ("%str1%: %str2%", words of
    // the server's string files) and the characters of a text chunk (93).
    constexpr uint32_t PLAYER = 9, LINE_TEXT = 1653, CHUNK_CHARS = 122;
    VhServerOnMessage(script, GC_PROTOCOL_GAME, COMM_MSG_SEND_COMMAND,
                      [](const VhServerReply& reply, const Testing::MsgPeerMessage& message) {
                          // {id, value, text of COMM_SEND_CHARS}.
                          std::u16string text = RecordText(message.record, 8);
                          if (text.empty())
                              return;
                          // A whisper is the login server's to relay; a slash command naming a channel is
                          // that channel's line.
                          if (VhServerChatRead(reply, &text))
                              return;
                          // A line for a channel comes back as the player's line on that channel: the
                          // speaker's name (his player id, which the client names) and what he said, without
                          // the channel's mark. Any other line (a command the server does not know) comes
                          // back as it was typed.
                          static const std::pair<char16_t, uint32_t> CHANNELS[] = {
                              {u'%', 0}, {u'!', 3}, {u'@', 9}, {u'#', 11}, {u'$', 12}};
                          for (const auto& [mark, commType] : CHANNELS) {
                              if (text[0] != mark)
                                  continue;
                              const std::u16string line = Testing::MsgPeerCodedPlayerLine(
                                  LINE_TEXT, PLAYER, text.substr(1), CHUNK_CHARS);
                              reply.Send({93, uintptr_t(line.c_str())});
                              reply.Send({94, PLAYER, commType});
                              return;
                          }
                          // A resign is the world's rules' to answer (VhServerAddWorld).
                          if (VhServerWorldAnswersLine(text))
                              return;
                          const std::u16string line = Testing::MsgPeerCodedLiteral(text, CHUNK_CHARS);
                          reply.Send({93, uintptr_t(line.c_str())});
                          reply.Send({94, 0, 0});
                      });
}

void VhServerAddDrawings(Testing::MsgPeerScript* script) {
    VhServerOnMessage(script, GC_PROTOCOL_GAME, 43,
                      [](const VhServerReply& reply, const Testing::MsgPeerMessage& message) {
                          // {id, stroke, count, 16 knot words}: a record cut short carries only the knots it
                          // holds.
                          constexpr size_t KNOTS_AT = 12;
                          const std::vector<uint8_t>& record = message.record;
                          if (record.size() < KNOTS_AT)
                              return;
                          uint32_t stroke = 0, count = 0;
                          std::memcpy(&stroke, record.data() + 4, 4);
                          std::memcpy(&count, record.data() + 8, 4);
                          count = std::min<uint32_t>(
                              {count, VH_SERVER_DRAWING_KNOTS, uint32_t((record.size() - KNOTS_AT) / 4)});
                          uint32_t knots[VH_SERVER_DRAWING_KNOTS] = {};
                          std::memcpy(knots, record.data() + KNOTS_AT, 4 * size_t(count));
                          reply.Send({145, VH_SERVER_DRAWING_SENDER, stroke, count, uintptr_t(knots)});
                      });
}

void VhServerAddHostParts(Testing::MsgPeerScript* script) {
    VhServerAddInventories(script);
    VhServerAddChat(script);
    VhServerAddAttributes(script);
    VhServerAddDrawings(script);
    VhServerAddWorld(script);
}

bool VhServerAddProgram(Testing::FilePeerStore* store, const std::string& path, const std::string& serverPath,
                        std::string* error) {
    std::vector<std::string> candidates;
    if (!path.empty()) {
        candidates.push_back(path);
    } else {
        const size_t slash = serverPath.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : serverPath.substr(0, slash);
        candidates = {folder + "/Vh", folder + "/../Game/Main/Vh"};
    }
    for (const std::string& candidate : candidates) {
        std::ifstream in(candidate, std::ios::binary);
        if (!in)
            continue;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        std::string program = bytes.str();
        // The file servers' largest file. A build with its debugging sections is larger: the
        // servers hand out a copy without them, which runs the same.
        constexpr size_t LARGEST_FILE = 0x3F00000;
        if (program.size() > LARGEST_FILE) {
            std::string stripped, why;
            if (!ProgramStripDebug(program, &stripped, &why)) {
                *error = candidate + " is " + std::to_string(program.size()) +
                         " bytes, more than a file server sends, and cannot be stripped: " + why;
                return false;
            }
            program = std::move(stripped);
        }
        if (program.empty() || program.size() > LARGEST_FILE) {
            *error = candidate + " is " + std::to_string(program.size()) +
                     " bytes without its debugging sections, more than a file server sends";
            return false;
        }
        store->AddOld(store->ProgramFileId(), program);
        return true;
    }
    *error = "no program file at " + candidates.front();
    return false;
}

void VhServerAddPregameScene(Testing::FilePeerStore* store, std::vector<uint32_t>* dependencies) {
    for (const auto& [id, bytes] : PregameScene::Files()) {
        if (store->Find(id))
            continue;
        store->Add({id, id, bytes, {}});
        // Everything comes with the start but the background sound, which the scene downloads itself.
        if (id != PregameScene::BACKGROUND_SOUND_ID)
            dependencies->push_back(id);
    }
}
