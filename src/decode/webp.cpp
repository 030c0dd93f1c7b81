// WebP through libwebp: lossy, lossless, with or without alpha, decoded
// straight into the RGBA pixels; of an animation, the frame asked for as shown
// on its canvas, through libwebpdemux's animation decoder. Both are loaded
// only when a WebP is read (loaded_library.h).
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "decode/formats.h"
#include "decode/loaded_library.h"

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

// libwebp and libwebpdemux, and the functions of them that the reading
// calls: those behind the headers' inline functions (WebPGetFeatures() and
// the like), which give them the headers' version.
struct Libwebp {
    LoadedLibrary webp;
    LoadedLibrary demux;
    decltype(&::WebPGetFeaturesInternal) WebPGetFeaturesInternal = nullptr;
    decltype(&::WebPInitDecoderConfigInternal) WebPInitDecoderConfigInternal = nullptr;
    decltype(&::WebPDecode) WebPDecode = nullptr;
    decltype(&::WebPFreeDecBuffer) WebPFreeDecBuffer = nullptr;
    decltype(&::WebPAnimDecoderOptionsInitInternal) WebPAnimDecoderOptionsInitInternal = nullptr;
    decltype(&::WebPAnimDecoderNewInternal) WebPAnimDecoderNewInternal = nullptr;
    decltype(&::WebPAnimDecoderGetInfo) WebPAnimDecoderGetInfo = nullptr;
    decltype(&::WebPAnimDecoderGetNext) WebPAnimDecoderGetNext = nullptr;
    decltype(&::WebPAnimDecoderDelete) WebPAnimDecoderDelete = nullptr;

    // Loads the libraries and finds the functions; fails with false and what
    // is missing in error.
    bool load(LibraryMissing& error)
    {
        return webp.load("libwebp.so.7", "libwebp7", error) &&
               demux.load("libwebpdemux.so.2", "libwebpdemux2", error) &&
               BMPTABLE_LIBRARY_FUNCTION(webp, WebPGetFeaturesInternal, error) &&
               BMPTABLE_LIBRARY_FUNCTION(webp, WebPInitDecoderConfigInternal, error) &&
               BMPTABLE_LIBRARY_FUNCTION(webp, WebPDecode, error) &&
               BMPTABLE_LIBRARY_FUNCTION(webp, WebPFreeDecBuffer, error) &&
               BMPTABLE_LIBRARY_FUNCTION(demux, WebPAnimDecoderOptionsInitInternal, error) &&
               BMPTABLE_LIBRARY_FUNCTION(demux, WebPAnimDecoderNewInternal, error) &&
               BMPTABLE_LIBRARY_FUNCTION(demux, WebPAnimDecoderGetInfo, error) &&
               BMPTABLE_LIBRARY_FUNCTION(demux, WebPAnimDecoderGetNext, error) &&
               BMPTABLE_LIBRARY_FUNCTION(demux, WebPAnimDecoderDelete, error);
    }
};

// The animation decoder, deleted however the reading ends, before the
// library that made it.
struct AnimationReader {
    const Libwebp& l;
    WebPAnimDecoder* decoder = nullptr;
    explicit AnimationReader(const Libwebp& libraries) : l(libraries) {}
    AnimationReader(const AnimationReader&) = delete;
    AnimationReader& operator=(const AnimationReader&) = delete;
    ~AnimationReader() { l.WebPAnimDecoderDelete(decoder); }
};

// Decodes frame (from 0) of an animation, as it shows on the canvas, into
// out, whose room is made; fails with false and failure set.
bool decode_frame(const Libwebp& l, std::span<const std::uint8_t> bytes, std::uint32_t frame, Decoded& out,
                  DecodeFailure& failure)
{
    WebPAnimDecoderOptions options;
    if (l.WebPAnimDecoderOptionsInitInternal(&options, WEBP_DEMUX_ABI_VERSION) == 0)
        return fail(failure, DecodeError::out_of_memory, "WebP", {out.width, out.height});
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData data{bytes.data(), bytes.size()};
    AnimationReader reader(l);
    reader.decoder = l.WebPAnimDecoderNewInternal(&data, &options, WEBP_DEMUX_ABI_VERSION);
    WebPAnimInfo info{};
    int timestamp = 0;
    if (reader.decoder == nullptr || l.WebPAnimDecoderGetInfo(reader.decoder, &info) == 0 ||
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
        if (l.WebPAnimDecoderGetNext(reader.decoder, &canvas, &timestamp) == 0) {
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
    Libwebp l;
    LibraryMissing missing;
    if (!l.load(missing))
        return refuse_missing(failure, missing, "WebP");
    WebPBitstreamFeatures features{};
    const VP8StatusCode found =
        l.WebPGetFeaturesInternal(bytes.data(), bytes.size(), &features, WEBP_DECODER_ABI_VERSION);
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
        return decode_frame(l, bytes, limits.frame, out, failure);
    WebPDecoderConfig config;
    if (l.WebPInitDecoderConfigInternal(&config, WEBP_DECODER_ABI_VERSION) == 0)
        return fail(failure, DecodeError::out_of_memory, "WebP", {w, h});
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out.rgba.data();
    config.output.u.RGBA.stride = static_cast<int>(w * rgba_bytes);
    config.output.u.RGBA.size = out.rgba.size();
    const VP8StatusCode status = l.WebPDecode(bytes.data(), bytes.size(), &config);
    l.WebPFreeDecBuffer(&config.output);
    if (status == VP8_STATUS_OUT_OF_MEMORY)
        return fail(failure, DecodeError::out_of_memory, "WebP", {w, h});
    if (status != VP8_STATUS_OK) {
        failure.detail = status_text(status);
        return fail(failure, DecodeError::broken, "WebP");
    }
    return true;
}

} // namespace prepare
