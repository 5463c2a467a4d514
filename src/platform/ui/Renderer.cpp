#include "platform/ui/Renderer.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "platform/core/VectorClones.h"
#include "platform/image/Png.h"
#include "platform/ui/Application.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

void roundedRect(cairo_t* cr, const Rect& r, double radius) {
    radius = std::min({radius, r.width / 2, r.height / 2});
    if (radius <= 0) {
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.x + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.x + radius, r.y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// RGBA (straight alpha) into a cairo ARGB32 surface (premultiplied, native endian).
SurfacePtr surfaceFromImage(const Image& img) {
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height), cairo_surface_destroy);
    cairo_surface_flush(s.get());
    unsigned char* data = cairo_image_surface_get_data(s.get());
    int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < img.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* p = &img.rgba[(std::size_t(y) * img.width + x) * 4];
            std::uint32_t a = p[3];
            std::uint32_t r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s.get());
    return s;
}

// An opaque ARGB32 pixel as the word whose bytes in memory are R, G, B, A on a little-endian
// machine: only red and blue move.
constexpr std::uint32_t littleEndianRgba(std::uint32_t px) {
    return (px & 0xFF00FF00u) | ((px >> 16) & 0xFFu) | ((px & 0xFFu) << 16);
}

// A row of cairo pixels (premultiplied, native-endian ARGB32) turned into straight RGBA bytes;
// `from` and `to` may be the same memory.
MPOS_VECTOR_CLONES void straightRow(const std::uint32_t* from, std::uint8_t* to, int width) {
    // Most rows of most pictures are wholly opaque: they are only reordered, without a branch
    // per pixel.
    std::uint32_t alphas = 0xFF000000u;
    for (int x = 0; x < width; ++x) alphas &= from[x];
    if (alphas == 0xFF000000u) {
        if constexpr (std::endian::native == std::endian::little) {
            // Red and blue trade places, a word at a time. Drawn in place (the common case), the
            // loop reads and writes one array, which the compiler vectorises without alias checks.
            if (reinterpret_cast<const std::uint8_t*>(from) == to) {
                auto* words = reinterpret_cast<std::uint32_t*>(to);
                for (int x = 0; x < width; ++x) words[x] = littleEndianRgba(words[x]);
                return;
            }
            for (int x = 0; x < width; ++x, to += 4) {
                const std::uint32_t word = littleEndianRgba(from[x]);
                std::memcpy(to, &word, 4);
            }
            return;
        }
        for (int x = 0; x < width; ++x, to += 4) {
            const std::uint32_t px = from[x];
            to[0] = static_cast<std::uint8_t>(px >> 16);
            to[1] = static_cast<std::uint8_t>(px >> 8);
            to[2] = static_cast<std::uint8_t>(px);
            to[3] = 0xFF;
        }
        return;
    }
    for (int x = 0; x < width; ++x, to += 4) {
        const std::uint32_t px = from[x];
        const std::uint32_t a = px >> 24;
        // Opaque and clear pixels need no division.
        if (a == 0xFF || a == 0) {
            to[0] = static_cast<std::uint8_t>(a ? px >> 16 : 0);
            to[1] = static_cast<std::uint8_t>(a ? px >> 8 : 0);
            to[2] = static_cast<std::uint8_t>(a ? px : 0);
            to[3] = static_cast<std::uint8_t>(a);
            continue;
        }
        auto un = [a](std::uint32_t c) { return static_cast<std::uint8_t>(std::min(255u, c * 255 / a)); };
        to[0] = un((px >> 16) & 0xFF);
        to[1] = un((px >> 8) & 0xFF);
        to[2] = un(px & 0xFF);
        to[3] = static_cast<std::uint8_t>(a);
    }
}

void straightenRow(std::uint8_t* row, int width) {
    straightRow(reinterpret_cast<const std::uint32_t*>(row), row, width);
}

Image imageFromSurface(cairo_surface_t* s, double scale) {
    cairo_surface_flush(s);
    Image img;
    img.width = cairo_image_surface_get_width(s);
    img.height = cairo_image_surface_get_height(s);
    img.scale = scale;
    img.rgba.resize(std::size_t(img.width) * img.height * 4);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < img.height; ++y)
        straightRow(reinterpret_cast<const std::uint32_t*>(data + y * stride),
                    &img.rgba[std::size_t(y) * img.width * 4], img.width);
    return img;
}

