/*
 * Lays out collection cells in flowing rows. reloadData first returns every current cell to the
 * reuse pool. It then asks the data source for counts and cells, places each cell left to right
 * with wrapping, and sets the content size to the total height. items_ keeps the per-section
 * counts that selections are checked against, and cells_ maps index paths to the placed cells.
 */
#include "platform/ui/CollectionView.h"

namespace platform::ui {

CollectionViewCell::CollectionViewCell(std::string reuseIdentifier) : reuseIdentifier_(std::move(reuseIdentifier)) {
    content_ = std::make_shared<View>();
    content_->setName("contentView");
    addSubview(content_);
}

std::string CollectionViewCell::displayText() const {
    std::string t;
    // Joins the display text of every view under the content view with single spaces. The content
    // view itself and empty texts are skipped.
    forEachView(content_, [&](const std::shared_ptr<View>& v) {
        if (v.get() == content_.get()) return;
        auto s = v->displayText();
        if (!s.empty()) t += (t.empty() ? "" : " ") + s;
    });
    return t;
}

void CollectionViewCell::layoutSubviews() { content_->setFrame(bounds()); }

CollectionView::CollectionView(Rect frame, FlowLayout layout) : ScrollView(frame), layout_(layout) {}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> d) {
    // The same object also serves as the scroll delegate, since CollectionViewDelegate derives
    // from ScrollViewDelegate.
    delegate_ = d;
    setScrollDelegate(std::move(d));
}

void CollectionView::registerCell(const std::string& identifier,
                                  std::function<std::shared_ptr<CollectionViewCell>()> factory) {
    pool_.registerFactory(identifier, std::move(factory));
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier) {
    auto c = pool_.dequeue(identifier);
    // A cell made without an identifier takes the one it was dequeued under, so the next reload
    // recycles it rather than dropping it.
    if (c && c->reuseIdentifier_.empty()) c->reuseIdentifier_ = identifier;
    return c;
}

void CollectionView::reloadData() {
    // Old cells go back to the pool before the data source is asked, so its cellForItem can
    // dequeue them again. Cells with an empty identifier are not kept.
    for (auto& [ip, cell] : cells_) {
        cell->removeFromSuperview();
        pool_.recycle(cell, cell->reuseIdentifier());
    }
    cells_.clear();
    items_.clear();
    auto ds = dataSource();
    auto dl = delegate();
    double w = frame().width;
    double y = 0;
    std::size_t sections = ds ? ds->numberOfSections(*this) : 0;
    for (std::size_t s = 0; s < sections; ++s) {
        std::size_t n = ds->numberOfItems(*this, s);
        items_.push_back(n);
        y += layout_.sectionInset.top;
        double x = layout_.sectionInset.left;
        double rowH = 0;
        for (std::size_t i = 0; i < n; ++i) {
            IndexPath ip{s, i};
            Size sz = dl ? dl->sizeForItem(*this, ip).value_or(layout_.itemSize) : layout_.itemSize;
            // A row wraps only when it already holds an item, so an item wider than the space
            // still gets a row alone. Example: width 200, insets 10, 50-wide items, spacing 10: x
            // runs 10, 70, 130; the next would end at 240 > 190, so it wraps.
            if (x > layout_.sectionInset.left && x + sz.width > w - layout_.sectionInset.right) {
                x = layout_.sectionInset.left;
                y += rowH + layout_.minimumLineSpacing;
                rowH = 0;
            }
            // A null cell still takes its size and spacing, leaving a gap.
            if (auto cell = ds->cellForItem(*this, ip)) {
                cell->setFrame({x, y, sz.width, sz.height});
                cell->layoutSubviews();
                addSubview(cell);
                cells_[ip] = cell;
            }
            x += sz.width + layout_.minimumInteritemSpacing;
            rowH = std::max(rowH, sz.height);
        }
        y += rowH + layout_.sectionInset.bottom;
    }
    // The content height is the bottom of the last section plus its inset; the width is the
    // frame's.
    setContentSize({w, y});
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(const IndexPath& ip) const {
    auto it = cells_.find(ip);
    return it == cells_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
    for (auto& [ip, c] : cells_) {
        if (c.get() == &cell) return ip;
    }
    return std::nullopt;
}

bool CollectionView::selectItemByUser(const IndexPath& ip) {
    // Only paths within the counts of the last reload are accepted. An item whose cell was null is
    // still reported to the delegate.
    if (ip.section >= items_.size() || ip.row >= items_[ip.section]) return false;
    if (auto c = cellForItem(ip)) c->setSelected(true);
    if (auto d = delegate()) d->didSelectItem(*this, ip);
    return true;
}

}  // namespace platform::ui
