#include "sdk/itavo/Transactioninfo.h"

#include "platform/core/Clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace itavo {
namespace {

std::string countByte(std::size_t n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02zx", n);
    return buf;
}

}  // namespace

std::string localDateTimeDigits() {
    std::time_t seconds = std::chrono::system_clock::to_time_t(platform::wallNow());
    std::tm local{};
    localtime_r(&seconds, &local);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%4ld%02d%02d%02d%02d%02d", static_cast<long>(local.tm_year) + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

Transactioninfo::Transactioninfo() { inits(); }

void Transactioninfo::inits() {
    std::string now = localDateTimeDigits();
    date_ = "9A04" + now.substr(0, 8);
    time_ = "9F2103" + now.substr(8, 6);
    type_ = "9C0100";
    currencyCode_ = "5F2A020156";
}

void Transactioninfo::setCurrencyCode(const std::string& code) { currencyCode_ = "5F2A" + countByte(code.size() / 2) + code; }

void Transactioninfo::setTransactionNum(const std::string& number) {
    transactionNum_ = number.size() < 2 ? std::string() : "9F41" + countByte(number.size() / 2) + number;
}

std::string Transactioninfo::getString() const {
    std::string t = date_ + time_ + type_ + currencyCode_;
    return countByte(t.size() / 2) + t;
}

}  // namespace itavo
