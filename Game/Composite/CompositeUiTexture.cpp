#include "Base/Os/Assert.h"
#include "Base/Os/Mem.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrModel.h"
#include "Game/Composite/CompositeInt.h"
#include "Game/Const/Const.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t PICTURE_CHUNK = 4003;
constexpr uint8_t PICTURE_STREAM = 1;
constexpr uint8_t MASK_STREAM = 12;
constexpr uint32_t PICTURE_HEADER_BYTES = 16;
constexpr uint32_t BUILTIN_DEFAULT_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;

uint32_t Word(const uint8_t* data, uint32_t index) {
    uint32_t value;
    std::memcpy(&value, data + index * 4, 4);
    return value;
}

HGrTexture LoadArchiveStream(FileId fileId, uint8_t stream, uint32_t flags) {
    if (!ArchiveFileExists(nullptr, fileId, stream))
        return nullptr;
    char16_t path[4];
    MakeArchiveFileStreamPath(fileId, stream, path);
    return GrTextureCreateFromFile(path, flags);
}

// A loose model file's picture: null when the file is no model container or its picture chunk is
// malformed; the model library's default when the picture does not decode.
HGrTexture LoadLooseFile(const char16_t* path, uint32_t textureFlags) {
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file)
        return nullptr;
    uint32_t bytes = 0;
    void* data = FileReadAll(file, &bytes);
    HGrTexture texture = nullptr;
    if (data) {
        CompositeUiPicture picture;
        const uint32_t result = CompositeUiPictureDecode(bytes, data, &picture);
        if (result == COMPOSITE_UI_PICTURE_DECODED)
            texture = GrTextureCreate(picture.bits, picture.format, picture.dims, picture.levels,
                                      textureFlags + GR_TEXTURE_TRANSFER_OWNERSHIP);
        else if (result == COMPOSITE_UI_PICTURE_UNDECODABLE)
            texture = ModelTexCreateWhite(BUILTIN_DEFAULT_FLAGS);
        FileFreeData(file, data);
    }
    HandleClose(file);
    return texture;
}

HGrTexture LoadUiTexture(uint32_t fileId, uint32_t flags, uint32_t dye, uint32_t dyeExtra) {
    const uint32_t asked = fileId;
    if (flags & ITEM_FLAG_COMPOSITE)
        fileId = CompositeItemGeometry(fileId, CompositeGetCurrent());
    if (!fileId) {
        LogMsg(LOG_ERROR, "LoadUiTexture(): Composite %u does not have geometry.", asked);
        return GrTextureCreateColor(0xFFFFFFFF);
    }
    char16_t path[3];
    MakeArchiveFilePath(fileId, path);
    HGrTexture texture = nullptr, mask = nullptr;
    CompositeLoadUiTextureFile(path, &texture, COMPOSITE_UI_TEXTURE_FLAGS, &mask, COMPOSITE_UI_MASK_FLAGS);
    if (!texture) {
        if (mask)
            AssertFailed("texture || !maskTexture", __FILE__, __LINE__);
        texture = LoadArchiveStream(COMPOSITE_UI_DEFAULT_FILE, 0, COMPOSITE_UI_TEXTURE_FLAGS);
        mask = LoadArchiveStream(COMPOSITE_UI_DEFAULT_MASK_FILE, 0, COMPOSITE_UI_TEXTURE_FLAGS);
        LogMsg(LOG_ERROR, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", fileId);
    }
    if (!mask)
        return texture;
    if (!texture || ConstItemColorIsIdentity(dye, flags)) {
        GrTextureClose(mask);
        return texture;
    }
    // The dyed copy keeps the picture's colours only where the mask allows; it is laid over the
    // undyed picture in a texture of its own, since the picture itself may be shared.
    HGrTexture dyed = GrTextureDuplicate(texture);
    ConstColor c;
    ConstItemColorUnpack(dye, flags, dyeExtra, &c);
    GrTextureAdjustColor(dyed, c.f0, c.f1, c.f2, c.f3, c.f4);
    GrTextureCopy(dyed, GrPoint{0, 0}, mask, GR_BLT_PRESERVE_DEST_RGB);
    HGrTexture result =
        GrTextureCreateEmpty(GR_FORMAT_DXT3, Coord2u{COMPOSITE_UI_DYED_SIZE, COMPOSITE_UI_DYED_SIZE}, 0,
                             COMPOSITE_UI_TEXTURE_FLAGS);
    GrTextureCopy(result, GrPoint{0, 0}, texture, 0);
    GrTextureCopy(result, GrPoint{0, 0}, dyed, GR_BLT_PRESERVE_DEST_ALPHA | 1);
    GrTextureClose(texture);
    GrTextureClose(dyed);
    GrTextureClose(mask);
    return result;
}

void CheckFileId(uint32_t fileId, uint32_t itemFlags) {
    if (!(fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)))
        AssertFailed("fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)", __FILE__, __LINE__);
}

}  // namespace

