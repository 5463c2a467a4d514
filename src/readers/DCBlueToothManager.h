// The Dacoria BLE reader is driven outside the reader manager: the checkout and the balance
// enquiry talk to its manager directly. This is what they call and what it reports, with the
// process-wide slot that holds the manager (DacoriaBlueToothManager.h is the real one).
#pragma once

#include <memory>
#include <string>

#include "readers/CardInfoModel.h"

namespace platform::ui {
class ViewController;
}

namespace readers {

class DCBlueToothManagerDelegate {
  public:
    virtual ~DCBlueToothManagerDelegate() = default;
    virtual void dcBlueToothManagerResponseByCardInfo(std::shared_ptr<CardInfoModel> model) = 0;
};

class DCBlueToothManager {
  public:
    virtual ~DCBlueToothManager() = default;

    // The shared manager: the one installed, else the Dacoria manager over the driver's
    // shared instance, made on the first call and kept for the run.
    static std::shared_ptr<DCBlueToothManager> getDCBlueToothManager();
    // Puts `manager` in the slot (tests put scripted ones); none empties it, so the next
    // getDCBlueToothManager makes the real one again.
    static void install(std::shared_ptr<DCBlueToothManager> manager);

    virtual void setViewController(std::shared_ptr<platform::ui::ViewController> viewController) = 0;
    // Not retained.
    virtual void setDelegate(std::weak_ptr<DCBlueToothManagerDelegate> delegate) = 0;
    virtual void setOrderId(const std::string& orderId) = 0;
    // 1 payment, 2 balance enquiry.
    virtual void setActionType(int actionType) = 0;
    virtual void setTransLogo(const std::string& transLogNo) = 0;
    // The amount in yuan.
    virtual void setCash(double yuan) = 0;
    // Finds the bound reader and starts one read.
    virtual void searchDCBlueTooth() = 0;
    // The user cancelled the read: ends the link and leaves the screen.
    virtual void cancleSwipeCard() = 0;
    virtual void disConnectDCBlueTooth() = 0;
};

}  // namespace readers
