#include "StartupCheck.h"

#include "app/data/BaseData.h"
#include "app/gateway/XML.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HttpClient.h"

namespace mpos {

namespace {

// What the platform said to an exchange that it refused: its respCode and respDesc; empty when
// it accepted the request (or the reply is no envelope).
std::string refusal(const platform::HttpResponse& r) {
    auto reply = app::XML::deXMLWithString(r.body);
    auto code = app::BaseData::textEntry(reply, "respCode");
    if (!code || *code == "0000") return {};
    std::string operation = app::BaseData::textEntry(reply, "application").value_or("a request");
    if (operation.ends_with(".Rsp")) operation.resize(operation.size() - 4);
    return "the payment platform refused " + operation + ": " +
           app::BaseData::textEntry(reply, "respDesc").value_or("(no reason given)") + " (respCode " + *code + ")";
}

}  // namespace

StartupCheck::StartupCheck(std::function<void(const std::string&)> ended) : onEnded_(std::move(ended)) {
    platform::HttpClient::setObserver([this](const platform::HttpRequest& request, const platform::HttpResponse& r) {
        if (ended_) return;
        if (r.outcome == platform::HttpOutcome::Success || r.outcome == platform::HttpOutcome::UndecodableContent)
            seen(refusal(r), true);
        else
            seen(request.url + ": " + r.error + " (" + std::to_string(r.errorCode) + ")", false);
        // The reply's completion runs after this and may send the next exchange: look once it
        // has run.
        if (platform::HttpClient::inFlight() != 0 || checking_) return;
        checking_ = true;
        platform::postMain([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired()) return;
            checking_ = false;
            if (ended_ || platform::HttpClient::inFlight() != 0) return;
            ended_ = true;
            if (onEnded_) onEnded_(failure());
        });
    });
}

StartupCheck::~StartupCheck() { platform::HttpClient::setObserver(nullptr); }

void StartupCheck::seen(const std::string& why, bool answered) {
    if (answered) ++answered_;
    if (firstFailure_.empty()) firstFailure_ = why;
}

std::string StartupCheck::failure() const {
    if (answered_ == 0)
        return "nothing reached the payment platform: " +
               (firstFailure_.empty() ? std::string("no request was sent") : firstFailure_);
    return firstFailure_;
}

}  // namespace mpos
