// Tables: sections of rows whose cells come from a data source, laid out top to bottom, with
// headers and footers, selection and swipe-to-delete, all answered by the delegate.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/CellReusePool.h"
#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"

namespace platform::ui {

class ImageView;
class Label;
class TableView;

// The defaulted <=> orders paths by section and then by row, so maps keyed by IndexPath iterate in
// table order; it also gives the == used to compare selections.
struct IndexPath {
    std::size_t section = 0;
    std::size_t row = 0;  // the item, in collections
    auto operator<=>(const IndexPath&) const = default;
};

enum class CellAccessory { None, DisclosureIndicator, Checkmark };
enum class CellSelectionStyle { None, Default };
enum class CellStyle { Default, Value1, Subtitle };
// Only Delete is acted on, by TableView::commitDeleteByUser.
enum class EditingStyle { None, Delete, Insert };

// A row view whose label layout depends on the style fixed at construction. TableView is a friend
// so it can fill in the reuse identifier and index path.
class TableViewCell : public View {
  public:
    explicit TableViewCell(CellStyle style = CellStyle::Default, std::string reuseIdentifier = {});

    std::string kind() const override { return "TableViewCell"; }
    std::string displayText() const override;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<View>& contentView() const { return content_; }
    const std::shared_ptr<Label>& textLabel() const { return text_; }
    const std::shared_ptr<Label>& detailTextLabel() const { return detail_; }
    const std::shared_ptr<ImageView>& imageView() const { return image_; }
    CellAccessory accessoryType() const { return accessory_; }
    void setAccessoryType(CellAccessory a) { accessory_ = a; }
    CellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(CellSelectionStyle s) { selectionStyle_ = s; }
    bool isSelected() const { return selected_; }
    // Only stores the flag; draw reads it to decide on the selection fill.
    void setSelected(bool on) { selected_ = on; }
    // Set by reloadData for the row the cell is placed in and cleared when the cell goes back to
    // the pool, so it is empty for any cell not in the table.
    std::optional<IndexPath> indexPath() const { return indexPath_; }

    void layoutSubviews() override;
    void draw(Canvas& canvas) const override;

  private:
    friend class TableView;
    CellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> content_;
    std::shared_ptr<Label> text_;
    std::shared_ptr<Label> detail_;
    std::shared_ptr<ImageView> image_;
    CellAccessory accessory_ = CellAccessory::None;
    CellSelectionStyle selectionStyle_ = CellSelectionStyle::Default;
    bool selected_ = false;
    std::optional<IndexPath> indexPath_;
};

// Answers what the table holds: one section unless overridden, and a row count and a cell for each
// row, both required. A null cell still leaves its row's space.
class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;
    virtual std::size_t numberOfSections(TableView&) { return 1; }
    virtual std::size_t numberOfRows(TableView&, std::size_t section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath&) = 0;
    virtual std::string titleForHeader(TableView&, std::size_t) { return {}; }
    // Defaults to false, so a data source must opt in before swipe-to-delete does anything.
    virtual bool canEditRow(TableView&, const IndexPath&) { return false; }
    virtual void commitEditingStyle(TableView&, EditingStyle, const IndexPath&) {}
};

// A nullopt height means the table's own default for that row, header or footer.
class TableViewDelegate : public ScrollViewDelegate {
  public:
    virtual std::optional<double> heightForRow(TableView&, const IndexPath&) { return std::nullopt; }
    virtual std::optional<double> heightForHeader(TableView&, std::size_t) { return std::nullopt; }
    virtual std::optional<double> heightForFooter(TableView&, std::size_t) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeader(TableView&, std::size_t) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooter(TableView&, std::size_t) { return nullptr; }
    virtual void didSelectRow(TableView&, const IndexPath&) {}
    virtual void didDeselectRow(TableView&, const IndexPath&) {}
    // Delete by default, so only a delegate that answers otherwise blocks a confirmed delete.
    virtual EditingStyle editingStyleForRow(TableView&, const IndexPath&) { return EditingStyle::Delete; }
};

