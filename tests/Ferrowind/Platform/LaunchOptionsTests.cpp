/*
 * Checks how command line words become a request with absolute paths, or a refusal with an exit
 * status and a message. The toolkit's own options are taken out by a separate function, tested on
 * its own. The last test covers the conversion between paths and file addresses, which must keep
 * every byte.
 */
#include "Ferrowind/Platform/LaunchOptions.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using namespace ferrowind;
using Request = LaunchOptions::Request;

namespace {

// A fixed working folder makes the results for relative items independent of where the tests run.
std::variant<LaunchOptions, LaunchRefusal> parse(std::vector<std::string_view> arguments) {
    return parseLaunchOptions(arguments, "/home/ann/work");
}

}  // namespace

TEST(LaunchOptions, ReadsRequestsAndMakesItemsAbsolute) {
    struct Case {
        std::vector<std::string_view> arguments;
        Request request;
        std::vector<std::string> items;
    };
    // Single dots, doubled slashes and a slash at the end are removed, but .. stays, since
    // dropping it by text could name another folder where a symbolic link is involved. A word such
    // as notes:2024 is a file name despite its colon. In the stored form the byte 0xFF becomes
    // U+10FEFF and 0xFE becomes U+10FEFE. An explicit --open wins over --login-item.
    const Case cases[] = {
        {{}, Request::activate, {}},
        {{"--open"}, Request::activate, {}},  // a launcher's %U with nothing to open
        {{"--open", "./sub"}, Request::open, {"/home/ann/work/sub"}},
        {{"--open", "sub//deeper/./x", "/etc/"}, Request::open, {"/home/ann/work/sub/deeper/x", "/etc"}},
        {{"--open", "../up"}, Request::open, {"/home/ann/work/../up"}},
        {{"--open", "file:///tmp/a%20b/%C3%A9"}, Request::open, {"/tmp/a b/\xC3\xA9"}},
        {{"--open", "file://localhost/tmp/x"}, Request::open, {"/tmp/x"}},
        {{"--open", "file:/tmp/y"}, Request::open, {"/tmp/y"}},
        {{"--open", "notes:2024"}, Request::open, {"/home/ann/work/notes:2024"}},
        // Bytes that are not UTF-8 are kept, in the stored form: never read as U+FFFD, which would name the
        // folder whose name is spelt with it.
        {{"--open", "bad\xFF\xFEname"}, Request::open, {"/home/ann/work/bad\xF4\x8F\xBB\xBF\xF4\x8F\xBB\xBEname"}},
        {{"--open", "root\xEF\xBF\xBD"}, Request::open, {"/home/ann/work/root\xEF\xBF\xBD"}},
        {{"--open", "file:///tmp/root%FF"}, Request::open, {"/tmp/root\xF4\x8F\xBB\xBF"}},
        {{"--preview", "/srv/x\xFE\xFF"}, Request::preview, {"/srv/x\xF4\x8F\xBB\xBE\xF4\x8F\xBB\xBF"}},
        {{"--open", "-dash"}, Request::open, {"/home/ann/work/-dash"}},
        {{"--preview", "/srv/photos"}, Request::preview, {"/srv/photos"}},
        {{"--background"}, Request::background, {}},
        {{"--login-item"}, Request::background, {}},
        {{"--login-item", "--open", "/a"}, Request::open, {"/a"}},
    };
    for (const auto& c : cases) {
        const auto result = parse(c.arguments);
        // The message is evaluated only when the check fails, so the get for the refusal can't
        // throw on a good result.
        ASSERT_TRUE(std::holds_alternative<LaunchOptions>(result)) << std::get<LaunchRefusal>(result).message;
        const auto& options = std::get<LaunchOptions>(result);
        // The list may be empty, and calling back() on an empty vector is undefined.
        EXPECT_EQ(options.request, c.request) << (c.arguments.empty() ? "" : c.arguments.back());
        EXPECT_EQ(options.items, c.items);
    }
}