uint32_t CompositeUiPictureDecode(uint32_t bytes, const void* data, CompositeUiPicture* picture) {
    *picture = {};
    const uint32_t type = RiffGetType(bytes, data);
    if (type != 2 && type != 5)
        return COMPOSITE_UI_PICTURE_NONE;
    HRiff riff = RiffOpen(RIFF_OPEN_KEEP_DATA, bytes, data);
    if (!riff)
        return COMPOSITE_UI_PICTURE_NONE;
    uint32_t chunkBytes = 0;
    const auto* chunk = static_cast<const uint8_t*>(RiffChunkRead(riff, PICTURE_CHUNK, &chunkBytes));
    uint32_t result = COMPOSITE_UI_PICTURE_NONE;
    if (chunk && chunkBytes >= PICTURE_HEADER_BYTES && Word(chunk, 0) == 1 && Word(chunk, 2) == 1 &&
        Word(chunk, 3) >= PICTURE_HEADER_BYTES && Word(chunk, 3) <= chunkBytes) {
        // Word 3 is where the image starts: the image's bytes are the rest of the chunk from there.
        const uint32_t offset = Word(chunk, 3);
        uint8_t** bits = nullptr;
        uint32_t format = GR_FORMATS;
        Coord2u dims{0, 0};
        uint32_t levels = 0;
        if (GrImageLoad(chunkBytes - offset, chunk + offset, &bits, nullptr, &format, &dims, &levels) &&
            bits && dims.x >= 4 && dims.y >= 4 && std::has_single_bit(dims.x) &&
            std::has_single_bit(dims.y) && levels) {
            *picture = CompositeUiPicture{bits, format, dims, levels};
            result = COMPOSITE_UI_PICTURE_DECODED;
        } else {
            if (bits)
                GrImageFree(bits);
            result = COMPOSITE_UI_PICTURE_UNDECODABLE;
        }
    }
    if (chunk)
        RiffChunkRelease(riff, PICTURE_CHUNK);
    RiffClose(riff);
    return result;
}

void CompositeLoadUiTextureFile(const char16_t* path, HGrTexture* texture, uint32_t textureFlags,
                                HGrTexture* mask, uint32_t maskFlags) {
    *texture = nullptr;
    if (mask)
        *mask = nullptr;
    if (const FileId fileId = ExtractArchiveFileId(path)) {
        if (ArchiveFileExists(nullptr, fileId, PICTURE_STREAM) || IMdlDecompUnpackUiImpostor(fileId)) {
            *texture = LoadArchiveStream(fileId, PICTURE_STREAM, textureFlags);
            if (mask)
                *mask = LoadArchiveStream(fileId, MASK_STREAM, maskFlags);
        }
        return;
    }
    *texture = LoadLooseFile(path, textureFlags);
}

HGrTexture CompositeLoadItemUiTexture(uint32_t itemId) {
    if (!itemId)
        AssertFailed("itemId", __FILE__, __LINE__);
    const ItemData* data = CompositeClientItemData(itemId);
    if (!data)
        return GrTextureCreateColor(0xFFFFFFFF);
    return LoadUiTexture(data->fileId, data->flags, data->dye, data->modelByte);
}

HGrTexture CompositeLoadUiTexture(uint32_t fileId) {
    if (!fileId)
        AssertFailed("fileId", __FILE__, __LINE__);
    return LoadUiTexture(fileId, COMPOSITE_ITEM_DYED, 0, 0);
}

HGrTexture CompositeLoadUiTextureFlags(uint32_t fileId, uint32_t itemFlags) {
    CheckFileId(fileId, itemFlags);
    return LoadUiTexture(fileId, itemFlags + COMPOSITE_ITEM_DYED, 0, 0);
}

HGrTexture CompositeLoadUiTextureDyed(uint32_t fileId, uint32_t itemFlags, uint32_t dyeColor,
                                      uint32_t dyeExtra) {
    CheckFileId(fileId, itemFlags);
    return LoadUiTexture(fileId, itemFlags + COMPOSITE_ITEM_DYED, dyeColor, dyeExtra);
}
