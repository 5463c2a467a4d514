// Envelope exchanges with the platform simulator over loopback HTTP: the serial, the routing
// of replies, time-outs under the virtual clock, transport failures and what reaches the log.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/gateway/XML.h"
#include "platform/log/Capture.h"
#include "platform/store/UserDefaults.h"
#include "platform/text/DateFormat.h"
#include "tests/app/gateway/GatewayFixture.h"

namespace gatewaytest {
namespace {

using Json = nlohmann::ordered_json;

// Runs whole exchanges against the platform simulator on loopback, inside GatewayTest's sandbox,
// virtual clock and configuration, using an "Echo" operation whose reply is shaped by the
// request's own elements. Each test sends dictionaries through exchange() or TestRequest. It then
// checks what the simulator recorded, what the delegate received, and the serial saved under
// "transLogNo" in the user defaults. The serial cases show the rule: a reply's transLogNo plus one
// becomes the next serial, kept to six digits. A reply without a usable serial leaves 000001. A
// serial that could not be saved is never sent.
class Exchange : public GatewayTest {
  protected:
    void SetUp() override {
        GatewayTest::SetUp();
        // "Echo" answers with the code and serial the request asks for.
        sim_->addOperation("Echo", [](const sim::Envelope& request, sim::Reply& reply, sim::PlatformSim&) {
            // A "code" element makes the reply carry that code, with the request's "desc" as its
            // description. Without one, the reply code is left to the simulator, which is "0000"
            // in these tests.
            if (auto* code = request.child("code")) reply.setCode(*code, request.value("desc"));
            if (auto* serial = request.child("serial")) reply.root.set("transLogNo", *serial);
            // Makes the reply carry a token, so the log test can check that a token arriving in a
            // reply is not logged either.
            if (request.child("wantToken")) reply.root.set("token", "tok-SECRET-88");
        });
    }
    // Every helper request starts as Echo with token "0000"; the given entries are added in order
    // after those two.
    static app::RequestDict echo(std::initializer_list<app::RequestDict::Entry> entries = {}) {
        app::RequestDict dict{{"application", "Echo"}, {"token", "0000"}};
        for (const auto& [k, v] : entries) dict.set(k, v);
        return dict;
    }
    std::string lastSentSerial() {
        auto all = sim_->exchanges();
        // An empty result means nothing was recorded yet or the last exchange has no parsed
        // request.
        return all.empty() || !all.back().request ? "" : all.back().request->value("transLogNo");
    }
    std::string storedSerial() {
        // "(absent)" keeps a missing key apart from an empty stored value.
        return platform::store::UserDefaults::standard().stringForKey("transLogNo").value_or("(absent)");
    }
};

TEST_F(Exchange, SerialFollowsTheRepliesAndSurvivesARestart) {
    auto [first, code] = exchange(echo());
    EXPECT_EQ(code, 99);
    EXPECT_EQ(first["respCode"], "0000");
    EXPECT_EQ(lastSentSerial(), "000000");  // fresh installation
    EXPECT_TRUE(sim_->exchanges().back().signatureValid);

    // The reply's 41 is stored as 000042 for the next request.
    exchange(echo({{"serial", "41"}}));
    EXPECT_EQ(storedSerial(), "000042");
    // This request carries 000042. The reply's 999999 plus one no longer fits six digits, so the
    // stored serial becomes 000000.
    exchange(echo({{"serial", "999999"}}));
    EXPECT_EQ(lastSentSerial(), "000042");
    EXPECT_EQ(storedSerial(), "000000");  // kept to six digits

    // Each case first stores 000042 through a reply of 41. The unusable reply serial (empty, not a
    // number, negative) must then leave 000001.
    for (const char* unusable : {"", "abc", "-5"}) {
        exchange(echo({{"serial", "41"}}));
        exchange(echo({{"serial", unusable}}));
        EXPECT_EQ(storedSerial(), "000001") << unusable;
    }

    exchange(echo({{"serial", "41"}}));
    // A reply that is not XML reads as an empty dictionary and likewise leaves 000001.
    sim_->setFaults(sim::SimFaults::replacedBody("respCode=0000"));  // not XML
    auto [reply, _] = exchange(echo());
    EXPECT_EQ(reply, Json::object());
    EXPECT_EQ(storedSerial(), "000001");
    sim_->clearFaults();

    // 7 stores 000008; reloading the defaults from disk shows the value was written, not only held
    // in memory.
    exchange(echo({{"serial", "7"}}));
    platform::store::UserDefaults::standard().reload();  // what a restart reads
    exchange(echo());
    EXPECT_EQ(lastSentSerial(), "000008");
}

TEST_F(Exchange, ASerialThatCannotBeSavedIsNeverSent) {
    exchange(echo({{"serial", "41"}}));
    std::filesystem::path file = platform::store::UserDefaults::standard().file();
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "inside");  // every write of the settings now fails

