// The platform's store: its files are readable by their owner alone; an operation whose writes
// cannot all be kept keeps none and is answered as a failure; another window's lock on the
// store is waited for, up to the busy time-out; the exchange log's entries wait for no such
// lock, and those kept back meanwhile are written or counted by the stop.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/data/OrderData.h"
#include "platform/core/TestLoop.h"
#include "platform/log/Capture.h"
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
    std::string failedExchangesLogged() {
        return value("SELECT count(*) FROM exchanges WHERE resp_code = ?1", {sim::kSystemErrorCode});
    }
    // Asks for an order while another window holds the store's lock, lets each wait for that lock
    // time out, and returns the reply's code.
    std::string orderPastTheBusyTimeOut(const std::string& amount) {
        const std::size_t replies = recorder_->replies.size();
        int seen = sim_.db().lockWaits();
        request()->applyOrderMobileNo(cardOrder(amount));
        while (recorder_->replies.size() == replies) {
            if (!platform::runMainUntil(
                    [&] { return recorder_->replies.size() > replies || sim_.db().lockWaits() > seen; }))
                return "no reply";
            if (sim_.db().lockWaits() == seen) continue;
            seen = sim_.db().lockWaits();
            clock_->advance(sim::SimDb::kBusyTimeout);
        }
        return app::OrderData(recorder_->replies.back().first).respCode().value_or("");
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

// Two orders come while another window holds the store's lock. The first fails when its wait
// times out, and the second's transaction then waits on the same lock: the first is answered
// meanwhile, within the busy time-out, and its entry in the exchange log goes in later, with
// the second order once the lock is let go.
TEST_F(Store, AFailedOperationIsAnsweredWhileAnotherRequestWaitsOnTheSameLock) {
    signIn();
    sim::SimDb otherWindow(sim_.db().path());
    ASSERT_TRUE(otherWindow.isOpen());
    ASSERT_TRUE(otherWindow.exec("BEGIN IMMEDIATE"));
    const std::size_t replies = recorder_->replies.size();
    // Holds the first order's reply between the end of its operation and its entry in the
    // exchange log, until the second order's transaction waits on the lock.
    sim::SimFaults held = sim::SimFaults::delayed(std::chrono::hours(1));
    held.onlyFor = "RequestOrder";
    sim_.setFaults(held);
    const platform::Instant asked = platform::now();
    int waits = sim_.db().lockWaits();
    request()->applyOrderMobileNo(cardOrder("1200"));
    ASSERT_TRUE(platform::runMainUntil([&] { return sim_.db().lockWaits() > waits; }));
    clock_->advance(sim::SimDb::kBusyTimeout);
    ASSERT_TRUE(platform::runMainUntil([&] { return sim_.heldReplies() == 1; }));
    sim_.clearFaults();
    waits = sim_.db().lockWaits();
    request()->applyOrderMobileNo(cardOrder("1300"));
    ASSERT_TRUE(platform::runMainUntil([&] { return sim_.db().lockWaits() > waits; }));
    sim_.releaseHeld();

    // The clock stands still while the second order waits: the first is answered without it.
    ASSERT_TRUE(awaitReplies(replies + 1));
    EXPECT_LE(platform::now() - asked, sim::SimDb::kBusyTimeout);
    EXPECT_EQ(app::OrderData(recorder_->replies.back().first).respCode(), std::string(sim::kSystemErrorCode));

    ASSERT_TRUE(otherWindow.exec("COMMIT"));
    ASSERT_TRUE(awaitReplies(replies + 2));
    app::OrderData second(recorder_->replies.back().first);
    EXPECT_EQ(second.respCode(), std::string("0000"));
    ASSERT_TRUE(second.orderId());
    EXPECT_EQ(value("SELECT amount FROM orders WHERE order_id = ?1", {*second.orderId()}), "1300");
    EXPECT_EQ(failedExchangesLogged(), "1");
}

// Entries of the exchange log kept back while another window holds the store's lock go in when
// the simulator stops, if the lock has been let go by then; otherwise one line counts them. The
// log says once that it falls behind, not once per exchange.
TEST_F(Store, EntriesKeptBackAreWrittenAtTheStopOrCountedInOneLine) {
    signIn();
    sim::SimDb otherWindow(sim_.db().path());
    ASSERT_TRUE(otherWindow.isOpen());
    const std::string behind =
        "[sim.platform] warning: the exchange log falls behind: entries that find the store busy are kept back";
    const std::string caughtUp = "[sim.platform] info: the exchange log has caught up";
    const std::string leftOut = "[sim.platform] error: 2 exchanges left out of the exchange log";
    struct Case {
        const char* name;
        bool letGo;                      // the other window ends its write before the stop
        int failed;                      // orders that fail while it holds the lock
        int logged;                      // of their entries, how many are in the exchange log after the stop
        std::vector<std::string> lines;  // what the log says of the exchange log
    } cases[] = {
        {"let go before the stop", true, 1, 1, {behind, caughtUp}},
        {"held through the stop", false, 2, 0, {behind, leftOut}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = std::stoi(failedExchangesLogged());
        platform::log::Capture log;
        ASSERT_TRUE(otherWindow.exec("BEGIN IMMEDIATE"));
        for (int i = 0; i < c.failed; ++i) EXPECT_EQ(orderPastTheBusyTimeOut("1200"), sim::kSystemErrorCode);
        if (c.letGo) ASSERT_TRUE(otherWindow.exec("COMMIT"));
        sim_.stop();
        if (!c.letGo) ASSERT_TRUE(otherWindow.exec("COMMIT"));

        EXPECT_EQ(failedExchangesLogged(), std::to_string(before + c.logged));
        std::vector<std::string> said;
        int locked = 0;
        for (const auto& line : log.lines()) {
            if (line.find("exchange log") != std::string::npos) said.push_back(line);
            if (line.find("database is locked") != std::string::npos) ++locked;
        }
        EXPECT_EQ(said, c.lines);
        // Each failed operation says why it failed; the entries kept back add nothing to that.
        EXPECT_EQ(locked, c.failed);

        ASSERT_TRUE(sim_.start());
        pointAppAtSimulators();
    }
}

}  // namespace
}  // namespace test
