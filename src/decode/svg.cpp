// SVG through librsvg, drawn by cairo at the size that fits the square, so
// that its lines stay sharp rather than being scaled as pixels; its
// transparency is kept, and the preparation puts it on white paper like any
// other. The handle has no base file: librsvg then loads no other file, nor
// anything from the network, only what the drawing holds itself. librsvg,
// cairo and GLib are loaded only when an SVG is read (loaded_library.h).
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "decode/formats.h"
#include "decode/loaded_library.h"

namespace prepare {

namespace {

constexpr std::string_view rsvg_package = "librsvg2-2";

// The libraries and the functions of them that the drawing calls.
struct Librsvg {
    LoadedLibrary glib;
    LoadedLibrary gobject;
    LoadedLibrary cairo;
    LoadedLibrary rsvg;
    decltype(&::g_error_free) g_error_free = nullptr;
    decltype(&::g_object_unref) g_object_unref = nullptr;
    decltype(&::cairo_create) cairo_create = nullptr;
    decltype(&::cairo_destroy) cairo_destroy = nullptr;
    decltype(&::cairo_status) cairo_status = nullptr;
    decltype(&::cairo_image_surface_create) cairo_image_surface_create = nullptr;
    decltype(&::cairo_image_surface_get_data) cairo_image_surface_get_data = nullptr;
    decltype(&::cairo_image_surface_get_stride) cairo_image_surface_get_stride = nullptr;
    decltype(&::cairo_surface_destroy) cairo_surface_destroy = nullptr;
    decltype(&::cairo_surface_flush) cairo_surface_flush = nullptr;
    decltype(&::cairo_surface_status) cairo_surface_status = nullptr;
    decltype(&::rsvg_handle_new_from_data) rsvg_handle_new_from_data = nullptr;
    decltype(&::rsvg_handle_get_intrinsic_size_in_pixels) rsvg_handle_get_intrinsic_size_in_pixels = nullptr;
    decltype(&::rsvg_handle_get_intrinsic_dimensions) rsvg_handle_get_intrinsic_dimensions = nullptr;
    decltype(&::rsvg_handle_render_document) rsvg_handle_render_document = nullptr;

