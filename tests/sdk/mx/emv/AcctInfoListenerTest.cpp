// The account-information query's listener: it ends its wait with the card information, the
// error, or (for a turn a query-only flow must not take) the "not expect invoking!" failure.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/Queue.h"
#include "sdk/mx/emv/NVGetAcctInfoListener.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"
#include "tests/sdk/mx/Bounded.h"

using namespace mx;
using mx::test::Bounded;

namespace {

using Callback = std::function<void(NVGetAcctInfoListener&)>;
using ListenerPtr = std::shared_ptr<NVGetAcctInfoListener>;

// Runs `callback` on another thread (as the EMV controller's queue calls its listener) while
// the listener waits, or before the wait; false when the wait did not end.
bool waitEndsAfter(const ListenerPtr& listener, Callback callback, bool before = false) {
    if (before) callback(*listener);
    Bounded<bool> waiting([listener] {
        listener->waitForRslt();
        return true;
    });
    if (!before) platform::GlobalQueue::async([listener, callback] { callback(*listener); });
    return waiting.finished();
}

std::size_t countReason(const std::string& reason) {
    std::size_t n = 0;
    for (const auto& e : NVExceptionErrorStack::sharedInstance().errors()) {
        if (auto* x = dynamic_cast<const NVExceptionError*>(e.get()); x && x->reason() == reason) ++n;
    }
    return n;
}

}  // namespace

TEST(AcctInfoListener, FinishedFlowGivesTheCardInformation) {
    auto info = std::make_shared<NVEmvTransInfo>();
    info->cardNo = "6222020200112233445";
    info->interface_device_serial_number = "12345678";
    info->cardSequenceNumber = "001";
    info->cardExpirationDate = "2912";
    auto listener = std::make_shared<NVGetAcctInfoListener>();
    ASSERT_TRUE(waitEndsAfter(listener, [info](NVGetAcctInfoListener& l) { l.onEmvFinished(true, info, nullptr); }));
    EXPECT_TRUE(listener->isSuccess());
    ASSERT_TRUE(listener->cardInfo());
    EXPECT_EQ(listener->cardInfo()->cardNo, "6222020200112233445");
    EXPECT_EQ(listener->cardInfo()->interface_device_serial_number, "12345678");
    EXPECT_EQ(listener->cardInfo()->card_sequence_number, "001");
    EXPECT_EQ(listener->cardInfo()->cardExpirationDate, "2912");
    EXPECT_FALSE(listener->err());

    // The end may come before the wait begins.
    auto early = std::make_shared<NVGetAcctInfoListener>();
    ASSERT_TRUE(waitEndsAfter(
        early, [info](NVGetAcctInfoListener& l) { l.onEmvFinished(false, info, nullptr); }, true));
    EXPECT_FALSE(early->isSuccess());
}

TEST(AcctInfoListener, ErrorEndsTheWait) {
    auto error = NVDeviceRTError::errorWithReason("card removed");
    auto listener = std::make_shared<NVGetAcctInfoListener>();
    ASSERT_TRUE(waitEndsAfter(listener, [error](NVGetAcctInfoListener& l) { l.onError(nullptr, error); }));
    EXPECT_FALSE(listener->isSuccess());
    EXPECT_EQ(listener->err(), error);
}

// Each callback a query-only flow should not reach records its error once and ends the wait.
TEST(AcctInfoListener, UnexpectedTurnsFailTheQuery) {
    const std::string reason = "EmvTransferException: not expect invoking!";
    struct Case {
        const char* name;
        Callback call;
    } cases[] = {
        {"select application", [](NVGetAcctInfoListener& l) { l.onRequestSelectApplication(nullptr, {}, nullptr); }},
        {"transfer confirm", [](NVGetAcctInfoListener& l) { l.onRequestTransferConfirm(nullptr, {}, nullptr); }},
        {"PIN entry", [](NVGetAcctInfoListener& l) { l.onRequestPinEntry(nullptr, {}, nullptr); }},
        {"online", [](NVGetAcctInfoListener& l) { l.onRequestOnline(nullptr, nullptr, nullptr); }},
        {"fallback", [](NVGetAcctInfoListener& l) { l.onFallback(nullptr, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = countReason(reason);
        auto listener = std::make_shared<NVGetAcctInfoListener>();
        ASSERT_TRUE(waitEndsAfter(listener, c.call)) << "the query kept waiting";
        EXPECT_EQ(countReason(reason), before + 1);
        EXPECT_FALSE(listener->isSuccess());
        ASSERT_TRUE(listener->err());
        EXPECT_EQ(static_cast<const NVExceptionError&>(*listener->err()).reason(), reason);
    }
}