enum class TableViewStyle { Plain, Grouped };
enum class SeparatorStyle { None, SingleLine };

// A scroll view that rebuilds all rows, headers, footers and separators at once on each reload,
// keeping cells, rects and selection in maps keyed by index path.
class TableView : public ScrollView {
  public:
    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);

    std::string kind() const override { return "TableView"; }

    // Neither is retained.
    void setDataSource(std::weak_ptr<TableViewDataSource> d) { dataSource_ = std::move(d); }
    // Also installs the delegate as the scroll delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate> d);
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }

    TableViewStyle style() const { return style_; }
    double rowHeight() const { return rowHeight_; }
    // These setters only store values; rows, headers, footers and separators change at the next
    // reloadData.
    void setRowHeight(double h) { rowHeight_ = h; }
    double sectionHeaderHeight() const { return headerHeight_; }
    void setSectionHeaderHeight(double h) { headerHeight_ = h; }
    double sectionFooterHeight() const { return footerHeight_; }
    void setSectionFooterHeight(double h) { footerHeight_ = h; }
    SeparatorStyle separatorStyle() const { return separator_; }
    void setSeparatorStyle(SeparatorStyle s) { separator_ = s; }
    // On reload the view keeps its own frame height and takes the table's width.
    void setTableHeaderView(std::shared_ptr<View> v) { tableHeader_ = std::move(v); }
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeader_; }
    void setTableFooterView(std::shared_ptr<View> v) { tableFooter_ = std::move(v); }
    const std::shared_ptr<View>& tableFooterView() const { return tableFooter_; }
    bool allowsSelection() const { return allowsSelection_; }
    // Gates only selectRowByUser; selectRow from code ignores it.
    void setAllowsSelection(bool on) { allowsSelection_ = on; }

    // Cells: registered factories by reuse identifier; dequeue gives a cell of an earlier
    // load, else a new one from the factory, else nothing.
    void registerCell(const std::string& identifier, std::function<std::shared_ptr<TableViewCell>()> factory);
    // Cells placed by a reload go back to the pool on the next one.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);

    // Asks the data source again and lays every row out.
    void reloadData();
    // Both rebuild the whole table from the data source.
    void deleteRows(const std::vector<IndexPath>& rows, bool animated = true);
    void insertRows(const std::vector<IndexPath>& rows, bool animated = true);

    // Counts come from the last reload, not live from the data source.
    std::size_t numberOfSections() const { return rows_.size(); }
    // A section out of range has zero rows.
    std::size_t numberOfRows(std::size_t section) const { return section < rows_.size() ? rows_[section] : 0; }
    std::shared_ptr<TableViewCell> cellForRow(const IndexPath& ip) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    // Can name a row that has no cell, or one selected by code before any reload.
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    Rect rectForRow(const IndexPath& ip) const;

    // A tap by the person on a row: selects it and tells the delegate.
    bool selectRowByUser(const IndexPath& ip);
    // Selection by code: the delegate hears nothing.
    void selectRow(const IndexPath& ip);
    // The animation flag has no effect.
    void deselectRow(const IndexPath& ip, bool animated);
    // A swipe-to-delete confirmed by the person.
    bool commitDeleteByUser(const IndexPath& ip);

  private:
    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = 44;
    // Both section heights are set by the constructor from the style.
    double headerHeight_;
    double footerHeight_;
    SeparatorStyle separator_ = SeparatorStyle::SingleLine;
    std::shared_ptr<View> tableHeader_;
    std::shared_ptr<View> tableFooter_;
    bool allowsSelection_ = true;
    CellReusePool<TableViewCell> pool_;
    // Row count per section, indexed by section, as of the last reload.
    std::vector<std::size_t> rows_;
    // Cells currently in the view tree, in table order.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> cells_;
    // Every row's frame, including rows without a cell.
    std::map<IndexPath, Rect> rects_;
    // Also taken out of the view tree at each reload.
    std::vector<std::shared_ptr<View>> decorations_;  // headers, footers, separators
    // Survives reloads; cleared only by deleteRows or deselectRow.
    std::optional<IndexPath> selected_;
};

}  // namespace platform::ui
