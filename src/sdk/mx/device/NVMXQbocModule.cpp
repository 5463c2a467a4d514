/*
 * A QPBOC run has two steps. First the input (amount, processing code, required tags) is stored as
 * the module's context under a mutex. Then the command is built from a copy of that context and
 * sent. An answer is accepted only when it has an execute result, and its transaction data is
 * copied into a new NVEmvTransInfo.
 */
#include "sdk/mx/device/NVMXQbocModule.h"

#include "sdk/mx/device/NVSimpleEmvTransController.h"
#include "sdk/mx/emv/EmvCommands.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"

namespace mx {

std::shared_ptr<NVEmvTransInfo> NVMXQbocModule::startQPBOCWithAmount(const Decimal& amount, double timeout) {
    return startQPBOCWithAmount(amount, 0, timeout);
}

std::shared_ptr<NVEmvTransInfo> NVMXQbocModule::startQPBOCWithAmount(const Decimal& amount, std::int32_t processCode,
                                                                     double timeout) {
    // The context is stored even when the amount fails, so context() then shows the refused input.
    if (!initContext(processCode, amount)) return nullptr;
    auto command = NVCmdQPBOCProcess::initWithInputInfo(*context());
    if (!command) return nullptr;
    const int seconds = wholeSeconds(timeout);
    // Below one whole second invoke gets no wait and the executor's default applies; 0.5 truncates
    // to 0 and takes the default.
    auto answer = std::dynamic_pointer_cast<NVCmdQPBOCProcessResponse>(seconds > 0 ? invoke(command.value(), seconds)
                                                                                   : invoke(command.value()));
    if (!answer) return nullptr;
    if (!answer->executeResult()) {
        // Without the reader's result the data says nothing about the payment.
        NVExceptionErrorStack::sharedInstance().pushReason(
            "EmvTransferException:no execute result in the 1C08 answer!");
        return nullptr;
    }
    return std::make_shared<NVEmvTransInfo>(answer->transInfo());
}

bool NVMXQbocModule::initContext(std::int32_t processCode, const Decimal& amount) {
    NVQpbocInputInfo input;
    input.transactionType = processCode;
    input.innerTransactionType = processCode;
    input.amountAuthorisedNumeric = NVSimpleEmvTransController::decimalNumber2Amount(amount);
    input.tagsRequired = NVSimpleEmvTransController::requiredTags();
    // The input is built outside the lock and only the assignment is guarded, so context() never
    // sees a half-built value.
    std::lock_guard lock(mutex_);
    context_ = input;
    return input.amountAuthorisedNumeric.has_value();
}

std::optional<NVQpbocInputInfo> NVMXQbocModule::context() const {
    std::lock_guard lock(mutex_);
    return context_;
}

}  // namespace mx
