// Whole-file reads and crash-safe writes: a write goes to a temporary file in the same folder,
// is flushed to disk, then renamed over the old file, so readers see the old or the new
// content, never a mix or an empty file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform::store {

// Writes `data` to `path` atomically with permission bits `mode`; creates missing folders.
// Returns false (the old file untouched) when any step fails.
[[nodiscard]] bool writeFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t mode = 0644);
// Removes, in `folder` and below, the temporary files of writes that a crash or a kill ended
// before their rename (".<name>.partial-" and six characters). Call at start-up, before
// anything writes there. Returns how many were removed.
std::size_t removeStaleTemporaryFiles(const std::filesystem::path& folder);
// The file's bytes, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);
// The file's JSON object, or nothing when it is missing, unreadable or not a JSON object.
std::optional<nlohmann::ordered_json> readJsonObject(const std::filesystem::path& path);

}  // namespace platform::store
