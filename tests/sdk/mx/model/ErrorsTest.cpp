// Responses, the error family, the error stack and the code texts.
#include <gtest/gtest.h>

#include <thread>

#include "platform/core/Queue.h"
#include "sdk/mx/model/NVDeviceResponse.h"
#include "sdk/mx/model/NVErrorCode.h"
#include "sdk/mx/model/NVExceptionError.h"
#include "sdk/mx/model/NVExceptionErrorStack.h"

using namespace mx;

namespace {

// Builds an error of type E with errorWithReason and checks several things. Its domain, its
// exception class name and the name of the exception in its userInfo must all equal kind. It must
// keep the reason, and its call stack must be non-empty and identical to the stack held by its
// exception.
template <class E>
void expectMember(int code, const char* kind) {
    SCOPED_TRACE(kind);
    auto e = E::errorWithReason("why");
    EXPECT_EQ(e->code(), code);
    EXPECT_EQ(e->domain(), kind);
    EXPECT_STREQ(E::exceptionClass().name, kind);
    ASSERT_TRUE(e->userInfo().exception);
    EXPECT_STREQ(e->userInfo().exception->name(), kind);
    EXPECT_EQ(e->reason(), "why");
    EXPECT_FALSE(e->userInfo().callStackSymbols.empty());
    EXPECT_EQ(e->userInfo().callStackSymbols, e->userInfo().exception->callStackSymbols());
}

}  // namespace

// The first five kinds share the default code -100. The other four each have their own code: -101,
// -102, -103 and -9001.
TEST(Errors, EveryMemberHasItsKindAndDefaultCode) {
    expectMember<NVExceptionError>(-100, "NVException");
    expectMember<NVDeviceError>(-100, "NVDeviceException");
    expectMember<NVNullPointerError>(-100, "NVNullPointerException");
    expectMember<NVDeviceRTError>(-100, "NVDeviceRTException");
    expectMember<NVNotSupportedConnTypeError>(-100, "NVNotSupportedConnTypeException");
    expectMember<NVProcessTimeoutError>(-101, "NVProcessTimeoutException");
    expectMember<NVDeviceOutofLineError>(-102, "NVDeviceOutofLineException");
    expectMember<NVDeviceInvokeError>(-103, "NVDeviceInvokeException");
    expectMember<NVDeviceInvokeCanceledError>(-9001, "NVDeviceInvokeCanceledException");
}

TEST(Errors, KindTestsFollowTheFamily) {
    // errorWithCode replaces the default -101 with 7 but keeps the timeout kind.
    ErrorPtr timeout = NVProcessTimeoutError::errorWithCode(7, "device invoke timeout!");
    EXPECT_EQ(timeout->code(), 7);
    EXPECT_TRUE(isKindOf<NVProcessTimeoutError>(timeout));
    EXPECT_TRUE(isKindOf<NVDeviceRTError>(timeout));
    EXPECT_TRUE(isKindOf<NVExceptionError>(timeout));
    EXPECT_FALSE(isKindOf<NVDeviceOutofLineError>(timeout));
    EXPECT_TRUE(kNVProcessTimeoutException.isKindOf(kNVDeviceRTException));
    EXPECT_FALSE(kNVDeviceRTException.isKindOf(kNVProcessTimeoutException));

    // makeError builds a plain error outside the family with no userInfo, so even the base kind
    // test fails for it.
    ErrorPtr plain = makeError("request cmd[1D08] pack error!", kPackErrorCode);
    EXPECT_FALSE(isKindOf<NVExceptionError>(plain));
    EXPECT_FALSE(plain->hasUserInfo());
}

TEST(Errors, ResponsesAnswerTheirConstants) {
    auto err = NVDeviceRTError::errorWithCode(-106, "serialize response failed![00]");
    // Each case gives a response and the processRslt, canceled flag, success flag and error it
    // must report. Success is 0, error and interrupt are 1, cancel is 2 and notification is 3.
    struct Case {
        const char* name;
        std::shared_ptr<NVDeviceResponse> r;
        int rslt;
        bool canceled, success;
        ErrorPtr error;
    } cases[] = {
        {"success", std::make_shared<NVAbstractSuccessResponse>(), 0, false, true, nullptr},
        {"error", NVErrorResponse::initWithError(err), 1, false, false, err},
        {"interrupt", NVInterruptResponse::initWithError(err), 1, false, false, err},
        {"cancel", std::make_shared<NVCancelResponse>(), 2, true, false, nullptr},
        {"notification", std::make_shared<NVAbstractNotificationResponse>(), 3, false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.r->processRslt(), c.rslt);
        EXPECT_EQ(c.r->isUserCanceled(), c.canceled);
        EXPECT_EQ(c.r->isSuccess(), c.success);
        // Error and interrupt responses hand back the very pointer they were built with. The other
        // responses report no error.
        EXPECT_EQ(c.r->exceptionError(), c.error);
    }
}

