/*
 * Finds the home folder once and caches it in a function-local static: $MPOS_HOME made absolute,
 * otherwise the nearest folder upward from the running program's own folder (found through
 * /proc/self/exe) that isHomeFolder accepts.
 */
#include "platform/store/Home.h"

#include <cstdlib>
#include <system_error>

namespace platform::store {

namespace fs = std::filesystem;

bool isHomeFolder(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / "mpos.json", ec) && fs::is_directory(folder / "resources", ec);
}

namespace {

fs::path findHome() {
    std::error_code ec;
    if (const char* home = std::getenv("MPOS_HOME"); home && *home) {
        fs::path folder = fs::absolute(home, ec);
        return ec ? fs::path(home) : folder;
    }
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    // When the program's path cannot be read, the current working folder is used.
    if (ec) return fs::current_path(ec);
    const fs::path own = program.parent_path();
    for (fs::path folder = own; !folder.empty(); folder = folder.parent_path()) {
        if (isHomeFolder(folder)) return folder;
        if (folder == folder.root_path()) break;
    }
    return own;
}

}  // namespace

const fs::path& homeFolder() {
    static const fs::path home = findHome();
    return home;
}

}  // namespace platform::store
