// A map view as the screens use it: it shows a region (a centre and the degrees of latitude and
// longitude it spans), fits a region to its own proportions, and may forbid scrolling and
// zooming. Nothing is fetched: it draws a plain tile with a grid and the centre's coordinates.
#pragma once

#include <string>

#include "platform/ui/View.h"

namespace platform::ui {

struct Coordinate {
    double latitude = 0;   // degrees, north positive
    double longitude = 0;  // degrees, east positive
    bool operator==(const Coordinate&) const = default;
};

struct CoordinateSpan {
    double latitudeDelta = 0;   // degrees from the south edge to the north edge
    double longitudeDelta = 0;  // degrees from the west edge to the east edge
    bool operator==(const CoordinateSpan&) const = default;
};

struct CoordinateRegion {
    Coordinate center;
    CoordinateSpan span;
    bool operator==(const CoordinateRegion&) const = default;
};

// Metres per degree of latitude on a sphere of the WGS-84 equatorial radius (6,378,137 m):
// 2π × 6,378,137 / 360 = 111,319.49 m. A degree of longitude is that times cos(latitude).
inline constexpr double kMetersPerDegree = 111319.490793;

// The region around `center` spanning `latitudinalMeters` north to south and
// `longitudinalMeters` east to west. Spans are capped at 180° and 360°; the centre's latitude
// is kept within ±90°.
CoordinateRegion coordinateRegionMakeWithDistance(Coordinate center, double latitudinalMeters,
                                                  double longitudinalMeters);

class MapView : public View {
  public:
    explicit MapView(Rect frame = {});
    std::string kind() const override { return "MapView"; }

    const CoordinateRegion& region() const { return region_; }
    void setRegion(const CoordinateRegion& region, bool animated);
    // Whether the last setRegion asked for an animation.
    bool lastRegionAnimated() const { return animated_; }
    // `region` with the same centre and one span widened so that its shape on the ground
    // matches this view's bounds (never narrowed); unchanged for an empty view.
    CoordinateRegion regionThatFits(const CoordinateRegion& region) const;

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool isZoomEnabled() const { return zoomEnabled_; }
    void setZoomEnabled(bool on) { zoomEnabled_ = on; }

    // The centre as the tile shows it ("39.9042, 116.4074").
    std::string centerText() const;
    void draw(Canvas& canvas) const override;

  private:
    CoordinateRegion region_;
    bool animated_ = false;
    bool scrollEnabled_ = true;
    bool zoomEnabled_ = true;
};

}  // namespace platform::ui
