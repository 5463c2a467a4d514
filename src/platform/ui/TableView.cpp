/*
 * Builds table cells and lays a whole table out in one pass. TableViewCell places an optional
 * image, a text label and a detail label inside a content view that leaves room for the accessory,
 * and draws its own selection fill and accessory marks. TableView::reloadData sends every live
 * cell back to the reuse pool and drops all decorations, then asks the data source and delegate
 * section by section, stacking the table header, section headers, rows with separators, section
 * footers and table footer downward from y = 0. It records each row's rect and sets the content
 * size to the total height. Inserting or deleting rows reloads everything; a tap or a
 * swipe-to-delete by the person is checked before the delegate or data source hears of it.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform::ui {

// The default frame is 320 by 44. The image view starts hidden and is shown only by layoutSubviews
// once it holds an image. Subtitle cells get a 12-point detail font and the others 16; Value1
// right-aligns the detail so it sits at the trailing edge.
TableViewCell::TableViewCell(CellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    content_ = std::make_shared<View>();
    content_->setName("contentView");
    addSubview(content_);
    image_ = std::make_shared<ImageView>();
    image_->setHidden(true);
    text_ = std::make_shared<Label>();
    text_->setName("textLabel");
    detail_ = std::make_shared<Label>();
    detail_->setName("detailTextLabel");
    detail_->setTextColor(Color::gray(0.5));
    detail_->setFont(Font::system(style == CellStyle::Subtitle ? 12 : 16));
    if (style == CellStyle::Value1) detail_->setTextAlignment(TextAlignment::Right);
    content_->addSubview(image_);
    content_->addSubview(text_);
    content_->addSubview(detail_);
}

// Joins the two label texts with one space, leaving the space out when the main text is empty:
// "Wi-Fi" and "Off" give "Wi-Fi Off", while "" and "Off" give "Off".
std::string TableViewCell::displayText() const {
    std::string t = text_->text();
    if (!detail_->text().empty()) t += (t.empty() ? "" : " ") + detail_->text();
    return t;
}

void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    // Any accessory takes a 30-point strip at the right edge, and the content view is made
    // narrower by that much.
    double accessoryW = accessory_ == CellAccessory::None ? 0 : 30;
    content_->setFrame({0, 0, b.width - accessoryW, b.height});
    double x = 15;
    // Visibility is worked out again on each layout, so a reused cell whose image was removed does
    // not keep showing the old image's frame.
    image_->setHidden(!image_->image());
    if (image_->image()) {
        // The image is square: the row height minus 8, capped at 40. A 44-point row gives 36, so
        // the text starts at 15 + 36 + 10 = 61.
        double side = std::min(b.height - 8, 40.0);
        image_->setFrame({x, (b.height - side) / 2, side, side});
        x += side + 10;
    }
    // The label width left after a 10-point right margin. For a 320-wide cell with an accessory
    // and no image: content 290, so w = 290 - 15 - 10 = 265.
    double w = content_->frame().width - x - 10;
    switch (style_) {
        case CellStyle::Default:
            text_->setFrame({x, 0, w, b.height});
            // A Default cell keeps its detail label hidden whatever text it holds.
            detail_->setHidden(true);
            break;
        case CellStyle::Value1:
            // Value1 splits the width 55/45. With w = 265 the text gets 145.75 and the detail
            // starts right after it, 119.25 wide.
            text_->setFrame({x, 0, w * 0.55, b.height});
            detail_->setFrame({x + w * 0.55, 0, w * 0.45, b.height});
            break;
        case CellStyle::Subtitle:
            // Subtitle stacks the two labels: the text in the top 55% (starting 4 points down) and
            // the detail in the next 40%.
            text_->setFrame({x, 4, w, b.height * 0.55});
            detail_->setFrame({x, b.height * 0.55, w, b.height * 0.4});
            break;
    }
}

void TableViewCell::draw(Canvas& canvas) const {
    // The selection fill is drawn first, so the accessory strokes lie on top of it; a None
    // selection style never shows a fill.
    if (selected_ && selectionStyle_ != CellSelectionStyle::None) canvas.fillRect(bounds(), Color::gray(0.85));
    Rect b = bounds();
    // Both marks are centred vertically: a gray chevron 18 points from the right edge, or a blue
    // two-stroke check 22 points in.
    if (accessory_ == CellAccessory::DisclosureIndicator) {
        double x = b.width - 18, y = b.height / 2;
        canvas.line({x - 4, y - 6}, {x + 2, y}, Color::gray(0.7), 2);
        canvas.line({x + 2, y}, {x - 4, y + 6}, Color::gray(0.7), 2);
    } else if (accessory_ == CellAccessory::Checkmark) {
        double x = b.width - 22, y = b.height / 2;
        canvas.line({x - 5, y}, {x, y + 5}, Color::rgb(0x00, 0x7a, 0xff), 2);
        canvas.line({x, y + 5}, {x + 8, y - 6}, Color::rgb(0x00, 0x7a, 0xff), 2);
    }
}

// Grouped tables default to 22-point section headers, 10-point footers and a gray background.
// Plain tables default to zero, so their sections touch unless a delegate height or a header title
// adds space.
TableView::TableView(Rect frame, TableViewStyle style)
    : ScrollView(frame),
      style_(style),
      headerHeight_(style == TableViewStyle::Grouped ? 22 : 0),
      footerHeight_(style == TableViewStyle::Grouped ? 10 : 0) {
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::hex("efeff4") : Color::white());
}

// The same object also becomes the scroll view's delegate, so it hears both the table callbacks
// and the scroll callbacks.
void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
    delegate_ = d;
    setScrollDelegate(std::move(d));
}

void TableView::registerCell(const std::string& identifier, std::function<std::shared_ptr<TableViewCell>()> factory) {
    pool_.registerFactory(identifier, std::move(factory));
}

// A cell built with an empty reuse identifier takes the identifier it was dequeued under, so
// reloadData later recycles it under the right key.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto c = pool_.dequeue(identifier);
    if (c && c->reuseIdentifier_.empty()) c->reuseIdentifier_ = identifier;
    return c;
}

// Every cell leaves the view tree, forgets its index path and returns to the pool. Rects,
// decorations and row counts are cleared, so nothing from the previous load survives except the
// selection and the two table-level views.
void TableView::reloadData() {
    for (auto& [ip, cell] : cells_) {
        cell->removeFromSuperview();
        cell->indexPath_.reset();
        pool_.recycle(cell, cell->reuseIdentifier());
    }
    cells_.clear();
    rects_.clear();
    for (auto& d : decorations_) d->removeFromSuperview();
    decorations_.clear();
    rows_.clear();

    auto ds = dataSource();
    auto dl = delegate();
    // Every row, header and footer spans the full frame width; y is the running top edge.
    double w = frame().width;
    double y = 0;
    if (tableHeader_) {
        tableHeader_->setFrame({0, 0, w, tableHeader_->frame().height});
        addSubview(tableHeader_);
        y += tableHeader_->frame().height;
    }
    // With no data source there are zero sections, and only the table header and footer are laid
    // out.
    std::size_t sections = ds ? ds->numberOfSections(*this) : 0;
    for (std::size_t s = 0; s < sections; ++s) {
        std::size_t n = ds->numberOfRows(*this, s);
        rows_.push_back(n);
        std::shared_ptr<View> header = dl ? dl->viewForHeader(*this, s) : nullptr;
        std::string title = ds->titleForHeader(*this, s);
        // A height from the delegate wins; otherwise the style's default section header height is
        // used.
        double hh = dl ? dl->heightForHeader(*this, s).value_or(headerHeight_) : headerHeight_;
        // A title with no header view gets a built label header at least 28 points tall: a plain
        // table (0 by default) with a title still gets 28.
        if (!header && !title.empty()) {
            hh = std::max(hh, 28.0);
            auto l = std::make_shared<Label>(Rect{}, title);
            l->setFont(Font::system(14));
            l->setTextColor(Color::gray(0.45));
            header = std::make_shared<View>();
            l->setFrame({15, 0, w - 30, hh});
            header->addSubview(l);
        }
        // Each header is kept in decorations_ so the next reload can take it out of the view tree.
        if (header) {
            header->setFrame({0, y, w, hh});
            addSubview(header);
            decorations_.push_back(header);
        }
        y += hh;
        for (std::size_t r = 0; r < n; ++r) {
            IndexPath ip{s, r};
            double h = dl ? dl->heightForRow(*this, ip).value_or(rowHeight_) : rowHeight_;
            auto cell = ds->cellForRow(*this, ip);
            // The rect is recorded even when the data source gives no cell, so the row still takes
            // space and rectForRow still answers for it.
            rects_[ip] = {0, y, w, h};
            if (cell) {
                cell->indexPath_ = ip;
                // The selection is applied from selected_ because a pooled cell may still carry
                // the state of another row.
                cell->setSelected(selected_ == ip);
                cell->setFrame({0, y, w, h});
                // Layout runs straight after the frame is set so the labels match this row's
                // height.
                cell->layoutSubviews();
                addSubview(cell);
                cells_[ip] = cell;
            }
            // Separators go only between rows of a section, never below the last one: a half-point
            // line inset 15 points, at the row's bottom edge, that takes no touches.
            if (separator_ == SeparatorStyle::SingleLine && r + 1 < n) {
                auto sep = std::make_shared<View>(Rect{15, y + h - 0.5, w - 15, 0.5});
                sep->setBackgroundColor(Color::gray(0.8));
                sep->setUserInteractionEnabled(false);
                addSubview(sep);
                decorations_.push_back(sep);
            }
            y += h;
        }
        std::shared_ptr<View> footer = dl ? dl->viewForFooter(*this, s) : nullptr;
        // The footer height advances y even when there is no footer view.
        double fh = dl ? dl->heightForFooter(*this, s).value_or(footerHeight_) : footerHeight_;
        if (footer) {
            footer->setFrame({0, y, w, fh});
            addSubview(footer);
            decorations_.push_back(footer);
        }
        y += fh;
    }
    if (tableFooter_) {
        tableFooter_->setFrame({0, y, w, tableFooter_->frame().height});
        addSubview(tableFooter_);
        y += tableFooter_->frame().height;
    }
    // Example: a grouped table with one section of three 44-point rows and no table header or
    // footer gives 22 + 132 + 10 = 164.
    setContentSize({w, y});
}

// The selection is dropped because after a deletion its index path may name a different row. The
// listed paths and the animation flag are not used; the whole table is rebuilt.
void TableView::deleteRows(const std::vector<IndexPath>&, bool) {
    selected_.reset();
    reloadData();
}

// Rebuilds the whole table and keeps the selection as it was.
void TableView::insertRows(const std::vector<IndexPath>&, bool) { reloadData(); }

// Finds only rows that got a cell in the last reload.
std::shared_ptr<TableViewCell> TableView::cellForRow(const IndexPath& ip) const {
    auto it = cells_.find(ip);
    return it == cells_.end() ? nullptr : it->second;
}

// A linear search by object identity; a cell not placed by the last reload gives nullopt.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const {
    for (auto& [ip, c] : cells_) {
        if (c.get() == &cell) return ip;
    }
    return std::nullopt;
}

// An unknown index path gives an empty rect.
Rect TableView::rectForRow(const IndexPath& ip) const {
    auto it = rects_.find(ip);
    return it == rects_.end() ? Rect{} : it->second;
}

// The old cell is unselected first, so at most one cell shows as selected. selected_ changes even
// when the row has no cell, and the next reload applies it.
void TableView::selectRow(const IndexPath& ip) {
    if (selected_) {
        if (auto c = cellForRow(*selected_)) c->setSelected(false);
    }
    selected_ = ip;
    if (auto c = cellForRow(ip)) c->setSelected(true);
}

// The cell's look is cleared even when ip is not the remembered selection.
void TableView::deselectRow(const IndexPath& ip, bool) {
    if (selected_ == ip) selected_.reset();
    if (auto c = cellForRow(ip)) c->setSelected(false);
}

bool TableView::selectRowByUser(const IndexPath& ip) {
    // Checks against the row counts of the last reload; a row out of range, or a table that
    // disallows selection, is refused before the delegate hears anything.
    if (!allowsSelection_ || ip.section >= rows_.size() || ip.row >= rows_[ip.section]) return false;
    auto previous = selected_;
    selectRow(ip);
    auto d = delegate();
    // The delegate hears of a deselection only when a different row was selected before; tapping
    // the selected row again sends only didSelectRow. Both calls come after the state has changed.
    if (d && previous && *previous != ip) d->didDeselectRow(*this, *previous);
    if (d) d->didSelectRow(*this, ip);
    return true;
}

// Needs a data source that allows editing the row (false by default) and, when a delegate is set,
// a Delete editing style. The table does not change its rows here; whatever happens next is up to
// commitEditingStyle.
bool TableView::commitDeleteByUser(const IndexPath& ip) {
    auto ds = dataSource();
    if (!ds || !ds->canEditRow(*this, ip)) return false;
    auto d = delegate();
    if (d && d->editingStyleForRow(*this, ip) != EditingStyle::Delete) return false;
    ds->commitEditingStyle(*this, EditingStyle::Delete, ip);
    return true;
}

}  // namespace platform::ui
