#include "platform/ui/display/XSettings.h"

namespace platform::ui::display {

namespace {

// Reads the property front to back; the first read past the end fails it, and every read after.
class Reader {
  public:
    Reader(ByteView bytes, bool msbFirst) : bytes_(bytes), msbFirst_(msbFirst) {}
    bool ok() const { return ok_; }
    std::uint32_t card(std::size_t size) {
        if (!take(size)) return 0;
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint32_t b = bytes_[at_ - size + i];
            v |= msbFirst_ ? b << (8 * (size - 1 - i)) : b << (8 * i);
        }
        return v;
    }
    // `n` bytes and the padding that brings them to a multiple of four.
    std::string padded(std::size_t n) {
        const std::size_t start = at_;
        if (!take(n) || !take((4 - n % 4) % 4)) return {};
        return {bytes_.begin() + static_cast<std::ptrdiff_t>(start),
                bytes_.begin() + static_cast<std::ptrdiff_t>(start + n)};
    }
    void skip(std::size_t n) { take(n); }

  private:
    bool take(std::size_t n) {
        if (!ok_ || n > bytes_.size() - at_) return ok_ = false;
        at_ += n;
        return true;
    }
    ByteView bytes_;
    bool msbFirst_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The setting types, as XSETTINGS numbers them: an integer, a string, a colour.
enum : std::uint8_t { kInteger = 0, kString = 1, kColor = 2 };

}  // namespace

std::optional<std::map<std::string, std::int32_t>> xsettingsIntegers(ByteView property) {
    // The header: the byte order (as X's LSBFirst 0 and MSBFirst 1), three unused bytes, the
    // serial, the number of settings.
    if (property.empty() || property[0] > 1) return std::nullopt;
    Reader in(property, property[0] == 1);
    in.skip(4);
    in.card(4);
    const std::uint32_t count = in.card(4);
    std::map<std::string, std::int32_t> out;
    // Each setting takes 12 bytes at least: a count past that is caught by the first read past the end.
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        const std::uint32_t type = in.card(1);
        in.skip(1);
        std::string name = in.padded(in.card(2));
        in.card(4);  // the serial of its last change
        switch (type) {
            case kInteger: {
                const auto value = static_cast<std::int32_t>(in.card(4));
                if (in.ok()) out[std::move(name)] = value;
                break;
            }
            case kString:
                in.padded(in.card(4));
                break;
            case kColor:
                in.skip(8);  // red, blue, green, alpha
                break;
            default:
                return std::nullopt;
        }
    }
    if (!in.ok()) return std::nullopt;
    return out;
}

}  // namespace platform::ui::display
