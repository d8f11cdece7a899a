#include "tools/UiArtGen.h"

#include "tools/CompassArt.h"

#include "Engine/Gr/GrImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace UiArt {

namespace {

constexpr uint32_t SEED = 0x5EED97;

// The dialog frame, tabs, buttons, panels, list and scroll-bar skins, key and pad pictures, and
// the shared art helpers, each at the size its users cut it with.
const std::vector<Spec> s_specs = {
    // Dialog frame: frame, bodies, title band, button strip.
    {134710, 128, 128, 128, 128},
    {134711, 128, 128, 128, 128},
    {134712, 128, 128, 128, 128},
    {293020, 128, 128, 128, 128},
    {293021, 128, 128, 128, 128},
    {158484, 128, 128, 128, 128},
    {134731, 128, 32, 128, 32},
    {134733, 128, 16, 16, 16},
    // Tabs.
    {387432, 32, 32, 32, 32},
    {387434, 32, 32, 32, 32},
    {387436, 32, 32, 32, 32},
    {387438, 32, 32, 32, 32},
    // Buttons: check images, backgrounds, hover, expand arrows, flat looks and the check mark.
    {134699, 128, 32, 21, 21},
    {134702, 32, 32, 32, 32},
    {134703, 32, 32, 32, 32},
    {134704, 32, 32, 32, 32},
    {134705, 32, 32, 32, 32},
    {134707, 32, 32, 32, 32},
    {134708, 32, 32, 32, 32},
    {134709, 32, 32, 32, 32},
    {195338, 32, 32, 32, 32},
    {382135, 32, 32, 32, 32},
    {382137, 32, 32, 32, 32},
    {134700, 32, 32, 32, 32},
    {193142, 32, 32, 16, 16},
    {134696, 32, 32, 32, 32},
    {134697, 32, 32, 32, 32},
    {134698, 32, 32, 32, 32},
    {157942, 64, 64, 32, 32},
    {143014, 64, 64, 40, 32},  // the chat window's state button: closed, open
    // Panels: tip, hint, frame looks, text-tip band.
    {143005, 32, 32, 32, 32},
    {284000, 32, 32, 32, 32},
    {151817, 32, 32, 32, 32},
    {151819, 32, 32, 32, 32},
    {344369, 32, 32, 32, 32},
    {151818, 32, 16, 16, 16},
    {151820, 32, 16, 16, 16},
    {144524, 32, 32, 32, 32, false, true},  // the picture frame: a rim, the picture shows inside
    {156340, 32, 32, 32, 32},
    {191395, 32, 32, 32, 32},
    {164469, 512, 32, 512, 32},
    // Drop list, list and scroll bar.
    {134713, 128, 32, 128, 32},
    {134715, 128, 32, 128, 32},
    {300838, 128, 32, 128, 32},
    {134714, 32, 32, 32, 32},
    {134723, 64, 16, 16, 16},
    {134724, 64, 16, 16, 16},
    {134725, 16, 16, 16, 16},
    {134726, 16, 16, 16, 16},
    {134727, 16, 16, 16, 16},
    {134728, 16, 16, 16, 16},
    {386884, 8, 8, 8, 8},
    {386886, 8, 8, 8, 8},
    {386888, 8, 8, 8, 8},
    {386890, 8, 8, 8, 8},
    // Dividers.
    {294789, 32, 16, 32, 16},
    {329728, 32, 4, 32, 4},
    {143760, 32, 4, 32, 4},
    // Key caps and pad buttons.
    {143032, 128, 128, 24, 24},
    {382156, 256, 512, 64, 64},
    // Art helpers: highlights, bottom band, border band, field icon, small button, panel.
    {122679, 16, 16, 16, 16},
    {122681, 16, 16, 16, 16},
    {122683, 16, 16, 16, 16},
    {164426, 256, 64, 256, 64},
    {205455, 1024, 256, 1024, 256},
    {192402, 16, 16, 16, 16},
    {151338, 64, 32, 32, 16},
    {164437, 128, 128, 128, 128},
    // Small controls: mode icons, animated selection ring, bullet, slider, page tabs and frame.
    {386816, 256, 64, 64, 64},
    {164397, 64, 64, 64, 32},
    {108147, 32, 16, 16, 16},
    {134729, 32, 16, 32, 16},
    {205451, 32, 16, 32, 16},
    {134730, 32, 32, 32, 32},
    {205452, 32, 32, 32, 32},
    {134720, 32, 32, 32, 32},
    {134721, 32, 32, 32, 32},
    {134722, 32, 32, 32, 32},
    // Edit box: backgrounds, input-method indicators, suggestion pop-up.
    {134716, 32, 16, 32, 16},
    {134717, 32, 16, 32, 16},
    {8959, 128, 128, 17, 17},
    {142998, 32, 32, 32, 32},
    // Reconnect dialog icons.
    {144535, 256, 64, 64, 64},
    // Stat bar: fills, team fill, frames, state frames, rate arrows.
    {205426, 16, 16, 4, 16},  // four cells across: the fill strip's texture position shows
    {205427, 16, 16, 16, 16},
    {205428, 16, 16, 16, 16},
    {205429, 16, 16, 16, 16},
    {205430, 16, 16, 16, 16},
    {205431, 16, 16, 16, 16},
    {205432, 16, 16, 16, 16},
    {205433, 16, 16, 16, 16},
    {205434, 16, 16, 16, 16},
    {205435, 16, 16, 16, 16},
    {205436, 16, 16, 16, 16},
    {205437, 32, 32, 32, 32},
    {382133, 32, 32, 32, 32},
    {382134, 32, 32, 32, 32},
    {205438, 16, 16, 16, 16, true},
    {205439, 16, 16, 16, 16},
    {205440, 16, 16, 16, 16},
    {205441, 16, 16, 16, 16},
    {31522, 32, 16, 16, 16},
    // Action bar: skins, pulses, frame; colour bar: fills and border. The frames lie around the
    // bar and over its words: a rim, open inside, where the words show.
    {205419, 256, 16, 256, 16},
    {205420, 256, 16, 256, 16},
    {205421, 256, 16, 256, 16},
    {205422, 256, 16, 256, 16},
    {205423, 32, 32, 32, 32},
    {205424, 32, 32, 32, 32, false, true},
    {205425, 32, 32, 32, 32},
    {198581, 16, 16, 16, 16},
    {198582, 16, 16, 16, 16},
    {198583, 16, 16, 16, 16, false, true},
    // Options dialog: the music plug-in status images.
    {153578, 128, 128, 64, 64},
    // Icons: the skill frame overlays (56 x 56 cells, open in the middle where the icon shows), the
    // picture of a skill that is not shown, and the default map thumbnail.
    {104946, 256, 128, 56, 56, true},
    {122685, 64, 64, 64, 64},
    {164483, 256, 256, 256, 256},
    {143762, 128, 32, 21, 21},     // the root's window buttons, six images
    {106033, 256, 128, 256, 128},  // the rating notice
    // The login screen's logo: the program's name over the scene (the top eighth lies past the
    // screen's edge).
    {382140, 512, 256, 512, 256, false, false, false, 0, false, "VARNHOLT|OSTREL"},
    {192406, 128, 128, 128, 128},  // the login screen's announcement panel
    {191398, 512, 512, 512, 512},  // the account pages' backgrounds
    {191400, 512, 512, 512, 512},
    {382144, 32, 32, 32, 32},  // the store platform's icon
    {382127, 64, 64, 64, 64},  // the pad cursor
    {277147, 64, 16, 16, 16},  // the status icon's pictures
    {8976, 16, 16, 16, 16},    // the status icon's spinner
    {8957, 32, 32, 32, 32},    // the system cursors
    {134682, 32, 32, 32, 32},
    {134688, 32, 32, 32, 32},
    {134690, 32, 32, 32, 32},
    {134692, 32, 32, 32, 32},
    {134694, 32, 32, 32, 32},
    // Skill image: frame atlas, empty-skill icon, marks, highlight, glow and adrenaline sheets,
    // download placeholder, requirement indicators, veil.
    {265556, 256, 256, 56, 56, false, true},
    {265559, 64, 64, 64, 64},
    {265557, 64, 64, 56, 56},
    {144753, 64, 64, 64, 64},
    {265562, 64, 64, 56, 56},
    {143776, 64, 64, 64, 64},
    {143774, 256, 256, 64, 64},
    {143772, 256, 256, 64, 64},
    {257172, 64, 64, 56, 56},
    {164476, 128, 64, 32, 32},
    {164477, 128, 64, 32, 32},
    {158160, 128, 128, 21, 64},
    {158162, 64, 64, 56, 56},
    // Money: the platinum and gold coins side by side, the coin drag cursor and the drop feedback.
    {122674, 64, 32, 32, 32},
    {134684, 32, 32, 32, 32},
    {9075, 32, 32, 32, 32},
    {89820, 32, 32, 32, 32},
    // Agent texts: the floating numbers' digit sheets (digits 0-9, minus, plus on a 4 x 4 grid), the
    // name plate's side icon, the speech bubble and the party icon (the framed background is the
    // panels' art above).
    {265565, 128, 128, 32, 32},
    {265566, 128, 128, 32, 32},
    {265567, 128, 128, 32, 32},
    {265568, 128, 128, 32, 32},
    {265569, 128, 128, 32, 32},
    {379423, 32, 32, 32, 32},
    {144538, 64, 64, 64, 64, false, false, true},
    {9125, 16, 16, 16, 16},
    // Skill bar: the locked and unlocked frame arts (3 x 3 grids), the gamepad modifier mark; the
    // skill figures' icons, the progress flashes; the weapon slots' background and digit atlas.
    {16921004, 64, 64, 21, 21},
    {16921005, 64, 64, 21, 21},
    {16921006, 64, 64, 21, 21},
    {16921007, 64, 64, 21, 21},
    {17160899, 64, 64, 64, 64},
    {118000, 128, 32, 16, 16},
    {118001, 16, 16, 16, 16},
    {118002, 16, 16, 16, 16},
    {118003, 16, 16, 16, 16},
    {16922741, 128, 64, 64, 64},
    {16921015, 128, 128, 24, 24},
    // Character creation: the play style, campaign, profession and sex cards, the step marks and the
    // current step's bar, the download icons, the height slider's track, strip and marker, the
    // camera help.
    {164471, 128, 256, 128, 256},
    {164473, 128, 256, 128, 256},
    {164429, 128, 256, 128, 256},
    {164431, 128, 256, 128, 256},
    {205456, 128, 256, 128, 256},
    {164455, 128, 256, 128, 256},
    {164451, 128, 256, 128, 256},
    {164447, 128, 256, 128, 256},
    {164449, 128, 256, 128, 256},
    {164445, 128, 256, 128, 256},
    {164443, 128, 256, 128, 256},
    {164441, 128, 256, 128, 256},
    {164453, 128, 256, 128, 256},
    {205464, 128, 256, 128, 256},
    {205462, 128, 256, 128, 256},
    {164467, 128, 256, 128, 256},
    {164465, 128, 256, 128, 256},
    {144533, 64, 64, 32, 32},
    {164424, 64, 64, 32, 64},
    {122641, 128, 64, 32, 32},
    {164459, 256, 64, 256, 64},
    {164461, 16, 64, 16, 64},
    {164463, 32, 32, 32, 32, true},
    {175120, 64, 128, 64, 128},
    // Agent dolls' selection and highlight frames (rims: the doll they frame shows inside); the
    // attribute rank buttons (minus row, plus row); the faction icons.
    {257163, 32, 32, 32, 32, true},
    {265544, 32, 32, 32, 32, true},
    {109042, 128, 64, 32, 32},
    {191406, 32, 32, 32, 32},
    {191408, 32, 32, 32, 32},
    {191412, 32, 32, 32, 32},
    {369945, 32, 32, 32, 32},
    // Agent status: the status dots, the combo indicator, the party marker and the selection
    // frame's close button.
    {143004, 32, 32, 16, 16},
    {164481, 32, 32, 16, 16},
    {17079575, 128, 32, 32, 32},
    {17071514, 64, 16, 16, 16},
    // Compass: the command ring, the command buttons (27 of 64 x 64), the flag icons (8 of 32 x 32),
    // the line and dot sheet, the ping dot and ring, the three dial layers,
    // the minimap's fill and the flag cursors.
    {256680, 256, 256, 256, 256, false, false, false, 0, false, nullptr, CompassArt::RingTexel},
    {256681, 256, 512, 64, 64},
    {256682, 128, 64, 32, 32},
    {50465, 64, 64, 32, 32, false, false, false, 0, false, nullptr, CompassArt::DotTexel},
    {50468, 32, 32, 32, 32},
    {49225, 64, 64, 64, 64, false, true},
    {143015, 128, 128, 128, 128, false, false, false, 0, false, nullptr, CompassArt::NorthTexel},
    {143016, 128, 128, 128, 128, false, false, false, 0, false, nullptr, CompassArt::BezelTexel},
    {143017, 128, 128, 128, 128, false, false, false, 0, false, nullptr, CompassArt::ShadeTexel},
    {9153, 64, 64, 64, 64, false, false, false, 0, false, nullptr, CompassArt::FillTexel},
    {265536, 32, 32, 32, 32},
    {265538, 32, 32, 32, 32},
    {265540, 32, 32, 32, 32},
    {265542, 32, 32, 32, 32},
    // The item image: slot backgrounds, digits and marker A, key labels, the hidden item, marker B,
    // the state overlays (their middle open over the icon); the item slot's empty pictures (two
    // sets), the trash, and the colour swatches (frame, -, highlighted frame, base picture).
    {108152, 128, 128, 52, 64},
    {107278, 128, 64, 20, 20},
    {143031, 128, 128, 24, 24},
    {197730, 64, 64, 64, 64},
    {337391, 32, 32, 32, 32},
    {108154, 128, 128, 52, 64, false, true},
    {157726, 260, 256, 52, 64, false, false, false, 256},
    {157728, 260, 256, 52, 64, false, false, false, 256},
    {122676, 32, 32, 32, 32},
    {175123, 128, 32, 32, 32},
    // The character select screen: the info panel's backdrop.
    {296984, 128, 128, 128, 128},
    // The character selector: the strip along its bottom and the plain card.
    {200570, 256, 128, 256, 128, false, false, false, 0, true},
    {164398, 128, 128, 128, 128},
    // The character cards' backgrounds, one a map region: each a colour of its own behind the
    // portrait.
    {164400, 64, 64, 64, 64},
    {164402, 64, 64, 64, 64},
    {164404, 64, 64, 64, 64},
    {164406, 64, 64, 64, 64},
    {164408, 64, 64, 64, 64},
    {164410, 64, 64, 64, 64},
    {164412, 64, 64, 64, 64},
    {164414, 64, 64, 64, 64},
    {164416, 64, 64, 64, 64},
    {164418, 64, 64, 64, 64},
    {164420, 64, 64, 64, 64},
    {164422, 64, 64, 64, 64},
    {256670, 64, 64, 64, 64},
    {256672, 64, 64, 64, 64},
    {256674, 64, 64, 64, 64},
    {256676, 64, 64, 64, 64},
    {256678, 64, 64, 64, 64},
    {283980, 64, 64, 64, 64},
    {283982, 64, 64, 64, 64},
    {283984, 64, 64, 64, 64},
    {283986, 64, 64, 64, 64},
    {293931, 64, 64, 64, 64},
    // The NPC window's option icons: the large list (26 of 32 x 32) and the small one (22 of 16 x 16).
    {144536, 256, 128, 32, 32},
    {144537, 128, 64, 16, 16},
    // The party rows: the profession icons (eleven 64 x 64 images in a row) and the assist button
    // (four 32 x 16 images).
    {139001, 1024, 64, 64, 64},
    {139002, 64, 32, 32, 16},
    // Party search: the request icons (three 32 x 16); the battle guide's pictures (four 64 x 64).
    {146001, 128, 16, 32, 16},
    {146002, 128, 128, 64, 64},
    // Hero and pet commanders: the AI-mode buttons (6 of 32 x 32), the target button (4), the
    // buttons' highlight; the pet mode buttons and their highlight.
    {265563, 128, 64, 32, 32},
    {265564, 128, 32, 32, 32},
    {152636, 32, 32, 32, 32},
    {17062494, 128, 64, 32, 32},
    {16930619, 32, 32, 32, 32},
    // The score boxes' eighteen icons, nine a row.
    {124000, 512, 128, 52, 52},
    // The observer game list's row icons: 31 of 24 x 24, ten a row.
    {147000, 256, 128, 24, 24},
    // The effect monitor's status icons: the mission's two states, the agent counter, and morale
    // up and down.
    {293028, 128, 64, 56, 56},
    {193167, 64, 64, 64, 64},
    {32745, 64, 64, 64, 64},
    {32746, 64, 64, 64, 64},
    // The tournament window: the sort menu's icons (24 x 24, five a row), its button backgrounds,
    // and the marker at the left of a pair's band.
    {293024, 128, 32, 24, 24},
    {293022, 64, 64, 24, 24},
    {294240, 64, 64, 64, 64},
    // The book reader: page papers, the type-1 book's side image and cipher slot, the missing
    // page's picture, the letter, fold shadows, corner ornament, close and contents buttons (three
    // 64 x 36 images), the entry icons (15 of 32 x 32), the scroll skin, the grid's textures, the
    // covers; the feat medals (3 of 32 x 32, 4 of 64 x 96) and the placeholder page pictures.
    {332762, 256, 512, 256, 512},
    {329763, 128, 512, 128, 512},
    {335309, 64, 64, 64, 64},
    {329742, 256, 512, 256, 512},
    {329744, 256, 512, 256, 512},
    {329765, 128, 128, 128, 128},
    {329746, 256, 512, 256, 512},
    {329768, 512, 512, 512, 512},
    {332766, 128, 512, 128, 512},
    {332768, 128, 512, 128, 512},
    {332770, 64, 64, 64, 64},
    {329767, 64, 128, 64, 36},
    {332772, 64, 128, 64, 36},
    {329741, 256, 64, 32, 32},
    {329770, 64, 16, 16, 16},
    {329771, 16, 16, 16, 16},
    {329772, 16, 16, 16, 16},
    {332773, 256, 512, 256, 512},
    {332775, 64, 64, 64, 64},
    {339651, 256, 512, 256, 512},
    {339653, 256, 512, 256, 512},
    {339655, 256, 512, 256, 512},
    {339657, 256, 512, 256, 512},
    {346497, 256, 512, 256, 512},
    {143100, 128, 32, 32, 32},
    {143101, 256, 128, 64, 96},
    {143102, 256, 512, 256, 512},
    {143103, 64, 64, 64, 64},
    // Guild pages: the services' icons, the designer's arrow and zoom buttons, the emblem frames.
    {175137, 256, 256, 64, 64},
    {111776, 128, 64, 21, 21},
    {61201, 256, 64, 64, 64, false, true},
    // The template list's item icons (folder, parent entry, template) and its wait overlay's ring.
    {358402, 64, 16, 16, 16},
    {358403, 64, 64, 64, 64, false, true},
    // The vendor pages' bag buttons: 20 images of 32 x 32, four states of five bag kinds.
    {116978, 256, 128, 32, 32},
    // The deck builder's view toggle: four 64 x 16 images.
    {277152, 64, 64, 64, 16},
    // The storage window's pane tab icons (18 of 32 x 32); the materials pane's slot picture and
    // element icons (38 of 16 x 16, eight a row).
    {277149, 256, 256, 32, 32},
    {199313, 16, 16, 16, 16},
    {143027, 128, 128, 16, 16},
    // The crafter's skill-point icon.
    {329774, 16, 16, 16, 16},
    // The vendor pages' filter buttons: the profession sheet (22 of 32 x 32), its check and
    // highlight; the item-type sheet (24 of 32 x 32), its check and highlight.
    {120001, 256, 128, 32, 32},
    {120002, 32, 32, 32, 32},
    {120003, 32, 32, 32, 32},
    {120004, 256, 128, 32, 32},
    {120005, 32, 32, 32, 32},
    {120006, 32, 32, 32, 32},
    // The template and visibility menus: backgrounds (2 of 24 x 24), icons (10 and 8 of 24 x 24) and
    // their shared highlight.
    {136000, 64, 32, 24, 24},
    {136001, 128, 64, 24, 24},
    {136002, 32, 32, 32, 32},
    {136003, 128, 64, 24, 24},
    {136004, 64, 32, 24, 24},
    // The equipment part's backgrounds: the player's own character, anyone else.
    {134757, 256, 256, 256, 256},
    {229440, 256, 256, 256, 256},
    // The start menu: its background grid, the button's four states and the items' icons.
    {16921761, 128, 128, 128, 128, true},
    {16921763, 128, 128, 128, 27},
    {16921764, 256, 256, 24, 24},
    // The proximity list: the character icon (two 32 x 32), the gadget icon, the items' background.
    {16929321, 64, 32, 32, 32},
    {17160903, 64, 64, 64, 64},
    {17160901, 256, 64, 256, 64},
    // The party rows' commander button (two 20 x 20 images) and its highlight.
    {139003, 64, 32, 20, 20},
    {139004, 32, 32, 32, 32},
    {139005, 1024, 64, 64, 64},  // the party buttons' images
    // The invite button's images, the icon buttons' shared highlight, the mode buttons' images and
    // the mode toggle's two pictures.
    {139006, 256, 64, 22, 22},
    {139007, 32, 32, 32, 32},
    {139008, 128, 64, 22, 22},
    {139009, 256, 64, 128, 64},
    // The observer's team buttons: their frames and pictures (six 32 x 32 rings, the team colour
    // shows inside) and their highlight.
    {139010, 128, 64, 32, 32, false, true},
    {139011, 32, 32, 32, 32},
    {139012, 128, 128, 32, 32},  // the mission button's glow (a 3 x 3 grid, 32 x 32 corners)
    // The touch layout: the action cluster's buttons (4 of 64 x 64) and the button strip's main
    // button and items (12 of 64 x 64).
    {382154, 256, 64, 64, 64},
    {387041, 1024, 64, 64, 64},
    // Cursors of the skill and start menu drags (refused, accepted, over an icon) and the texture
    // a refused drag shows under the pointer.
    {16786428, 32, 32, 32, 32, false, true},
    {16786546, 32, 32, 32, 32, false, true},
    {16912667, 32, 32, 32, 32, false, true},
    {16867547, 32, 32, 32, 32},
    {205453, 8, 32, 8, 32},    // the loading screen's band
    {134756, 32, 32, 32, 32},  // the chat window's tab buttons
    // The creation pages' label plate.
    {164439, 256, 64, 256, 64},
    // The character doll's scrolling background: the ground texture and the one laid over it.
    {122669, 64, 64, 64, 64},
    {122670, 64, 64, 64, 64},
    // The skill list's menus: the button backgrounds (3 of 24 x 24), the icon sheet (36 of
    // 24 x 24) and the highlight.
    {157938, 64, 64, 24, 24},
    {157939, 256, 128, 24, 24},
    {157940, 32, 32, 32, 32},
    {157941, 16, 16, 16, 16},  // the link icon beside link texts
    // The world map's place markers, each list's art at the size its list is cut from: every
    // marker a ring of its own colour, the map showing through its middle.
    {55410, 128, 64, 64, 64, false, true},
    {79517, 128, 128, 32, 32, false, true},
    {79518, 128, 128, 32, 32, false, true},
    {164508, 256, 128, 128, 128, false, true},
    {164510, 128, 64, 64, 64, false, true},
    {164512, 256, 128, 128, 128, false, true},
    {337393, 128, 64, 64, 64, false, true},
    {175139, 256, 128, 128, 128, false, true},
    {175141, 128, 128, 128, 128, false, true},
    {175143, 128, 128, 128, 128, false, true},
    {175145, 128, 128, 128, 128, false, true},
    {175147, 128, 64, 64, 64, false, true},
    {175149, 64, 32, 32, 32, false, true},
    {175151, 128, 64, 64, 64, false, true},
    {175153, 128, 64, 64, 64, false, true},
    {175155, 256, 128, 128, 128, false, true},
    {175157, 256, 128, 128, 128, false, true},
    {175159, 128, 128, 128, 128, false, true},
    {175161, 128, 128, 128, 128, false, true},
    {175163, 128, 128, 128, 128, false, true},
    {175165, 128, 128, 128, 128, false, true},
    {175167, 256, 128, 128, 128, false, true},
    {175169, 128, 64, 64, 64, false, true},
    {175171, 256, 128, 128, 128, false, true},
    {265592, 128, 128, 128, 128, false, true},
    {265594, 128, 128, 128, 128, false, true},
    {265596, 256, 128, 128, 128, false, true},
    {229446, 256, 128, 128, 128, false, true},
    {229448, 256, 128, 128, 128, false, true},
    {229452, 128, 128, 128, 128, false, true},
    {229454, 128, 128, 128, 128, false, true},
    {229456, 128, 128, 128, 128, false, true},
    {229458, 256, 128, 128, 128, false, true},
    {205483, 256, 128, 128, 128, false, true},
    {205485, 256, 128, 128, 128, false, true},
    {275558, 256, 128, 128, 128, false, true},
    {229462, 256, 128, 128, 128, false, true},
    {229464, 256, 128, 128, 128, false, true},
    {229468, 128, 128, 128, 128, false, true},
    {229470, 128, 128, 128, 128, false, true},
    {229472, 128, 128, 128, 128, false, true},
    {205487, 256, 128, 128, 128, false, true},
    {205489, 256, 128, 128, 128, false, true},
    {329775, 128, 64, 64, 64, false, true},
    {329777, 128, 64, 64, 64, false, true},
    {329776, 128, 64, 64, 64, false, true},
    {284001, 256, 128, 256, 64, false, true},
    {284003, 256, 128, 128, 128, false, true},
    {284005, 128, 128, 128, 128, false, true},
    {284007, 128, 128, 128, 128, false, true},
    {284009, 128, 128, 128, 128, false, true},
    {284011, 128, 128, 128, 128, false, true},
    {284013, 256, 128, 128, 128, false, true},
    {329779, 128, 64, 64, 64, false, true},
    {329778, 128, 64, 64, 64, false, true},
};

// Park-Miller steps from the seed and the cell's key.
uint32_t Mix(uint32_t key) {
    uint64_t state = (SEED ^ (key * 2654435761u)) % 0x7FFFFFFF;
    if (!state)
        state = 1;
    for (int i = 0; i < 3; ++i)
        state = state * 48271 % 0x7FFFFFFF;
    return uint32_t(state);
}

// Every cell's colour, made once: distinct, and far enough from black, white and each other
// that a blended edge is never mistaken for a neighbour.
const std::map<uint64_t, uint32_t>& Colors() {
    static const std::map<uint64_t, uint32_t> s_colors = [] {
        std::map<uint64_t, uint32_t> colors;
        std::set<uint32_t> used;
        for (const Spec& spec : s_specs) {
            const uint32_t cells =
                (spec.width / spec.cellWidth) * (spec.height / spec.cellHeight) + spec.tail;
            for (uint32_t cell = 0; cell < cells; ++cell) {
                uint32_t key = spec.fileId * 64 + cell;
                uint32_t rgb;
                do {
                    const uint32_t v = Mix(key++);
                    rgb = ((v & 0xFF) | 0x20) << 16 | (((v >> 8) & 0xFF) | 0x20) << 8 |
                          (((v >> 16) & 0xFF) | 0x20);
                    rgb &= 0xF8F8F8;  // steps of 8 per channel
                } while (!used.insert(rgb).second);
                colors[uint64_t(spec.fileId) << 32 | cell] = 0xFF000000u | rgb;
            }
        }
        return colors;
    }();
    return s_colors;
}

}  // namespace

