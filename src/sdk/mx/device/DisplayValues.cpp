/*
 * Builds the description strings of the display values. Each joins its parts with commas inside a
 * tag, and pictures nest their point descriptions and a hexadecimal colour text.
 */
#include "sdk/mx/device/DisplayValues.h"

#include "sdk/mx/model/NVISOUtils.h"

namespace mx {

namespace {

// Adds a comma only once out holds text, so {"3","4"} gives "3,4". An empty first part loses its
// comma, so {"","4"} gives "4".
std::string join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += ',';
        out += p;
    }
    return out;
}

}  // namespace

std::string NVPoint::description() const { return "point(" + join({std::to_string(x), std::to_string(y)}) + ")"; }

std::string NVFontSize::description() const {
    return "fontsize(" +
           join({std::to_string(chineseCharWidth), std::to_string(chineseCharHeight), std::to_string(charWidth),
                 std::to_string(charHeight)}) +
           ")";
}

std::string NVLCDClass::description() const {
    return "LCDClass(" + join({std::to_string(width), std::to_string(height), std::to_string(screenType)}) + ")";
}

std::string colorDescription(const NVColor& color) {
    return "<NVColor: " + NVISOUtils::hexStringWithData(color.colorValue()) + ">";
}

// Describes only the position and size; the image itself never appears in the text.
std::string NVPicBitmap::description() const {
    return "picBitmap(" + join({startPoint_.description(), std::to_string(width), std::to_string(height)}) + ")";
}

std::string NVPicLine::description() const {
    return "picLine(" + join({startPoint_.description(), endPoint.description(), colorDescription(color)}) + ")";
}

std::string NVPicRectangle::description() const {
    return "picRectangle(" +
           join({startPoint_.description(), std::to_string(width), std::to_string(height), colorDescription(color),
                 std::to_string(filledType)}) +
           ")";
}

}  // namespace mx
