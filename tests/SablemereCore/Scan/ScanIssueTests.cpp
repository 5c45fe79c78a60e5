/*
 * Checks how failures met while scanning are sorted into a small set of issue kinds, starting from
 * a bare errno value, a raw stored number or a platform error with a domain. An error's domain
 * decides how its code is read, so equal numbers from different domains can give different kinds.
 * Unknown input falls back to the kind "other" or to no value.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "SablemereCore/Platform/PlatformError.hpp"
#include "SablemereCore/Scan/ScanIssue.hpp"

using namespace sablemere;

TEST(IssueKind, ErrnoValuesAreClassifiedByName) {
    struct Case {
        const char* name;
        int value;
        IssueKind expected;
    };
    // The table uses the errno macros because their numbers differ between platforms; the names
    // serve only to label a failure.
    for (const auto& [name, value, expected] : {
             Case{"EPERM", EPERM, IssueKind::permissionDenied},
             Case{"EACCES", EACCES, IssueKind::permissionDenied},
             Case{"ENOENT", ENOENT, IssueKind::notFound},
             Case{"ENOTDIR", ENOTDIR, IssueKind::notFound},
             Case{"EIO", EIO, IssueKind::volumeUnavailable},
             Case{"ENXIO", ENXIO, IssueKind::volumeUnavailable},
             Case{"ENODEV", ENODEV, IssueKind::volumeUnavailable},
             Case{"EAGAIN", EAGAIN, IssueKind::other},
             Case{"EDEADLK", EDEADLK, IssueKind::other},
             Case{"EBUSY", EBUSY, IssueKind::other},
             Case{"EISDIR", EISDIR, IssueKind::other},
             Case{"ELOOP", ELOOP, IssueKind::other},
             Case{"EBADMSG", EBADMSG, IssueKind::other},
             Case{"zero", 0, IssueKind::other},
             Case{"negative", -1, IssueKind::other},
         }) {
        EXPECT_EQ(issueKindFromErrno(value), expected) << name;
    }
}

TEST(IssueKind, RawValuesAreZeroToFive) {
    for (std::uint8_t raw = 0; raw < 6; ++raw) {
        // Asserted, not expected, because the next lines dereference the optional.
        ASSERT_TRUE(issueKindFromRawValue(raw));
        EXPECT_EQ(rawValue(*issueKindFromRawValue(raw)), raw);
        // The list of kinds is indexed by raw value, so its order must follow the numbering.
        EXPECT_EQ(allIssueKinds[raw], *issueKindFromRawValue(raw));
    }
    EXPECT_EQ(issueKindFromRawValue(6), std::nullopt);
    EXPECT_EQ(issueKindFromRawValue(255), std::nullopt);
}

TEST(ScanIssue, ClassifyTakesTheErrnoOfPosixErrors) {
    const auto denied = ScanIssue::classify(platformErrorFromErrno(EACCES, "listing /x"));
    EXPECT_EQ(denied.kind, IssueKind::permissionDenied);
    EXPECT_EQ(denied.code, EACCES);
    EXPECT_FALSE(denied.message.empty());
    EXPECT_EQ(ScanIssue::posixCode(platformErrorFromErrno(ENOENT, "")), ENOENT);
    EXPECT_EQ(ScanIssue::classify(ENOTDIR).kind, IssueKind::notFound);
    EXPECT_EQ(ScanIssue::classify(ENOTDIR).code, ENOTDIR);
}

TEST(ScanIssue, OtherDomainsKeepTheirOwnCode) {
    struct Case {
        const char* domain;
        int code;
        IssueKind expected;
    };
    // The "json" case uses 13, which is EACCES on Linux, and must still give "other": a number
    // counts as an errno only in the POSIX domain.
    for (const auto& [domain, code, expected] : {
             Case{"NSCocoaErrorDomain", 260, IssueKind::notFound},
             Case{"NSCocoaErrorDomain", 4, IssueKind::notFound},
             Case{"NSCocoaErrorDomain", 513, IssueKind::permissionDenied},
             Case{"NSCocoaErrorDomain", 257, IssueKind::permissionDenied},
             Case{"NSCocoaErrorDomain", 256, IssueKind::other},
             Case{"json", 13, IssueKind::other},
         }) {
        const PlatformError error{domain, code, "described", "context"};
        const auto result = ScanIssue::classify(error);
        // The message is the error's description alone; the context does not enter the
        // classification.
        EXPECT_EQ(result, (ScanIssue::Classification{expected, code, "described"})) << domain << " " << code;
        EXPECT_EQ(ScanIssue::posixCode(error), std::nullopt);
    }
}
