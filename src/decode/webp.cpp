// WebP through libwebp: lossy, lossless, with or without alpha, decoded
// straight into the RGBA pixels; of an animation, the frame asked for as shown
// on its canvas, through libwebpdemux's animation decoder.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "decode/formats.h"

namespace prepare {

namespace {

// What a failing status of libwebp means. Cannot fail.
const char* status_text(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA: return "it ends early";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "it uses a feature libwebp does not read";
    default: return "its data is broken";
    }
}

// The animation decoder, deleted however the reading ends.
struct AnimationReader {
    WebPAnimDecoder* decoder = nullptr;
    AnimationReader() = default;
    AnimationReader(const AnimationReader&) = delete;
    AnimationReader& operator=(const AnimationReader&) = delete;
    ~AnimationReader() { WebPAnimDecoderDelete(decoder); }
};

// Decodes frame (from 0) of an animation, as it shows on the canvas, into
// out, whose room is made; fails with false and failure set.
bool decode_frame(std::span<const std::uint8_t> bytes, std::uint32_t frame, Decoded& out, DecodeFailure& failure)
{
    WebPAnimDecoderOptions options;
    if (WebPAnimDecoderOptionsInit(&options) == 0)
        return fail(failure, DecodeError::out_of_memory, "WebP", {out.width, out.height});
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData data{bytes.data(), bytes.size()};
    AnimationReader reader;
    reader.decoder = WebPAnimDecoderNew(&data, &options);
    WebPAnimInfo info{};
    int timestamp = 0;
    if (reader.decoder == nullptr || WebPAnimDecoderGetInfo(reader.decoder, &info) == 0 ||
        info.canvas_width != out.width || info.canvas_height != out.height) {
        failure.detail = "its frames cannot be read";
        return fail(failure, DecodeError::broken, "WebP");
    }
    out.frames = info.frame_count > 1 ? info.frame_count : 1;
    if (frame >= out.frames) {
        failure.number = out.frames;
        return fail(failure, DecodeError::no_such_frame, "WebP");
    }
    // Each frame is drawn over those before it, as the animation shows it.
    std::uint8_t* canvas = nullptr;
    for (std::uint32_t i = 0; i <= frame; ++i)
        if (WebPAnimDecoderGetNext(reader.decoder, &canvas, &timestamp) == 0) {
            failure.detail = "frame " + std::to_string(i + 1) + " cannot be read";
            return fail(failure, DecodeError::broken, "WebP");
        }
    std::memcpy(out.rgba.data(), canvas, out.rgba.size());
    return true;
}

} // namespace

bool decode_webp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure)
{
    out.format = "WebP";
    WebPBitstreamFeatures features{};
    const VP8StatusCode found = WebPGetFeatures(bytes.data(), bytes.size(), &features);
    if (found != VP8_STATUS_OK) {
        failure.detail = status_text(found);
        return fail(failure, DecodeError::broken, "WebP");
    }
    const auto w = static_cast<std::uint32_t>(features.width);
    const auto h = static_cast<std::uint32_t>(features.height);
    out.full_width = w;
    out.full_height = h;
    out.kind = features.format == 1 ? "lossy" : features.format == 2 ? "lossless" : "lossy and lossless";
    if (features.has_alpha != 0)
        out.kind += ", with alpha";
    if (features.has_animation != 0)
        out.kind += ", animated";
    if (!allowed(w, h, limits))
        return refuse_size(failure, "WebP", {w, h});
    if (!allocate(out, w, h))
        return fail(failure, DecodeError::out_of_memory, "WebP", {w, h});
    if (features.has_animation != 0)
        return decode_frame(bytes, limits.frame, out, failure);
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0)
        return fail(failure, DecodeError::out_of_memory, "WebP", {w, h});
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out.rgba.data();
    config.output.u.RGBA.stride = static_cast<int>(w * rgba_bytes);
    config.output.u.RGBA.size = out.rgba.size();
    const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status == VP8_STATUS_OUT_OF_MEMORY)
        return fail(failure, DecodeError::out_of_memory, "WebP", {w, h});
    if (status != VP8_STATUS_OK) {
        failure.detail = status_text(status);
        return fail(failure, DecodeError::broken, "WebP");
    }
    return true;
}

} // namespace prepare
