// Base of the records built from reply dictionaries: the reply's result code and message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace app {

using Text = std::optional<std::string>;

class BaseData {
  public:
    BaseData() = default;
    // Copies "respCode" and "respDesc"; an absent entry leaves the property absent.
    explicit BaseData(const nlohmann::ordered_json& dict);
    virtual ~BaseData() = default;

    const Text& respCode() const { return respCode_; }
    void setRespCode(Text v) { respCode_ = std::move(v); }
    const Text& respDesc() const { return respDesc_; }
    void setRespDesc(Text v) { respDesc_ = std::move(v); }

    // The text entry `key` of `dict` (a number gives its text): absent when `dict` is no object,
    // the entry is missing or holds something other than text or a number.
    static Text textEntry(const nlohmann::ordered_json& dict, std::string_view key);

  private:
    Text respCode_;
    Text respDesc_;
};

}  // namespace app
