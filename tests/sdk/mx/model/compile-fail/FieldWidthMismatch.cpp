// Field tables that must not compile: each test build defines one MX_CASE, and the test passes
// when the compiler refuses the table with the expected message.
#include "sdk/mx/model/NVDateSerializer.h"
#include "sdk/mx/model/NVDeviceCommand.h"
#include "sdk/mx/model/NVIntegerSerializer.h"

namespace mx {

class Probe : public Command<Probe> {
  public:
    static constexpr CommandCode kCode{"00B0"};
    using Response = NVAbstractSuccessResponse;
    static constexpr auto instructionFields() {
#if MX_CASE == 1  // a 1-byte integer in a 2-byte field
        return fieldTable(MX_FIELD(number, NVIntegerSerializer, "数", 0, fixLen(2)));
#elif MX_CASE == 2  // a 14-digit date in a 12-byte field
        return fieldTable(MX_FIELD(when, NVDateSerializer, "时间", 0, fixLen(12)));
#elif MX_CASE == 3  // a mismatch mark on a field that fits
        return fieldTable(MX_FIELD_WIDTH_MISMATCH(number, NVIntegerSerializer, "数", 0, fixLen(1), "fits"));
#elif MX_CASE == 4  // a mismatch mark without a reason
        return fieldTable(MX_FIELD_WIDTH_MISMATCH(number, NVIntegerSerializer, "数", 0, fixLen(2), ""));
#else               // the control: a table that compiles
        return fieldTable(MX_FIELD(number, NVInteger2Serializer, "数", 0, fixLen(2)),
                          MX_FIELD(padded, NVIntegerSerializer, "数", 1, fixLen(2).padLeft(0x00)),
                          MX_FIELD_WIDTH_MISMATCH(wide, NVIntegerSerializer, "数", 2, fixLen(3), "a reason"));
#endif
    }
    std::int32_t number = 0;
    std::int32_t padded = 0;
    std::int32_t wide = 0;
    std::optional<Date> when;
};

const NVCommandDescription& probe = describeCommand<Probe>();

}  // namespace mx
