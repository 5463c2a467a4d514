// A picker: one or more turning wheels of text rows side by side. The data source gives the
// wheels and their rows, the delegate the rows' titles and hears of each row the person turns
// a wheel to. The wheel shows its selected row in the middle band with its neighbours above
// and below; a tap on a neighbour or a flick of the wheel selects a row.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace platform::ui {

class Label;
class PickerView;

class PickerViewDataSource {
  public:
    virtual ~PickerViewDataSource() = default;
    virtual std::size_t numberOfComponents(PickerView&) { return 1; }
    virtual std::size_t numberOfRows(PickerView&, std::size_t component) = 0;
};

class PickerViewDelegate {
  public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string titleForRow(PickerView&, std::size_t row, std::size_t component) { return {}; }
    // Only for a row the person chose, never for selectRow() by code.
    virtual void didSelectRow(PickerView&, std::size_t row, std::size_t component) {}
};

class PickerView : public View {
  public:
    static constexpr double kRowHeight = 36;
    // The standard picker's height: five rows and a margin.
    static constexpr double kDefaultHeight = 216;
    static constexpr int kNoRow = -1;

    explicit PickerView(Rect frame = {});

    std::string kind() const override { return "PickerView"; }

    // Neither is retained.
    void setDataSource(std::weak_ptr<PickerViewDataSource> d) { dataSource_ = std::move(d); }
    void setDelegate(std::weak_ptr<PickerViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<PickerViewDataSource> dataSource() const { return dataSource_.lock(); }
    std::shared_ptr<PickerViewDelegate> delegate() const { return delegate_.lock(); }

    // Asks the data source and delegate again; a selection past a wheel's new end moves to its
    // last row, and a wheel that gains its first rows selects row 0.
    void reloadAllComponents();
    void reloadComponent(std::size_t component);

    std::size_t numberOfComponents() const { return rows_.size(); }
    std::size_t numberOfRows(std::size_t component) const;
    // The title the delegate gives (empty without a delegate).
    std::string titleForRow(std::size_t row, std::size_t component) const;
    // kNoRow for a wheel without rows or a component out of range.
    int selectedRow(std::size_t component) const;
    // Turns the wheel by code: the delegate is not told. False for a row or component out of range.
    bool selectRow(std::size_t row, std::size_t component, bool animated = false);
    // The person turns the wheel to `row`: selects it and tells the delegate. False for a row or
    // component out of range.
    bool selectRowByUser(std::size_t row, std::size_t component);

    // The texts drawn on a wheel, top to bottom (the selected row in the middle band).
    std::vector<std::string> visibleTitles(std::size_t component) const;

    const Font& font() const { return font_; }
    void setFont(const Font& f);

    void layoutSubviews() override;
    bool touchesBegan(Point location) override;
    void touchesMoved(Point location) override;
    void touchesEnded(Point location) override;

  private:
    int rowsAbove() const;
    Rect componentRect(std::size_t component) const;

    std::weak_ptr<PickerViewDataSource> dataSource_;
    std::weak_ptr<PickerViewDelegate> delegate_;
    std::vector<std::size_t> rows_;
    std::vector<int> selected_;
    Font font_ = Font::system(21);
    std::vector<std::shared_ptr<Label>> labels_;
    std::vector<std::shared_ptr<View>> bandLines_;
    // The finger on a wheel: where it went down, and on which wheel.
    bool touching_ = false;
    Point touchStart_;
    Point touchLast_;
    std::size_t touchComponent_ = 0;
};

}  // namespace platform::ui
