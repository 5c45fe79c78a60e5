// Benchmark of the model.
// command_line_waits [--program PATH] [--folders N] [--ages A,B,...] [--rounds 4,8,16]: the real program's
// command lines over a large history, in a folder of their own (XDG_* point there). Run it on the processors
// it is to be measured on (taskset -c 4-5 for two).
// - Six command lines at once without the application (three "history /" and three "changes / --period all",
//   each answered in its own process, taking turns): the last one's end against the sum of their times alone,
//   target at most 1.3 times, and the processor time of each (those that wait for their turn should use
//   none).
// - Four of those command lines interrupted (SIGINT) after a second: how soon they end, and "history /"
// after.
// - The application running (offscreen, in the background): "history /" idle; then N command lines asking
//   "changes / --period all", interrupted (SIGINT) after a second, and "history /" at once after them, target
//   within 1.5 times its idle time; the application's processor time over each round, and its resident memory
//   before the rounds and a moment after each.
// --history-only DIR writes the history into DIR and leaves it there, for a look with other tools.
// The history: one snapshot of the whole disk holding the folder a day for each age (30, 7, 1 and 0 days ago
// by default), with a subtree of N folders (--folders, 1 000 000 by default), as bench/history_fixture writes
// it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Ferrowind/Platform/DeviceTable.hpp"
#include "Ferrowind/Sources/SourcesEnvironment.hpp"
#include "FixtureDisk.hpp"
#include "SablemereCore/History/HistorySource.hpp"
#include "SablemereCore/History/HistoryStore.hpp"
#include "SablemereCore/Platform/Calendar.hpp"
#include "SablemereCore/Platform/Clock.hpp"
#include "SablemereCore/Platform/MountTable.hpp"
#include "Support/TemporaryFolder.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kDay = 86'400;

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: command_line_waits [--program PATH] [--folders N] [--ages A,B,...] [--rounds N,N,...] "
                         "[--history-only DIR]\n");
    std::exit(2);
}

std::vector<std::int64_t> numbers(std::string_view text) {
    std::vector<std::int64_t> made;
    for (std::string_view rest = text; !rest.empty();) {
        const auto comma = rest.find(',');
        made.push_back(std::atoll(std::string(rest.substr(0, comma)).c_str()));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return made;
}

/// The environment of every process started: the user's, with its folders in the benchmark's own.
std::vector<std::string> environmentIn(const std::filesystem::path& home) {
    std::vector<std::string> made;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        if (text.starts_with("XDG_") || text.starts_with("QT_QPA_PLATFORM=") || text.starts_with("DISPLAY=") ||
            text.starts_with("DBUS_SESSION_BUS_ADDRESS=")) {
            continue;
        }
        made.emplace_back(text);
    }
    for (const char* folder : {"DATA", "CONFIG", "CACHE", "RUNTIME"}) {
        const auto path = home / folder;
        std::filesystem::create_directories(path);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        made.push_back(std::string("XDG_") + folder + (std::string_view(folder) == "RUNTIME" ? "_DIR=" : "_HOME=") +
                       path.string());
    }
    made.emplace_back("QT_QPA_PLATFORM=offscreen");
    return made;
}

pid_t start(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int failed = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? child : -1;
}

struct Ended {
    int status = -1;
    /// Seconds from the start of its round.
    double seconds = 0;
    /// Processor seconds it used.
    double processor = 0;
};

