// The real executable's command line, many at once against one settings file, as a script or an agent that sets
// several rules at once runs it. The application is not running, so each process answers in itself.
#include "Ferrowind/Alerts/SpaceWatch.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "SablemereCore/History/SpaceAlert.hpp"
#include "SablemereCore/Platform/Json.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Support/StoppedLockHolder.hpp"
#include "Support/TemporaryFolder.hpp"

namespace ferrowind {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string contents(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Private folders for the processes of one test.
class Session {
public:
    Session() {
        for (const char* name : {"home", "config", "data", "cache", "runtime", "places"}) {
            fs::create_directories(folder_.path() / name);
        }
        fs::permissions(folder_.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }
    fs::path path(std::string_view name) const { return folder_.path() / name; }
    fs::path settings() const { return path("config") / "Ferrowind" / "defaults.json"; }

    /// Starts the executable with `arguments`; what it writes goes to `<output>.out` and `<output>.err`.
    pid_t spawn(const std::vector<std::string>& arguments, const fs::path& output) const {
        std::vector<std::string> environment{
            "HOME=" + path("home").string(),       "XDG_CONFIG_HOME=" + path("config").string(),
            "XDG_DATA_HOME=" + path("data").string(), "XDG_CACHE_HOME=" + path("cache").string(),
            "XDG_RUNTIME_DIR=" + path("runtime").string(), "PATH=/usr/bin:/bin"};
        std::vector<std::string> argv{FERROWIND_EXECUTABLE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const std::string out = output.string() + ".out", err = output.string() + ".err";
        const pid_t child = ::fork();
        if (child == 0) {
            std::vector<char*> args, env;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            for (auto& e : environment) env.push_back(e.data());
            env.push_back(nullptr);
            const int outFile = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (outFile < 0 || errFile < 0 || ::dup2(outFile, 1) < 0 || ::dup2(errFile, 2) < 0) ::_exit(126);
            ::execve(args[0], args.data(), env.data());
            ::_exit(127);
        }
        return child;
    }

private:
    const sablemere::testing::TemporaryFolder folder_{"fw-side-by-side"};
};

/// The exit status (128 + the signal for one that killed it), or none when it still runs at `deadline` (then it
/// is killed). The deadline only keeps a hung process from hanging the test.
std::optional<int> waitFor(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
}

TEST(CommandLinesSideBySide, EveryRuleIsKeptAndEveryProcessEndsCleanly) {
    constexpr int count = 30;
    const Session session;
    std::vector<std::string> places;
    std::vector<pid_t> processes;
    for (int i = 0; i < count; ++i) {
        const fs::path place = session.path("places") / ("folder " + std::to_string(i));
        fs::create_directories(place);
        places.push_back(fs::canonical(place).string());
    }
    for (int i = 0; i < count; ++i) {
        processes.push_back(session.spawn({"add-alert", places[i], "--larger-than", "1G"},
                                          session.path("places") / std::to_string(i)));
    }
    const auto deadline = std::chrono::steady_clock::now() + 10min;
    for (int i = 0; i < count; ++i) {
        const auto status = waitFor(processes[i], deadline);
        const fs::path output = session.path("places") / std::to_string(i);
        EXPECT_EQ(status, 0) << places[i] << "\n" << contents(output.string() + ".err");
        EXPECT_TRUE(contents(output.string() + ".out").starts_with("Set: ")) << contents(output.string() + ".out");
    }

    UserDefaults stored(session.settings());
    const auto data = stored.data(SpaceWatch::rulesKey);
    ASSERT_TRUE(data);
    const auto list = sablemere::parseJSON(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    ASSERT_TRUE(list);
    const auto rules = sablemere::SpaceAlert::listFromJSON(*list);
    ASSERT_TRUE(rules);
    std::multiset<std::string> found;
    for (const auto& rule : *rules) found.insert(rule.path);
    EXPECT_EQ(found, std::multiset<std::string>(places.begin(), places.end()));
}

// A process stopped (Ctrl-Z) while it holds the settings' lock: a command line that would set a rule says it could
// not, at once, rather than say it is set and lose it at its end; once the holder is gone it sets it.
TEST(CommandLinesSideBySide, ARuleIsNotSaidSetWhileAStoppedProcessHoldsTheSettings) {
    const Session session;
    const fs::path place = session.path("places") / "folder";
    fs::create_directories(place);
    fs::create_directories(session.settings().parent_path());
    const auto storedRules = [&] {
        UserDefaults stored(session.settings());
        const auto data = stored.data(SpaceWatch::rulesKey);
        if (!data) return std::size_t{0};
        const auto list = sablemere::parseJSON(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
        return list && list->is_array() ? list->size() : std::size_t{0};
    };
    const std::vector<std::string> arguments{"add-alert", fs::canonical(place).string(), "--larger-than", "1G"};
    const fs::path output = session.path("places") / "answer";
    {
        sablemere::testing::StoppedLockHolder holder(session.settings().string() + ".lock");
        ASSERT_TRUE(holder.stopped());
        const auto status = waitFor(session.spawn(arguments, output), std::chrono::steady_clock::now() + 2min);
        ASSERT_TRUE(status) << "waited for a stopped holder of the settings' lock";
        EXPECT_NE(*status, 0);
        const std::string said = contents(output.string() + ".out") + contents(output.string() + ".err");
        EXPECT_FALSE(said.starts_with("Set: ")) << said;
        EXPECT_NE(said.find("(another process holds its lock and is stopped), so they were not changed. Ask the user "
                            "to continue or end that process, then try again."),
                  std::string::npos)
            << said;
    }
    EXPECT_EQ(storedRules(), 0u);
    const auto status = waitFor(session.spawn(arguments, output), std::chrono::steady_clock::now() + 10min);
    EXPECT_EQ(status, 0) << contents(output.string() + ".err");
    EXPECT_EQ(storedRules(), 1u);
}

}  // namespace
}  // namespace ferrowind
