// The envelope's cost beside the exchange it rides on: building and signing a sign-in
// envelope, reading a sign-in reply, a 100-record list reply, and replies of 40,000 distinct
// element names and of a JSON object of 40,000 keys (reading is linear in the reply's size),
// and one loopback round trip to the platform simulator for scale; the list reply's share of a
// round trip is timed in turns with it, beside libxml2's own parse of the same reply.
#include <benchmark/benchmark.h>

#include <libxml/parser.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/config/AppConfig.h"
#include "app/gateway/XML.h"
#include "platform/core/RunLoop.h"
#include "platform/core/TestLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/store/Sandbox.h"
#include "sim/platform/PlatformSim.h"
#include "tests/app/gateway/FixedFacts.h"

namespace {

const char kKey[] = "b3nchk3yb3nchk3yb3nchk3yb3nch001";

app::EnvelopeFacts facts() { return gatewaytest::fixedFacts(kKey); }

std::string loginReply() {
    return R"(<?xml version="1.0" encoding="UTF-8"?><Rolvo application="UserLogin.Rsp"><respCode>0000</respCode>)"
           R"(<respDesc>交易成功</respDesc><transLogNo>000042</transLogNo><mobileNo>13800138000</mobileNo>)"
           R"(<token>7F3A9C0E2B4D6F8A1C3E5A7B9D0F2E4C</token><userName>张三</userName><userType>01</userType>)"
           R"(<customerId>C0000001</customerId></Rolvo>)";
}

std::string listReply(int records) {
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><Rolvo application="RecordList.Rsp">)"
                      R"(<respCode>0000</respCode><respDesc>交易成功</respDesc><transLogNo>000042</transLogNo>)";
    for (int i = 0; i < records; ++i) {
        std::string id = std::to_string(100000 + i);
        xml += "<resultBean><recordID>" + id + "</recordID><orderId>2027010108" + id +
               "</orderId><orderAmt>12345</orderAmt><orderDesc>手机充值</orderDesc><payType>01</payType>"
               "<status>00</status><transDate>20270101</transDate><transTime>080000</transTime>"
               "<cardNo>6222********1234</cardNo><merchantId>M0001</merchantId></resultBean>";
    }
    return xml + "</Rolvo>";
}

// 40,000 distinct empty sibling elements (about 350 KB).
std::string distinctNamesReply(int names) {
    std::string xml = R"(<?xml version="1.0"?><Rolvo><respCode>0000</respCode>)";
    for (int i = 0; i < names; ++i) xml += "<e" + std::to_string(i) + "/>";
    return xml + "</Rolvo>";
}

// A <data> JSON object of 40,000 keys (about 550 KB).
std::string jsonKeysReply(int keys) {
    std::string xml = R"(<?xml version="1.0"?><Rolvo><respCode>0000</respCode><data>{)";
    for (int i = 0; i < keys; ++i) xml += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    return xml + "}</data></Rolvo>";
}

void BM_LoginEnvelopeBuildAndSign(benchmark::State& state) {
    app::RequestDict dict{{"application", "UserLogin"},
                          {"token", "0000"},
                          {"mobileNo", "13800138000"},
                          {"password", std::string(256, 'A')},
                          {"encodetype", "userpassword"}};
    auto f = facts();
    f.sessionMobileNo = "13800138000";
    for (auto _ : state) benchmark::DoNotOptimize(app::signedEnvelope(app::XML::envelope(dict, f), kKey));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoginEnvelopeBuildAndSign);

void BM_ReplyParse(benchmark::State& state, const std::string& xml) {
    for (auto _ : state) benchmark::DoNotOptimize(app::XML::deXMLWithString(xml));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(xml.size()));
}
BENCHMARK_CAPTURE(BM_ReplyParse, login, loginReply());
BENCHMARK_CAPTURE(BM_ReplyParse, list100, listReply(100));
BENCHMARK_CAPTURE(BM_ReplyParse, names40000, distinctNamesReply(40'000));
BENCHMARK_CAPTURE(BM_ReplyParse, jsonKeys40000, jsonKeysReply(40'000));

// The simulator on loopback with two operations: one that answers with an empty success and
// one that answers with the 100 records of listReply().
struct EchoPlatform {
    platform::store::ScopedSandbox sandbox;
    sim::PlatformSim sim{[] {
        sim::SimOptions options;
        options.signingKey = kKey;
        return options;
    }()};
    platform::HttpRequest echo, list;
    std::string lastReply;  // the body of the last reply

    EchoPlatform() {
        platform::RunLoop::bindMainThread();
        sim.start();
        sim.addOperation("Echo", [](const sim::Envelope&, sim::Reply&, sim::PlatformSim&) {});
        sim.addOperation("RecordList", [](const sim::Envelope&, sim::Reply& reply, sim::PlatformSim&) {
            for (int i = 0; i < 100; ++i) {
                std::string id = std::to_string(100000 + i);
                auto& bean = reply.root.add("resultBean");
                for (const auto& [name, value] : {std::pair<const char*, std::string>{"recordID", id},
                                                  {"orderId", "2027010108" + id},
                                                  {"orderAmt", "12345"},
                                                  {"orderDesc", "手机充值"},
                                                  {"payType", "01"},
                                                  {"status", "00"},
                                                  {"transDate", "20270101"},
                                                  {"transTime", "080000"},
                                                  {"cardNo", "6222********1234"},
                                                  {"merchantId", "M0001"}})
                    bean.add(name, value);
            }
        });
        for (auto [request, operation] : {std::pair{&echo, "Echo"}, std::pair{&list, "RecordList"}}) {
            request->url = sim.baseUrl() + "/unifiedAction.do";
            request->headers = {{"Content-Type", "application/x-www-form-urlencoded;charset=UTF-8"}};
            request->body =
                "requestXml=" +
                app::signedEnvelope(app::XML::envelope({{"application", operation}, {"token", "0000"}}, facts()), kKey);
        }
    }
    ~EchoPlatform() { sim.stop(); }

    // One signed envelope posted and its reply back on the main loop.
    bool roundTrip(const platform::HttpRequest& request) {
        std::optional<platform::HttpResponse> response;
        platform::HttpClient::post(request, [&](platform::HttpResponse r) { response = std::move(r); });
        platform::runMainUntil([&] { return response.has_value(); });
        if (!response || response->outcome != platform::HttpOutcome::Success) return false;
        lastReply = std::move(response->body);
        return true;
    }
};

// libxml2's parse of `xml` with the reader's options and handlers that keep nothing: the least a
// reader built on it can cost. True when the reply parsed.
bool parseOnly(const std::string& xml) {
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return false;
    std::memset(ctxt->sax, 0, sizeof(xmlSAXHandler));
    ctxt->sax->initialized = XML_SAX2_MAGIC;
    ctxt->sax->startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int,
                                   int, const xmlChar**) {};
    ctxt->sax->endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) {};
    ctxt->sax->characters = [](void*, const xmlChar*, int) {};
    ctxt->sax->ignorableWhitespace = ctxt->sax->characters;
    ctxt->sax->cdataBlock = ctxt->sax->characters;
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOENT;
    xmlFreeDoc(xmlCtxtReadMemory(ctxt, xml.data(), static_cast<int>(xml.size()), "reply.xml", "UTF-8", options));
    const bool parsed = ctxt->wellFormed;
    xmlFreeParserCtxt(ctxt);
    return parsed;
}

void BM_LoopbackRoundTrip(benchmark::State& state) {
    EchoPlatform platform;
    for (auto _ : state)
        if (!platform.roundTrip(platform.echo)) state.SkipWithError("no reply");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopbackRoundTrip)->UseRealTime();

// Reading a 100-record list reply as a share of a loopback round trip: of the empty echo's, and
// of the one that fetches that very list, whose reply body is what gets read. The three are timed
// in turns so that a change in the machine's load touches them alike. A loaded machine stretches
// a round trip (four threads wait for their turn) far more than a read on one thread, so the
// shares are given from the medians and from the quickest of each, the latter being the nearest
// a run comes to a quiet machine. libxml2's own parse of the reply, timed in the same turns, is
// the floor under any reader built on it.
void BM_List100ShareOfRoundTrip(benchmark::State& state) {
    EchoPlatform platform;
    using Clock = std::chrono::steady_clock;
    auto micros = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
    std::vector<double> echoes, lists, reads, parses;
    constexpr int kReads = 10;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!platform.roundTrip(platform.echo)) state.SkipWithError("no reply");
        auto echoed = Clock::now();
        if (!platform.roundTrip(platform.list)) state.SkipWithError("no list");
        auto listed = Clock::now();
        for (int i = 0; i < kReads; ++i) {
            auto reply = app::XML::deXMLWithString(platform.lastReply);
            if (reply["resultBean"].size() != 100) state.SkipWithError("list not read");
            benchmark::DoNotOptimize(reply);
        }
        auto read = Clock::now();
        for (int i = 0; i < kReads; ++i)
            if (!parseOnly(platform.lastReply)) state.SkipWithError("list not parsed");
        auto end = Clock::now();
        echoes.push_back(micros(echoed - start));
        lists.push_back(micros(listed - echoed));
        reads.push_back(micros(read - listed) / kReads);
        parses.push_back(micros(end - read) / kReads);
    }
    if (reads.empty()) return;
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    auto quickest = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    const double echo = median(echoes), list = median(lists), read = median(reads), parse = median(parses);
    const double quickEcho = quickest(echoes), quickList = quickest(lists), quickRead = quickest(reads),
                 quickParse = quickest(parses);
    state.counters["echo_us"] = echo;
    state.counters["list_trip_us"] = list;
    state.counters["read_us"] = read;
    state.counters["read_pct_of_echo"] = 100 * read / echo;
    state.counters["read_pct_of_list_trip"] = 100 * read / list;
    state.counters["quickest_echo_us"] = quickEcho;
    state.counters["quickest_list_trip_us"] = quickList;
    state.counters["quickest_read_us"] = quickRead;
    state.counters["quickest_pct_of_echo"] = 100 * quickRead / quickEcho;
    state.counters["quickest_pct_of_list_trip"] = 100 * quickRead / quickList;
    state.counters["libxml2_parse_us"] = parse;
    state.counters["libxml2_parse_pct_of_echo"] = 100 * parse / echo;
    state.counters["quickest_libxml2_parse_us"] = quickParse;
    state.counters["quickest_libxml2_parse_pct_of_echo"] = 100 * quickParse / quickEcho;
}
BENCHMARK(BM_List100ShareOfRoundTrip)->UseRealTime();

}  // namespace
