/*
 * Checks the lock that keeps Ferrowind to one instance per folder, and the text form in which a
 * later start sends its request.
 */
#include "Ferrowind/Platform/InstanceLock.hpp"
#include "Ferrowind/Platform/InstanceServer.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "Support/TemporaryFolder.hpp"

using namespace ferrowind;
using sablemere::testing::TemporaryFolder;

TEST(InstanceLock, OneHolderAtATimeEvenInOneProcess) {
    const TemporaryFolder folder{"ferrowind-instance"};
    EXPECT_FALSE(InstanceLock::isHeld(folder.path()));
    auto first = InstanceLock::acquire(folder.path());
    ASSERT_TRUE(first);
    // The outer result tells success from error; the variant inside tells whether the lock was
    // obtained or is held elsewhere.
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<InstanceLock>>(*first));
    EXPECT_TRUE(InstanceLock::isHeld(folder.path()));

    auto second = InstanceLock::acquire(folder.path());
    ASSERT_TRUE(second);
    EXPECT_TRUE(std::holds_alternative<InstanceLock::HeldElsewhere>(*second));

    // Another process sees it held as well, and takes it once this one lets go.
    const pid_t child = ::fork();
    // The child leaves through _exit, so no destructor runs there that would delete the parent's
    // folder.
    if (child == 0) {
        auto attempt = InstanceLock::acquire(folder.path());
        ::_exit(attempt && std::holds_alternative<InstanceLock::HeldElsewhere>(*attempt) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Overwriting the result destroys the lock it owned, which releases it.
    first = sablemere::Unexpected{std::string("released")};
    EXPECT_FALSE(InstanceLock::isHeld(folder.path()));
    auto third = InstanceLock::acquire(folder.path());
    ASSERT_TRUE(third);
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<InstanceLock>>(*third));
}

TEST(InstanceLock, UnusableFolderIsAnError) {
    // A folder that can't be used gives an error, not the answer that another instance holds the
    // lock.
    EXPECT_FALSE(InstanceLock::acquire("/nonexistent/ferrowind"));
}

TEST(InstanceRequest, RoundTripsAndRefusesWhatIsNoRequest) {
    // The paths of a start are in the stored form; bytes come through as bytes all the same.
    const InstanceRequest request{LaunchOptions::Request::preview, {"/tmp/a b", "/x/\xFF", "/x/\xF4\x8F\xBB\xBF"}};
    EXPECT_EQ(InstanceRequest::decoded(request.encoded()), request);
    // In turn: empty text, no object, no items, an unknown request, a web address as item, and an
    // item that isn't text.
    for (std::string_view bad : {"", "[]", R"({"request":"open"})", R"({"request":"delete","items":[]})",
                                 R"({"request":"open","items":["https://x"]})", R"({"request":"open","items":[1]})"}) {
        EXPECT_FALSE(InstanceRequest::decoded(bad)) << bad;
    }
}
