// The Dacoria reader's card dictionary as a record, and the card-data record the screens get
// from it. The driver finishes the "FF00" text itself (`encTrackAll` for a stripe read,
// `encICAll` for a chip read); nothing here changes it.
#pragma once

#include <map>
#include <string>

#include "readers/CardInfoModel.h"

namespace readers {

struct DCBTDataModel {
    std::string track3Length;
    std::string expiryDate;
    std::string ksn;
    std::string mac;
    std::string cardNum;
    std::string cardSerial;
    std::string encTrack;
    std::string encTrack2;
    std::string track1Length;
    std::string emvDataInfo;
    std::string cardType;  // "0" magnetic stripe, "1" chip
    std::string track2Length;
    std::string randomNumber;
    std::string psamNo;
    std::string pan;
    std::string encTrackAll;
    std::string emv55DataInfo;
    std::string encICAll;

    // Each field from the entry of the same key; absent keys leave it empty.
    static DCBTDataModel initDCBTDataModelWithDict(const std::map<std::string, std::string>& dict);
};

// `cardInfo` is `encTrackAll` (card type "0") or `encICAll` ("1"), unset for another type;
// `data55` is `emvDataInfo` or `emv55DataInfo` alike, empty otherwise; the track lengths are
// the decimal texts of the numbers their texts start with; `cardNO` and `cardNum` both the
// card number; `hasPassword` set.
CardInfoModel cardInfoModelOf(const DCBTDataModel& data);

}  // namespace readers