    // This request carries 000042. The reply's 50 gives 000051, which can be held in memory but
    // not written to disk.
    auto [reply, code] = exchange(echo({{"serial", "50"}}));
    EXPECT_EQ(reply["respCode"], "0000");  // the exchange itself completes
    EXPECT_EQ(lastSentSerial(), "000042");
    EXPECT_EQ(storedSerial(), "000051");  // in memory only

    std::size_t sent = sim_->exchangeCount();
    // The next request would carry the unsaved 000051, so it is refused before sending. The
    // delegate gets the transport failure reply with its own code 21.
    auto [refused, refusedCode] = exchange(echo(), 21);
    EXPECT_EQ(refused, app::Request::transportFailureReply());
    EXPECT_EQ(refusedCode, 21);
    EXPECT_EQ(sim_->exchangeCount(), sent);  // 000051 did not leave

    std::filesystem::remove_all(file);  // the disk can be written again
    // Once writes succeed again, the held 000051 is sent, and the reply's 60 becomes 000061, which
    // survives a reload.
    exchange(echo({{"serial", "60"}}));
    EXPECT_EQ(lastSentSerial(), "000051");
    platform::store::UserDefaults::standard().reload();  // what a restart reads
    EXPECT_EQ(storedSerial(), "000061");
}

TEST_F(Exchange, SessionEndRepliesNeverReachTheDelegate) {
    std::vector<std::string> ended;
    // The handler receives the reply's description for codes 0001 and 0002.
    app::Request::setSessionEndHandler([&](const std::string& desc) { ended.push_back(desc); });
    for (const char* code : {"0001", "0002"}) {
        auto recorder = std::make_shared<Recorder>();
        TestRequest::make(recorder)->requestWithDict(echo({{"code", code}, {"desc", "会话超时"}}), 5);
        // Waits until the handler has run once per code so far. The extra millisecond of run loop
        // gives any delegate call a chance to arrive before checking that none did.
        ASSERT_TRUE(platform::runMainUntil([&] { return ended.size() == (code[3] == '1' ? 1u : 2u); }));
        platform::runMainFor(std::chrono::milliseconds(1));
        EXPECT_TRUE(recorder->replies->empty()) << code;
    }
    EXPECT_EQ(ended, (std::vector<std::string>{"会话超时", "会话超时"}));
    // Any other code, such as 0003, reaches the delegate as an ordinary reply with the request's
    // code.
    auto [reply, code] = exchange(echo({{"code", "0003"}, {"desc", "other"}}), 7);
    EXPECT_EQ(reply["respCode"], "0003");
    EXPECT_EQ(code, 7);
}

TEST_F(Exchange, TimeoutReachesAReleasedDelegateAfterSixtySeconds) {
    exchange(echo({{"serial", "41"}}));
    sim_->setFaults(sim::SimFaults::delayed(std::chrono::minutes(5)));
    auto recorder = std::make_shared<Recorder>();
    auto replies = recorder->replies;
    // The weak pointer shows that the exchange alone keeps the recorder alive, and that it lets go
    // after delivering.
    std::weak_ptr<Recorder> weak = recorder;
    TestRequest::make(recorder)->requestWithDict(echo(), 12);
    recorder.reset();  // the screen has left; only the exchange keeps it
    ASSERT_FALSE(weak.expired());

    // The reply is delayed five minutes, so after 59 virtual seconds nothing has arrived. The
    // sixtieth second brings the timeout reply.
    virtualClock().advance(std::chrono::seconds(59));
    platform::RunLoop::main().drain();
    EXPECT_TRUE(replies->empty());
    virtualClock().advance(std::chrono::seconds(1));
    ASSERT_TRUE(platform::runMainUntil([&] { return !replies->empty(); }));
    EXPECT_EQ(replies->front().first, app::Request::timeoutReply());
    EXPECT_EQ(replies->front().first["respDesc"], "请求超时,请稍后重试");
    EXPECT_EQ(replies->front().second, 12);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(storedSerial(), "000042");  // unchanged
}

TEST_F(Exchange, OtherTransportFailuresGiveTheFailureReply) {
    exchange(echo({{"serial", "41"}}));
    int closedPort;
    {
        sim::PlatformSim other(sim::SimOptions{key_});
        ASSERT_TRUE(other.start());
        closedPort = other.port();
    }
    struct Case {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"connection refused", [&] { installConfig(closedPort); }},
        {"HTTP 500", [&] { sim_->setFaults(sim::SimFaults::status(500)); }},
        {"dropped connection", [&] { sim_->setFaults(sim::SimFaults::dropped()); }},
        {"TLS to a plain server", [&] { installConfig(sim_->port(), "https"); }},
    };
    // After each case, faults are cleared and the configuration points back at the live simulator,
    // so no case leaks into the next. No failure may change the stored serial.
    for (const auto& c : cases) {
        c.arrange();
        auto [reply, code] = exchange(echo(), 21);
        EXPECT_EQ(reply, app::Request::transportFailureReply()) << c.name;
        EXPECT_EQ(code, 21);
        EXPECT_EQ(storedSerial(), "000042") << c.name;
        sim_->clearFaults();
        installConfig(sim_->port());
    }
}

