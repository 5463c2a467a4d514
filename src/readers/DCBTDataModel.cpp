/*
 * Copies the reader's string dictionary into a DCBTDataModel, then maps that onto the record the
 * screens get. Which packed text and which field-55 value are used depends on cardType. The track
 * lengths are normalised to plain int text.
 */
#include "readers/DCBTDataModel.h"

#include <algorithm>
#include <climits>

#include "platform/text/LeadingNumber.h"

namespace readers {
namespace {

// The text's leading integer as an int (0 when it has none), as decimal text.
std::string intText(const std::string& text) {
    // "12abc" gives "12", and a text with no leading integer gives "0". A value outside int range
    // is clamped, so "99999999999" gives "2147483647".
    const long long value = platform::text::leadingInteger(text).value_or(0);
    return std::to_string(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace

DCBTDataModel DCBTDataModel::initDCBTDataModelWithDict(const std::map<std::string, std::string>& dict) {
    // A missing key and a key with an empty value both give an empty field.
    auto at = [&dict](const char* key) {
        auto it = dict.find(key);
        return it == dict.end() ? std::string() : it->second;
    };
    DCBTDataModel m;
    m.track3Length = at("track3Length");
    m.expiryDate = at("expiryDate");
    m.ksn = at("ksn");
    m.mac = at("mac");
    m.cardNum = at("cardNum");
    m.cardSerial = at("cardSerial");
    m.encTrack = at("encTrack");
    m.encTrack2 = at("encTrack2");
    m.track1Length = at("track1Length");
    m.emvDataInfo = at("emvDataInfo");
    m.cardType = at("cardType");
    m.track2Length = at("track2Length");
    m.randomNumber = at("randomNumber");
    m.psamNo = at("psamNo");
    m.pan = at("pan");
    m.encTrackAll = at("encTrackAll");
    m.emv55DataInfo = at("emv55DataInfo");
    m.encICAll = at("encICAll");
    return m;
}

// A cardType other than "0" or "1" leaves cardInfo and data55 empty while the other fields are
// still filled. ksn, encTrack2, psamNo, pan and track1Length are not carried over.
CardInfoModel cardInfoModelOf(const DCBTDataModel& d) {
    CardInfoModel m;
    if (d.cardType == "0") {
        m.cardInfo = d.encTrackAll;
        m.data55 = d.emvDataInfo;
    } else if (d.cardType == "1") {
        m.cardInfo = d.encICAll;
        m.data55 = d.emv55DataInfo;
    }
    m.track = d.encTrack;
    m.track2Lenght = intText(d.track2Length);
    m.track3Lenght = intText(d.track3Length);
    m.random = d.randomNumber;
    m.cardNO = d.cardNum;
    m.cardNum = d.cardNum;
    m.expiryDate = d.expiryDate;
    m.mac = d.mac;
    m.sequensNo = d.cardSerial;
    m.hasPassword = true;
    return m;
}

}  // namespace readers
