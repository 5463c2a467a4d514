// Reads the barcodes and QR codes in a picture, over zbar: what the camera's code scanner and
// the photo-library decoding see in a frame.
#pragma once

#include <string>
#include <vector>

#include "platform/image/Image.h"

namespace platform::device {

struct DecodedCode {
    std::string text;       // the code's data (a QR code's text in UTF-8)
    std::string symbology;  // zbar's name of the code type: "QR-Code", "EAN-13", "CODE-128", ...
    // The top-left corner of the code's bounding box, in pixels of the picture.
    int x = 0;
    int y = 0;
};

// Every code found in `picture` (transparent pixels read as white), in reading order: by the
// quarter of the picture's height their tops lie in, top first, and within a quarter left to
// right. Empty when the picture has no pixels or holds no code it can read.
std::vector<DecodedCode> readCodes(const image::Image& picture);

}  // namespace platform::device