class CairoCanvas final : public Canvas {
  public:
    explicit CairoCanvas(cairo_t* cr) : cr_(cr) {}

    void fillRect(const Rect& r, const Color& c, double radius) override {
        roundedRect(cr_, r, radius);
        setColor(cr_, c);
        cairo_fill(cr_);
    }
    void strokeRect(const Rect& r, const Color& c, double lineWidth, double radius) override {
        roundedRect(cr_, r.inset(lineWidth / 2, lineWidth / 2), radius);
        setColor(cr_, c);
        cairo_set_line_width(cr_, lineWidth);
        cairo_stroke(cr_);
    }
    void fillEllipse(const Rect& r, const Color& c) override {
        cairo_save(cr_);
        cairo_translate(cr_, r.x + r.width / 2, r.y + r.height / 2);
        cairo_scale(cr_, r.width / 2, r.height / 2);
        cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr_);
        setColor(cr_, c);
        cairo_fill(cr_);
    }
    void line(Point a, Point b, const Color& c, double lineWidth) override {
        cairo_move_to(cr_, a.x, a.y);
        cairo_line_to(cr_, b.x, b.y);
        setColor(cr_, c);
        cairo_set_line_width(cr_, lineWidth);
        cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr_);
    }
    void arc(Point center, double radius, double from, double to, const Color& c, double lineWidth) override {
        cairo_new_sub_path(cr_);
        cairo_arc(cr_, center.x, center.y, radius, from, to);
        setColor(cr_, c);
        cairo_set_line_width(cr_, lineWidth);
        cairo_stroke(cr_);
    }

    void text(const std::string& text, const Rect& r, const Font& font, const Color& c, TextAlignment alignment,
              int maxLines) override {
        if (text.empty() || r.width <= 0) return;
        useFont(font);
        auto lines = TextMetrics::wrap(text, maxLines == 1 ? 0 : r.width, [&](char32_t cp) { return advance(cp); });
        cairo_font_extents_t fe;
        cairo_font_extents(cr_, &fe);
        double lineH = TextMetrics::lineHeight(font);
        std::size_t fit = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(r.height / lineH + 0.1)));
        if (maxLines > 0) fit = std::min(fit, static_cast<std::size_t>(maxLines));
        bool cut = lines.size() > fit;
        if (cut) lines.resize(fit);
        if (maxLines == 1 || cut) lines.back() = ellipsize(lines.back(), r.width, cut);
        double blockH = lineH * static_cast<double>(lines.size());
        double y = r.y + (r.height - blockH) / 2;
        setColor(cr_, c);
        cairo_save(cr_);
        cairo_rectangle(cr_, r.x - 1, r.y - lineH, r.width + 2, r.height + 2 * lineH);
        cairo_clip(cr_);
        for (auto& l : lines) {
            double w = width(l);
            double x = alignment == TextAlignment::Left    ? r.x
                       : alignment == TextAlignment::Right ? r.maxX() - w
                                                           : r.x + (r.width - w) / 2;
            // Baseline: centre the font's ascent and descent in the line box.
            double baseline = y + (lineH - (fe.ascent + fe.descent)) / 2 + fe.ascent;
            cairo_move_to(cr_, x, baseline);
            cairo_show_text(cr_, l.c_str());
            y += lineH;
        }
        cairo_restore(cr_);
    }

    Size measureText(const std::string& text, const Font& font, double maxWidth) override {
        useFont(font);
        auto lines = TextMetrics::wrap(text, maxWidth, [&](char32_t cp) { return advance(cp); });
        double w = 0;
        for (auto& l : lines) w = std::max(w, width(l));
        return {w, TextMetrics::lineHeight(font) * static_cast<double>(lines.size())};
    }

    void image(const Image& img, const Rect& r) override {
        if (!img.hasPixels()) {
            // A named resource without pixels: a neutral placeholder of the image's size.
            fillRect(r, Color::gray(0.86), std::min(r.width, r.height) * 0.15);
            return;
        }
        // Nothing to show; scaling to nothing would also leave cairo's context unusable for
        // the rest of the drawing.
        if (!(r.width > 0 && r.height > 0)) return;
        auto s = surfaceFromImage(img);
        cairo_save(cr_);
        cairo_translate(cr_, r.x, r.y);
        cairo_scale(cr_, r.width / img.width, r.height / img.height);
        cairo_matrix_t toDevice;
        cairo_get_matrix(cr_, &toDevice);
        if (keepsPixelSize(toDevice)) {
            cairo_rectangle(cr_, 0, 0, img.width, img.height);
            cairo_clip(cr_);
            cairo_set_source_surface(cr_, s.get(), 0, 0);
            cairo_paint(cr_);
        } else {
            paintResampled(s.get(), toDevice);
        }
        cairo_restore(cr_);
    }

  private:
    // The image's pixels land one on one on the surface's (turned by quarter turns at most).
    static bool keepsPixelSize(const cairo_matrix_t& m) {
        auto unit = [](double v) { return std::abs(v) == 1; };
        return (unit(m.xx) && unit(m.yy) && m.xy == 0 && m.yx == 0) ||
               (unit(m.xy) && unit(m.yx) && m.xx == 0 && m.yy == 0);
    }

    // Paints the image of `image` (whose pixels `toDevice` takes onto the surface) where the
    // clip lets it show, resampled. cairo fits the scaling to fixed point around the centre of
    // the area each paint covers, so the same image drawn under two clips (a whole frame and a
    // window's redrawn part) may come out a level apart at soft edges. It is therefore drawn in
    // squares of the surface laid from the corner of the image's box, each whole into a square
    // of its own, and those are laid on the surface unscaled: every pixel comes out the same
    // whatever the clip.
    void paintResampled(cairo_surface_t* image, const cairo_matrix_t& toDevice) {
        constexpr int kTile = 256;
        const double iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (auto [px, py] : {std::pair{0.0, 0.0}, {iw, 0.0}, {0.0, ih}, {iw, ih}}) {
            cairo_matrix_transform_point(&toDevice, &px, &py);
            x0 = std::min(x0, px), y0 = std::min(y0, py), x1 = std::max(x1, px), y1 = std::max(y1, py);
        }
        if (!std::isfinite(x0 + y0 + x1 + y1)) return;
        const double boxX = std::floor(x0), boxY = std::floor(y0);
        double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
        cairo_identity_matrix(cr_);
        cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
        cx0 = std::max(cx0, boxX), cy0 = std::max(cy0, boxY), cx1 = std::min(cx1, x1), cy1 = std::min(cy1, y1);
        if (cx1 <= cx0 || cy1 <= cy0) return;
        const int tileW = std::min(kTile, static_cast<int>(std::ceil(x1 - boxX)));
        const int tileH = std::min(kTile, static_cast<int>(std::ceil(y1 - boxY)));
        SurfacePtr tile(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tileW, tileH), cairo_surface_destroy);
        const double firstX = boxX + std::floor((cx0 - boxX) / tileW) * tileW;
        const double firstY = boxY + std::floor((cy0 - boxY) / tileH) * tileH;
        for (double ty = firstY; ty < cy1; ty += tileH) {
            for (double tx = firstX; tx < cx1; tx += tileW) {
                ContextPtr t(cairo_create(tile.get()), cairo_destroy);
                cairo_set_operator(t.get(), CAIRO_OPERATOR_CLEAR);
                cairo_paint(t.get());
                cairo_set_operator(t.get(), CAIRO_OPERATOR_OVER);
                cairo_matrix_t m = toDevice;
                m.x0 -= tx;
                m.y0 -= ty;
                cairo_set_matrix(t.get(), &m);
                cairo_rectangle(t.get(), 0, 0, iw, ih);
                cairo_clip(t.get());
                cairo_set_source_surface(t.get(), image, 0, 0);
                cairo_paint(t.get());
                t.reset();
                cairo_surface_flush(tile.get());
                cairo_set_source_surface(cr_, tile.get(), tx, ty);
                cairo_paint(cr_);
            }
        }
    }

    void useFont(const Font& f) {
        cairo_select_font_face(cr_, Renderer::kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                               f.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, f.size);
        font_ = f;
    }
    double advance(char32_t cp) {
        auto key = std::make_tuple(font_.size, font_.bold, cp);
        if (auto it = advances_.find(key); it != advances_.end()) return it->second;
        cairo_text_extents_t te;
        std::string s = toUtf8(cp);
        cairo_text_extents(cr_, s.c_str(), &te);
        return advances_[key] = te.x_advance;
    }
    double width(const std::string& s) {
        double w = 0;
        for (char32_t cp : codePoints(s)) w += advance(cp);
        return w;
    }
    std::string ellipsize(const std::string& line, double maxWidth, bool force) {
        if (!force && width(line) <= maxWidth) return line;
        auto cps = codePoints(line);
        const std::string dots = "\u2026";
        double dw = width(dots);
        double w = 0;
        std::size_t n = 0;
        while (n < cps.size() && w + advance(cps[n]) + dw <= maxWidth) w += advance(cps[n++]);
        return toUtf8(cps, 0, n) + dots;
    }

    cairo_t* cr_;
    Font font_;
    std::map<std::tuple<double, bool, char32_t>, double> advances_;
};