TEST_F(Exchange, ReplyOfAnotherContentTypeIsReadLikeAnyOther) {
    sim_->setFaults(sim::SimFaults::contentTypeOf("text/plain"));
    // A reply labelled text/plain is still read as an envelope: serial 9 stores 000010.
    auto [reply, code] = exchange(echo({{"serial", "9"}}));
    EXPECT_EQ(reply["respCode"], "0000");
    EXPECT_EQ(storedSerial(), "000010");
}

TEST_F(Exchange, LogsCarryNoTokenNoKeyAndNoPassword) {
    platform::log::Capture capture;
    // The same secret is set as the session token here and passed as the dictionary's token in the
    // second exchange.
    app::UserBaseData::current()->setToken("tok-SECRET-77");
    exchange(echo({{"wantToken", "1"}, {"password", "PASSWORD-BLOCK-99"}, {"mobileNo", "13800000000"}}));
    auto [bad, _] = exchange({{"application", "Echo"}, {"token", "tok-SECRET-77"}});
    (void)bad;
    // The log must not be empty, otherwise the absence checks below would pass trivially.
    EXPECT_FALSE(capture.lines().empty());
    for (const char* secret : {"tok-SECRET-77", "tok-SECRET-88", "PASSWORD-BLOCK-99", key_.c_str()})
        EXPECT_FALSE(capture.contains(secret)) << secret;
    // Operation names are still logged.
    EXPECT_TRUE(capture.contains("Echo"));
}

