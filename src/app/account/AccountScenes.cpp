/*
 * Registers the account screens on the "Main" storyboard, each under a fixed identifier with a
 * factory that builds its controller. The two card forms only get a placeholder that shows their
 * title, and only when no scene already has that identifier, so a screen registered earlier keeps
 * its place.
 */
#include "app/account/AccountScenes.h"

#include "app/account/AddBankcardViewController.h"
#include "app/account/BankCardListViewController.h"
#include "app/account/CardScreens.h"
#include "app/account/IdentityViewControllers.h"
#include "app/account/MyAccountViewController.h"
#include "app/account/MyChangePasswordViewController.h"
#include "app/account/MyCreditCardMachineViewController.h"
#include "app/account/MyMessageViewController.h"
#include "app/account/PlacePickerViewController.h"
#include "app/account/TakeCashViewController.h"
#include "app/account/TransactionDetailsViewController.h"
#include "app/account/TransactionRecordsViewController.h"
#include "platform/ui/Storyboard.h"

namespace app {

namespace ui = platform::ui;

namespace {

template <class T>
void scene(const char* identifier) {
    // The factory captures nothing and makes a new T on each call.
    ui::Storyboard::registerScene("Main", identifier, [] { return std::make_shared<T>(); });
}

void cardForm(const char* identifier, const char* title) {
    // This check makes the placeholder a fallback: an identifier that is already registered keeps
    // its own screen.
    if (ui::Storyboard::hasScene("Main", identifier)) return;
    ui::Storyboard::registerScene(
        "Main", identifier, [identifier, title] { return std::make_shared<CardFormPlaceholder>(identifier, title); });
}

}  // namespace

void registerAccountScenes() {
    // Scenes are found by exactly these strings, such as "touxiangVC" or "cityVC", so renaming a
    // class does not change its identifier.
    scene<MyAccountViewController>("MyAccountViewController");
    scene<PerfectInformationViewController>("informationVC");
    scene<HeadPhotoViewController>("touxiangVC");
    scene<TakingIDcardPositiveViewController>("IDcardPositiveVC");
    scene<TakingIDcardReverseViewController>("IDcardReverseVC");
    scene<MyCreditCardMachineViewController>("MyCreditCardMachineVC");
    scene<MyMessageViewController>("MyMessageViewControllerVC");
    scene<MyChangePasswordViewController>("MyChangePasswordVC");
    scene<AddBankcardViewController>("AddBankcardVC");
    scene<BankListViewController>("banklistVC");
    scene<AccountOfProvincesViewController>("provincesVC");
    scene<AccountOfCityViewController>("cityVC");
    scene<BankOfBranchViewController>("branchVC");
    scene<WithdrawalViewController>("WithdrawalVC");
    scene<chooseBankCardListController>("chooseBankCardListController");
    scene<TakeCashViewController>("takecashVC");
    scene<TransactionRecordsViewController>("transactionrecordsVC");
    scene<TransactionDetailsViewController>("detailsVC");
    cardForm("TransferViewController", "转账到银行卡");
    cardForm("CreditCardPayDetailViewController", "信用卡还款");
}

}  // namespace app