const std::vector<Spec>& Specs() {
    return s_specs;
}

const Spec* Find(uint32_t fileId) {
    for (const Spec& spec : s_specs) {
        if (spec.fileId == fileId)
            return &spec;
    }
    return nullptr;
}

uint32_t CellColor(uint32_t fileId, uint32_t cell) {
    const auto found = Colors().find(uint64_t(fileId) << 32 | cell);
    return found == Colors().end() ? 0 : found->second;
}

namespace {

// Capital letters five texels wide and seven high, one row a string ('#' inked), for lettering
// that must read without a font.
const char* LetterRows(char c) {
    switch (c) {
        case 'A':
            return ".###.#...##...#######...##...##...#";
        case 'E':
            return "######....#....####.#....#....#####";
        case 'H':
            return "#...##...##...#######...##...##...#";
        case 'L':
            return "#....#....#....#....#....#....#####";
        case 'N':
            return "#...###..##.#.##..###...##...##...#";
        case 'O':
            return ".###.#...##...##...##...##...#.###.";
        case 'R':
            return "####.#...##...#####.#.#..#..#.#...#";
        case 'S':
            return ".#####....#.....###.....#....#####.";
        case 'T':
            return "#####..#....#....#....#....#....#..";
        case 'V':
            return "#...##...##...##...##...#.#.#...#..";
        default:
            return nullptr;
    }
}

// 0 when the texel lies outside the lettering, 1 on a letter's edge, 2 inside a letter. Lines are
// parted by '|'.
uint32_t Lettered(const char* words, uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
    std::vector<std::string> lines(1);
    for (const char* c = words; *c; ++c) {
        if (*c == '|')
            lines.emplace_back();
        else
            lines.back() += *c;
    }
    size_t longest = 0;
    for (const std::string& line : lines)
        longest = std::max(longest, line.size());
    // Each letter is 5 cells and a space of 1 between letters, lines 7 cells and 2 between; cells
    // square, as large as fit with a margin, the words standing in the art's lower middle.
    const uint32_t rows = uint32_t(lines.size()) * 9 - 2;
    const uint32_t cell = std::max<uint32_t>(
        1, std::min<uint32_t>((width - width / 8) / uint32_t(longest * 6), (height * 3 / 8) / rows));
    const uint32_t top = height * 9 / 16 - rows * cell / 2;
    const auto inked = [&](int32_t px, int32_t py) {
        if (py < int32_t(top))
            return false;
        const uint32_t cy = (uint32_t(py) - top) / cell;
        if (cy >= rows || cy % 9 >= 7)
            return false;
        const std::string& line = lines[cy / 9];
        const uint32_t count = uint32_t(line.size());
        const uint32_t left = (width - (count * 6 - 1) * cell) / 2;
        if (px < int32_t(left))
            return false;
        const uint32_t cx = (uint32_t(px) - left) / cell;
        if (cx / 6 >= count || cx % 6 == 5)
            return false;
        const char* letter = LetterRows(line[cx / 6]);
        return letter && letter[(cy % 9) * 5 + cx % 6] == '#';
    };
    if (inked(int32_t(x), int32_t(y)))
        return 2;
    const int32_t edge = int32_t(cell / 4 + 1);
    for (int32_t dy = -edge; dy <= edge; ++dy)
        for (int32_t dx = -edge; dx <= edge; ++dx)
            if (inked(int32_t(x) + dx, int32_t(y) + dy))
                return 1;
    return 0;
}

}  // namespace

