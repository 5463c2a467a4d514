/*
 * Works out animated positions over time and collects the filled shape outlines of a layer tree as
 * they stand at a given instant. A layer keeps its animations in a map by key, each stamped with
 * the current time when added. presentationFrame centres the frame on each position animation's
 * value, and filledOutlines walks the tree adding up the presentation origins.
 */
#include "platform/ui/Layer.h"

#include <cmath>
#include <functional>

namespace platform::ui {

std::optional<Point> BasicAnimation::valueAt(Instant t) const {
    // A zero or negative duration jumps straight to toValue.
    if (duration <= Duration::zero()) return toValue;
    double elapsed = std::chrono::duration<double>(t - begin_).count();
    double length = std::chrono::duration<double>(duration).count();
    if (elapsed < 0) elapsed = 0;
    // With a 250 ms duration and 0.375 s elapsed, cycles is 1.5. A repeatCount of 2 gives the
    // midpoint (f 0.5), while a repeatCount of 1 gives nothing.
    double cycles = elapsed / length;
    if (cycles >= repeatCount) return std::nullopt;
    double f = cycles - std::floor(cycles);
    return Point{fromValue.x + (toValue.x - fromValue.x) * f, fromValue.y + (toValue.y - fromValue.y) * f};
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) {
    // Null layers and the layer itself are ignored.
    if (layer && layer.get() != this) sublayers_.push_back(layer);
}

void Layer::addAnimation(std::shared_ptr<BasicAnimation> animation, const std::string& key) {
    if (!animation) return;
    animation->begin_ = now();
    // A second animation under the same key replaces the first and starts over.
    animations_[key] = std::move(animation);
}

std::shared_ptr<BasicAnimation> Layer::animationForKey(const std::string& key) const {
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : it->second;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> out;
    for (auto& [key, a] : animations_) out.push_back(key);
    return out;
}

Rect Layer::presentationFrame(Instant t) const {
    Rect r = frame_;
    // The map runs in key order, so when several position animations apply, the last key wins.
    for (auto& [key, a] : animations_) {
        if (a->keyPath() != "position") continue;
        auto p = a->valueAt(t);
        // A finished animation that was not removed holds its last value.
        if (!p && !a->removedOnCompletion) p = a->toValue;
        if (p) r = {p->x - r.width / 2, p->y - r.height / 2, r.width, r.height};
    }
    return r;
}

std::vector<std::vector<Point>> filledOutlines(const Layer& root, Instant t) {
    std::vector<std::vector<Point>> out;
    std::function<void(const Layer&, Point)> walk = [&](const Layer& layer, Point origin) {
        Rect f = layer.presentationFrame(t);
        Point o{origin.x + f.x, origin.y + f.y};
        // Only shapes with at least three points and a fill that is not clear make an outline.
        if (auto* shape = dynamic_cast<const ShapeLayer*>(&layer);
            shape && shape->path().points.size() >= 3 && !shape->fillColor().isClear()) {
            std::vector<Point> outline;
            for (auto& p : shape->path().points) outline.push_back({p.x + o.x, p.y + o.y});
            out.push_back(std::move(outline));
        }
        for (auto& s : layer.sublayers()) walk(*s, o);
    };
    // The mask's own frame places it in its owner; its sublayers sit in the mask's coordinates.
    walk(root, {0, 0});
    return out;
}

}  // namespace platform::ui
