// The merchant's Bluetooth card readers: the list the platform has bound, binding a reader by
// its 10-character serial, deleting a binding, and choosing the reader payments use, kept
// under "SerialNumber". Each reply is handled with what its request sent, so a delete the
// server refuses puts its row back, shows the server's words and leaves "SerialNumber" alone.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data/ReplyValue.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class ImageView;
class Label;
class ProgressHUD;
}  // namespace platform::ui

namespace app {

class Request;

struct MyCreditCardMachineModel {
    std::string psamId;
    std::string deviceId;  // the reader's serial, e.g. "KT12345678"
    std::string mobileNo;
};

class CardMachineTableViewCell : public platform::ui::TableViewCell {
  public:
    CardMachineTableViewCell();
    void layoutSubviews() override;
    std::shared_ptr<platform::ui::ImageView> CardMachineImageView;
    std::shared_ptr<platform::ui::Label> CardMachineLabel;
};

class MyCreditCardMachineViewController : public platform::ui::ViewController,
                                          public platform::ui::TableViewDataSource,
                                          public platform::ui::TableViewDelegate {
  public:
    // The psamId of a serial is this prefix and the serial's last eight characters.
    static constexpr const char* kPsamPrefix = "8257000";
    static constexpr std::size_t kSerialLength = 10;
    // Bind refusals the server names in data.result.resultCode.
    static bool isRefusal(const std::string& resultCode);

    MyCreditCardMachineViewController();
    std::string className() const override { return "MyCreditCardMachineViewController"; }

    void loadView() override;
    void viewDidLoad() override;

    // The "添加" button: the bind alert with its serial field.
    void addNumber();
    // The alert's "绑定" with the typed serial.
    void bind(const std::string& serial);

    std::size_t numberOfRows(platform::ui::TableView&, std::size_t) override { return blueToothNumberSaveArray.size(); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath& ip) override;
    std::optional<double> heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override {
        return 50.0;
    }
    bool canEditRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return true; }
    void commitEditingStyle(platform::ui::TableView&, platform::ui::EditingStyle,
                            const platform::ui::IndexPath& ip) override;
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath& ip) override;

    void showHUDWithString(const std::string& text);
    void endHUD();

    std::vector<MyCreditCardMachineModel> blueToothNumberSaveArray;
    std::shared_ptr<platform::ui::TableView> myCreditCardMachineTableView;
    std::shared_ptr<platform::ui::ProgressHUD> hud;

  private:
    // One BindTerminal exchange: the reply applied with the operation and reader it was sent for.
    struct Sent {
        std::string optType;
        std::optional<MyCreditCardMachineModel> removed;  // a delete: the row taken out
        std::size_t removedAt = 0;
        std::string deviceId;  // the reader it was sent for (empty for the list)
    };
    void send(const Sent& sent, const std::string& deviceId, const std::string& psamId);
    void apply(const Sent& sent, const Dict& reply);
    // "SerialNumber" = the last reader's deviceId, removed when the list is empty.
    void storeLastReader();

    // Readers whose delete is on its way, and those the server has deleted: a list that was
    // made before their delete (another exchange's, arriving later) does not bring them back.
    std::vector<std::string> pendingDeletes_;
    std::vector<std::string> deleted_;
};

}  // namespace app
