// Owners of OpenJPEG's image, codec and stream handles, and a codec whose messages are dropped.
#pragma once

#include <memory>

#include <openjpeg.h>

struct OpenJPEGImageFree {
    void operator()(opj_image_t *image) const { opj_image_destroy(image); }
};
struct OpenJPEGCodecFree {
    void operator()(opj_codec_t *codec) const { opj_destroy_codec(codec); }
};
struct OpenJPEGStreamFree {
    void operator()(opj_stream_t *stream) const { opj_stream_destroy(stream); }
};

using OpenJPEGImage = std::unique_ptr<opj_image_t, OpenJPEGImageFree>;
using OpenJPEGCodec = std::unique_ptr<opj_codec_t, OpenJPEGCodecFree>;
using OpenJPEGStream = std::unique_ptr<opj_stream_t, OpenJPEGStreamFree>;

// Makes OpenJPEG's error, warning and information messages go nowhere for this codec.
inline void SilenceOpenJPEG(opj_codec_t *codec) {
    const auto ignore = [](const char *, void *) {};
    opj_set_error_handler(codec, ignore, nullptr);
    opj_set_warning_handler(codec, ignore, nullptr);
    opj_set_info_handler(codec, ignore, nullptr);
}
