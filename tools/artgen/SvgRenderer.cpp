/*
 * Parses SVG text with librsvg and either reports its own size or draws it through a cairo image
 * surface into an engine::Image. Both entry points parse the text afresh and share no state, so
 * they can be called in either order. Failures come back as false with a message that starts with
 * the file name.
 */
#include "SvgRenderer.h"

#include <algorithm>
#include <cairo.h>
#include <librsvg/rsvg.h>

namespace artgen {

namespace {

// Owns the librsvg handle and its error for the length of one call.
struct Handle {
    RsvgHandle* handle = nullptr;
    ~Handle() {
        if (handle)
            g_object_unref(handle);
    }
};

bool open(const std::string& svg, const std::string& fileName, Handle& h, std::string& error) {
    GError* gerror = nullptr;
    h.handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &gerror);
    if (!h.handle) {
        error = fileName + ": " + (gerror ? gerror->message : "not an SVG drawing");
        if (gerror)
            g_error_free(gerror);
        return false;
    }
    return true;
}

} // namespace

bool SvgRenderer::designSize(const std::string& svg, const std::string& fileName, double& width,
                             double& height, std::string& error) {
    Handle h;
    if (!open(svg, fileName, h, error))
        return false;
    // The call fills width and height only on success, so it has to come before the two
    // comparisons.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(h.handle, &width, &height) || width <= 0 || height <= 0) {
        error = fileName + ": the drawing needs a width and a height in user units";
        return false;
    }
    return true;
}

bool SvgRenderer::render(const std::string& svg, const std::string& fileName, int width, int height, Fit fit,
                         engine::Image& out, std::string& error) {
    double dw = 0, dh = 0;
    Handle h;
    if (!open(svg, fileName, h, error))
        return false;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(h.handle, &dw, &dh) || dw <= 0 || dh <= 0) {
        error = fileName + ": the drawing needs a width and a height in user units";
        return false;
    }
    // Checked before cairo allocates anything; at the limit, 8192 * 8192 * 4 bytes is 268435456,
    // which still fits an int.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        error = fileName + ": pixel size out of range";
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    double sx = width / dw, sy = height / dh;
    // Cover takes the larger scale and centres the overflow: a 100x50 drawing in 200x200 has
    // scales 2 and 4, uses 4, becomes 400x200 and starts at x = -100.
    if (fit == Fit::Cover) {
        double s = std::max(sx, sy);
        cairo_translate(cr, (width - dw * s) / 2, (height - dh * s) / 2);
        sx = sy = s;
    }
    // Applied after the translation, so that the offset above stays in pixels and is not scaled.
    cairo_scale(cr, sx, sy);
    // Given in the drawing's own units; the scale above turns it into the pixel size.
    RsvgRectangle viewport{0, 0, dw, dh};
    GError* gerror = nullptr;
    bool ok = rsvg_handle_render_document(h.handle, cr, &viewport, &gerror);
    if (!ok) {
        error = fileName + ": " + (gerror ? gerror->message : "cannot draw");
        if (gerror)
            g_error_free(gerror);
    }
    cairo_destroy(cr);
    // Pending drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(surface);
    if (ok) {
        out.width = width;
        out.height = height;
        out.rgba.assign(size_t(width) * height * 4, 0);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
            uint8_t* dst = &out.rgba[size_t(y) * width * 4];
            for (int x = 0; x < width; ++x) {
                // cairo keeps premultiplied ARGB in native words; the engine wants straight RGBA.
                const uint32_t p = row[x];
                const unsigned a = p >> 24;
                unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
                // Undoes the premultiplication, rounding to nearest: red 64 at alpha 128 gives
                // (16320 + 64) / 128 = 128. Alpha 0 would divide by zero, and alpha 255 needs no
                // change.
                if (a > 0 && a < 255) {
                    r = std::min(255u, (r * 255 + a / 2) / a);
                    g = std::min(255u, (g * 255 + a / 2) / a);
                    b = std::min(255u, (b * 255 + a / 2) / a);
                }
                dst[4 * x + 0] = uint8_t(r);
                dst[4 * x + 1] = uint8_t(g);
                dst[4 * x + 2] = uint8_t(b);
                dst[4 * x + 3] = uint8_t(a);
            }
        }
    }
    cairo_surface_destroy(surface);
    return ok;
}

} // namespace artgen
