#include "platform/store/FileManager.h"

#include <system_error>

namespace platform::store {

namespace fs = std::filesystem;

std::vector<fs::path> FileManager::subpathsOfDirectory(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return out;
    // Without follow_directory_symlink a link to a folder is listed, not entered.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
    return out;
}

bool FileManager::fileExistsAtPath(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool FileManager::removeItemAtPath(const fs::path& path, std::string* error) {
    std::error_code ec;
    // remove_all removes a link itself and never follows links below a folder.
    fs::remove_all(path, ec);
    if (ec && error) *error = ec.message();
    return !ec;
}

}  // namespace platform::store
