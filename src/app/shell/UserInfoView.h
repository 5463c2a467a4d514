// A header that fills itself: the merchant's picture, name, available and withdrawable
// balance. Woken from its layout it asks the server for the balances, then for the merchant's
// details, and fills its labels; refusals leave what it shows.
#pragma once

#include <memory>
#include <string>

#include "app/gateway/ResponseData.h"
#include "platform/ui/View.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

namespace app {

class UserInfoView : public platform::ui::View, public ResponseData {
  public:
    // The header as its layout makes it, woken.
    static std::shared_ptr<UserInfoView> loadFromNib(platform::ui::Rect frame);

    std::string kind() const override { return "UserInfoView"; }

    // Fills the view and starts the balance request.
    void awakeFromNib();
    void responseWithDict(const nlohmann::ordered_json& dict, RequestTypeCode requestType) override;

    // Fen (a number or the text of one) as yuan with two decimals; a missing amount is 0.
    static std::string yuanText(const nlohmann::ordered_json& amount);

    // Outlets.
    std::shared_ptr<platform::ui::ImageView> userIcon;
    std::shared_ptr<platform::ui::Label> userName;
    std::shared_ptr<platform::ui::Label> userSum;
    std::shared_ptr<platform::ui::Label> withdrawSum;

    explicit UserInfoView(platform::ui::Rect frame);
};

}  // namespace app
