// Collections: items from a data source laid out in rows by a flow layout (item size,
// spacing, section insets), with selection answered by the delegate.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/CellReusePool.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

namespace platform::ui {

class CollectionView;

// A cell whose subviews go in contentView, which layoutSubviews stretches over the cell's bounds.
class CollectionViewCell : public View {
  public:
    explicit CollectionViewCell(std::string reuseIdentifier = {});
    std::string kind() const override { return "CollectionViewCell"; }
    std::string displayText() const override;
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<View>& contentView() const { return content_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool on) { selected_ = on; }
    void layoutSubviews() override;

  private:
    // The friend lets dequeueReusableCell fill in an empty reuse identifier.
    friend class CollectionView;
    std::string reuseIdentifier_;
    std::shared_ptr<View> content_;
    bool selected_ = false;
};

class CollectionViewDataSource {
  public:
    virtual ~CollectionViewDataSource() = default;
    // One section unless the data source says otherwise.
    virtual std::size_t numberOfSections(CollectionView&) { return 1; }
    virtual std::size_t numberOfItems(CollectionView&, std::size_t section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, const IndexPath&) = 0;
};

class CollectionViewDelegate : public ScrollViewDelegate {
  public:
    // Returning nothing uses the layout's itemSize for that item.
    virtual std::optional<Size> sizeForItem(CollectionView&, const IndexPath&) { return std::nullopt; }
    virtual void didSelectItem(CollectionView&, const IndexPath&) {}
};

// Defaults are 50 by 50 items, with 10 points between rows and between items in a row. Each row
// ends at the frame width minus the right inset.
struct FlowLayout {
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
};

class CollectionView : public ScrollView {
  public:
    explicit CollectionView(Rect frame = {}, FlowLayout layout = {});

    std::string kind() const override { return "CollectionView"; }

    // Neither is retained.
    void setDataSource(std::weak_ptr<CollectionViewDataSource> d) { dataSource_ = std::move(d); }
    void setDelegate(std::weak_ptr<CollectionViewDelegate> d);
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }

    const FlowLayout& layout() const { return layout_; }
    // A new layout takes effect at the next reloadData; setting it moves no cell.
    void setLayout(const FlowLayout& l) { layout_ = l; }

    void registerCell(const std::string& identifier, std::function<std::shared_ptr<CollectionViewCell>()> factory);
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& identifier);

    void reloadData();
    // The count comes from the last reloadData, not the data source; an unknown section has zero.
    std::size_t numberOfItems(std::size_t section) const { return section < items_.size() ? items_[section] : 0; }
    // Only cells placed by the last reload are found; a null from the data source leaves no entry.
    std::shared_ptr<CollectionViewCell> cellForItem(const IndexPath& ip) const;
    // Searches the placed cells one by one; a cell not placed by the last reload gives nothing.
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    // A tap by the person on an item.
    bool selectItemByUser(const IndexPath& ip);

  private:
    FlowLayout layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    CellReusePool<CollectionViewCell> pool_;
    // The item count of each section at the last reload, indexed by section.
    std::vector<std::size_t> items_;
    // Holds the placed cells by index path until the next reload recycles them.
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> cells_;
};

}  // namespace platform::ui
