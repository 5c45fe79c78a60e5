/*
 * Drains a real pipe after the signal object is gone to see what its reader gets, then tries
 * descriptors that the object must not touch.
 */
#include "Ferrowind/Platform/ReadySignal.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using ferrowind::ReadySignal;

namespace {

/// The bytes a reader gets until the end of the pipe.
std::string drain(int fd) {
    std::string bytes;
    char buffer[8];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

}  // namespace

TEST(ReadySignal, OneByteThenTheEndOrTheEndAlone) {
    for (const bool signalled : {true, false}) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        {
            // Lives in a block of its own so that the write end is closed before the drain, whose
            // read would otherwise wait for good.
            ReadySignal ready(ends[1]);
            EXPECT_TRUE(::fcntl(ends[1], F_GETFD) & FD_CLOEXEC);
            if (signalled) {
                ready.signal();
                ready.signal();  // a second call writes nothing more
            }
        }
        EXPECT_EQ(drain(ends[0]), signalled ? std::string(1, '\1') : std::string());
        ::close(ends[0]);
    }
}

TEST(ReadySignal, StandardStreamsAndClosedDescriptorsAreLeftAlone) {
    ReadySignal standard(1);
    standard.signal();
    // F_GETFD gives -1 on a closed descriptor, so 0 or more shows that standard output is still
    // open.
    EXPECT_GE(::fcntl(1, F_GETFD), 0);
    ReadySignal closed(987);
    closed.signal();
    ReadySignal none(std::nullopt);
    none.signal();
}