void drawTree(cairo_t* cr, CairoCanvas& canvas, const View& v, bool isRoot) {
    if (v.isHidden() || v.alpha() <= 0.01) return;
    // A view on a timed move is drawn where the move has it now.
    const Rect f = isRoot ? v.frame() : v.presentationFrame(platform::now());
    // On its way to another size (a zoom), it is drawn scaled to the size it has reached; at no
    // size, nothing of it shows.
    const bool scaled = f.width != v.frame().width || f.height != v.frame().height;
    if (scaled && (f.width <= 0 || f.height <= 0 || v.frame().width <= 0 || v.frame().height <= 0)) return;
    Rect b = v.bounds();
    cairo_save(cr);
    // The view drawn on its own stands upright at its bounds' size; inside a tree it is turned
    // around its frame's centre, where its bounds' centre lands.
    if (!isRoot) {
        cairo_translate(cr, f.x + f.width / 2, f.y + f.height / 2);
        if (scaled) cairo_scale(cr, f.width / v.frame().width, f.height / v.frame().height);
        if (v.appliedRotation() != 0) cairo_rotate(cr, v.appliedRotation());
        cairo_translate(cr, -b.width / 2, -b.height / 2);
    }
    if (const auto& mask = v.maskLayer()) {
        // Only what lies inside the mask's filled shapes shows; a mask without any shows nothing.
        cairo_new_path(cr);
        auto outlines = filledOutlines(*mask, platform::now());
        for (auto& outline : outlines) {
            cairo_move_to(cr, outline[0].x, outline[0].y);
            for (std::size_t i = 1; i < outline.size(); ++i) cairo_line_to(cr, outline[i].x, outline[i].y);
            cairo_close_path(cr);
        }
        if (outlines.empty()) cairo_rectangle(cr, 0, 0, 0, 0);
        cairo_clip(cr);
    }
    bool group = v.alpha() < 0.999;
    if (group) cairo_push_group(cr);
    if (!v.backgroundColor().isClear()) canvas.fillRect(b, v.backgroundColor(), v.cornerRadius());
    cairo_save(cr);
    if (v.clipsToBounds()) {
        roundedRect(cr, b, v.cornerRadius());
        cairo_clip(cr);
    }
    v.draw(canvas);
    Point o = v.contentOrigin();
    cairo_translate(cr, -o.x, -o.y);
    const auto* window = dynamic_cast<const Window*>(&v);
    // A scroll view's content (a table's rows) is drawn only where it can show: a child lying
    // wholly outside the area still drawn on (the clip, in content coordinates) is skipped, so
    // a long list costs what its visible rows cost.
    bool cull = dynamic_cast<const ScrollView*>(&v) != nullptr;
    double cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
    if (cull) cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    for (auto& child : v.subviews()) {
        if (window && window->isCovered(*child)) continue;
        if (cull && child->rotation() == 0) {
            const Rect& cf = child->frame();
            if (cf.x >= cx2 || cf.y >= cy2 || cf.x + cf.width <= cx1 || cf.y + cf.height <= cy1) continue;
        }
        drawTree(cr, canvas, *child, false);
    }
    cairo_restore(cr);
    if (v.borderWidth() > 0) canvas.strokeRect(b, v.borderColor(), v.borderWidth(), v.cornerRadius());
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, v.alpha());
    }
    cairo_restore(cr);
}

