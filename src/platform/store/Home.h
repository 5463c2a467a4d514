// The programs' home folder: the folder that holds the defaults file mpos.json and the
// resources/ folder. It is $MPOS_HOME when that is set (and not empty); otherwise the first of
// the running program's own folder and the folders above it that holds both; otherwise the
// program's own folder. So a program copied beside (or below) mpos.json and resources/ finds
// them wherever the copy lies, and a build folder does too (the build links both into its top
// folder).
#pragma once

#include <filesystem>

namespace platform::store {

// Found once, on first use.
const std::filesystem::path& homeFolder();

// Whether `folder` holds mpos.json and resources/.
bool isHomeFolder(const std::filesystem::path& folder);

}  // namespace platform::store
