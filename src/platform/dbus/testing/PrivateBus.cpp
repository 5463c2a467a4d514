// The test bus: a dbus-daemon with a session-style configuration on a private socket.
#include "platform/dbus/testing/PrivateBus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

// environ is the POSIX process environment; spawn copies it so each child gets everything this
// process has, with the extra entries appended after it.
extern char** environ;

namespace platform::dbus::testing {
namespace {

// It is negative, so it can never be a real descriptor. spawn treats any other negative value,
// such as -1, as leaving stdout inherited.
constexpr int kDiscardOutput = -2;  // as stdoutFd: the child's output goes nowhere

// Runs args[0], found on PATH by posix_spawnp, with this process's environment followed by
// extraEnv. Returns the child's pid, or -1 when spawning failed. quiet sends the child's stderr to
// /dev/null.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int stdoutFd,
            bool quiet = false) {
    std::vector<char*> argv;
    // argv and envp point into the buffers of args and envText, so both must outlive the
    // posix_spawnp call; they do, since all live until return.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    for (const auto& e : extraEnv) envText.push_back(e);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe's write end is O_CLOEXEC, but the copy dup2'd onto descriptor 1 has that flag
    // cleared, so the child keeps it as stdout across exec.
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (stdoutFd == kDiscardOutput) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp reports failure through its return value, not errno; pid is meaningful only
    // when rc is 0.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Signals the child and then blocks until it is reaped, so no zombie is left. Pids of 0 or below
// are skipped, which keeps kill from reaching a whole process group.
void end(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    // There is no timeout, so a child that ignores SIGTERM keeps the caller waiting here.
    waitpid(pid, &status, 0);
}

}  // namespace

// Each failure below sets error_ and leaves address_ empty. Later members check address_ before
// touching the bus.
PrivateBus::PrivateBus() {
    // mkdtemp rewrites the trailing six X characters in place, hence a writable string passed
    // through data().
    std::string pattern = (std::filesystem::temp_directory_path() / "mpos-bus-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        error_ = "no temporary folder for the bus";
        return;
    }
    folder_ = pattern;
    const std::string config = folder_ + "/bus.conf";
    // This folder is the configuration's servicedir, where makeActivatable writes its .service
    // files.
    std::filesystem::create_directory(folder_ + "/services");
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
                          << folder_ << "/bus</listen><servicedir>" << folder_
                          << "/services</servicedir><auth>EXTERNAL</auth>"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the daemon; only the copy placed on its stdout
    // survives exec.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "no pipe for dbus-daemon";
        return;
    }
    // --print-address=1 writes to descriptor 1, which is the pipe. --nofork keeps the daemon as
    // this process's child, so end() can signal and reap it.
    daemon_ = spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"}, {}, fds[1], true);
    // The write end is closed at once so that the read end reaches end-of-file if the daemon
    // exits, instead of waiting out the deadline.
    close(fds[1]);
    if (daemon_ < 0) {
        close(fds[0]);
        error_ = "dbus-daemon could not be started (is the dbus-daemon package installed?)";
        return;
    }
    // The daemon prints its address once it listens.
    std::string line;
    // Reads in 200 ms poll slices until a newline arrives, 20 seconds pass, or the pipe ends. A
    // poll timeout only re-checks the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buffer[256];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        // 0 means every write end is closed, so the daemon exited without printing; a negative
        // value is a read error. Either ends the loop and leads to the no-address error.
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    // Only the first line is kept, without its newline; for example, "A\nB" gives "A".
    if (auto at = line.find('\n'); at != std::string::npos) {
        address_ = line.substr(0, at);
    } else {
        error_ = "dbus-daemon printed no address";
    }
}

