// The application's .desktop file, as scripts/install-desktop-entry puts it where the desktop
// looks: GIO (which GeoClue's agent and the notification services use) accepts it, it names
// the application by its display name, starts the given program, and its id is the one the
// location backend and the shipped mpos.json name.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gio/gdesktopappinfo.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/device/GeoClue.h"
#include "platform/store/Bundle.h"
#include "platform/store/Home.h"

namespace platform::device {
namespace {

namespace fs = std::filesystem;

// The sources: the build folder links their mpos.json.
fs::path sourceFolder() { return fs::canonical(store::homeFolder() / "mpos.json").parent_path(); }

class DesktopEntryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("mpos-desktop-entry-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        // A program in a folder whose name needs quoting in the Exec key.
        program_ = dir_ / "my tools" / "mpos";
        fs::create_directories(program_.parent_path());
        std::ofstream(program_) << "#!/bin/sh\n";
        fs::permissions(program_, fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the install script with `environment` (assignments for env) and `program`; its status
    // and what it printed.
    std::pair<int, std::string> install(const std::string& environment, const fs::path& program) {
        const std::string command = "env -u XDG_DATA_HOME " + environment + " '" +
                                    (sourceFolder() / "scripts" / "install-desktop-entry").string() + "' '" +
                                    program.string() + "' 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return {-1, ""};
        std::string out;
        char buffer[512];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
        return {::pclose(pipe), out};
    }

    fs::path dir_;
    fs::path program_;
};

TEST_F(DesktopEntryTest, TheInstalledEntryIsFoundAndNamesTheApplicationAndItsProgram) {
    const fs::path data = dir_ / "data";
    const std::string environment = "XDG_DATA_HOME='" + data.string() + "'";
    auto [status, out] = install(environment, program_);
    ASSERT_EQ(status, 0) << out;
    const fs::path entry = data / "applications" / (LocationSettings{}.desktopId + ".desktop");
    ASSERT_TRUE(fs::exists(entry)) << out;

    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
    ASSERT_NE(info, nullptr) << "GIO refuses " << entry;
    store::Bundle resources(sourceFolder() / "resources");
    EXPECT_EQ(g_app_info_get_name(G_APP_INFO(info)), resources.infoString("CFBundleDisplayName"));
    gchar** argv = nullptr;
    gint argc = 0;
    ASSERT_TRUE(g_shell_parse_argv(g_app_info_get_commandline(G_APP_INFO(info)), &argc, &argv, nullptr));
    ASSERT_EQ(argc, 2);
    EXPECT_EQ(argv[0], program_.string());
    EXPECT_STREQ(argv[1], "run");
    g_strfreev(argv);
    EXPECT_TRUE(g_desktop_app_info_get_boolean(info, "X-GNOME-UsesNotifications"));
    g_object_unref(info);

    // The shipped configuration names the same entry.
    auto config = nlohmann::json::parse(std::ifstream(sourceFolder() / "mpos.json"));
    EXPECT_EQ(config["location"].value("desktopId", ""), LocationSettings{}.desktopId);

    // Again: nothing changes, nothing is said.
    auto before = fs::last_write_time(entry);
    std::tie(status, out) = install(environment, program_);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(fs::last_write_time(entry), before);
}

TEST_F(DesktopEntryTest, WithoutAHomeFolderNothingIsWrittenAndSetupGoesOn) {
    auto [status, out] = install("-u HOME", program_);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("nothing installed"), std::string::npos) << out;
}

}  // namespace
}  // namespace platform::device
