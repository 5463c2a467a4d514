// A row of mutually exclusive segments, each a titled button: a tap on a segment selects it
// and, when the selection changed, sends ValueChanged; the selected segment is filled with the
// tint colour, the others show their titles in it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

namespace platform::ui {

class Button;

class SegmentedControl : public Control {
  public:
    static constexpr int kNoSegment = -1;

    // Segmented controls are made through create(), which connects the segments' taps.
    static std::shared_ptr<SegmentedControl> create(const std::vector<std::string>& items, Rect frame = {});
    explicit SegmentedControl(Rect frame = {});

    std::string kind() const override { return "SegmentedControl"; }

    std::size_t numberOfSegments() const { return segments_.size(); }
    std::string titleForSegment(std::size_t index) const;
    void setTitle(const std::string& title, std::size_t index);
    // The segment buttons, left to right (named "segment0", "segment1", ...).
    const std::vector<std::shared_ptr<Button>>& segments() const { return segments_; }

    // kNoSegment while none is selected.
    int selectedSegmentIndex() const { return selected_; }
    // Selection by code: no event. An index out of range selects none.
    void setSelectedSegmentIndex(int index);
    // A tap on segment `index`: selects it and sends ValueChanged when the selection changed;
    // false for an index out of range or a disabled control.
    bool selectSegmentByUser(int index);

    const Color& tintColor() const { return tint_; }
    void setTintColor(const Color& c);
    const Font& titleFont() const { return font_; }
    void setTitleFont(const Font& f);

    void layoutSubviews() override;

  private:
    void appendSegment(const std::string& title);
    void restyle();

    std::vector<std::shared_ptr<Button>> segments_;
    std::vector<std::shared_ptr<View>> dividers_;
    int selected_ = kNoSegment;
    Color tint_ = Color::rgb(0x00, 0x7a, 0xff);
    Font font_ = Font::system(13);
};

}  // namespace platform::ui
