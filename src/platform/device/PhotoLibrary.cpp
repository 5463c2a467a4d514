/*
 * Keeps the simulated photo library's state in one mutex-guarded global: the permission, the file
 * the next pick returns, a pick count and an optional folder. pickImageFile counts every call and
 * turns a not-determined permission into Authorized before checking it. setFolder grants
 * permission whenever a folder is given. pictureFiles reads the folder through folder() and then
 * walks the disk without the lock. reset puts every field back to its default.
 */
#include "platform/device/PhotoLibrary.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace platform::device {

namespace {

// picks counts every call to pickImageFile, including calls that return nothing because access is
// denied or nothing is set to be picked.
struct State {
    PhotoAuthorization status = PhotoAuthorization::NotDetermined;
    std::optional<std::string> picked;
    int picks = 0;
    std::optional<std::filesystem::path> folder;
};

std::mutex gMutex;
State gState;

}  // namespace

PhotoAuthorization PhotoLibrary::authorizationStatus() {
    std::lock_guard lock(gMutex);
    return gState.status;
}

void PhotoLibrary::setAuthorizationStatus(PhotoAuthorization status) {
    std::lock_guard lock(gMutex);
    gState.status = status;
}

void PhotoLibrary::setPickedImageFile(std::optional<std::string> path) {
    std::lock_guard lock(gMutex);
    gState.picked = std::move(path);
}

std::optional<std::string> PhotoLibrary::pickImageFile() {
    std::lock_guard lock(gMutex);
    ++gState.picks;
    // Opening the library asks the person first; the simulated person allows it.
    if (gState.status == PhotoAuthorization::NotDetermined) gState.status = PhotoAuthorization::Authorized;
    // Denied or Restricted return nothing even when a file is set. Authorized returns `picked`,
    // which may itself be none.
    if (gState.status == PhotoAuthorization::Denied || gState.status == PhotoAuthorization::Restricted)
        return std::nullopt;
    return gState.picked;
}

int PhotoLibrary::picks() {
    std::lock_guard lock(gMutex);
    return gState.picks;
}

void PhotoLibrary::setFolder(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(gMutex);
    gState.folder = std::move(folder);
    // Clearing the folder leaves the permission as it was.
    if (gState.folder) gState.status = PhotoAuthorization::Authorized;
}

std::optional<std::filesystem::path> PhotoLibrary::folder() {
    std::lock_guard lock(gMutex);
    return gState.folder;
}

std::vector<std::filesystem::path> PhotoLibrary::pictureFiles(std::size_t limit) {
    // folder() locks and returns a copy, so the directory walk below runs without holding gMutex
    // and ignores a setFolder made during it.
    auto root = folder();
    if (!root) return {};
    namespace fs = std::filesystem;
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    // An error opening or advancing the walk ends the loop, keeping the files found so far.
    std::error_code ec;
    // Hidden files and folders are not the person's pictures; links are not followed.
    for (fs::recursive_directory_iterator it(*root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        // A dot name is skipped. For a hidden folder, disable_recursion_pending also stops the
        // walk from entering it, so .cache/x.png is never listed.
        if (name.empty() || name[0] == '.') {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        // is_regular_file follows links, so the is_symlink test is what drops a link to a picture.
        if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
        std::string ext = it->path().extension().string();
        // Lower-cases the extension, so IMG.JPG and a.Png both match.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext != ".png" && ext != ".jpg" && ext != ".jpeg") continue;
        found.emplace_back(it->last_write_time(ec), it->path());
    }
    // Newest write time first. Equal times fall back to path order, so two files written at the
    // same instant list as a.png before b.png.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<fs::path> out;
    // Keeps at most `limit` entries; a limit of 0 gives an empty list.
    for (std::size_t i = 0; i < found.size() && i < limit; ++i) out.push_back(found[i].second);
    return out;
}

void PhotoLibrary::reset() {
    std::lock_guard lock(gMutex);
    // This also clears the folder, so pictureFiles returns nothing until setFolder is called
    // again.
    gState = State{};
}

}  // namespace platform::device