uint32_t TexelColor(const Spec& spec, uint32_t x, uint32_t y) {
    if (spec.paint)
        return spec.paint(x, y);
    if (spec.lettering) {
        switch (Lettered(spec.lettering, spec.width, spec.height, x, y)) {
            case 2:
                return 0xFFE8B830u;
            case 1:
                return 0xE0281808u;
            default:
                return 0;
        }
    }
    const uint32_t columns = spec.width / spec.cellWidth;
    const uint32_t cx = x / spec.cellWidth, cy = y / spec.cellHeight;
    // A grid's middle reaches into the border cells' texels when filtered: the middle half is clear.
    if (spec.hollow && 4 * x >= spec.width && 4 * x < 3 * spec.width && 4 * y >= spec.height &&
        4 * y < 3 * spec.height)
        return 0;
    if (cx >= columns || cy >= spec.height / spec.cellHeight)
        return 0xFF000000u;  // the strip's unused rest
    if (spec.tail && 16 * x >= 7 * spec.width && 16 * x < 9 * spec.width && 32 * y >= 27 * spec.height)
        return CellColor(spec.fileId, columns * (spec.height / spec.cellHeight));
    if (spec.fade) {
        const uint32_t half = spec.height / 2;
        const uint32_t alpha = y < half ? 0 : (y - half + 1) * 0xA8 / (spec.height - half);
        return alpha << 24 | (CellColor(spec.fileId, cy * columns + cx) & 0xFFFFFF);
    }
    const uint32_t ix = x % spec.cellWidth, iy = y % spec.cellHeight;
    if (spec.rings && 8 * ix >= spec.cellWidth && 8 * ix < 7 * spec.cellWidth && 8 * iy >= spec.cellHeight &&
        8 * iy < 7 * spec.cellHeight)
        return 0;
    return CellColor(spec.fileId, cy * columns + cx);
}

