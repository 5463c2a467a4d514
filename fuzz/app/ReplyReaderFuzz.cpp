// The reply reader and the envelope writer under arbitrary bytes. Replies: whatever arrives
// reads as a dictionary (empty when unreadable), and its log line can be written. Envelopes:
// any text value travels through writing, signing, the platform's signature check and
// reading back unchanged, save values holding the signing key: signing replaces the key
// wherever it stands with the digest, in a value too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "app/gateway/LogRedaction.h"
#include "app/gateway/XML.h"
#include "platform/text/Encoding.h"
#include "sim/platform/Envelope.h"
#include "tests/app/gateway/FixedFacts.h"

namespace {

const char kKey[] = "fuzzk3yfuzzk3yfuzzk3yfuzzk3y0001";

// XML 1.0 text: no control characters besides tab, line feed and carriage return.
bool isXmlText(std::string_view text) {
    if (!platform::text::isValidUtf8(text)) return false;
    for (unsigned char c : text)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    return true;
}

void envelopeRoundTrip(std::string_view value) {
    app::RequestDict dict{{"application", "Fuzz"}, {"token", "0000"}};
    dict.set("value", std::string(value));
    std::string body = app::signedEnvelope(app::XML::envelope(dict, gatewaytest::fixedFacts(kKey)), kKey);
    if (!sim::verifySignature(body, kKey)) std::abort();
    auto decoded = sim::formDecode(body);
    std::string error;
    auto envelope = decoded ? sim::parseEnvelope(*decoded, error) : std::nullopt;
    if (!envelope) std::abort();
    // Carriage returns are line ends to an XML reader; everything else comes back as sent.
    std::string expected;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r') {
            if (i + 1 < value.size() && value[i + 1] == '\n') continue;
            expected += '\n';
        } else {
            expected += value[i];
        }
    }
    if (envelope->value("value") != expected && envelope->value("value") != value) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto reply = app::XML::deXMLWithData(std::span<const std::uint8_t>(data, size));
    if (!reply.is_object()) std::abort();
    (void)app::redactedForLog(reply);
    if (size <= 4096 && isXmlText(text) && text.find(kKey) == std::string_view::npos) envelopeRoundTrip(text);
    return 0;
}
