/*
 * Names each alternative of Value by its variant index; the table order must match Value's.
 */
#include "sdk/mx/model/Value.h"

namespace mx {

const char* valueClassName(const Value& v) {
    static constexpr const char* kNames[] = {"(null)", "NSNumber",        "NSData",  "NSString",
                                             "NSDate", "NSDecimalNumber", "NVColor", "UIImage"};
    return kNames[v.index()];
}

}  // namespace mx
