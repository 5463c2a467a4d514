/*
 * Keeps one row count and one selected row per wheel in two parallel vectors, rows_ and selected_.
 * reloadAllComponents sizes both from the data source, and an empty wheel's selection is kNoRow.
 * Every change to the rows, the selection or the font calls layoutSubviews. That call throws away
 * all row labels and draws new ones for the rows within rowsAbove of each selection, placed
 * relative to the middle band. A touch picks its wheel from where it goes down. Its end turns a
 * tap or a drag into a target row, clamps it, and selects it through selectRowByUser, so the
 * delegate hears of it.
 */
#include "platform/ui/PickerView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Label.h"

namespace platform::ui {

namespace {

// A finger that moves less than this is a tap, not a turn of the wheel.
constexpr double kTapSlop = 8;

}  // namespace

PickerView::PickerView(Rect frame) : View(frame) {
    // Clipping hides row labels that reach past the picker's top or bottom edge.
    setClipsToBounds(true);
    setBackgroundColor(Color::white());
}

std::size_t PickerView::numberOfRows(std::size_t component) const {
    return component < rows_.size() ? rows_[component] : 0;
}

std::string PickerView::titleForRow(std::size_t row, std::size_t component) const {
    auto d = delegate();
    if (!d || component >= rows_.size() || row >= rows_[component]) return {};
    // The delegate takes a non-const PickerView, hence the const_cast.
    return d->titleForRow(const_cast<PickerView&>(*this), row, component);
}

int PickerView::selectedRow(std::size_t component) const {
    return component < selected_.size() ? selected_[component] : kNoRow;
}

void PickerView::reloadAllComponents() {
    auto ds = dataSource();
    std::size_t n = ds ? ds->numberOfComponents(*this) : 0;
    // Counts restart at 0 and each wheel is refilled below. resize keeps the selections of wheels
    // that remain, gives new wheels kNoRow, and drops the selections of removed wheels.
    rows_.assign(n, 0);
    selected_.resize(n, kNoRow);
    for (std::size_t c = 0; c < n; ++c) reloadComponent(c);
    layoutSubviews();
}

void PickerView::reloadComponent(std::size_t component) {
    auto ds = dataSource();
    if (!ds || component >= rows_.size()) return;
    rows_[component] = ds->numberOfRows(*this, component);
    int& sel = selected_[component];
    // With a selection of 7 and a new count of 5, the selection moves to 4. A count of 0 gives
    // kNoRow, and kNoRow with 3 new rows gives 0.
    if (rows_[component] == 0) {
        sel = kNoRow;
    } else if (sel == kNoRow) {
        sel = 0;
    } else {
        sel = std::min(sel, static_cast<int>(rows_[component]) - 1);
    }
    layoutSubviews();
}

bool PickerView::selectRow(std::size_t row, std::size_t component, bool) {
    if (component >= rows_.size() || row >= rows_[component]) return false;
    selected_[component] = static_cast<int>(row);
    layoutSubviews();
    return true;
}

bool PickerView::selectRowByUser(std::size_t row, std::size_t component) {
    if (!selectRow(row, component)) return false;
    // The delegate is told only after the row has passed selectRow's range check.
    if (auto d = delegate()) d->didSelectRow(*this, row, component);
    return true;
}

void PickerView::setFont(const Font& f) {
    font_ = f;
    layoutSubviews();
}

int PickerView::rowsAbove() const {
    // Whole rows that fit above (and below) the middle band.
    return std::max(0, static_cast<int>((frame().height - kRowHeight) / 2 / kRowHeight));
}

Rect PickerView::componentRect(std::size_t component) const {
    // Wheels share the width equally; with no wheels the one rect spans the whole width.
    double w = rows_.empty() ? frame().width : frame().width / static_cast<double>(rows_.size());
    return {w * static_cast<double>(component), 0, w, frame().height};
}

std::vector<std::string> PickerView::visibleTitles(std::size_t component) const {
    std::vector<std::string> out;
    int sel = selectedRow(component);
    if (sel == kNoRow) return out;
    int above = rowsAbove();
    // The same range layoutSubviews draws: selected row 0 with 2 above yields rows 0 to 2 only.
    for (int r = sel - above; r <= sel + above; ++r) {
        if (r >= 0 && r < static_cast<int>(rows_[component])) out.push_back(titleForRow(r, component));
    }
    return out;
}

void PickerView::layoutSubviews() {
    // Row labels are rebuilt from scratch on each layout, while the two band lines are made once
    // and only reframed.
    for (auto& l : labels_) l->removeFromSuperview();
    labels_.clear();
    // A height of 216 puts the band at 90 to 126.
    double bandTop = (frame().height - kRowHeight) / 2;
    if (bandLines_.empty()) {
        for (int i = 0; i < 2; ++i) {
            auto line = std::make_shared<View>();
            line->setUserInteractionEnabled(false);
            line->setBackgroundColor(Color::gray(0.8));
            bandLines_.push_back(line);
            addSubview(line);
        }
    }
    bandLines_[0]->setFrame({0, bandTop, frame().width, 0.5});
    bandLines_[1]->setFrame({0, bandTop + kRowHeight - 0.5, frame().width, 0.5});
    int above = rowsAbove();
    for (std::size_t c = 0; c < rows_.size(); ++c) {
        int sel = selected_[c];
        if (sel == kNoRow) continue;
        Rect col = componentRect(c);
        for (int r = sel - above; r <= sel + above; ++r) {
            if (r < 0 || r >= static_cast<int>(rows_[c])) continue;
            int away = std::abs(r - sel);
            // Row sel + 1 sits one row height below the band's top, at 126 when bandTop is 90.
            double y = bandTop + (r - sel) * kRowHeight;
            auto l = std::make_shared<Label>(Rect{col.x + 4, y, col.width - 8, kRowHeight},
                                             titleForRow(static_cast<std::size_t>(r), c));
            l->setName("pickerRow" + std::to_string(c) + "_" + std::to_string(r));
            l->setTextAlignment(TextAlignment::Center);
            l->setAdjustsFontSizeToFitWidth(true);
            // Rows further from the band lie further round the wheel: smaller and paler.
            l->setFont(Font::system(std::max(12.0, font_.size - 2.0 * away)));
            l->setTextColor(away == 0 ? Color::black() : Color::gray(0.35 + 0.15 * away));
            labels_.push_back(l);
            addSubview(l);
        }
    }
}

bool PickerView::touchesBegan(Point location) {
    // With no wheels, or with interaction off, the touch is declined and no state changes.
    if (rows_.empty() || !isUserInteractionEnabled()) return false;
    touching_ = true;
    touchStart_ = touchLast_ = location;
    double w = frame().width / static_cast<double>(rows_.size());
    // The wheel is the x position divided by the wheel width, clamped at both ends: width 300,
    // three wheels and x = 250 give wheel 2, and a negative x gives 0.
    touchComponent_ = std::min(rows_.size() - 1, static_cast<std::size_t>(std::max(0.0, location.x / w)));
    return true;
}

void PickerView::touchesMoved(Point location) {
    if (touching_) touchLast_ = location;
}

void PickerView::touchesEnded(Point location) {
    if (!touching_) return;
    touching_ = false;
    touchLast_ = location;
    std::size_t c = touchComponent_;
    int sel = selectedRow(c);
    // A wheel without rows ignores the touch.
    if (sel == kNoRow) return;
    double dy = touchLast_.y - touchStart_.y;
    int target;
    if (std::abs(dy) < kTapSlop) {
        // A tap on a row above or below the band turns the wheel to it.
        double bandTop = (frame().height - kRowHeight) / 2;
        // A tap at y = 140 with the band at 90 gives floor(50 / 36) = 1, one row below the
        // selection. A tap inside the band gives the same row, which is selected again, and the
        // delegate still hears of it.
        target = sel + static_cast<int>(std::floor((location.y - bandTop) / kRowHeight));
    } else {
        // A finger drawn up turns the wheel to the rows below, one row per row height.
        target = sel - static_cast<int>(std::lround(dy / kRowHeight));
    }
    // A tap or drag past either end settles on the first or the last row.
    target = std::clamp(target, 0, static_cast<int>(rows_[c]) - 1);
    // Letting go of the wheel always settles on a row, and the delegate hears of it.
    selectRowByUser(static_cast<std::size_t>(target), c);
}

}  // namespace platform::ui
