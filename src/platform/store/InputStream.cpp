/*
 * Reading for the memory and file streams: each read first empties the caller's vector, then fills
 * it with at most max bytes.
 */
#include "platform/store/InputStream.h"

#include <algorithm>

namespace platform::store {

long MemoryInputStream::read(std::vector<std::uint8_t>& out, std::size_t max) {
    out.clear();
    if (!open_) return -1;
    // at_ never passes the end, so once every byte has been read n is 0 and read returns 0.
    const std::size_t n = std::min(max, bytes_.size() - at_);
    out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
               bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return static_cast<long>(n);
}

FileInputStream::~FileInputStream() { close(); }

void FileInputStream::open() {
    if (file_ == nullptr) file_ = std::fopen(path_.c_str(), "rb");
}

void FileInputStream::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

long FileInputStream::read(std::vector<std::uint8_t>& out, std::size_t max) {
    out.clear();
    if (file_ == nullptr) return -1;
    out.resize(max);
    const std::size_t n = std::fread(out.data(), 1, max, file_);
    out.resize(n);
    // Zero bytes with the error flag set gives -1; zero bytes without it is the end of the file.
    if (n == 0 && std::ferror(file_)) return -1;
    return static_cast<long>(n);
}

}  // namespace platform::store
