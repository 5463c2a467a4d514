// The abstract reader adapter. Each reader model has a subclass that drives its reader SDK,
// turns the reader's answers into `CardInfoModel` records and reports through `PosResponse`.
// The base only logs. An adapter the reader manager drops or replaces is detached: from then
// on nothing it hears reaches any delegate.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "readers/PosResponse.h"

namespace itavo {
class vcom;
}

namespace readers {

// What a card read starts from.
struct PosStartData {
    PosStartData() = default;
    PosStartData(std::string transLogNo, std::string orderId, std::optional<std::string> cash = std::nullopt,
                 std::optional<std::int64_t> amountFen = std::nullopt)
        : transLogNo(std::move(transLogNo)), orderId(std::move(orderId)), cash(std::move(cash)), amountFen(amountFen) {}

    std::string transLogNo;           // the six-digit transaction serial
    std::string orderId;              // the order being paid
    std::optional<std::string> cash;  // the amount text; none or empty means "0"
    // The order's amount in fen, for readers whose chip transaction certifies it (0 for a
    // balance enquiry); none when the caller gave none.
    std::optional<std::int64_t> amountFen;
};

class Pos {
  public:
    // Logs "initIRonSDK" and keeps `delegate` (strongly).
    explicit Pos(std::shared_ptr<PosResponse> delegate);
    virtual ~Pos() = default;
    Pos(const Pos&) = delete;
    Pos& operator=(const Pos&) = delete;

    // One card read. Base: logs "start".
    virtual void startWithData(const PosStartData& data);
    virtual void connect();
    // Stops the current reader activity.
    virtual void stop();
    // Releases the reader session.
    virtual void close();
    // Whether this adapter's reader is usable now. Base: logs and answers false.
    virtual bool hasHeadset();
    // What `hasHeadset` answers, asked quietly: nothing is shown, whatever the answer (a
    // Bluetooth road asks whether a reader is in the jack, and an empty jack is none of its
    // business). Base: `hasHeadset`.
    virtual bool readerInJack() { return hasHeadset(); }
    // Logs the record's tag and size.
    virtual void posResponseDataWithCardInfoModel(const std::shared_ptr<CardInfoModel>& model);

    // `value` in upper-case hexadecimal (a negative value as its 32-bit pattern), zero-padded to
    // at least `width` digits; nothing is cut.
    static std::string intToHexString(int value, int width);

    // The receiver of this adapter's card records, and its replacement (a screen starting a
    // read). Safe from any thread.
    virtual std::shared_ptr<PosResponse> delegate() const;
    virtual void setDelegate(std::shared_ptr<PosResponse> delegate);

    // The audio-jack reader session this adapter drives; none for other families and after
    // `close`.
    virtual itavo::vcom* mVcom() const { return nullptr; }
    // The printer reader's model flag (receipts are printed only when set); false for
    // readers without a printer.
    virtual bool bigType() const { return false; }
    // Closes a link to a reader that this adapter opened itself and that is still open (the
    // BLE reader's); nothing for readers without one.
    virtual void closeOwnLink() {}
    // The merchant bound or chose another reader: a search this adapter runs for the reader
    // bound before ends as one that found nothing. Main thread. Nothing for readers found
    // otherwise.
    virtual void boundReaderChanged() {}

    // Stops every report of this adapter for good: its delegates are let go, and subclasses
    // leave their SDK's listener slot. Safe from any thread, any number of times.
    virtual void detach();
    bool isDetached() const { return detached_.load(); }

  protected:
    // The delegate given at creation or by `setDelegate` (none once detached).
    std::shared_ptr<PosResponse> posDelegate() const;

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<PosResponse> delegate_;
    std::atomic<bool> detached_{false};
};

}  // namespace readers
