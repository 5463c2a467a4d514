// The platform's store: its files are readable by their owner alone; an operation whose writes
// cannot all be kept keeps none and is answered as a failure; another window's lock on the
// store is waited for, up to the busy time-out.
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "app/data/OrderData.h"
#include "platform/core/TestLoop.h"
#include "sim/platform/PlatformData.h"
#include "tests/sim/LoopbackPlatform.h"

namespace test {
namespace {

namespace fs = std::filesystem;
using app::Request;
using Seed = sim::SeedMerchant;

mode_t permissionsOf(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Files made as a desktop session usually makes them: readable by everyone.
class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t previous_;
};

class Store : public LoopbackPlatform {
  protected:
    Request::OrderApplication cardOrder(const std::string& amount) {
        return {.mobileNo = Seed::kMobile,
                .merchantId = "M01",
                .productId = "P01",
                .orderAmt = amount,
                .orderDesc = "话费充值",
                .payTool = "01"};
    }
    // The rows an operation may change, as text.
    std::string contents() {
        std::string out;
        for (const char* table : {"merchants", "orders", "records", "mall_orders"}) {
            out += std::string(table) + ":";
            for (const auto& row :
                 sim_.db().query(std::string("SELECT * FROM ") + table).value_or(std::vector<sim::SimDb::Row>{}))
                for (const auto& cell : row) out += cell.value_or("NULL") + "|";
            out += "\n";
        }
        return out;
    }
    std::string value(const std::string& sql, const std::vector<std::string>& params = {}) {
        auto rows = sim_.db().query(sql, params);
        return rows && !rows->empty() ? rows->front()[0].value_or("") : "";
    }
};

TEST_F(Store, ItsFilesAreItsOwnersAloneWhenNewAndWhenAnEarlierRunLeftThemReadable) {
    ScopedUmask umask(022);
    const fs::path file = sandbox_.root() / "mpos-simulated" / "platform.db";
    for (const char* run : {"a new store", "a store readable by everyone"}) {
        SCOPED_TRACE(run);
        {
            sim::SimOptions options{kSigningKey};
            options.dataFile = file.string();
            sim::PlatformSim kept(options);
            ASSERT_TRUE(kept.db().isOpen());
            ASSERT_TRUE(kept.db().query("UPDATE merchants SET email = 'kept@example.com'"));
            for (const char* suffix : {"", "-wal", "-shm"}) {
                const fs::path f = file.string() + suffix;
                ASSERT_TRUE(fs::exists(f)) << f;
                EXPECT_EQ(permissionsOf(f), 0600u) << f;
            }
        }
        fs::permissions(file, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    }
}

TEST_F(Store, AnOperationWhoseLaterWriteFailsKeepsNothingAndIsAnsweredAsAFailure) {
    signIn();
    app::OrderData bill(exchange([&](Request& r) { r.applyOrderMobileNo(cardOrder("2500")); }));
    ASSERT_TRUE(bill.orderId());
    const Json lines = Json::array({{{"productId", "P1001"}, {"count", 2}}, {{"productId", "P2001"}, {"count", 1}}});
    struct Case {
        const char* name;
        // Fails the operation's last write, after the others have run.
        const char* failingWrite;
        std::function<std::string()> send;  // the reply's code
        const char* success;
        const char* failure;
    } cases[] = {
        // Credits the merchant, records the income, then marks the order paid.
        {"a card payment", "BEFORE UPDATE ON orders",
         [&] {
             Json reply = exchange([&](Request& r) {
                 r.cardPay({.cardInfo = "FF000002ABCD",
                            .cardPassword = Seed::kCardPin,
                            .merchantId = "M01",
                            .productId = "P01",
                            .orderId = *bill.orderId(),
                            .encodeType = "bankpassword",
                            .orderAmt = "2500",
                            .payType = "01"});
             });
             EXPECT_NE(reply.value("respDesc", ""), "") << reply.dump();
             return reply.value("respCode", "");
         },
         "0000", sim::kSystemErrorCode},
        // Files the mall's order, then the platform's order that pays it.
        {"a mall order", "BEFORE INSERT ON orders",
         [&] {
             Json reply = exchange([&](Request& r) { r.gettotalMoneyWithProductLists(lines, Seed::kMobile, "12700"); });
             return reply["REP_HEAD"].value("TRAN_CODE", "");
         },
         "000000", sim::kMallBadRequestCode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sim_.db().exec(std::string("CREATE TRIGGER failing ") + c.failingWrite +
                                   " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END"));
        const std::string before = contents();
        EXPECT_EQ(c.send(), c.failure);
        EXPECT_EQ(contents(), before);
        // Nothing was left half-done: the same operation goes through once the store takes writes.
        ASSERT_TRUE(sim_.db().exec("DROP TRIGGER failing"));
        EXPECT_EQ(c.send(), c.success);
        EXPECT_NE(contents(), before);
    }
    EXPECT_EQ(value("SELECT status FROM orders WHERE order_id = ?1", {*bill.orderId()}), "paid");
}

// Another window on the same settings folder writes to the store meanwhile: an order asked for
// then waits for its lock, and is taken once the lock is let go; a lock held past the busy
// time-out ends the wait with a failure, and nothing of the order is kept.
TEST_F(Store, AnotherWindowsLockIsWaitedForUpToTheBusyTimeOut) {
    signIn();
    sim::SimDb otherWindow(sim_.db().path());
    ASSERT_TRUE(otherWindow.isOpen());
    struct Case {
        const char* name;
        bool letGo;  // the other window ends its write while the order waits
        const char* code;
    } cases[] = {
        {"let go while the order waits", true, "0000"},
        {"held past the busy time-out", false, sim::kSystemErrorCode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string email = std::string("other-") + (c.letGo ? "1" : "2") + "@example.com";
        ASSERT_TRUE(otherWindow.exec("BEGIN IMMEDIATE"));
        ASSERT_TRUE(otherWindow.query("UPDATE merchants SET email = ?2 WHERE mobile = ?1", {Seed::kMobile, email}));
        const std::string ordersBefore = value("SELECT count(*) FROM orders");
        const std::size_t replies = recorder_->replies.size();
        const int waits = sim_.db().lockWaits();
        const platform::Instant asked = platform::now();
        auto r = request();
        r->applyOrderMobileNo(cardOrder("1200"));
        // Each time the simulator is found waiting for the lock, the other window lets go of it,
        // or holds on until that wait has timed out.
        bool holding = true;
        int seen = waits;
        while (recorder_->replies.size() == replies) {
            ASSERT_TRUE(platform::runMainUntil(
                [&] { return recorder_->replies.size() > replies || sim_.db().lockWaits() > seen; }));
            if (sim_.db().lockWaits() == seen) break;
            seen = sim_.db().lockWaits();
            if (c.letGo && holding)
                holding = !otherWindow.exec("COMMIT");
            else
                clock_->advance(sim::SimDb::kBusyTimeout);
        }
        ASSERT_TRUE(awaitReplies(replies + 1));
        EXPECT_GT(sim_.db().lockWaits(), waits);
        // The failure is answered when the wait ends, not after a second wait for the exchange log.
        EXPECT_LE(platform::now() - asked, sim::SimDb::kBusyTimeout);
        if (holding) ASSERT_TRUE(otherWindow.exec("COMMIT"));

        app::OrderData reply(recorder_->replies.back().first);
        EXPECT_EQ(reply.respCode(), std::string(c.code));
        if (c.letGo) {
            ASSERT_TRUE(reply.orderId());
            EXPECT_EQ(value("SELECT amount FROM orders WHERE order_id = ?1", {*reply.orderId()}), "1200");
        } else {
            EXPECT_EQ(value("SELECT count(*) FROM orders"), ordersBefore);
        }
        // The other window's write is kept either way.
        EXPECT_EQ(value("SELECT email FROM merchants WHERE mobile = ?1", {Seed::kMobile}), email);
    }
    // The failed order's entry in the exchange log, kept back while the store was locked, goes in
    // with the next exchange.
    const std::size_t replies = recorder_->replies.size();
    request()->applyOrderMobileNo(cardOrder("1300"));
    ASSERT_TRUE(awaitReplies(replies + 1));
    EXPECT_EQ(value("SELECT count(*) FROM exchanges WHERE resp_code = ?1", {sim::kSystemErrorCode}), "1");
}

}  // namespace
}  // namespace test
