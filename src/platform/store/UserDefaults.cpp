/*
 * Keeps the settings as one in-memory JSON object guarded by a mutex and mirrors it to a file. The
 * constructor and reload() fill the object through loadLocked. Each setter or removal changes the
 * object and then rewrites the whole file through saveLocked, still under the lock. The typed
 * getters all go through objectForKey, which copies the value under the lock, and then coerce that
 * copy without holding it.
 */
#include "platform/store/UserDefaults.h"

#include <cctype>
#include <cstdlib>

#include "platform/log/Log.h"
#include "platform/store/AtomicFile.h"
#include "platform/store/Sandbox.h"
#include "platform/text/LeadingNumber.h"

namespace platform::store {

using Json = nlohmann::ordered_json;

namespace {

// Decides truth from the first significant character, after skipping blanks, one sign and leading
// zeros: " -007" gives true at '7', "0" and "" run out and give false, "0.5" stops at '.' and
// gives false, and "yes" gives true.
bool textTruth(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    if (i >= s.size()) return false;
    char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace

UserDefaults& UserDefaults::standard() { return Sandbox::current()->userDefaults(); }

// loadLocked expects the mutex to be held, so it is taken here even though no other thread can
// reach the object yet.
UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    std::lock_guard lock(mutex_);
    loadLocked();
}

void UserDefaults::loadLocked() {
    // Resetting first means earlier values and a pending dirty flag are gone whatever happens
    // below, and an unreadable file with no usable spare leaves empty settings.
    values_ = Json::object();
    dirty_ = false;
    if (auto object = readJsonObject(file_)) {
        values_ = std::move(*object);
        return;
    }
    std::error_code ec;
    // A missing file is not an error: settings start empty and nothing is written until the first
    // change.
    if (!std::filesystem::exists(file_, ec)) return;
    // The error_code overload reports failure in ec instead of throwing; the load goes on either
    // way.
    std::filesystem::rename(file_, file_.string() + ".corrupt", ec);
    // The spare copy the writes keep holds the same settings, or those of the write before.
    if (auto object = readJsonObject(spareFileOf(file_))) {
        values_ = std::move(*object);
        saveLocked();  // the file again, with what the spare held
        log::warning("defaults") << "settings file " << file_.string()
                                 << " is not a JSON object; moved aside, settings taken from its spare copy";
        return;
    }
    log::warning("defaults") << "settings file " << file_.string() << " is not a JSON object; moved aside";
}

bool UserDefaults::saveLocked() {
    // dump throws for strings that are not UTF-8, which is why setObject probes each new value
    // before storing it.
    std::string text = values_.dump(2);
    // dirty_ stays true after a failed write, and synchronize() checks it to try again.
    dirty_ = !writeFileBySwap(file_, text, 0600);
    if (dirty_) log::error("defaults") << "cannot write " << file_.string();
    return !dirty_;
}

std::optional<Json> UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    // Returns a copy, so the caller holds nothing inside values_ once the lock is released.
    return *found;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    // A number gives its JSON text, so 42 reads as "42" and 2.5 as "2.5"; booleans, objects and
    // arrays give nothing.
    if (value->is_number()) return value->dump();
    return std::nullopt;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value) return 0;
    if (value->is_number_integer()) return value->get<std::int64_t>();
    // The cast truncates towards zero: 2.9 gives 2 and -2.9 gives -2.
    if (value->is_number_float()) return static_cast<std::int64_t>(value->get<double>());
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_string()) return platform::text::leadingInteger(value->get<std::string>()).value_or(0);
    return 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value) return 0;
    if (value->is_number()) return value->get<double>();
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (value->is_string()) return platform::text::leadingDecimal(value->get<std::string>()).value_or(0);
    return 0;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value) return false;
    if (value->is_boolean()) return value->get<bool>();
    // Any non-zero number is true, fractions included: 0.5 gives true, 0 gives false.
    if (value->is_number()) return value->get<double>() != 0;
    if (value->is_string()) return textTruth(value->get<std::string>());
    return false;
}

std::optional<Json> UserDefaults::dictionaryForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

std::optional<Json> UserDefaults::arrayForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value || !value->is_array()) return std::nullopt;
    return value;
}

void UserDefaults::setObject(const Json& value, std::string_view key) {
    // A null is not stored; it removes the key instead, which writes the file only if the key was
    // present.
    if (value.is_null()) {
        removeObjectForKey(key);
        return;
    }
    // The probe runs before the lock is taken, so a refused value leaves both memory and file
    // untouched.
    try {
        (void)value.dump();  // text that is not UTF-8 could never be written
    } catch (const Json::exception& e) {
        log::error("defaults") << "refused value for " << key << ": " << e.what();
        return;
    }
    std::lock_guard lock(mutex_);
    values_[std::string(key)] = value;
    // A failed write is not reported here; the value stays in memory and dirty_ records the
    // pending write.
    saveLocked();
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return;
    values_.erase(found);
    saveLocked();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    // Short-circuits: with nothing pending it returns true without touching the file.
    return !dirty_ || saveLocked();
}

void UserDefaults::reload() {
    std::lock_guard lock(mutex_);
    // Any unsaved changes are dropped, including those a failed write left in memory.
    loadLocked();
}

Json UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return values_;
}

}  // namespace platform::store
