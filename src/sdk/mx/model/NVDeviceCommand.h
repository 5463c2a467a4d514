// Reader commands. A command class declares, once, its two-byte code, its answer class and
// (when its body has fields) its field table; the payload codec builds every body and answer
// from those declarations:
//
//     class NVCmdSetIcCardType : public Command<NVCmdSetIcCardType> {
//     public:
//         static constexpr CommandCode kCode{"E102"};
//         using Response = NVCmdSetIcCardTypeResponse;
//         static constexpr auto instructionFields() {
//             return fieldTable(MX_FIELD(slot, NVICCardSlotSerializer, "卡槽类型", 0, fixLen(1)),
//                               MX_FIELD(iccardType, NVICCardClassSerializer, "卡类型", 1, fixLen(1)));
//         }
//         std::int32_t slot = 0;
//         std::int32_t iccardType = 0;
//     };
//
// A class may also name `using NotificationResponse = …;` for processing answers; without it they
// become NVAbstractNotificationResponse.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "sdk/mx/model/NVCommandDescription.h"
#include "sdk/mx/model/Wipe.h"

namespace mx {

// A command code as four hexadecimal digits, class byte first ("E102"); checked at compile time.
struct CommandCode {
    std::uint8_t cls = 0;
    std::uint8_t ins = 0;

    consteval CommandCode(const char (&hex)[5]) : cls(byteAt(hex, 0)), ins(byteAt(hex, 2)) {}  // NOLINT
    Bytes bytes() const { return Bytes{cls, ins}; }

  private:
    static consteval std::uint8_t digit(char c) {
        if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
        if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
        if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
        throw std::invalid_argument("a command code is four hexadecimal digits");
    }
    static consteval std::uint8_t byteAt(const char (&hex)[5], int i) {
        return static_cast<std::uint8_t>(digit(hex[i]) << 4 | digit(hex[i + 1]));
    }
};

// Marks a command object.
class NVDeviceCommand : public FieldHolder {
  public:
    // The description of the command's class; none for a class that declares no code.
    virtual const NVCommandDescription* commandDescription() const { return nullptr; }
    // Whether the body carries a secret in clear (a plain PIN): the link then wipes every copy of
    // the body and the frame it made once the frame is written.
    virtual bool carriesSecret() const { return false; }
    // Whether its answer carries a secret in clear (a typed password): the link then wipes the
    // frame it came in once the answer is made, and names no answer bytes in an error.
    virtual bool answerCarriesSecret() const { return false; }
    // Whether the command is still to go out. The link asks just before the write: a command no
    // longer wanted is never written and ends with the cancel answer; once written, the command
    // goes out before anything written after it.
    virtual bool stillWanted() const { return true; }
};

using CommandPtr = std::shared_ptr<NVDeviceCommand>;

// Base of the command classes; declares no code itself.
class NVCommonDeviceCommand : public NVDeviceCommand {};

class NVAbortable {
  public:
    virtual ~NVAbortable() = default;
    virtual void abort() = 0;
};

// Base of the commands a user may stop while they wait on the reader.
class NVAbortableDeviceCommand : public NVDeviceCommand, public NVAbortable {
  public:
    // Marks the command aborted, once. The first call asks the abort controller (when one is
    // set) to stop it only while its exchange runs: a command not yet sent is then never sent
    // (beginExchange refuses it), and one whose exchange ended stops nothing the device runs
    // later.
    void abort() override;
    bool isAbort() const;
    std::shared_ptr<NVAbortable> outAbortController() const;
    void setOutAbortController(std::shared_ptr<NVAbortable> controller);
    // The command that stops this one on the reader; none in the base.
    virtual CommandPtr abortCommand() const { return nullptr; }

    // The link's side: whether the exchange may start (false once aborted), marking it running;
    // and its end (answered, failed, timed out or cancelled).
    bool beginExchange();
    void endExchange();

  private:
    enum class Phase { waiting, running, ended };
    mutable std::mutex mutex_;
    bool isAbort_ = false;
    Phase phase_ = Phase::waiting;
    std::shared_ptr<NVAbortable> outAbortController_;
};

namespace detail {

template <class C>
std::vector<NVFieldDescription> describeFields() {
    if constexpr (requires { C::instructionFields(); }) {
        static const auto table = C::instructionFields();
        return fieldDescriptions(table);
    } else {
        return {};
    }
}

template <class R>
NVResponseDescription describeResponse() {
    static_assert(std::is_base_of_v<NVDeviceResponse, R>, "an answer class is a response");
    return NVResponseDescription([]() -> ResponsePtr { return std::make_shared<R>(); }, describeFields<R>());
}

template <class C>
auto notificationDescription() {
    if constexpr (requires { typename C::NotificationResponse; }) {
        return describeResponse<typename C::NotificationResponse>();
    } else {
        return describeResponse<NVAbstractNotificationResponse>();
    }
}

}  // namespace detail

// The description of command class C, built on first use (once, whatever the thread).
template <class C>
const NVCommandDescription& describeCommand() {
    static const NVCommandDescription description(C::kCode.bytes(), detail::describeResponse<typename C::Response>(),
                                                  detail::notificationDescription<C>(), detail::describeFields<C>());
    return description;
}

// Base of a concrete command class: answers its description and names it `Self` for its table.
template <class SelfT, class Base = NVCommonDeviceCommand>
class Command : public Base {
  public:
    const NVCommandDescription* commandDescription() const override { return &describeCommand<SelfT>(); }

  protected:
    using Self = SelfT;
};

}  // namespace mx
