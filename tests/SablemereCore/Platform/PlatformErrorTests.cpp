/*
 * Checks how errno values are sorted into classes and named, and how a PlatformError built from
 * one keeps the system's text in underlying apart from the caller's own text in message. Codes
 * without a known name are covered as well.
 */
#include "SablemereCore/Platform/PlatformError.hpp"

#include <cerrno>

#include <gtest/gtest.h>

using namespace sablemere;

TEST(PlatformError, ErrnoValuesClassifiedByTheirNames) {
    struct Case { int value; ErrnoClass expected; const char* name; };
    for (const auto& [value, expected, name] : {
             Case{EPERM, ErrnoClass::permissionDenied, "EPERM"},
             Case{EACCES, ErrnoClass::permissionDenied, "EACCES"},
             Case{ENOENT, ErrnoClass::notFound, "ENOENT"},
             Case{ENOTDIR, ErrnoClass::notFound, "ENOTDIR"},
             Case{EIO, ErrnoClass::volumeUnavailable, "EIO"},
             Case{ENXIO, ErrnoClass::volumeUnavailable, "ENXIO"},
             Case{ENODEV, ErrnoClass::volumeUnavailable, "ENODEV"},
             Case{ELOOP, ErrnoClass::other, "ELOOP"},
             Case{ENOSPC, ErrnoClass::other, "ENOSPC"},
         }) {
        // The name goes into the failure output because the numbers differ between platforms.
        EXPECT_EQ(classifyErrno(value), expected) << name;
        EXPECT_EQ(errnoName(value), name);
    }
    EXPECT_EQ(classifyErrno(0), ErrnoClass::other);
    // A code with no name is given as its decimal digits, so it can still be identified.
    EXPECT_EQ(errnoName(99999), "99999");
}

TEST(PlatformError, CarriesTheSystemTextAndOurs) {
    const PlatformError error = platformErrorFromErrno(ENOENT, "open /tmp/x");
    EXPECT_EQ(error.domain, "posix");
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.underlying, "No such file or directory");
    EXPECT_EQ(error.message, "open /tmp/x");
    EXPECT_FALSE(platformErrorFromErrno(99999, "").underlying.empty());
}
