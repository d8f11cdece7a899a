/*
 * Decodes a whole MP3 held in memory to float samples with libmpg123, feeding all the bytes at
 * once and then reading until the decoder asks for more.
 */
#include "Testing/Mpg123Peer.h"

#include <mpg123.h>

#include <cstring>

namespace Testing {

Mpg123Decoded Mpg123Decode(const std::string& mp3) {
    Mpg123Decoded result;
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh)
        return result;
    // Without gapless handling the encoder's delay and padding stay in the samples.
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Floats at every rate the library knows, so that it never resamples or narrows the output.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    mpg123_open_feed(mh);
    mpg123_feed(mh, reinterpret_cast<const unsigned char*>(mp3.data()), mp3.size());
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        size_t done = 0;
        const int rc = mpg123_read(mh, buffer.data(), buffer.size(), &done);
        // Samples are stored before the code is examined, because a call can deliver data along
        // with MPG123_NEED_MORE.
        if (done) {
            const size_t at = result.pcm.size();
            result.pcm.resize(at + done / sizeof(float));
            std::memcpy(result.pcm.data() + at, buffer.data(), done);
        }
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(mh, &rate, &channels, &encoding);
            // A format change midway overwrites these, so they describe the last format while
            // earlier samples stay.
            result.rate = uint32_t(rate);
            result.channels = uint32_t(channels);
        } else if (rc == MPG123_NEED_MORE) {
            // All that was fed is used up: the stream ended where its bytes did.
            result.ok = true;
            break;
        } else if (rc != MPG123_OK) {
            break;
        }
    }
    // The frame position must be read before the handle is deleted.
    result.frames = mpg123_tellframe(mh);
    mpg123_delete(mh);
    return result;
}

}  // namespace Testing