TEST(LaunchOptions, TheToolkitsOptionsAreLeftOutBeforeTheToolkitStarts) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::vector<std::string_view> left;
    };
    // Options of the toolkit go with one dash or two. One that takes a value takes the next word
    // with it, unless the value follows an equals sign: -style Fusion removes two words,
    // -style=Fusion one. A -platform at the very end is dropped alone. Words the toolkit doesn't
    // know stay in their order, including -dash and --no-such-option, which are left for the later
    // parsing to judge.
    const Case cases[] = {
        {{}, {}},
        {{"--open", "/a", "-dash"}, {"--open", "/a", "-dash"}},
        {{"-platform", "offscreen", "--open", "/a"}, {"--open", "/a"}},
        {{"--platform", "xcb", "--background"}, {"--background"}},
        {{"--open", "/a", "-style", "Fusion", "/b"}, {"--open", "/a", "/b"}},
        {{"-style=Fusion", "-reverse", "--preview", "/p"}, {"--preview", "/p"}},
        {{"-display", ":1", "-title", "T", "-nograb", "--login-item"}, {"--login-item"}},
        {{"--ready-fd", "3", "-platform"}, {"--ready-fd", "3"}},
        {{"--no-such-option"}, {"--no-such-option"}},
    };
    for (const auto& c : cases) EXPECT_EQ(withoutToolkitOptions(c.arguments), c.left);
}

TEST(LaunchOptions, FlagsAndReadyDescriptor) {
    // The descriptor's number is used up as the option's value, so 7 is not taken for a stray
    // word.
    const auto result = parse({"--background", "--ready-fd", "7", "--login-item"});
    ASSERT_TRUE(std::holds_alternative<LaunchOptions>(result));
    const auto& options = std::get<LaunchOptions>(result);
    EXPECT_TRUE(options.background);
    EXPECT_TRUE(options.loginItem);
    EXPECT_FALSE(options.verbose);
    // --verbose ends a list of items and asks for nothing of its own.
    const auto verbose = std::get<LaunchOptions>(parse({"--open", "/a", "--verbose"}));
    EXPECT_TRUE(verbose.verbose);
    EXPECT_EQ(verbose.request, Request::open);
    EXPECT_EQ(verbose.items, std::vector<std::string>{"/a"});
    EXPECT_EQ(options.readyDescriptor, 7);
    // The value may also follow an equals sign in the same word.
    EXPECT_EQ(std::get<LaunchOptions>(parse({"--ready-fd=9"})).readyDescriptor, 9);
}

TEST(LaunchOptions, RefusesWithOneLineAndAStatus) {
    struct Case {
        std::vector<std::string_view> arguments;
        int status;
        std::string_view message;
    };
    // A preview without a folder gives status 1 and a fixed message; the other refusals give 2,
    // and their empty message here means that the text isn't compared. Refused are addresses that
    // aren't local files, a cut-off escape (%2), a null byte (%00), two requests at once, unknown
    // or stray words, and a descriptor that is missing, not a number or 1, which is standard
    // output.
    const Case cases[] = {
        {{"--preview"}, 1, "Ferrowind didn't get a folder to preview."},
        {{"--preview", "--background"}, 1, "Ferrowind didn't get a folder to preview."},
        {{"--open", "https://x"}, 2, ""},
        {{"--preview", "smb://server/share"}, 2, ""},
        {{"--open", "file://otherhost/x"}, 2, ""},
        {{"--open", "file:///a%2"}, 2, ""},
        {{"--open", "file:///a%00b"}, 2, ""},
        {{"--open", "/a", "--preview", "/b"}, 2, ""},
        {{"--frobnicate"}, 2, ""},
        {{"--open", "/a", "--frobnicate"}, 2, ""},
        {{"stray"}, 2, ""},
        {{"--ready-fd"}, 2, ""},
        {{"--ready-fd", "1"}, 2, ""},
        {{"--ready-fd", "x7"}, 2, ""},
    };
    for (const auto& c : cases) {
        const auto result = parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<LaunchRefusal>(result)) << c.arguments.back();
        const auto& refusal = std::get<LaunchRefusal>(result);
        EXPECT_EQ(refusal.status, c.status) << c.arguments.back();
        if (!c.message.empty()) {
            EXPECT_EQ(refusal.message, c.message);
        }
        // Holds for each refusal, including those whose text isn't compared above.
        EXPECT_EQ(refusal.message.find('\n'), std::string::npos);
    }
}

TEST(LaunchOptions, FileURIsCarryAnyBytesBothWays) {
    // Mixes bytes that aren't valid UTF-8 with characters that have a meaning in an address, and
    // with valid text outside ASCII.
    const std::string path = "/tmp/odd name/\xFF\xFE%#?/日本";
    const std::string uri = fileURI(path);
    // The cast matters where char is signed: a byte such as 0xFF would be negative there and pass
    // as below 128.
    for (char c : uri) EXPECT_TRUE(static_cast<unsigned char>(c) < 128 && c != ' ' && c != '#' && c != '?') << uri;
    // The raw bytes come back here, not the stored form that the parsed items above have.
    EXPECT_EQ(pathFromFileURI(uri), path);
}