std::string File(const Spec& spec) {
    const uint32_t width = spec.fileWidth ? spec.fileWidth : spec.width;
    std::vector<uint8_t> pixels(size_t(width) * spec.height * 4);
    for (uint32_t y = 0; y < spec.height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The texel's middle, in the art's own coordinates.
            const uint32_t artX = uint32_t((uint64_t(x) * 2 + 1) * spec.width / (uint64_t(width) * 2));
            const uint32_t argb = TexelColor(spec, artX, y);
            std::memcpy(&pixels[(size_t(y) * width + x) * 4], &argb, 4);
        }
    }
    const uint8_t* levels[1] = {pixels.data()};
    TArray<uint8_t> file;
    if (!GrImageSave(&file, u"tga", levels, nullptr, GR_FORMAT_ARGB_8888, {width, spec.height}, 1))
        return {};
    return std::string(reinterpret_cast<const char*>(file.Ptr()), file.Count());
}

}  // namespace UiArt

namespace UiArt {

std::string IconFile(uint32_t fileId, uint32_t size) {
    // A flat colour of the file's own with a lighter diagonal band, so that two icons side by side
    // tell apart and an icon reads as a picture rather than a fill.
    const uint32_t base = 0xFF000000u | (Mix(fileId * 64 + 63) & 0x7F7F7F) | 0x202020;
    const uint32_t light = base | 0x808080;
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const int32_t d = int32_t(x) - int32_t(y);
            const uint32_t argb = d > -int32_t(size / 8) && d < int32_t(size / 8) ? light : base;
            std::memcpy(&pixels[(size_t(y) * size + x) * 4], &argb, 4);
        }
    }
    const uint8_t* levels[1] = {pixels.data()};
    TArray<uint8_t> file;
    if (!GrImageSave(&file, u"tga", levels, nullptr, GR_FORMAT_ARGB_8888, {size, size}, 1))
        return {};
    return std::string(reinterpret_cast<const char*>(file.Ptr()), file.Count());
}

