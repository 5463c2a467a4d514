/*
 * Overwrites secret-bearing memory with OPENSSL_cleanse, which the compiler does not remove as a
 * dead store. The Bytes helpers route every growth and shift through the wipe, so storage that is
 * released has already been overwritten.
 */
#include "sdk/mx/model/Wipe.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace mx {

void wipeMemory(void* data, std::size_t size) {
    // A null pointer or a zero size does nothing.
    if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

void wipeBytes(Bytes& bytes) { wipeMemory(bytes.data(), bytes.size()); }

void wipeText(std::string& text) { wipeMemory(text.data(), text.size()); }

void wipeValue(Value& value) {
    if (auto* bytes = std::get_if<Bytes>(&value)) wipeBytes(*bytes);
    if (auto* text = std::get_if<std::string>(&value)) wipeText(*text);
}

void appendWiping(Bytes& bytes, ByteView more) {
    if (more.empty()) return;
    const std::size_t need = bytes.size() + more.size();
    if (need > bytes.capacity()) {
        Bytes grown;
        // Grows to at least double the capacity, so repeated appends rarely reallocate.
        grown.reserve(std::max(need, 2 * bytes.capacity()));
        grown.insert(grown.end(), bytes.begin(), bytes.end());
        // The whole old capacity is wiped, not just its size, before swap hands it over for
        // release.
        wipeMemory(bytes.data(), bytes.capacity());
        bytes.swap(grown);
    }
    // After any growth the capacity already fits, so this insert cannot reallocate and leave an
    // unwiped copy.
    bytes.insert(bytes.end(), more.begin(), more.end());
}

Bytes takeFrontWiping(Bytes& bytes, std::size_t count) {
    const std::size_t n = std::min(count, bytes.size());
    Bytes front(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    const std::size_t rest = bytes.size() - n;
    // With 5 bytes and a count of 2, the last 3 move to the front; bytes 3 and 4 are then wiped
    // and the size becomes 3.
    if (rest != 0) std::memmove(bytes.data(), bytes.data() + n, rest);
    wipeMemory(bytes.data() + rest, n);
    bytes.resize(rest);
    return front;
}

void clearWiping(Bytes& bytes) {
    wipeBytes(bytes);
    bytes.clear();
}

void assignWiping(Bytes& bytes, ByteView value) {
    clearWiping(bytes);
    appendWiping(bytes, value);
}

}  // namespace mx
