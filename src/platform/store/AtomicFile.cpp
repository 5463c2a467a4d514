#include "platform/store/AtomicFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace platform::store {

namespace {

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Makes the rename itself durable.
void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

constexpr std::string_view kTemporaryMark = ".partial-";

// ".<name>.partial-" followed by the six characters mkstemp puts in place of "XXXXXX".
bool isTemporaryName(const std::string& name) {
    constexpr std::size_t kRandom = 6;
    if (name.size() < 1 + 1 + kTemporaryMark.size() + kRandom || name[0] != '.') return false;
    std::size_t mark = name.size() - kRandom - kTemporaryMark.size();
    if (name.compare(mark, kTemporaryMark.size(), kTemporaryMark) != 0) return false;
    return std::all_of(name.end() - kRandom, name.end(), [](unsigned char c) { return std::isalnum(c); });
}

// Writes `data` over the regular file `name` in the folder `dir` (created with `mode` if missing)
// from its start, cutting what is left of a longer content. A link, a file of other links or
// anything but a regular file is left alone.
bool writeInPlace(int dir, const char* name, std::string_view data, mode_t mode) {
    int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
              ((st.st_mode & 07777) == mode || ::fchmod(fd, mode) == 0) && writeAll(fd, data);  // from the start
    // A content as long as the last, the usual case, needs no cut (which costs as much as the write).
    ok = ok && (st.st_size <= static_cast<off_t>(data.size()) || ::ftruncate(fd, static_cast<off_t>(data.size())) == 0);
    return (::close(fd) == 0) && ok;
}

// The spare of writeFileBySwap brought to `data`, or removed when it cannot be.
void followSpare(int dir, const char* spare, std::string_view data, mode_t mode) {
    if (!writeInPlace(dir, spare, data, mode)) ::unlinkat(dir, spare, 0);
}

}  // namespace

std::filesystem::path spareFileOf(const std::filesystem::path& path) {
    return path.parent_path() / ("." + path.filename().string() + ".spare");
}

bool writeFileBySwap(const std::filesystem::path& path, std::string_view data, mode_t mode) {
    // Each step names a file in the folder opened once, not a path walked again from the root.
    // Writers of one file, in this process or another, take turns on the folder: two at once
    // would write the one spare together.
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const std::string name = path.filename().string();
    const std::string spare = spareFileOf(path).filename().string();
    auto openFolder = [&] {
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) ::flock(fd, LOCK_EX);  // released when closed
        return fd;
    };
    int dir = openFolder();
    struct stat st {};
    if (dir >= 0 && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        writeInPlace(dir, spare.c_str(), data, mode) &&
        ::renameat2(dir, spare.c_str(), dir, name.c_str(), RENAME_EXCHANGE) == 0) {
        // The spare now holds the content before this write: it follows the file.
        followSpare(dir, spare.c_str(), data, mode);
        ::close(dir);
        return true;
    }
    // A missing file or folder, anything but a regular file, or a file system that cannot swap.
    const bool written = writeFileAtomically(path, data, mode, Durability::fileSystem);
    if (written && dir < 0) dir = openFolder();
    // A spare written before a failed swap may hold this content or an older one.
    if (written && dir >= 0) followSpare(dir, spare.c_str(), data, mode);
    if (dir >= 0) ::close(dir);
    return written;
}

std::size_t removeStaleTemporaryFiles(const std::filesystem::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (it->is_regular_file(fileError) && isTemporaryName(it->path().filename().string()) &&
            std::filesystem::remove(it->path(), fileError))
            ++removed;
    }
    return removed;
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t mode, Durability durability) {
    std::error_code ec;
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;

    std::string temp = (folder / ("." + path.filename().string() + std::string(kTemporaryMark) + "XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    const bool flush = durability == Durability::device;
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data) && (!flush || ::fsync(fd) == 0);
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    if (flush) syncFolder(folder);
    return true;
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(content).str();
}

std::optional<nlohmann::ordered_json> readJsonObject(const std::filesystem::path& path) {
    auto content = readFile(path);
    if (!content) return std::nullopt;
    auto parsed = nlohmann::ordered_json::parse(*content, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
}

}  // namespace platform::store