// cairo and fontconfig keep font caches for the life of the process; hand them back at exit
// so leak checkers see a clean heap.
void releaseFontCachesAtExit() {
    static bool registered = [] {
        std::atexit([] {
            cairo_debug_reset_static_data();
            FcFini();
        });
        return true;
    }();
    (void)registered;
}

// The view's own background, drawn first, paints every pixel of a w x h surface at `scale`
// opaquely: opaque, square-cornered, unmasked, wholly shown, and its bounds fall on whole pixels
// (no edge is blended with what lay under it).
bool coversEveryPixel(const View& view, double scale, int w, int h) {
    const Rect b = view.bounds();
    return !view.isHidden() && view.alpha() >= 1 && !view.maskLayer() && view.backgroundColor().a >= 1 &&
           view.cornerRadius() <= 0 && b.width * scale == w && b.height * scale == h;
}

SurfacePtr render(View& view, double scale) {
    releaseFontCachesAtExit();
    if (scale <= 0) scale = Application::shared().screenScale();
    view.layoutIfNeeded();
    int w = std::max(1, static_cast<int>(std::ceil(view.bounds().width * scale)));
    int h = std::max(1, static_cast<int>(std::ceil(view.bounds().height * scale)));
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
    ContextPtr cr(cairo_create(surface.get()), cairo_destroy);
    cairo_scale(cr.get(), scale, scale);
    CairoCanvas canvas(cr.get());
    drawTree(cr.get(), canvas, view, true);
    return surface;
}

}  // namespace

