// Listing and removing below a folder never follows a symbolic link out of it.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/store/FileManager.h"

namespace platform::store {
namespace {

namespace fs = std::filesystem;

TEST(FileManager, LinksAreListedAndRemovedNeverFollowed) {
    // The process id in the folder name keeps concurrent runs from sharing a tree.
    fs::path root = fs::temp_directory_path() / ("mpos-files-" + std::to_string(::getpid()));
    // Clears anything left by an earlier run that stopped before cleanup.
    fs::remove_all(root);
    fs::path caches = root / "Caches";
    fs::path outside = root / "outside";
    fs::create_directories(caches / "images" / "small");
    fs::create_directories(outside / "folder");
    std::ofstream(caches / "images" / "small" / "a.png") << "a";
    std::ofstream(caches / "web.db") << "w";
    std::ofstream(outside / "keep.txt") << "k";
    std::ofstream(outside / "folder" / "keep2.txt") << "k";
    fs::create_symlink(outside / "keep.txt", caches / "images" / "link-to-file");
    fs::create_symlink(outside / "folder", caches / "link-to-folder");
    // The target "nowhere" is never created, so this link dangles.
    fs::create_symlink(root / "nowhere", caches / "dangling");

    auto listed = FileManager::subpathsOfDirectory(caches);
    // Links are listed themselves but not descended into, so nothing under outside appears.
    EXPECT_EQ(listed.size(), 7u);  // images, small, a.png, link-to-file, web.db, link-to-folder, dangling
    for (auto& p : listed) EXPECT_EQ(p.string().find("keep"), std::string::npos) << p;
    // A dangling link still counts as existing, so the check looks at the link and not at its
    // target.
    EXPECT_TRUE(FileManager::fileExistsAtPath(caches / "dangling"));
    EXPECT_FALSE(FileManager::fileExistsAtPath(caches / "absent"));

    // The listing holds images before its children, so removing a folder can take later entries
    // with it; the existence check skips those.
    for (auto& p : listed) {
        if (FileManager::fileExistsAtPath(p)) EXPECT_TRUE(FileManager::removeItemAtPath(p)) << p;
    }
    EXPECT_TRUE(fs::is_empty(caches));
    // Removing the folder link deleted the link only, not the folder it pointed to.
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::exists(outside / "folder" / "keep2.txt"));
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(FileManager::subpathsOfDirectory(root / "missing").empty());
    fs::remove_all(root);
}

}  // namespace
}  // namespace platform::store