// stopMocks runs while folder_/activated still exists, because it reads that file. The folder is
// removed last, with errors ignored so the destructor cannot throw.
PrivateBus::~PrivateBus() {
    stopMocks();
    stopDaemon();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool PrivateBus::hasOwner(const std::string& busName) { return !owner(busName).empty(); }

// Opens a fresh connection for every query and asks the bus daemon's GetNameOwner. Any sdbus
// error, whether the name is unowned or the daemon is unreachable, gives an empty string.
std::string PrivateBus::owner(const std::string& busName) {
    try {
        auto connection = sdbus::createSessionBusConnectionWithAddress(address_);
        auto proxy = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        std::string owner;
        proxy->callMethod("GetNameOwner")
            .onInterface("org.freedesktop.DBus")
            .withArguments(busName)
            .storeResultsTo(owner);
        return owner;
    } catch (const sdbus::Error&) {
        return {};  // NameHasOwner, or the bus is gone
    }
}

namespace {

// `text` as one word of a shell command line.
std::string shellWord(const std::string& text) {
    // Inside single quotes the shell takes every character literally, so each embedded quote
    // becomes '\'' (close, escaped quote, reopen); for example, it's becomes 'it'\''s'.
    std::string word = "'";
    for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

}  // namespace

// Writes a launcher script plus a .service file naming it into the servicedir, then has the daemon
// reread its configuration so it knows the new service. Needs a running bus.
bool PrivateBus::makeActivatable(const std::string& busName, const std::vector<std::string>& args) {
    if (address_.empty()) return false;
    // The bus runs a script that notes the service's process (to end it with the bus) and
    // becomes the service, on this bus whichever bus it looks for.
    const std::string script = folder_ + "/services/" + busName + ".sh";
    {
        // The braces close the script, flushing it, before the service file exists and before the
        // daemon can run it.
        std::ofstream out(script);
        // $$ is the shell's pid, which exec keeps for the service, so folder_/activated lists the
        // service's own pid for stopMocks. Both addresses point here, and all output is discarded.
        out << "#!/bin/sh\necho $$ >> " << shellWord(folder_ + "/activated") << "\nexec env "
            << shellWord("DBUS_SYSTEM_BUS_ADDRESS=" + address_) << " "
            << shellWord("DBUS_SESSION_BUS_ADDRESS=" + address_);
        for (const auto& a : args) out << " " << shellWord(a);
        out << " >/dev/null 2>&1\n";
    }
    std::ofstream(folder_ + "/services/" + busName + ".service")
        << "[D-BUS Service]\nName=" << busName << "\nExec=/bin/sh " << script << "\n";
    try {
        auto connection = sdbus::createSessionBusConnectionWithAddress(address_);
        auto proxy = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        // The sdbus call is sent when the invoker is destroyed at the end of this statement, still
        // inside the try, so a failure is caught below.
        proxy->callMethod("ReloadConfig").onInterface("org.freedesktop.DBus");
        return true;
    } catch (const sdbus::Error& e) {
        error_ = "the bus did not read the service file: " + e.getMessage();
        return false;
    }
}

bool PrivateBus::activatableTemplate(const std::string& name, const std::string& busName,
                                     const std::string& parameters) {
    // Unlike startTemplate, -p is always passed, even with empty parameters.
    return makeActivatable(busName, {"/usr/bin/python3", "-m", "dbusmock", "--template", name, "-p", parameters});
}

// Takes the owner before spawning so that a takeover counts only once the name's owner differs
// from it. Polls every 20 ms for up to 30 seconds.
bool PrivateBus::spawnMock(std::vector<std::string> args, const std::string& busName) {
    if (address_.empty()) return false;
    const std::string before = owner(busName);
    pid_t pid =
        spawn(args, {"DBUS_SYSTEM_BUS_ADDRESS=" + address_, "DBUS_SESSION_BUS_ADDRESS=" + address_}, kDiscardOutput);
    if (pid < 0) {
        error_ = "python3 could not be started";
        return false;
    }
    // Recorded before waiting, so a mock that hangs without taking the name is still ended by
    // stopMocks.
    mocks_.push_back(pid);
    // The mock owns its name once it is ready (it takes it from a mock that had it); a mock that
    // died never will.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto now = owner(busName); !now.empty() && now != before) return true;
        int status = 0;
        // WNOHANG returns the pid only once the child has exited, and that call reaps it. It is
        // the last entry, so pop_back removes exactly it, and end() never signals a reused pid.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            mocks_.pop_back();
            error_ = "the mock of " + busName + " ended (is python3-dbusmock installed?)";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // On timeout the pid stays in mocks_, and stopMocks ends it later.
    error_ = busName + " did not come up";
    return false;
}

bool PrivateBus::startTemplate(const std::string& name, const std::string& busName, const std::string& parameters) {
    std::vector<std::string> args{"/usr/bin/python3", "-m", "dbusmock", "--template", name};
    if (!parameters.empty()) {
        args.push_back("-p");
        args.push_back(parameters);
    }
    return spawnMock(std::move(args), busName);
}

bool PrivateBus::startMock(const std::string& busName, const std::string& path, const std::string& interface) {
    return spawnMock({"/usr/bin/python3", "-m", "dbusmock", busName, path, interface}, busName);
}

// Resetting daemon_ makes a second call, such as the destructor's, skip end() through its pid
// check. The folder and address_ are kept.
void PrivateBus::stopDaemon() {
    end(daemon_);
    daemon_ = -1;
}

void PrivateBus::stopMocks() {
    for (pid_t pid : mocks_) end(pid);
    mocks_.clear();
    // The services the bus started, still running: not our children, so not waited for. A noted
    // process is ours while its environment names this bus (its number may be another's by now).
    std::ifstream noted(folder_ + "/activated");
    // Reads whitespace-separated pids until end of file or the first entry that does not parse.
    for (pid_t pid; noted >> pid;) {
        std::ifstream environment("/proc/" + std::to_string(pid) + "/environ");
        const std::string text((std::istreambuf_iterator<char>(environment)), std::istreambuf_iterator<char>());
        // An unreadable /proc entry gives empty text, so nothing is signalled. The pid > 0 test
        // keeps kill from reaching a process group.
        if (pid > 0 && text.find("DBUS_SYSTEM_BUS_ADDRESS=" + address_) != std::string::npos) kill(pid, SIGTERM);
    }
    std::error_code ignored;
    // With the list gone, a later call does not signal the same pids again.
    std::filesystem::remove(folder_ + "/activated", ignored);
}

Client::Client(const std::string& address) : connection_(sdbus::createSessionBusConnectionWithAddress(address)) {}

void Client::signal(const std::string& path, const std::string& interface, const std::string& member,
                    const std::function<void(sdbus::Signal&)>& fill, const std::string& destination) {
    // The object exists only to build and emit this one signal; it is dropped on return.
    auto object = sdbus::createObject(*connection_, path);
    auto message = object->createSignal(interface, member);
    if (!destination.empty()) message.setDestination(destination);
    fill(message);
    object->emitSignal(message);
}

// ListNames returns both well-known and unique names. Only unique ones (starting with ':') other
// than this client's own are kept; for example, ":1.4" is kept and "org.example.A" is dropped.
std::vector<std::string> Client::others() {
    auto proxy = sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    std::vector<std::string> names, found;
    proxy->callMethod("ListNames").onInterface("org.freedesktop.DBus").storeResultsTo(names);
    for (const auto& name : names)
        if (name.rfind(':', 0) == 0 && name != uniqueName()) found.push_back(name);
    return found;
}

void Client::spoof(const std::string& path, const std::string& interface, const std::string& member,
                   const std::function<void(sdbus::Signal&)>& fill) {
    // The names are taken before sending, so the ping goes to exactly the clients that received a
    // unicast copy.
    const auto clients = others();
    signal(path, interface, member, fill);
    // A client whose match rules catch the broadcast also receives its own unicast copy, so it
    // gets the signal twice.
    for (const auto& name : clients) signal(path, interface, member, fill, name);
    // The bus delivers this connection's messages in order, so a reply to a later Ping shows each
    // client has read the signals.
    ping(clients);
}

void Client::ping(const std::vector<std::string>& clients) {
    for (const auto& name : clients) {
        try {
            // Waits for each reply in turn.
            call(name, "/", "org.freedesktop.DBus.Peer", "Ping");
        } catch (const sdbus::Error&) {
            // A client that left meanwhile.
        }
    }
}

}  // namespace platform::dbus::testing
