// The mission map thumbnail control.
#include "Game/Ui/Controls/UiMapThumb.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/Ctl.h"
#include "Engine/Frame/FrameLayout.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Text/Text.h"
#include "Game/Const/Const.h"
#include "Game/Download/Download.h"
#include "Game/Ui/Controls/UiCtl.h"
#include "Game/Ui/Controls/UiCtlInstance.h"

#include <algorithm>

namespace UiMapThumbDetail {

// Turns a map id into the picture shown by an image child, beside an optional caption child. The
// id comes in the create parameter or in the set message, is looked up as a file, becomes a
// material and ends as a message to the image. The control keeps neither id nor material and finds
// the image by its child code, so that child must exist before the first picture is set.
constexpr uint32_t MAPS = 883;
constexpr uint32_t MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t DOWNLOAD_FLAGS = 0x10;
constexpr uint32_t IMAGE_STYLES = 0x80;
constexpr uint32_t CAPTION_STYLES = 0xA4080;
constexpr uint32_t CAPTION_TEXT = 691;
constexpr int32_t CAPTION_TEXT_STYLE = 8;
constexpr GrColor CAPTION_COLOR = 0xFFE6E6E6;
constexpr uint32_t TEXT_SET_COLOR = 90;
constexpr float PICTURE_SIZE = 256;

uint32_t MapOf(void* value) {
    return uint32_t(reinterpret_cast<uintptr_t>(value));
}

class CUiMapThumb : public CCtlInstance {
public:
    void OnCreate(void* createParam) override {
        const HFrame image =
            FrameCreate(m_frameId, IMAGE_STYLES, UI_MAP_THUMB_CHILD_IMAGE, CtlImgProc, nullptr, nullptr);
        FrameSetSiblingLayer(image, 1);
        if (!FrameTestStyles(m_frameId, UI_MAP_THUMB_STYLE_NO_FRAME))
            FrameSubclass(image, UiCtlFrameProc, UI_CTL_FRAME_STYLE_OVERLAY);
        if (!FrameTestStyles(m_frameId, UI_MAP_THUMB_STYLE_NO_CAPTION)) {
            const HFrame caption = FrameCreate(m_frameId, CAPTION_STYLES, UI_MAP_THUMB_CHILD_CAPTION,
                                               CtlTextProc, nullptr, nullptr);
            CtlTextSetCodedText(caption, TextEncodeId(CAPTION_TEXT));
            FrameSetTextStyle(caption, CAPTION_TEXT_STYLE);
            FrameSendMsg(caption, TEXT_SET_COLOR, reinterpret_cast<void*>(uintptr_t(CAPTION_COLOR)), nullptr);
        }
        const uint32_t mapId = MapOf(createParam);
        // 883, the header's value for no map, fails this test and leaves the image as created; 0
        // passes and shows the default file.
        if (mapId < MAPS)
            Show(mapId);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
    }

    void OnMeasure(void* data) override {
        // The smaller side offered is used for both, so 200 by 120 gives 120 by 120.
        const auto& measure = *static_cast<const FrameMeasureMsg*>(data);
        const float side = std::min(measure.width, measure.height);
        *measure.result = {side, side};
    }

    void Show(uint32_t mapId) {
        const HFrame image = FrameGetChild(m_frameId, UI_MAP_THUMB_CHILD_IMAGE);
        // The table holds no row for "no map" or beyond: such a map shows nothing.
        const HGrMaterial material =
            mapId < MAPS ? UiMapThumbCreateMaterial(UiMapThumbFileOf(mapId)) : nullptr;
        CtlImgSet set = {material, 1, 1, 0, 0, PICTURE_SIZE, PICTURE_SIZE};
        FrameSendMsg(image, 88, &set, nullptr);
        // The handle was made for this call, so it is closed once the message has returned; an id
        // out of range made none.
        if (material)
            HandleClose(reinterpret_cast<HandleRec*>(material));
    }
};

}  // namespace UiMapThumbDetail

uint32_t UiMapThumbFileOf(uint32_t mapId) {
    using namespace UiMapThumbDetail;
    if (mapId == 0)
        return UI_MAP_THUMB_DEFAULT_FILE;
    if (mapId >= MAPS)
        return 0;
    // Ids 1 to 882 reach the table, since 0 and everything from 883 up have returned above.
    return ConstMissionGetClientData(mapId)->imageFileId;
}

HGrMaterial UiMapThumbCreateMaterial(uint32_t fileId) {
    using namespace UiMapThumbDetail;
    if (!fileId)
        return GrMaterialCreateColorEx(UI_MAP_THUMB_NO_PICTURE, MATERIAL_FLAGS, 0);
    DownloadFiles(1, &fileId, DOWNLOAD_FLAGS);
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    const uint32_t op = 7, arg = 402;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &arg, nullptr, nullptr, MATERIAL_FLAGS, 0);
    // The material is requested even when the file gave no texture, and then there is no texture
    // handle to close.
    if (texture)
        GrTextureClose(texture);
    return material;
}

uint32_t UiMapThumbProc(const FrameMsgHdr& hdr, void* data, void* out) {
    using namespace UiMapThumbDetail;
    if (hdr.msgId == UI_MAP_THUMB_MSG_SET_MAP && hdr.param && *hdr.param) {
        // The id travels in the pointer itself, so null data means map 0 and must not be rejected
        // as missing.
        UiCtlInstanceGet<CUiMapThumb>(hdr)->Show(MapOf(data));
        return 0;
    }
    return UiCtlInstance<CUiMapThumb>(hdr, data, out);
}
