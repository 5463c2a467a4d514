// One transaction's details, from "data" / "resultBean" of the record-detail reply.
#pragma once

#include <string>
#include <vector>

#include "app/data/ReplyValue.h"

namespace app {

// Each member gets a getter and a setter from MPOS_PROPERTY. The dictionary constructor fills the
// ten texts.
class TransactionDetailsData : public BaseData {
  public:
    // An empty record: every text is absent and detailArr is empty.
    TransactionDetailsData() = default;
    // `data` is the "resultBean" dictionary.
    explicit TransactionDetailsData(const Dict& data);

    // Each trailing comment names the reply key the constructor's table copies into that member,
    // so the two must agree.
    MPOS_PROPERTY(Text, tradeName, setTradeName)                  // "transName"
    MPOS_PROPERTY(Text, payerName, setPayerName)                  // "payUserName"
    MPOS_PROPERTY(Text, payeeName, setPayeeName)                  // "receiptsUserName"
    MPOS_PROPERTY(Text, transactionAmount, setTransactionAmount)  // "amount"
    MPOS_PROPERTY(Text, poundage, setPoundage)                    // "fee"
    MPOS_PROPERTY(Text, transactionStatus, setTransactionStatus)  // "status"
    MPOS_PROPERTY(Text, methodOfPayment, setMethodOfPayment)      // "payType"
    MPOS_PROPERTY(Text, tradingTime, setTradingTime)              // "localTime"
    MPOS_PROPERTY(Text, tradingDate, setTradingDate)              // "localDate"
    MPOS_PROPERTY(Text, typeimage, setTypeimage)                  // "icon"
    MPOS_PROPERTY(std::vector<Dict>, detailArr, setDetailArr)

  private:
    Text tradeName_;
    Text payerName_;
    Text payeeName_;
    Text transactionAmount_;
    Text poundage_;
    Text transactionStatus_;
    Text methodOfPayment_;
    Text tradingTime_;
    Text tradingDate_;
    Text typeimage_;
    // The constructor reads no reply key into this member; it stays empty until setDetailArr() is
    // called.
    std::vector<Dict> detailArr_;
};

}  // namespace app
