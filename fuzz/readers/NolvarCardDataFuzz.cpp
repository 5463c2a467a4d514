// The Nolvar reader's card data from outside bytes: the whole input as the block the reader
// encrypts at its online-request point (its field-55 length may claim more than the block
// holds) with a sequence number of 0 to 3 characters, and the same bytes cut into the values of a
// stripe read. Both card-data texts must be whole bytes and state their own body's size.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "readers/NolvarCardData.h"

namespace {

// The next piece of the input: a length byte (its top bit: absent), then that many bytes.
std::optional<platform::Bytes> take(const std::uint8_t*& data, std::size_t& size) {
    if (size == 0) return std::nullopt;
    const bool absent = (data[0] & 0x80) != 0;
    const std::size_t n = std::min<std::size_t>(data[0] & 0x7F, size - 1);
    platform::Bytes piece(data + 1, data + 1 + n);
    data += n + 1;
    size -= n + 1;
    if (absent) return std::nullopt;
    return piece;
}

std::optional<std::string> text(const std::optional<platform::Bytes>& bytes) {
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

void checkLength(const std::string& cardInfo) {
    if (cardInfo.size() < 8) std::abort();
    const std::size_t digits = cardInfo.size() - 8;
    if (digits % 2 != 0) std::abort();  // a count of bytes would leave out the last digit
    if (std::stoul(cardInfo.substr(4, 4), nullptr, 16) != digits / 2 && digits < 0x10000 * 2) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto block = readers::cutNolvarIcBlock(platform::ByteView(data, size))) {
        if (block->field55.size() != static_cast<std::size_t>(block->field55Length) * 2) std::abort();
        if (30 + block->field55Length + 8 > static_cast<int>(size)) std::abort();
        const std::size_t length = std::min<std::size_t>(data[0] % 4, size - 1);
        const std::string sequence(reinterpret_cast<const char*>(data) + 1, length);
        checkLength(readers::assembleNolvarIc(*block, sequence).cardInfo);
    }

    readers::NolvarSwipe swipe;
    swipe.ksn = take(data, size);
    swipe.secondTrackData = take(data, size);
    swipe.thirdTrackData = take(data, size);
    swipe.extInfo = take(data, size);
    swipe.acctId = text(take(data, size));
    swipe.validDate = text(take(data, size));
    checkLength(readers::assembleNolvarSwipe(swipe).cardInfo);
    return 0;
}
