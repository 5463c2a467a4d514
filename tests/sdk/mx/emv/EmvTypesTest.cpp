// The EMV layer's error member and the records its listener reads.
#include <gtest/gtest.h>

#include "sdk/mx/emv/NVEmvControllerListener.h"
#include "sdk/mx/emv/NVEmvTransferError.h"

using namespace mx;

TEST(EmvTypes, TransferErrorJoinsTheFamily) {
    ErrorPtr e = NVEmvTransferError::errorWithReason("emv transfer failed");
    EXPECT_EQ(e->code(), -107);
    EXPECT_EQ(e->domain(), "NVEmvTransferException");
    EXPECT_TRUE(isKindOf<NVDeviceRTError>(e));
    EXPECT_TRUE(kNVEmvTransferException.isKindOf(kNVDeviceRTException));
}