Image Renderer::snapshot(View& view, double scale) { return snapshot(view, scale, {}); }

Image Renderer::snapshot(View& view, double scale, std::vector<std::uint8_t>&& pixels) {
    if (scale <= 0) scale = Application::shared().screenScale();
    view.layoutIfNeeded();
    const int w = std::max(1, static_cast<int>(std::ceil(view.bounds().width * scale)));
    const int h = std::max(1, static_cast<int>(std::ceil(view.bounds().height * scale)));
    Image img;
    img.scale = scale;
    if (w > image::kMaxPngSide || h > image::kMaxPngSide) return img;  // larger than any surface
    // Drawn straight into the image's own pixels (zeroed: a clear surface, as a new one is),
    // which are then turned into straight RGBA where they are: one buffer, not two.
    img.width = w;
    img.height = h;
    img.rgba = std::move(pixels);
    if (coversEveryPixel(view, scale, w, h))
        img.rgba.resize(std::size_t(w) * h * 4);  // what a reused buffer held is all painted over
    else
        img.rgba.assign(std::size_t(w) * h * 4, 0);
    drawInto(view, scale, img.rgba.data(), w, h, w * 4);
    for (int y = 0; y < h; ++y) straightenRow(img.rgba.data() + std::size_t(y) * w * 4, w);
    return img;
}

Image Renderer::drawImage(Size size, double scale, const std::function<void(Canvas&)>& draw) {
    releaseFontCachesAtExit();
    int w = std::max(1, static_cast<int>(std::ceil(size.width * scale)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * scale)));
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), cairo_surface_destroy);
    ContextPtr cr(cairo_create(surface.get()), cairo_destroy);
    cairo_scale(cr.get(), scale, scale);
    CairoCanvas canvas(cr.get());
    if (draw) draw(canvas);
    return imageFromSurface(surface.get(), scale);
}

Size Renderer::measureText(const std::string& text, const Font& font, double maxWidth) {
    releaseFontCachesAtExit();
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1), cairo_surface_destroy);
    ContextPtr cr(cairo_create(surface.get()), cairo_destroy);
    CairoCanvas canvas(cr.get());
    return canvas.measureText(text, font, maxWidth);
}

void Renderer::drawInto(View& view, double scale, unsigned char* argb32, int width, int height, int stride) {
    drawInto(view, scale, argb32, width, height, stride, std::nullopt);
}

void Renderer::drawInto(View& view, double scale, unsigned char* argb32, int width, int height, int stride,
                        std::optional<Rect> only) {
    releaseFontCachesAtExit();
    view.layoutIfNeeded();
    SurfacePtr surface(cairo_image_surface_create_for_data(argb32, CAIRO_FORMAT_ARGB32, width, height, stride),
                       cairo_surface_destroy);
    ContextPtr cr(cairo_create(surface.get()), cairo_destroy);
    cairo_scale(cr.get(), scale, scale);
    if (only) {
        cairo_rectangle(cr.get(), only->x, only->y, only->width, only->height);
        cairo_clip(cr.get());
    }
    CairoCanvas canvas(cr.get());
    drawTree(cr.get(), canvas, view, true);
    cairo_surface_flush(surface.get());
}

bool Renderer::writePNG(View& view, const std::string& path, double scale) {
    auto s = render(view, scale);
    return cairo_surface_write_to_png(s.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace platform::ui