std::string EmblemFile(uint32_t emblem, uint32_t size) {
    // A white star of its own (3 to 8 points, its own depth and turn) on a clear ground, with a
    // hole in the middle for every other emblem: the guild's emblem colour tints the white, and two
    // emblems side by side tell apart.
    const uint32_t points = 3 + emblem % 6;
    const double depth = 0.35 + 0.1 * double((emblem / 6) % 5);
    const double turn = double(emblem / 30) * 0.4;
    const bool hole = (emblem / 3) % 2 == 1;
    const double pi = 3.14159265358979323846;
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const double dx = (double(x) + 0.5) / size - 0.5, dy = (double(y) + 0.5) / size - 0.5;
            const double r = std::sqrt(dx * dx + dy * dy) * 2;
            const double a = std::atan2(dy, dx) + turn;
            // The star's edge: the radius swings between the depth and 0.9 once per point.
            const double phase = std::fabs(std::fmod(a * points / (2 * pi) + 100.0, 1.0) - 0.5) * 2;
            const double edge = depth + (0.9 - depth) * phase;
            const bool inside = r < edge && !(hole && r < depth * 0.45);
            const uint32_t argb = inside ? 0xFFFFFFFFu : 0x00000000u;
            std::memcpy(&pixels[(size_t(y) * size + x) * 4], &argb, 4);
        }
    }
    const uint8_t* levels[1] = {pixels.data()};
    TArray<uint8_t> file;
    if (!GrImageSave(&file, u"tga", levels, nullptr, GR_FORMAT_ARGB_8888, {size, size}, 1))
        return {};
    return std::string(reinterpret_cast<const char*>(file.Ptr()), file.Count());
}

}  // namespace UiArt

