// The operations the application's start-up sends: the user agreement and the client-update
// instruction.
#include "sim/platform/PlatformData.h"
#include "sim/platform/PlatformSim.h"

namespace sim {

void registerStartupOperations(PlatformSim& sim) {
    sim.setAgreementInfo(nlohmann::ordered_json{
        {"website", "http://127.0.0.1/"},
        {"customerService", kHotline},
        {"shortCompary", "示例支付"},
        {"company", "示例支付科技有限公司"},
        {"email", "service@example.com"},
        {"download", "http://127.0.0.1/download"},
        {"client_version", "2.0.6"},
        {"posDevice", "111111"},
    });
    sim.setClientUpdate(nlohmann::ordered_json{
        {"version", "1.0.0"},
        {"updateUrl", "http://127.0.0.1/download"},
        {"must", "n"},
        {"notes", nlohmann::ordered_json::array({"修复已知问题", "提升稳定性"})},
    });

    // data.agreementInfo holds the company contacts and the allowed reader kinds.
    sim.addOperation("UserAgreement", [](const Envelope&, Reply& reply, PlatformSim& sim) {
        nlohmann::ordered_json data = nlohmann::ordered_json::object();
        auto info = sim.agreementInfo();
        if (!info.is_null()) data["agreementInfo"] = info;
        reply.setData(data);
    });

    // data.summary announces the latest client; each top-level resultBean carries one line of
    // its update notes.
    sim.addOperation("ClientUpdate2", [](const Envelope&, Reply& reply, PlatformSim& sim) {
        auto update = sim.clientUpdate();
        nlohmann::ordered_json summary = nlohmann::ordered_json::object();
        for (const char* key : {"version", "updateUrl", "must"})
            if (update.contains(key)) summary[key] = update[key];
        reply.setData({{"summary", summary}});
        if (auto notes = update.find("notes"); notes != update.end() && notes->is_array())
            for (const auto& note : *notes) reply.root.add("resultBean").add("updateContent", note.get<std::string>());
    });
}

}  // namespace sim
