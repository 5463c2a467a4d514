/*
 * Reads one resource folder. Info.json and each strings/<table>.json are parsed on first request
 * and cached in the bundle under its mutex, so later edits to those files are not seen. A missing
 * file reads as an empty object without a log line. A file that exists but is not a JSON object is
 * logged and also reads as empty. The main bundle sits in a holder that is never freed, and it is
 * built from the home folder's resources/ on first use unless setMainResources set one first.
 */
#include "platform/store/Bundle.h"

#include <memory>

#include "platform/log/Log.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Home.h"

namespace platform::store {

using Json = nlohmann::ordered_json;

namespace {

struct MainBundle {
    std::mutex mutex;
    std::unique_ptr<Bundle> bundle;
};

MainBundle& mainBundle() {
    // Allocated and never freed, so the holder is not destroyed at exit.
    static MainBundle* m = new MainBundle;
    return *m;
}

Json readObject(const std::filesystem::path& file) {
    if (auto object = readJsonObject(file)) return *object;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) log::error("bundle") << file.string() << " is not a JSON object";
    return Json::object();
}

}  // namespace

Bundle& Bundle::main() {
    MainBundle& m = mainBundle();
    std::lock_guard lock(m.mutex);
    if (!m.bundle) m.bundle = std::make_unique<Bundle>(homeFolder() / "resources");
    return *m.bundle;
}

void Bundle::setMainResources(std::filesystem::path resourcesFolder) {
    MainBundle& m = mainBundle();
    std::lock_guard lock(m.mutex);
    // Replaces and destroys any earlier main bundle, so a reference taken from main() before this
    // call must not be used after it.
    m.bundle = std::make_unique<Bundle>(std::move(resourcesFolder));
}

Bundle::Bundle(std::filesystem::path resourcesFolder, std::string language)
    : folder_(std::move(resourcesFolder)), language_(std::move(language)) {}

Json Bundle::infoDictionary() const {
    std::lock_guard lock(mutex_);
    if (!info_) info_ = readObject(folder_ / "Info.json");
    return *info_;
}

std::optional<Json> Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    if (!info_) info_ = readObject(folder_ / "Info.json");
    auto found = info_->find(key);
    if (found == info_->end()) return std::nullopt;
    return *found;
}

std::string Bundle::infoString(std::string_view key) const {
    auto value = objectForInfoDictionaryKey(key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view type) const {
    std::string file(name);
    // An empty name, or one holding "/" or ".." (as in "../x" or "a..b"), gets nothing, so the
    // result stays directly inside the folder.
    if (file.empty() || file.find('/') != std::string::npos || file.find("..") != std::string::npos)
        return std::nullopt;
    if (!type.empty()) file += "." + std::string(type);
    std::filesystem::path path = folder_ / file;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

const Json& Bundle::tableLocked(const std::string& name) const {
    auto found = tables_.find(name);
    // The caller holds mutex_. A missing or unreadable table is cached as an empty object, so it
    // is read only once.
    if (found == tables_.end()) found = tables_.emplace(name, readObject(folder_ / "strings" / (name + ".json"))).first;
    return found->second;
}

std::string Bundle::localizedStringForKey(std::string_view key, std::string_view value, std::string_view table) const {
    std::lock_guard lock(mutex_);
    const Json& strings = tableLocked(table.empty() ? language_ : std::string(table));
    auto found = strings.find(key);
    if (found != strings.end() && found->is_string()) return found->get<std::string>();
    return std::string(value);
}

}  // namespace platform::store
