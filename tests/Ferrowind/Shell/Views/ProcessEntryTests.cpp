/*
 * Pins down, as a table, which argument lists go to the command line and which start the
 * application.
 */
#include "Ferrowind/Shell/ProcessEntry.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using ferrowind::LaunchRoute;

TEST(ProcessEntry, RoutesByTheFirstArgument) {
    struct Case {
        std::vector<std::string_view> arguments;
        LaunchRoute route;
    };
    // Flags match as whole words: "--help" goes to the command line, "-help" and "--helpme" do
    // not. An empty first argument differs from having none: the former is a command line, the
    // latter the application.
    const Case cases[] = {
        {{}, LaunchRoute::application},
        {{"status"}, LaunchRoute::commandLine},
        {{"summary", "~/Projects", "--limit", "30"}, LaunchRoute::commandLine},
        {{"-h"}, LaunchRoute::commandLine},
        {{"--help"}, LaunchRoute::commandLine},
        {{"--version"}, LaunchRoute::commandLine},
        {{"--version", "extra"}, LaunchRoute::commandLine},
        {{"--open", "/home/ann"}, LaunchRoute::application},
        {{"--preview", "/home/ann"}, LaunchRoute::application},
        {{"--login-item"}, LaunchRoute::application},
        {{"-platform", "offscreen"}, LaunchRoute::application},
        {{"-help"}, LaunchRoute::application},
        {{"--helpme"}, LaunchRoute::application},
        {{"-"}, LaunchRoute::application},
        {{""}, LaunchRoute::commandLine},
    };
    for (const auto& c : cases) {
        // Each argument is followed by a space, so a failure prints "[]" for no arguments and "[
        // ]" for one empty argument.
        std::string joined;
        for (auto a : c.arguments) joined.append(a).append(" ");
        EXPECT_EQ(ferrowind::launchRoute(c.arguments), c.route) << "[" << joined << "]";
    }
}
