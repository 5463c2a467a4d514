/*
 * Builds EMV transaction elements as hex TLV text: the constructor stamps date and time from the
 * local clock, each setter rebuilds one element behind its byte count, and getString puts a total
 * byte count before the four joined elements.
 */
#include "sdk/itavo/Transactioninfo.h"

#include "platform/core/Clock.h"
#include "platform/text/DateFormat.h"

#include <cstdio>

namespace itavo {
namespace {

std::string countByte(std::size_t n) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02zx", n);
    return buf;
}

}  // namespace

std::string localDateTimeDigits() {
    const platform::WallTime now = platform::wallNow();
    return platform::text::formatDate("yyyyMMdd", now) + platform::text::formatDate("HHmmss", now);
}

Transactioninfo::Transactioninfo() { inits(); }

void Transactioninfo::inits() {
    std::string now = localDateTimeDigits();
    date_ = "9A04" + now.substr(0, 8);
    time_ = "9F2103" + now.substr(8, 6);
    type_ = "9C0100";
    currencyCode_ = "5F2A020156";
}

void Transactioninfo::setCurrencyCode(const std::string& code) {
    // The count is half the hex length: "0156" gives 02, so "5F2A020156".
    currencyCode_ = "5F2A" + countByte(code.size() / 2) + code;
}

void Transactioninfo::setTransactionNum(const std::string& number) {
    transactionNum_ = number.size() < 2 ? std::string() : "9F41" + countByte(number.size() / 2) + number;
}

std::string Transactioninfo::getString() const {
    std::string t = date_ + time_ + type_ + currencyCode_;
    // With the defaults the four elements are 12 + 12 + 6 + 10 = 40 hex characters, 20 bytes, so
    // the prefix is "14".
    return countByte(t.size() / 2) + t;
}

}  // namespace itavo
