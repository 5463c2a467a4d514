// The fixed result record both Itavo answer parsers fill. It is zeroed before every answer
// and lent to the listener for the duration of one call; the listener copies what it keeps.
// Every "...Len" field counts the bytes actually present in its field (never more than the
// field holds). Up to `cardnoLen` … `cdmwLen` the data comes first and its length later;
// from `carddateLen` on each length comes just before its data.
#pragma once

#include <cstdint>

namespace itavo {

struct SwiperResult {
    char raw[1024];  // the answer frame as received (cut at 1,024 bytes)
    int rawLen;
    int status;                 // status byte (frame offset 6), rewritten by a few answers
    unsigned char classSub[2];  // class (offset 4), sub-command (offset 5)
    char psamno[100];           // PSAM number
    int psamnoLen;
    char pan[20];  // card number as 8 BCD bytes
    int panLen;
    char hardSerialNo[40];  // reader hardware serial number
    int hardSerialNoLen;
    char cardPlaintext[50];  // card number as text
    char cardPlaintextLen;
    char cardEncryption[50];  // encrypted card number
    char cardEncryptionLen;
    char trackEncryption[200];
    int trackEncryptionLen;
    char trackPlaintext[200];
    int trackPlaintextLen;
    char TrackA[200];  // first track split from `trackPlaintext`
    int TrackALen;
    char TrackB[200];  // second track
    int TrackBLen;
    char pin[50];  // encrypted PIN block
    int pinLen;
    char macCopy[100];  // second copy of a MAC answer (BLE parser only)
    int macCopyLen;
    bool macOk;        // MAC check result
    char vtData[200];  // first field of the 02 12 answer
    int vtDataLen;
    char vtExtra[100];  // second field of the 02 12 answer
    int vtExtraLen;
    char input[100];  // user input (02 87)
    int inputLen;
    char spare1[100];
    char spare2[200];
    char spare3[200];
    char rand[20];  // random returned with a card read
    char spare4[20];
    char cardno[40];  // card number data (03 00, 02 93, 02 A0)
    char cdmw[500];   // encrypted track block
    int track1Len;
    int track2Len;
    int track3Len;
    int randLen;
    int spare5;
    int cardnoLen;
    int cdmwLen;
    char ksn[40];  // key serial number
    int ksnLen;
    char ver[20];  // reader version text
    int verLen;
    char mac[50];
    int macLen;
    int carddateLen;
    char carddate[4];  // card expiry
    int data55Len;
    char data55[300];  // IC card field-55 data
    int xulieDataLen;
    char xulieData[16];  // IC card sequence number
    int cvmDataLen;
    char cvmData[3];    // cardholder verification result
    char desData[100];  // DES result (02 04, 02 22)
    int desDataLen;
    int ordersLen;            // 02 FF data bytes held in `Return_orders`
    int ordersIndex;          // 02 FF index byte
    char Return_orders[500];  // 02 FF data
    int icResult;             // 09 23 result byte
    int icScriptLen;          // script bytes held after the length byte of `icScript`
    char icScript[20];        // 09 23 script result
    int icDataLen;
    char icData[255];  // 09 23 data
    int paramLen;
    char param[500];  // 09 22 answer data
    int deviceKindLen;
    char deviceKind[2];  // reader kind byte (09 1B)
    int cardTypeLen;
    char cardType[2];  // card type byte (02 A0)
    int bleNameLen;
    char bleName[100];  // reader Bluetooth name
    int bleMacLen;
    char bleMac[100];  // reader Bluetooth address
    int bleVerLen;
    char bleVer[100];  // reader Bluetooth version
    int verDateLen;
    char verDate[100];  // reader version date
    int termFlag1;      // 09 1B flag byte, bit 0
    int termFlag8;      // bit 3
    int termFlag4;      // bit 2
    int termFlag2;      // bit 1
    int dateTimeLen;
    char dateTime[10];  // reader date-time (09 32)
    int deviceDataLen;
    char deviceData[1024];  // data read from the reader (09 34)
    int flowNumberLen;
    char flowNumber[100];  // reader serial number counter (09 35)
    int storedDataLen;
    char storedData[200];  // stored data (09 36)
    int enPinLen;
    char enPin[200];  // encrypted PIN of 02 20
};

}  // namespace itavo