    // Loads the libraries and finds the functions; fails with false and
    // what is missing in error: librsvg's package, which installs the
    // others.
    bool load(LibraryMissing& error)
    {
        return glib.load("libglib-2.0.so.0", rsvg_package, error) &&
               gobject.load("libgobject-2.0.so.0", rsvg_package, error) &&
               cairo.load("libcairo.so.2", rsvg_package, error) && rsvg.load("librsvg-2.so.2", rsvg_package, error) &&
               BMPTABLE_LIBRARY_FUNCTION(glib, g_error_free, error) &&
               BMPTABLE_LIBRARY_FUNCTION(gobject, g_object_unref, error) &&
               BMPTABLE_LIBRARY_FUNCTION(cairo, cairo_create, error) &&
               BMPTABLE_LIBRARY_FUNCTION(cairo, cairo_destroy, error) &&
               BMPTABLE_LIBRARY_FUNCTION(cairo, cairo_status, error) &&
               BMPTABLE_LIBRARY_FUNCTION(cairo, cairo_image_surface_create, error) &&
               BMPTABLE_LIBRARY_FUNCTION(cairo, cairo_image_surface_get_data, error) &&
               BMPTABLE_LIBRARY_FUNCTION(cairo, cairo_image_surface_get_stride, error) &&
               BMPTABLE_LIBRARY_FUNCTION(cairo, cairo_surface_destroy, error) &&
               BMPTABLE_LIBRARY_FUNCTION(cairo, cairo_surface_flush, error) &&
               BMPTABLE_LIBRARY_FUNCTION(cairo, cairo_surface_status, error) &&
               BMPTABLE_LIBRARY_FUNCTION(rsvg, rsvg_handle_new_from_data, error) &&
               BMPTABLE_LIBRARY_FUNCTION(rsvg, rsvg_handle_get_intrinsic_size_in_pixels, error) &&
               BMPTABLE_LIBRARY_FUNCTION(rsvg, rsvg_handle_get_intrinsic_dimensions, error) &&
               BMPTABLE_LIBRARY_FUNCTION(rsvg, rsvg_handle_render_document, error);
    }
};

// The handle, the surface and the drawing context, released however the
// drawing ends, before the libraries that made them.
struct SvgReader {
    const Librsvg& l;
    RsvgHandle* handle = nullptr;
    cairo_surface_t* surface = nullptr;
    cairo_t* cairo = nullptr;
    GError* error = nullptr;
    explicit SvgReader(const Librsvg& libraries) : l(libraries) {}
    SvgReader(const SvgReader&) = delete;
    SvgReader& operator=(const SvgReader&) = delete;
    ~SvgReader()
    {
        if (cairo != nullptr)
            l.cairo_destroy(cairo);
        if (surface != nullptr)
            l.cairo_surface_destroy(surface);
        if (handle != nullptr)
            l.g_object_unref(handle);
        if (error != nullptr)
            l.g_error_free(error);
    }
};

// The side, in whole pixels of the square, of a side of size drawn at scale.
// Cannot fail.
std::uint32_t drawn_side(double size, double scale)
{
    return static_cast<std::uint32_t>(std::clamp(std::lround(size * scale), 1L, long{side}));
}

// librsvg's message, its first line, or what stands for it. Cannot fail.
std::string first_line(const GError* error, const char* otherwise)
{
    const std::string message = error != nullptr ? error->message : otherwise;
    return message.substr(0, message.find('\n'));
}

} // namespace

bool decode_svg(std::span<const std::uint8_t> bytes, const DecodeLimits& /*limits*/, Decoded& out,
                DecodeFailure& failure)
{
    out.format = "SVG";
    Librsvg l;
    LibraryMissing missing;
    if (!l.load(missing))
        return refuse_missing(failure, missing, "SVG");
    SvgReader reader(l);
    reader.handle = l.rsvg_handle_new_from_data(bytes.data(), bytes.size(), &reader.error);
    if (reader.handle == nullptr) {
        failure.detail = first_line(reader.error, "librsvg cannot read it");
        return fail(failure, DecodeError::broken, "SVG");
    }
    double w = 0;
    double h = 0;
    if (l.rsvg_handle_get_intrinsic_size_in_pixels(reader.handle, &w, &h) == FALSE) {
        // A size in percent: the size of the view box, as rsvg-convert takes it.
        gboolean has_box = FALSE;
        RsvgRectangle box{};
        l.rsvg_handle_get_intrinsic_dimensions(reader.handle, nullptr, nullptr, nullptr, nullptr, &has_box, &box);
        w = has_box != FALSE ? box.width : 0;
        h = has_box != FALSE ? box.height : 0;
    }
    if (!(w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h))) {
        return fail(failure, DecodeError::svg_no_size, "SVG");
    }
    const double scale = std::min(side / w, side / h);
    const std::uint32_t dw = drawn_side(w, scale);
    const std::uint32_t dh = drawn_side(h, scale);
    out.kind = "a drawing of " +
               dimensions(static_cast<std::uint64_t>(std::ceil(w)), static_cast<std::uint64_t>(std::ceil(h))) +
               " pixels, drawn to fit the square";
    reader.surface = l.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(dw), static_cast<int>(dh));
    if (l.cairo_surface_status(reader.surface) != CAIRO_STATUS_SUCCESS)
        return fail(failure, DecodeError::out_of_memory, "SVG", {dw, dh});
    reader.cairo = l.cairo_create(reader.surface);
    if (l.cairo_status(reader.cairo) != CAIRO_STATUS_SUCCESS)
        return fail(failure, DecodeError::out_of_memory, "SVG", {dw, dh});
    const RsvgRectangle viewport{0, 0, static_cast<double>(dw), static_cast<double>(dh)};
    if (l.rsvg_handle_render_document(reader.handle, reader.cairo, &viewport, &reader.error) == FALSE) {
        failure.detail = first_line(reader.error, "no reason given");
        return fail(failure, DecodeError::svg_not_drawn, "SVG");
    }
    l.cairo_surface_flush(reader.surface);
    if (!allocate(out, dw, dh))
        return fail(failure, DecodeError::out_of_memory, "SVG", {dw, dh});
    // cairo's pixels are words of premultiplied A, R, G and B, rows padded
    // to its stride.
    const unsigned char* rows = l.cairo_image_surface_get_data(reader.surface);
    const auto stride = static_cast<std::size_t>(l.cairo_image_surface_get_stride(reader.surface));
    for (std::uint32_t y = 0; y < dh; ++y)
        for (std::uint32_t x = 0; x < dw; ++x) {
            std::uint32_t word = 0;
            std::memcpy(&word, rows + y * stride + std::size_t{x} * 4, 4);
            std::uint8_t* d = &out.rgba[(std::size_t{y} * dw + x) * rgba_bytes];
            d[0] = static_cast<std::uint8_t>(word >> 16);
            d[1] = static_cast<std::uint8_t>(word >> 8);
            d[2] = static_cast<std::uint8_t>(word);
            d[3] = static_cast<std::uint8_t>(word >> 24);
        }
    unpremultiply(out.rgba.data(), std::size_t{dw} * dh);
    return true;
}

} // namespace prepare