namespace UiArt {

namespace {

std::string WorldMapTga(uint32_t width, uint32_t height,
                        uint32_t (*texel)(uint32_t, uint32_t, const uint32_t*), const uint32_t* params) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t argb = texel(x, y, params);
            std::memcpy(&pixels[(size_t(y) * width + x) * 4], &argb, 4);
        }
    const uint8_t* levels[1] = {pixels.data()};
    TArray<uint8_t> file;
    if (!GrImageSave(&file, u"tga", levels, nullptr, GR_FORMAT_ARGB_8888, {width, height}, 1))
        return {};
    return std::string(reinterpret_cast<const char*>(file.Ptr()), file.Count());
}

}  // namespace

std::string WorldMapTileFile(uint32_t x, uint32_t y, uint32_t size, bool chunk) {
    // params: size, shade, chunk
    const uint32_t params[3] = {size, (x * 7 + y * 13) % 5, chunk ? 1u : 0u};
    return WorldMapTga(
        size, size,
        [](uint32_t tx, uint32_t ty, const uint32_t* p) -> uint32_t {
            const uint32_t n = p[0];
            if (tx < 2 || ty < 2 || tx + 2 >= n || ty + 2 >= n)
                return 0xFF6B4F2Au;
            const uint32_t s = p[1] * 8;
            // Parchment is warm and light; chunks are greener, as land seen closer.
            return p[2] ? 0xFF000000u | (0x70 + s) << 16 | (0x98 + s) << 8 | 0x58
                        : 0xFF000000u | (0xD8 - s) << 16 | (0xC4 - s) << 8 | (0x96 - s);
        },
        params);
}