// Only -8000 through -7996 have a text. The codes just outside that range, -8001 and -7995, give
// an empty string.
TEST(Errors, CodeTexts) {
    EXPECT_EQ(NVErrorCode::getErrorCodeDesc(-8000), "file system error");
    EXPECT_EQ(NVErrorCode::getErrorCodeDesc(-7999), "content's length is limited");
    EXPECT_EQ(NVErrorCode::getErrorCodeDesc(-7998), "device is null");
    EXPECT_EQ(NVErrorCode::getErrorCodeDesc(-7997), "data less");
    EXPECT_EQ(NVErrorCode::getErrorCodeDesc(-7996), "communicate error");
    EXPECT_EQ(NVErrorCode::getErrorCodeDesc(-7995), "");
    EXPECT_EQ(NVErrorCode::getErrorCodeDesc(-8001), "");
}

// NVExceptionErrorStack is one process-wide instance. Clearing it before and after each test keeps
// entries from leaking between tests.
class ErrorStack : public ::testing::Test {
  protected:
    void SetUp() override { stack.clearAll(); }
    void TearDown() override { stack.clearAll(); }
    NVExceptionErrorStack& stack = NVExceptionErrorStack::sharedInstance();
};

TEST_F(ErrorStack, PopRemovesEveryEntryEqualToTheNewest) {
    ErrorPtr a = NVExceptionError::errorWithReason("a");
    ErrorPtr b = NVExceptionError::errorWithReason("b");
    stack.push(b);
    stack.push(a);
    stack.push(b);
    // pop returns the newest entry and also removes every older entry equal to it. After pushing
    // b, a, b, one pop leaves only a.
    EXPECT_EQ(stack.pop(), b);
    EXPECT_EQ(stack.errors(), std::vector<ErrorPtr>{a});
    EXPECT_EQ(stack.pop(), a);
    EXPECT_EQ(stack.pop(), nullptr);

    // Plain errors with the same domain and code are equal.
    stack.push(makeError("x", -1));
    // These two errors are separate objects that compare equal, so the single pop removes both.
    stack.push(makeError("x", -1));
    stack.pop();
    EXPECT_TRUE(stack.errors().empty());
}

TEST_F(ErrorStack, LastErrorEmptiesTheStack) {
    // pushReason wraps the text in an NVExceptionError with the default code -100. lastError
    // returns the newest entry and empties the whole stack, where pop only removes matches.
    stack.pushReason("IllegalArgumentException: not supported operation!");
    stack.pushReason("second");
    auto last = stack.lastError();
    ASSERT_TRUE(last);
    EXPECT_EQ(std::static_pointer_cast<const NVExceptionError>(last)->reason(), "second");
    EXPECT_EQ(last->code(), -100);
    EXPECT_TRUE(stack.errors().empty());
    EXPECT_EQ(stack.lastError(), nullptr);
}

TEST_F(ErrorStack, KeepsTheNewestEntries) {
    // makeError's first argument becomes the domain, so each entry is distinct. After kMaxErrors +
    // 5 pushes, the five oldest ("0" to "4") have been dropped. The front is then "5" and the back
    // is the last one pushed.
    for (std::size_t i = 0; i < NVExceptionErrorStack::kMaxErrors + 5; ++i) stack.push(makeError(std::to_string(i), 0));
    auto errors = stack.errors();
    ASSERT_EQ(errors.size(), NVExceptionErrorStack::kMaxErrors);
    EXPECT_EQ(errors.front()->domain(), "5");
    EXPECT_EQ(errors.back()->domain(), std::to_string(NVExceptionErrorStack::kMaxErrors + 4));
}

TEST_F(ErrorStack, PushesFromSeveralThreadsAreSerialised) {
    constexpr int kThreads = 4;
    constexpr int kPushes = 200;
    std::vector<platform::Thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(platform::startThread("pusher", [this] {
            for (int i = 0; i < kPushes; ++i) {
                stack.push(makeError("e", i));
                if (i % 50 == 0) (void)stack.errors();
            }
        }));
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(stack.errors().size(), std::size_t{kThreads * kPushes});
}
