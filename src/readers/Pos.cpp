/*
 * Gives the base adapter its behaviour: the lifecycle calls only log, the headset check answers
 * false, and a card record is logged by its four-character tag and byte count alone. The delegate
 * sits behind a mutex, and detach sets its flag before taking the delegate out.
 */
#include "readers/Pos.h"

#include <algorithm>
#include <cstdio>

#include "platform/log/Log.h"
#include "readers/Log.h"

namespace readers {

Pos::Pos(std::shared_ptr<PosResponse> delegate) : delegate_(std::move(delegate)) { Log::show("initIRonSDK"); }

void Pos::startWithData(const PosStartData&) { Log::show("start"); }

void Pos::connect() { Log::show("connect"); }

void Pos::stop() { Log::show("stop"); }

void Pos::close() { Log::show("close"); }

bool Pos::hasHeadset() {
    Log::show("检查是否插入耳机");
    return false;
}

void Pos::posResponseDataWithCardInfoModel(const std::shared_ptr<CardInfoModel>& model) {
    // The text itself carries the encoded card number and tracks: only its tag and size.
    const std::string& info = model ? model->cardInfo : std::string();
    platform::log::info(kLogModule) << "Log: 卡信息 ----> " << info.substr(0, 4) << " ("
                                    << static_cast<long long>(info.size() / 2) << " bytes)";
}

std::string Pos::intToHexString(int value, int width) {
    char digits[40];
    // %0*X takes the clamped width as an argument; at most 32 digits fit the 40-byte buffer. For
    // example, 5 with width 2 gives "05", and 300 with width 2 gives "12C", uncut.
    std::snprintf(digits, sizeof digits, "%0*X", std::clamp(width, 0, 32), static_cast<unsigned>(value));
    return digits;
}

std::shared_ptr<PosResponse> Pos::delegate() const { return posDelegate(); }

void Pos::setDelegate(std::shared_ptr<PosResponse> delegate) {
    // Checked before the lock: once detach has run, no new delegate is stored.
    if (detached_) return;
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<PosResponse> Pos::posDelegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

void Pos::detach() {
    detached_ = true;
    // Declared before the lock, so the old delegate is released after the mutex unlocks and its
    // destructor never runs under it.
    std::shared_ptr<PosResponse> gone;
    std::lock_guard lock(mutex_);
    gone.swap(delegate_);
}

}  // namespace readers
