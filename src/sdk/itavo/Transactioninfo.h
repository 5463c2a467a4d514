// The EMV transaction data the 02 A0 card read carries: each field holds one complete TLV
// element as hex text; `getString` joins date, time, type and currency behind a count byte.
#pragma once

#include <string>

namespace itavo {

class Transactioninfo {
  public:
    // Today's values from the platform clock, in the device's time zone: date 9A, time 9F21, type 9C
    // (00, goods and services) and currency 5F2A (0156, yuan).
    Transactioninfo();
    void inits();

    void setDate(const std::string& yyMMdd) { date_ = "9A04" + yyMMdd; }
    void setTime(const std::string& hhmmss) { time_ = "9F2103" + hhmmss; }
    void setType(const std::string& type) { type_ = "9C01" + type; }
    void setCurrencyCode(const std::string& code);
    // Empty when `number` is shorter than 2 characters.
    void setTransactionNum(const std::string& number);
    // 14 digits, yyyyMMddHHmmss; used by the card read when its control bytes ask for it.
    void setDateTimeString(const std::string& value) { dateTimeString_ = value; }

    const std::string& date() const { return date_; }
    const std::string& time() const { return time_; }
    const std::string& type() const { return type_; }
    const std::string& currencyCode() const { return currencyCode_; }
    const std::string& transactionNum() const { return transactionNum_; }
    const std::string& dateTimeString() const { return dateTimeString_; }

    // "%02x" of the byte count of date + time + type + currency, then those four elements
    // (the transaction number is not part of it).
    std::string getString() const;

  private:
    std::string date_;
    std::string time_;
    std::string type_;
    std::string currencyCode_;
    std::string transactionNum_;
    std::string dateTimeString_;
};

// The local date and time now as 14 digits, yyyyMMddHHmmss.
std::string localDateTimeDigits();

}  // namespace itavo
