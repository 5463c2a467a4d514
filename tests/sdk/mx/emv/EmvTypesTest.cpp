// The EMV layer's error member and the records its listener reads.
#include <gtest/gtest.h>

#include "sdk/mx/emv/NVEmvCardInfo.h"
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

TEST(EmvTypes, CardInfoFromAFinishedTransaction) {
    NVEmvTransInfo info;
    info.cardNo = "6222021234567890123";
    info.interface_device_serial_number = "12345678";
    info.cardSequenceNumber = "1";
    info.cardExpirationDate = "251231";
    NVEmvCardInfo card(info.cardNo, info.interface_device_serial_number, info.cardSequenceNumber,
                       info.cardExpirationDate);
    EXPECT_EQ(card.cardNo, "6222021234567890123");
    EXPECT_EQ(card.card_sequence_number, "1");
    EXPECT_EQ(card.cardExpirationDate, "251231");
    EXPECT_EQ(card.cardBalance, std::nullopt);
}