TEST_F(Exchange, DeviceIdentityAndAddress) {
    exchange(echo());
    auto first = sim_->exchanges().back().request;
    ASSERT_TRUE(first);
    EXPECT_EQ(*first->attribute("userIP"), "127.0.0.1");  // no en0 address
    // The 36-character serial number is then compared across a change of address below.
    EXPECT_EQ(first->attribute("mobileSerialNum")->size(), 36u);
    EXPECT_EQ(*first->attribute("osType"), "iOS8.0");

    platform::device::DeviceInfo::Values device;
    device.interfaces.emplace();
    (*device.interfaces)["en0"] = {"192.168.1.5", "10.1.2.3"};
    platform::device::DeviceInfo::setValues(device);
    platform::store::UserDefaults::standard().reload();
    exchange(echo());
    auto second = sim_->exchanges().back().request;
    EXPECT_EQ(*second->attribute("userIP"), "10.1.2.3");  // the last one listed
    // The device serial number stays the same when the address changes.
    EXPECT_EQ(*second->attribute("mobileSerialNum"), *first->attribute("mobileSerialNum"));
}

TEST_F(Exchange, TheEnvelopeOfThisMomentCarriesTheStoredFacts) {
    exchange(echo({{"serial", "41"}}));
    app::UserBaseData::current()->setMobileNo(std::string("13900000000"));
    // After a reply of 41, the facts hold serial 42, the session number set just above and the
    // fixture's signing key.
    auto facts = app::XML::currentFacts();
    EXPECT_EQ(facts.version, "2.0.6");
    EXPECT_EQ(facts.systemVersion, "8.0");
    EXPECT_EQ(facts.userIP, "127.0.0.1");
    EXPECT_EQ(facts.sessionMobileNo, "13900000000");
    EXPECT_EQ(facts.serial, 42);
    EXPECT_EQ(facts.signingKey, key_);
    auto dict = echo();
    // xmlDataWithDict must give the same text as envelope with the facts of this moment.
    EXPECT_EQ(app::XML::xmlDataWithDict(dict), app::XML::envelope(dict, facts));
}

TEST_F(Exchange, DateAndTimeAreInTheDeviceTimeZone) {
    platform::text::ScopedDateSettings zone("Asia/Tokyo", "zh_CN");  // 2027-01-01 00:00 UTC is 09:00 there
    exchange(echo());
    auto sent = sim_->exchanges().back().request;
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->value("transDate"), "20270101");
    EXPECT_EQ(sent->value("transTime"), "090000");
}

TEST_F(Exchange, StartupBuildersAsTheServerSeesThem) {
    auto recorder = std::make_shared<Recorder>();
    auto request = app::Request::initWithDelegate(recorder);
    request->userAgreement();
    request->ClientUpdateInstrVersion("1.0.0", "json");
    // Both builders are sent at once and their replies may arrive in either order. The loop waits
    // for two, and the codes are compared as a set.
    ASSERT_TRUE(platform::runMainUntil([&] { return recorder->replies->size() == 2; }));
    auto sent = sim_->exchanges();
    ASSERT_EQ(sent.size(), 2u);
    std::map<std::string, sim::Envelope> byOp;
    for (const auto& e : sent) byOp.emplace(e.operation, *e.request);
    EXPECT_EQ(*byOp.at("UserAgreement").attribute("token"), "0000");
    // Four children are the fixed transLogNo, transDate, transTime and sign elements; the
    // agreement request adds none of its own.
    EXPECT_EQ(byOp.at("UserAgreement").children.size(), 4u);
    // ClientUpdateInstrVersion goes out as operation ClientUpdate2, with its two arguments as
    // instrVersion and dateType.
    EXPECT_EQ(byOp.at("ClientUpdate2").value("instrVersion"), "1.0.0");
    EXPECT_EQ(byOp.at("ClientUpdate2").value("dateType"), "json");
    std::set<int> codes;
    for (const auto& [reply, code] : *recorder->replies) codes.insert(code);
    EXPECT_EQ(codes, (std::set<int>{3, 40}));
}

}  // namespace
}  // namespace gatewaytest