std::string WorldMapDetailFile() {
    return WorldMapTga(
        64, 64,
        [](uint32_t x, uint32_t, const uint32_t*) -> uint32_t { return (x * 255 / 63) << 24 | 0xFFFFFF; },
        nullptr);
}

std::string WorldMapFootprintFile() {
    // A dark brown dot with a soft edge, readable on parchment and on land alike.
    return WorldMapTga(
        16, 16,
        [](uint32_t x, uint32_t y, const uint32_t*) -> uint32_t {
            const int32_t dx = int32_t(x) * 2 - 15, dy = int32_t(y) * 2 - 15;
            const int32_t d2 = dx * dx + dy * dy;
            const uint32_t alpha = d2 <= 100 ? 0xE0 : d2 <= 196 ? 0x70 : 0;
            return alpha << 24 | 0x5A2E12u;
        },
        nullptr);
}

std::string WorldMapMarkersFile() {
    return WorldMapTga(
        64, 32,
        [](uint32_t x, uint32_t y, const uint32_t*) -> uint32_t {
            const int32_t cx = x < 32 ? 16 : 48, dx = int32_t(x) - cx, dy = int32_t(y) - 16;
            if (x < 32)
                return dx * dx + dy * dy <= 144 ? 0xFFFFD800u : 0;
            // An arrow pointing right: a triangle.
            return dx >= -10 && dx <= 12 && std::abs(dy) <= (12 - dx) / 2 ? 0xFFD02020u : 0;
        },
        nullptr);
}

namespace {

// How deep a print is at a point of its cell (0..1 across and down, the toes at the top): 0 on
// flat ground, up to 1 in the middle of the sole and the heel, soft at their rims.
float FootprintDepth(float x, float y) {
    const auto dish = [](float dx, float dy, float rx, float ry) {
        const float e = 1.0f - (dx * dx) / (rx * rx) - (dy * dy) / (ry * ry);
        return std::clamp(e * 3.0f, 0.0f, 1.0f);
    };
    return std::max(dish(x - 0.44f, y - 0.33f, 0.2f, 0.24f), dish(x - 0.52f, y - 0.76f, 0.16f, 0.15f));
}

}  // namespace

