// Whole-file reads and crash-safe writes: a write goes to a temporary file in the same folder,
// is flushed to disk (unless asked not to), then renamed over the old file, so readers see the
// old or the new content, never a mix or an empty file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform::store {

// How far a write has gone when it returns.
enum class Durability {
    device,      // onto the storage device: it outlives the machine's crash or loss of power
    fileSystem,  // into the file system: it outlives the application's crash and restart, while the
                 // machine's crash may take back the last few seconds of writes (and, on a file
                 // system that does not order a rename after the data it replaces, leave the file
                 // empty); about a third of the cost of a small write
};

// Writes `data` to `path` atomically with permission bits `mode`; creates missing folders.
// Returns false (the old file untouched) when any step fails.
[[nodiscard]] bool writeFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t mode = 0644,
                                       Durability durability = Durability::device);
// Writes `data` to `path` as writeFileAtomically(path, data, mode, Durability::fileSystem) does,
// for a small file rewritten often, at about a third of the cost: no file is created or deleted on
// the way. The new content goes into a spare copy beside the file (spareFileOf(path)), written in
// place, which is then swapped with the file in one step; the spare is then brought to the same
// content, so it never keeps what the file no longer holds. A crash of the machine may take back
// the last few seconds of writes and, where the device wrote only part of a rewrite, leave the file
// a mix of its last two contents. Where the file is missing or not a regular file, or the file
// system cannot swap, this is writeFileAtomically.
[[nodiscard]] bool writeFileBySwap(const std::filesystem::path& path, std::string_view data, mode_t mode = 0644);
// The spare copy of writeFileBySwap: ".<name>.spare" in the file's folder.
std::filesystem::path spareFileOf(const std::filesystem::path& path);
// Removes, in `folder` and below, the temporary files of writes that a crash or a kill ended
// before their rename (".<name>.partial-" and six characters). Call at start-up, before
// anything writes there. Returns how many were removed.
std::size_t removeStaleTemporaryFiles(const std::filesystem::path& folder);
// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);
// The file's JSON object, or nothing when it is missing, unreadable or not a JSON object.
std::optional<nlohmann::ordered_json> readJsonObject(const std::filesystem::path& path);

}  // namespace platform::store
