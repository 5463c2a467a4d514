// The application's .desktop file, as scripts/install-desktop-entry puts it where the desktop
// looks: GIO (which GeoClue's agent and the notification services use) accepts it, it names
// the application by its display name, starts the given program with the given configuration,
// and is named after the configuration's location.desktopId (the shipped mpos.json and the
// location backend agree on the default). An entry written or changed by hand is never replaced,
// and nothing is written for a program that is not there.
// (tools/mpos/CommandsTest.sh opens the application through the entry.)
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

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
        // A program and a configuration in folders whose names need quoting in the Exec key.
        program_ = dir_ / "my tools" / "mpos";
        fs::create_directories(program_.parent_path());
        std::ofstream(program_) << "#!/bin/sh\n";
        fs::permissions(program_, fs::perms::owner_all);
        config_ = dir_ / "the till's $HOME" / "till.json";
        fs::create_directories(config_.parent_path());
        std::ofstream(config_) << R"({"location": {"backend": "geoclue", "desktopId": "com.example.Till"}})";
        data_ = dir_ / "data";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the install script with `environment` (assignments for env), `config` and `program`; its
    // exit status and what it printed.
    std::pair<int, std::string> install(const std::string& environment, const fs::path& config,
                                        const fs::path& program) {
        const std::string command = "env -u XDG_DATA_HOME " + environment + " " +
                                    quoted(sourceFolder() / "scripts" / "install-desktop-entry") + " --config " +
                                    quoted(config) + " " + quoted(program) + " 2>&1";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return {-1, ""};
        std::string out;
        char buffer[512];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
        int status = ::pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
    }
    std::pair<int, std::string> install(const fs::path& program) {
        return install("XDG_DATA_HOME=" + quoted(data_), config_, program);
    }
    // `path` as one shell word.
    static std::string quoted(const fs::path& path) {
        std::string word = "'";
        for (char c : path.string()) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return word + "'";
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path entry() const { return data_ / "applications" / "com.example.Till.desktop"; }

    fs::path dir_;
    fs::path program_;
    fs::path config_;
    fs::path data_;
};

TEST_F(DesktopEntryTest, TheInstalledEntryIsFoundAndRunsTheProgramWithTheConfiguration) {
    auto [status, out] = install(program_);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(fs::exists(entry())) << out;

    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry().c_str());
    ASSERT_NE(info, nullptr) << "GIO refuses " << entry();
    store::Bundle resources(sourceFolder() / "resources");
    EXPECT_EQ(g_app_info_get_name(G_APP_INFO(info)), resources.infoString("CFBundleDisplayName"));
    gchar** argv = nullptr;
    gint argc = 0;
    ASSERT_TRUE(g_shell_parse_argv(g_app_info_get_commandline(G_APP_INFO(info)), &argc, &argv, nullptr));
    ASSERT_EQ(argc, 4);
    EXPECT_EQ(argv[0], program_.string());
    EXPECT_STREQ(argv[1], "run");
    EXPECT_STREQ(argv[2], "--config");
    EXPECT_EQ(argv[3], config_.string());
    g_strfreev(argv);
    EXPECT_TRUE(g_desktop_app_info_get_boolean(info, "X-GNOME-UsesNotifications"));
    g_object_unref(info);

    // The shipped configuration names the entry the location backend names by default.
    auto config = nlohmann::json::parse(std::ifstream(sourceFolder() / "mpos.json"));
    EXPECT_EQ(config["location"].value("desktopId", ""), LocationSettings{}.desktopId);

    // Again: nothing changes, nothing is said.
    auto before = fs::last_write_time(entry());
    std::tie(status, out) = install(program_);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(fs::last_write_time(entry()), before);
}

TEST_F(DesktopEntryTest, OnlyAnEntryTheScriptWroteIsReplaced) {
    const fs::path elsewhere = dir_ / "opt" / "mpos";
    fs::create_directories(elsewhere.parent_path());
    fs::copy_file(program_, elsewhere);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> before;  // given the entry's path
        int status;
    } cases[] = {
        {"written by the script for another program", [&](const fs::path&) { ASSERT_EQ(install(elsewhere).first, 0); },
         0},
        {"written by hand",
         [](const fs::path& e) {
             fs::create_directories(e.parent_path());
             std::ofstream(e) << "[Desktop Entry]\nType=Application\nName=Till\nExec=/opt/till/mpos run --config "
                                 "/home/me/till.json\n";
         },
         1},
        {"written by the script, then changed by hand",
         [&](const fs::path& e) {
             ASSERT_EQ(install(elsewhere).first, 0);
             std::string text = read(e);
             text.replace(text.find("Terminal=false"), 14, "Terminal=true");
             std::ofstream(e) << text;
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_);
        c.before(entry());
        const std::string before = read(entry());
        auto [status, out] = install(program_);
        EXPECT_EQ(status, c.status) << out;
        if (c.status == 0) {
            EXPECT_NE(read(entry()).find(program_.filename().string() + "\" run --config"), std::string::npos);
        } else {
            EXPECT_EQ(read(entry()), before);
            EXPECT_NE(out.find("left as it is"), std::string::npos) << out;
        }
    }
}

TEST_F(DesktopEntryTest, NothingIsWrittenWithoutAHomeFolderAProgramOrAnIdThatIsAFileName) {
    // A relative XDG_DATA_HOME is no data folder: without a home folder there is none.
    auto [status, out] = install("-u HOME XDG_DATA_HOME=data", config_, program_);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("no home folder, nothing installed"), std::string::npos) << out;

    // A program that is not there (the build not made), or is no program.
    const fs::path notRun = dir_ / "my tools" / "mpos.txt";
    std::ofstream(notRun) << "text\n";
    for (const fs::path& program : {dir_ / "build" / "tools" / "mpos" / "mpos", notRun, dir_ / "my tools"}) {
        SCOPED_TRACE(program);
        std::tie(status, out) = install(program);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(out, "install-desktop-entry: " + program.string() +
                           " is not an executable program (build it or name it), nothing installed\n");
    }

    std::ofstream(config_) << R"({"location": {"desktopId": "../../autostart/till"}})";
    std::tie(status, out) = install(program_);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("is not a desktop file id, nothing installed"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(data_));
}

}  // namespace
}  // namespace platform::device
