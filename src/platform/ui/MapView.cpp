/*
 * Builds coordinate regions from distances in metres and fits a region's spans to the view's
 * aspect ratio by widening one span. Latitude spans are capped at 180° and longitude spans at
 * 360°. Drawing is a fixed placeholder tile: a grid, two roads through the middle and a label with
 * the centre's coordinates.
 */
#include "platform/ui/MapView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/Canvas.h"

namespace platform::ui {

namespace {

constexpr double kMaxLatitudeDelta = 180;
constexpr double kMaxLongitudeDelta = 360;

// Metres in one degree of longitude at `latitude`; a floor keeps the poles finite.
double metersPerLongitudeDegree(double latitude) {
    // At the poles the cosine is about 0; the floor keeps the divisions that use this value
    // finite.
    return std::max(kMetersPerDegree * std::cos(latitude * M_PI / 180), 1e-6);
}

}  // namespace

CoordinateRegion coordinateRegionMakeWithDistance(Coordinate center, double latitudinalMeters,
                                                  double longitudinalMeters) {
    CoordinateRegion r;
    r.center = {std::clamp(center.latitude, -90.0, 90.0), center.longitude};
    // For example, 1000 m north to south gives 1000 / 111319.49 ≈ 0.00898°.
    r.span.latitudeDelta = std::clamp(latitudinalMeters / kMetersPerDegree, 0.0, kMaxLatitudeDelta);
    r.span.longitudeDelta =
        std::clamp(longitudinalMeters / metersPerLongitudeDegree(r.center.latitude), 0.0, kMaxLongitudeDelta);
    return r;
}

MapView::MapView(Rect frame) : View(frame) { setClipsToBounds(true); }

void MapView::setRegion(const CoordinateRegion& region, bool animated) {
    region_ = region;
    animated_ = animated;
}

CoordinateRegion MapView::regionThatFits(const CoordinateRegion& region) const {
    Rect b = bounds();
    if (b.width <= 0 || b.height <= 0) return region;
    CoordinateRegion r = region;
    double perLon = metersPerLongitudeDegree(r.center.latitude);
    double wide = r.span.longitudeDelta * perLon;           // metres east to west
    double tall = r.span.latitudeDelta * kMetersPerDegree;  // metres north to south
    double aspect = b.width / b.height;
    // For a 1000 m square region in a 200 × 100 view (aspect 2), wide is 1000 m, which is less
    // than 2000. The longitude span is widened to cover 2000 m, and the latitude span stays the
    // same.
    if (wide < tall * aspect)
        r.span.longitudeDelta = std::min(tall * aspect / perLon, kMaxLongitudeDelta);
    else if (tall * aspect < wide)
        r.span.latitudeDelta = std::min(wide / aspect / kMetersPerDegree, kMaxLatitudeDelta);
    return r;
}

std::string MapView::centerText() const {
    char text[64];
    // Four decimals of each coordinate, written into a 64-byte buffer.
    std::snprintf(text, sizeof text, "%.4f, %.4f", region_.center.latitude, region_.center.longitude);
    return text;
}

void MapView::draw(Canvas& canvas) const {
    Rect b = bounds();
    canvas.fillRect(b, Color::hex("ece6d8"));
    // A street grid every 32 points and two main roads through the centre.
    const Color grid = Color::hex("dcd3c0");
    // The grid starts at 32, so no line is drawn on the left or top edge.
    for (double x = 32; x < b.width; x += 32) canvas.line({x, 0}, {x, b.height}, grid, 1);
    for (double y = 32; y < b.height; y += 32) canvas.line({0, y}, {b.width, y}, grid, 1);
    const Color road = Color::hex("f8f4ea");
    canvas.line({0, b.height / 2}, {b.width, b.height / 2}, road, 6);
    canvas.line({b.width / 2, 0}, {b.width / 2, b.height}, road, 6);
    Font font = Font::system(12);
    Size size = canvas.measureText(centerText(), font);
    // The label sits 8 points from the left and 10 above the bottom. It is 12 points wider than
    // the text, but at most the view's width minus 16.
    Rect label{8, b.height - size.height - 10, std::min(size.width + 12, b.width - 16), size.height + 4};
    canvas.fillRect(label, Color::rgb(255, 255, 255, 0.85), 3);
    canvas.text(centerText(), label, font, Color::hex("555555"), TextAlignment::Center, 1);
}

}  // namespace platform::ui
