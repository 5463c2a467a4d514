// Files and folders of the sandbox as the application handles them. Symbolic links are items
// of their own: listing never descends through one, existence counts a dangling one, and
// removal takes the link away, never what it points at.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform::store {

class FileManager {
  public:
    // Every path below `folder` (files, folders, links), each folder before what it holds;
    // empty when `folder` is missing or no folder.
    static std::vector<std::filesystem::path> subpathsOfDirectory(const std::filesystem::path& folder);
    // Whether anything is at `path`, a link to nothing included.
    static bool fileExistsAtPath(const std::filesystem::path& path);
    // Removes the file or link at `path`, or the folder with everything below it; false (with
    // the reason in `error`) when something could not be removed.
    static bool removeItemAtPath(const std::filesystem::path& path, std::string* error = nullptr);
};

}  // namespace platform::store