double processorOf(const rusage& usage) {
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

Ended reap(pid_t child, Clock::time_point since) {
    Ended ended;
    rusage usage{};
    int status = 0;
    if (::wait4(child, &status, 0, &usage) != child) return ended;
    ended.seconds = std::chrono::duration<double>(Clock::now() - since).count();
    ended.processor = processorOf(usage);
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return ended;
}

/// Starts every command line at once and waits for them all, each timed when it ends.
std::vector<Ended> together(const std::string& program, const std::vector<std::vector<std::string>>& lines,
                            const std::vector<std::string>& environment) {
    const auto since = Clock::now();
    std::vector<pid_t> children;
    for (const auto& line : lines) children.push_back(start(program, line, environment));
    std::vector<Ended> ended(children.size());
    for (std::size_t left = std::count_if(children.begin(), children.end(), [](pid_t child) { return child > 0; });
         left > 0; --left) {
        rusage usage{};
        int status = 0;
        const pid_t child = ::wait4(-1, &status, 0, &usage);
        const auto found = std::find(children.begin(), children.end(), child);
        if (child <= 0 || found == children.end()) break;
        Ended& one = ended[static_cast<std::size_t>(found - children.begin())];
        one.seconds = std::chrono::duration<double>(Clock::now() - since).count();
        one.processor = processorOf(usage);
        one.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return ended;
}

Ended alone(const std::string& program, const std::vector<std::string>& line,
            const std::vector<std::string>& environment) {
    return together(program, {line}, environment).front();
}

/// The resident memory of a process, in MB.
double residentMB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

/// The processor seconds a process has used so far.
double processorSoFar(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // utime and stime are the 14th and 15th fields; the state is the 3rd, the first after the name.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14 || number == 15) ticks += std::atof(field.c_str());
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char* argv[]) {
    // Each figure as it comes: a run takes minutes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string program = (std::filesystem::path(argv[0]).parent_path() / ".." / "Ferrowind" / "ferrowind").string();
    std::int64_t folders = 1'000'000;
    std::vector<std::int64_t> ages{30, 7, 1, 0};
    std::vector<std::int64_t> rounds{4, 8, 16};
    // Where the history is left for a look with other tools; none: a temporary folder, removed at the end.
    std::filesystem::path keep;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (i + 1 >= argc) usage();
        if (word == "--program") {
            program = argv[++i];
        } else if (word == "--folders") {
            folders = std::atoll(argv[++i]);
        } else if (word == "--ages") {
            ages = numbers(argv[++i]);
        } else if (word == "--rounds") {
            rounds = numbers(argv[++i]);
        } else if (word == "--history-only") {
            keep = argv[++i];
        } else {
            usage();
        }
    }
    const auto days = static_cast<std::int64_t>(ages.size());
    if (days < 2 || folders < days * 1000 || !std::filesystem::exists(program)) usage();

    // On the disk, not in memory: the history's files are read as the application reads them.
    const sablemere::testing::TemporaryFolder temporary{"fw-command-line-waits"};
    struct Home {
        std::filesystem::path folder;
        const std::filesystem::path& path() const { return folder; }
    } const home{keep.empty() ? temporary.path() : std::filesystem::absolute(keep)};
    const auto environment = environmentIn(home.path());
    const auto place = home.path() / "place";
    std::filesystem::create_directories(place);

    const auto& machine = ferrowind::SourcesEnvironment::system();
    const auto mount = machine.mounts->mountHolding(place.string());
    if (!mount) {
        std::fprintf(stderr, "command_line_waits: no mount holds %s\n", place.c_str());
        return 1;
    }
    const std::string key = machine.volumeKey(*mount, machine.devices->uuidLinks());
    std::vector<std::string> parts;
    for (const auto& part : place.lexically_relative(mount->mountPoint)) {
        if (part != ".") parts.push_back(part.string());
    }
    const auto figures = sablemere::VolumeCapacity::ofVolume(mount->mountPoint);
    const sablemere::VolumeCapacity capacity =
        figures ? *figures
                : sablemere::VolumeCapacity{std::int64_t{2'000'000'000'000}, std::int64_t{1'000'000'000'000}};
    {
        const sablemere::Date today = sablemere::SystemClock().now();
        sablemere::Date now = today;
        sablemere::HistoryStore history(home.path() / "DATA" / "Ferrowind" / "History", sablemere::Calendar::utc(),
                                        std::int64_t{20'000'000'000}, [&now] { return now; });
        for (std::int64_t day = 0; day < days; ++day) {
            now = today.addingSeconds(-kDay * static_cast<double>(ages[static_cast<std::size_t>(day)]));
            if (!history.save(sablemere::bench::fixtureDiskDay(parts, folders, day, days, now, capacity),
                              sablemere::HistorySource{key, ""}, 0, false)) {
                std::fprintf(stderr, "command_line_waits: the snapshot of day %lld was not saved\n",
                             static_cast<long long>(day));
                return 1;
            }
        }
    }
    const std::string disk = mount->mountPoint;
    std::printf("history: %lld snapshots of the disk at %s, each with %lld folders below %s; %u processors\n",
                static_cast<long long>(days), disk.c_str(), static_cast<long long>(folders), place.c_str(),
                std::thread::hardware_concurrency());
    if (!keep.empty()) {
        std::printf("kept: run the program with XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR "
                    "set to DATA, CONFIG, CACHE and RUNTIME in %s\n",
                    home.path().c_str());
        return 0;
    }
    const std::vector<std::string> history{"history", disk};
    const std::vector<std::string> changes{"changes", disk, "--period", "all"};

    // Six command lines, each answering in its own process.
    const std::vector<std::vector<std::string>> six{history, changes, history, changes, history, changes};
    double sum = 0;
    for (const auto& line : six) {
        const Ended one = alone(program, line, environment);
        if (one.status != 0) {
            std::fprintf(stderr, "command_line_waits: \"%s\" alone ended with status %d\n", line.front().c_str(),
                         one.status);
            return 1;
        }
        std::printf("  %s alone: %.2f s, %.2f s of processor\n", line.front().c_str(), one.seconds, one.processor);
        sum += one.seconds;
    }
    const auto all = together(program, six, environment);
    double last = 0;
    for (std::size_t k = 0; k < all.size(); ++k) {
        std::printf("  %s at once: ended after %.2f s, status %d, %.2f s of processor\n", six[k].front().c_str(),
                    all[k].seconds, all[k].status, all[k].processor);
        last = std::max(last, all[k].seconds);
    }
    std::printf("six command lines at once without the application: the last ended after %.2f s, the sum alone "
                "%.2f s: %.2f times (target at most 1.3)\n",
                last, sum, last / sum);

    // Command lines answering in their own processes, interrupted: each ends at once, and its turn with it.
    {
        std::vector<pid_t> leaving;
        for (int k = 0; k < 4; ++k) leaving.push_back(start(program, changes, environment));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto interrupted = Clock::now();
        for (const pid_t child : leaving) ::kill(child, SIGINT);
        double longest = 0;
        for (const pid_t child : leaving) longest = std::max(longest, reap(child, interrupted).seconds);
        const Ended after = alone(program, history, environment);
        std::printf("four command lines without the application interrupted after 1 s: all ended %.3f s after the "
                    "interrupt; history then %.2f s, status %d\n",
                    longest, after.seconds, after.status);
    }

    // The application, answering every command line.
    const pid_t application = start(program, {"--background"}, environment);
    const auto socket = home.path() / "RUNTIME" / "Ferrowind" / "Ferrowind.sock";
    for (int look = 0; look < 600 && !std::filesystem::exists(socket); ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (application <= 0 || !std::filesystem::exists(socket) || alone(program, {"status"}, environment).status != 0) {
        std::fprintf(stderr, "command_line_waits: the application did not start\n");
        if (application > 0) ::kill(application, SIGKILL);
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double residentBefore = residentMB(application);
    const Ended first = alone(program, history, environment);
    const double idleFrom = processorSoFar(application);
    const Ended idle = alone(program, history, environment);
    // The application's own processor time for the answer: what the machine's load does not change.
    const double idleProcessor = processorSoFar(application) - idleFrom;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::printf("application: resident %.0f MB before any answer; history idle %.2f s (first %.2f s), %.2f s of the "
                "application's processor; resident %.0f MB after\n",
                residentBefore, idle.seconds, first.seconds, idleProcessor, residentMB(application));
    for (const std::int64_t count : rounds) {
        const double busyBefore = processorSoFar(application);
        std::vector<pid_t> leaving;
        for (std::int64_t k = 0; k < count; ++k) leaving.push_back(start(program, changes, environment));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (const pid_t child : leaving) ::kill(child, SIGINT);
        for (const pid_t child : leaving) ::waitpid(child, nullptr, 0);
        const Ended after = alone(program, history, environment);
        const double busy = processorSoFar(application) - busyBefore;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double busyLater = processorSoFar(application) - busyBefore - busy;
        std::printf("  %lld abandoned changes, then history: %.2f s, status %d, %.2f times idle (target at most 1.5); "
                    "application's processor %.2f s over the round (%.2f times the idle answer's), %.2f s in the 2 s "
                    "after; resident %.0f MB\n",
                    static_cast<long long>(count), after.seconds, after.status, after.seconds / idle.seconds, busy,
                    busy / idleProcessor, busyLater, residentMB(application));
    }
    ::kill(application, SIGTERM);
    const Ended quit = reap(application, Clock::now());
    std::printf("application quit: status %d after %.2f s\n", quit.status, quit.seconds);
    return 0;
}
