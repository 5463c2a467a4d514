// The desktop's settings property, as any X client could publish it: no crash, no read past the
// end, and the same bytes read the same way twice.
#include <cstdint>
#include <cstdlib>

#include "platform/ui/display/XSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::ByteView bytes(data, size);
    if (platform::ui::display::xsettingsIntegers(bytes) != platform::ui::display::xsettingsIntegers(bytes))
        std::abort();
    return 0;
}