std::string FootprintAtlasFile(bool lit) {
    const uint32_t mode = lit ? 1 : 0;
    return WorldMapTga(
        4 * FOOTPRINT_CELL, 2 * FOOTPRINT_CELL,
        [](uint32_t x, uint32_t y, const uint32_t* p) -> uint32_t {
            constexpr float kCell = float(FOOTPRINT_CELL);
            const float fx = (float(x % FOOTPRINT_CELL) + 0.5f) / kCell;
            const float fy = (float(y % FOOTPRINT_CELL) + 0.5f) / kCell;
            const float depth = FootprintDepth(fx, fy);
            if (!p[0]) {
                const float strength = y < FOOTPRINT_CELL ? 200.0f : 140.0f;
                return uint32_t(depth * strength + 0.5f) << 24 | 0x3A2E22u;
            }
            // The ground falls into the hollow: its normal leans away from the rim, toward where
            // the print deepens.
            constexpr float kStep = 1.0f / kCell, kSlope = 0.04f;
            const float gx = (FootprintDepth(fx + kStep, fy) - FootprintDepth(fx - kStep, fy)) / (2 * kStep);
            const float gy = (FootprintDepth(fx, fy + kStep) - FootprintDepth(fx, fy - kStep)) / (2 * kStep);
            float n[3] = {gx * kSlope, gy * kSlope, 1.0f};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            uint32_t argb = uint32_t(depth * 255.0f + 0.5f) << 24;
            for (uint32_t i = 0; i < 3; ++i)
                argb |= uint32_t((n[i] / length * 0.5f + 0.5f) * 255.0f + 0.5f) << (16 - 8 * i);
            return argb;
        },
        &mode);
}

std::string ShadowBlobFile() {
    return WorldMapTga(
        64, 64,
        [](uint32_t x, uint32_t y, const uint32_t*) -> uint32_t {
            const float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
            const float t = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy) / 30.0f, 0.0f, 1.0f);
            const uint32_t v = uint32_t(t * t * (3.0f - 2.0f * t) * 255.0f + 0.5f);  // smooth falloff
            return v << 24 | v << 16 | v << 8 | v;
        },
        nullptr);
}

}  // namespace UiArt

namespace UiArt {

namespace {

struct LoadingPalette {
    uint32_t skyTop, skyLow, far, nearTop, nearLow, sun;
};

// A fair day, a dusk, a snowy land and a desert: four looks, each drawn with hills of its own.
constexpr LoadingPalette LOADING_PALETTES[] = {
    {0xFF3C78C8u, 0xFFB4D8F0u, 0xFF7890A8u, 0xFF5A9A3Cu, 0xFF2E5A1Eu, 0xFFFFF0A0u},
    {0xFF283064u, 0xFFF0A060u, 0xFF5A4870u, 0xFF4A5A30u, 0xFF1E2414u, 0xFFFFC860u},
    {0xFF6488B4u, 0xFFDCE8F4u, 0xFFA0B0C8u, 0xFFE8F0F8u, 0xFF9CB0C4u, 0xFFFFFFE0u},
    {0xFF4890D0u, 0xFFF0E0B0u, 0xFFB08860u, 0xFFD8B070u, 0xFF8C6430u, 0xFFFFF8D0u},
};

uint32_t Blend(uint32_t a, uint32_t b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    uint32_t out = 0xFF000000u;
    for (uint32_t shift = 0; shift < 24; shift += 8) {
        const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
        out |= uint32_t(ca + (cb - ca) * t + 0.5f) << shift;
    }
    return out;
}

}  // namespace

uint32_t LoadingPictureColor(uint32_t kind, float u, float v) {
    const LoadingPalette& p = LOADING_PALETTES[kind % 4];
    const float twoPi = 6.2831853f;
    const float k = float(kind);
    // The ridges' heights, from the top: the far mountains higher and sharper than the near hills.
    const float far =
        0.42f + 0.07f * std::sin(u * twoPi * 2.0f + k) + 0.04f * std::sin(u * twoPi * 5.0f + 2.0f * k);
    const float near =
        0.62f + 0.05f * std::sin(u * twoPi * 1.5f + 3.0f * k) + 0.025f * std::sin(u * twoPi * 4.0f + k);
    if (v >= near)
        return Blend(p.nearTop, p.nearLow, (v - near) / (1.0f - near));
    if (v >= far)
        return Blend(p.far, p.nearTop, 0.25f * (v - far) / (near - far));
    // The sun, round on the 4:3 screen the picture is stretched over (a texture twice as wide as
    // tall shown a third wider than tall).
    const float sunU = 0.2f + 0.6f * float(kind % 7) / 6.0f, sunV = 0.18f;
    const float dx = (u - sunU) * 4.0f, dy = (v - sunV) * 3.0f;
    if (dx * dx + dy * dy < 0.045f * 0.045f * 16.0f)
        return p.sun;
    return Blend(p.skyTop, p.skyLow, v / far);
}

std::string MapPictureFile(uint32_t mapId) {
    const uint32_t params[1] = {mapId};
    return WorldMapTga(
        MAP_PICTURE_SIDE, MAP_PICTURE_SIDE,
        [](uint32_t x, uint32_t y, const uint32_t* p) -> uint32_t {
            return LoadingPictureColor(p[0], (float(x) + 0.5f) / float(MAP_PICTURE_SIDE),
                                       (float(y) + 0.5f) / float(MAP_PICTURE_SIDE));
        },
        params);
}

std::string LoadingPictureFile(uint32_t kind) {
    const uint32_t params[1] = {kind};
    return WorldMapTga(
        LOADING_PICTURE_WIDTH, LOADING_PICTURE_HEIGHT,
        [](uint32_t x, uint32_t y, const uint32_t* p) -> uint32_t {
            return LoadingPictureColor(p[0], (float(x) + 0.5f) / float(LOADING_PICTURE_WIDTH),
                                       (float(y) + 0.5f) / float(LOADING_PICTURE_HEIGHT));
        },
        params);
}

}  // namespace UiArt
