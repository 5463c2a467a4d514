/*
 * Saves pictures as PNG files into an album folder, lists them, and maps the configured photos
 * backend onto the folders used by the album and by the photo library. The folder override and an
 * injected failure are process-wide values guarded by one mutex. Without an override, the album
 * lives in Media/DCIM under the sandbox home. A save picks the next free IMG_nnnn.png name, writes
 * the file atomically and reports the outcome through a completion posted to the main loop.
 */
#include "platform/device/PhotoAlbum.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/core/RunLoop.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/image/Png.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Sandbox.h"

namespace platform::device {

namespace {

// Guards gFailure and gFolder.
std::mutex gMutex;
std::optional<std::string> gFailure;
std::optional<std::filesystem::path> gFolder;

std::filesystem::path homeFolder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the temporary directory.
    return home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
}

// The value of `key` in an xdg-user-dirs file: a line KEY="$HOME/sub" or KEY="/absolute";
// none when the file lacks it or the value is neither.
std::optional<std::filesystem::path> userDir(const std::filesystem::path& file, const std::string& key) {
    // A file that cannot be opened yields none, because the stream fails at once. When the key
    // appears more than once, the last usable line wins.
    std::ifstream in(file);
    std::optional<std::filesystem::path> found;
    for (std::string line; std::getline(in, line);) {
        // The size check rejects KEY=" alone, where the only quote would serve as both the opening
        // and the closing one.
        if (line.rfind(key + "=\"", 0) != 0 || line.size() < key.size() + 3 || line.back() != '"') continue;
        std::string value = line.substr(key.size() + 2, line.size() - key.size() - 3);
        if (value.find('\\') != std::string::npos) continue;  // escapes: not written by the tool
        // "$HOME/Pics" becomes home/Pics: substr(5) is "/Pics", and its relative path "Pics" is
        // appended. "$HOMEX" is rejected by the check on the sixth character.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
            found = homeFolder() / std::filesystem::path(value.substr(5)).relative_path();
        else if (!value.empty() && value[0] == '/')
            found = value;
    }
    return found;
}

// Hidden files (a leading dot) are left out. A name with a .png extension is never empty, so index
// 0 exists.
bool isPicture(const std::filesystem::path& p) { return p.extension() == ".png" && p.filename().string()[0] != '.'; }

}  // namespace

std::filesystem::path PhotoAlbum::folder() {
    {
        std::lock_guard lock(gMutex);
        if (gFolder) return *gFolder;
    }
    // The sandbox is read outside the lock.
    return store::Sandbox::current()->home() / "Media" / "DCIM";
}

void PhotoAlbum::setFolder(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(gMutex);
    gFolder = std::move(folder);
}

std::filesystem::path PhotoAlbum::userPicturesFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path settings = config && *config ? std::filesystem::path(config) : homeFolder() / ".config";
    // The tool writes $HOME itself for "no such folder"; the home folder is no pictures folder.
    auto dir = userDir(settings / "user-dirs.dirs", "XDG_PICTURES_DIR");
    // "$HOME/" resolves to the home folder with a trailing separator, which compares unequal to
    // the bare home path, so both forms are checked.
    if (dir && *dir != homeFolder() && *dir != homeFolder() / "") return *dir;
    return homeFolder() / "Pictures";
}

std::filesystem::path PhotoAlbum::userAlbumFolder(const std::string& name) { return userPicturesFolder() / name; }

std::vector<std::filesystem::path> PhotoAlbum::savedFiles() {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // A missing or unreadable folder yields an empty list, because `ec` ends the loop.
    for (std::filesystem::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec))
        if (isPicture(it->path())) out.push_back(it->path());
    // Names are zero-padded counters, so their order is the order of saving.
    std::sort(out.begin(), out.end());
    return out;
}

void PhotoAlbum::writeImageToSavedPhotosAlbum(const image::Image& image, Completion completion) {
    std::optional<std::string> error;
    {
        std::lock_guard lock(gMutex);
        error = gFailure;
    }
    // An injected failure skips encoding and writing, and its text goes to the completion
    // unchanged.
    if (!error) {
        auto png = image::encodePNG(image);
        if (png.empty()) {
            error = "图片无效";
        } else {
            // The next free name after the pictures already there.
            std::filesystem::path path;
            std::error_code ec;
            // `path.empty()` forces the first pass. With IMG_0001 and IMG_0003 present, the count
            // is 2, so IMG_0003 is tried first, exists, and IMG_0004 is used.
            for (std::size_t n = savedFiles().size() + 1; path.empty() || std::filesystem::exists(path, ec); ++n) {
                char name[32];
                std::snprintf(name, sizeof name, "IMG_%04zu.png", n);
                path = folder() / name;
            }
            std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
            if (!store::writeFileAtomically(path, bytes)) error = "无法写入相册";
        }
    }
    // The save still happens without a completion. With one, it is always posted to the main loop,
    // even on success, where it receives no error.
    if (!completion) return;
    postMain([completion = std::move(completion), error] { completion(error); });
}

void PhotoAlbum::setFailure(std::optional<std::string> error) {
    std::lock_guard lock(gMutex);
    gFailure = std::move(error);
}

bool installPhotoFolders(const PhotoSettings& settings, const std::string& albumName, std::string& error) {
    if (settings.backend == "simulated") {
        PhotoAlbum::setFolder(std::nullopt);
        PhotoLibrary::setFolder(std::nullopt);
        return true;
    }
    if (settings.backend != "pictures") {
        error = "unknown photos backend \"" + settings.backend + "\" (simulated or pictures)";
        return false;
    }
    std::filesystem::path pictures =
        settings.folder.empty() ? PhotoAlbum::userPicturesFolder() : std::filesystem::path(settings.folder);
    // An album name is one folder: nothing in it may lead elsewhere.
    std::string album = albumName;
    // An album name "a/b" becomes "a_b". An empty name, "." or ".." becomes "Pictures".
    for (char& c : album)
        if (c == '/' || c == '\\') c = '_';
    if (album.empty() || album == "." || album == "..") album = "Pictures";
    PhotoAlbum::setFolder(pictures / album);
    // The library sees the whole pictures folder, while the album writes into one subfolder of it.
    PhotoLibrary::setFolder(pictures);
    return true;
}

void PhotoAlbum::reset() {
    setFailure(std::nullopt);
    setFolder(std::nullopt);
}

}  // namespace platform::device
