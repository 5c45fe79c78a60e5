/*
 * Exercises directory reading at two levels: DirentCursor over record buffers built in memory, and
 * the system lister against a real temporary folder. The cursor tests pack records with
 * writeDirent, then step through them and look at what each step reports. The folder tests create
 * their entries first, open the folder, pass that descriptor along with an entry's name to the
 * lister, and close it at the end. Errors come back as return values: negated from openDirectory,
 * as plain errno values from statEntry and readSmallFile.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>

#include "SablemereCore/Platform/DirectoryLister.hpp"
#include "Support/TemporaryFolder.hpp"

namespace sablemere {
namespace {

class ListerFolder : public ::testing::Test {
protected:
    // An ASSERT that fails returns from this helper only: the test is marked as failed, but its
    // body carries on. A short write counts as a failure too, because later checks depend on the
    // exact size.
    void write(const char* name, const std::string& content) {
        const int fd = ::open((path + "/" + name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::close(fd);
    }

    const testing::TemporaryFolder folder{"ferrowind-lister"};
    // Initialised from folder, so it must stay declared after it.
    const std::string path = folder.path().string();
    std::shared_ptr<const DirectoryLister> lister = systemDirectoryLister();
};

TEST(DirentCursor, ReadsBackWhatWasWritten) {
    std::vector<char> buffer(256);
    std::size_t length = 0;
    // The byte 0xff never occurs in valid UTF-8. File names are plain bytes to the system, so such
    // a name must come back unchanged.
    for (const std::string_view name : {".", "..", "a", "name with spaces", "bad\xff"}) {
        const std::size_t written = writeDirent(buffer.data() + length, buffer.size() - length, name, DT_REG);
        ASSERT_GT(written, 0u) << name;
        // Records are packed back to back, so a length that is a multiple of 8 keeps the next
        // header aligned. The name "a" needs 19 bytes of header, 1 of name and 1 of closing zero,
        // 21 in all, and so takes at least 24.
        EXPECT_EQ(written % 8, 0u);
        length += written;
    }
    DirentCursor cursor(buffer.data(), length);
    DirentRecord record;
    std::vector<std::string> names;
    while (cursor.next(record) == DirentCursor::Step::record) {
        names.emplace_back(record.name);
        EXPECT_EQ(record.type, DT_REG);
        // The view's size leaves out the closing zero, but the zero must be there in the buffer:
        // only then can name.data() go to a call that expects a C string.
        EXPECT_EQ(record.name.data()[record.name.size()], '\0');
    }
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a", "name with spaces", "bad\xff"}));
    // A result of 0 means there was no room. These 16 bytes would not even hold the 19 that come
    // before a name.
    EXPECT_EQ(writeDirent(buffer.data(), 16, "does not fit"), 0u);
}

TEST(DirentCursor, ReportsDamagedRecordsWithoutReadingPastTheBuffer) {
    std::vector<char> buffer(128);
    const std::size_t first = writeDirent(buffer.data(), buffer.size(), "ok");
    const std::size_t second = writeDirent(buffer.data() + first, buffer.size() - first, "next");
    const std::size_t length = first + second;
    {
        // A name without its closing zero is damaged, but the record after it is found.
        std::vector<char> copy = buffer;
        // The name starts at byte 19, after the inode, offset, length and type. Overwriting from
        // there to the end of the record removes the closing zero and any padding, while the
        // length at byte 16 stays intact and still leads to the next record.
        std::fill(copy.begin() + 19, copy.begin() + static_cast<long>(first), 'x');
        DirentCursor cursor(copy.data(), length);
        DirentRecord record;
        EXPECT_EQ(cursor.next(record), DirentCursor::Step::damaged);
        EXPECT_EQ(cursor.next(record), DirentCursor::Step::record);
        EXPECT_EQ(record.name, "next");
        EXPECT_EQ(cursor.next(record), DirentCursor::Step::end);
    }
    // Length 0 would never move the cursor on, 8 is shorter than the header itself, and 0xFFF8
    // (65528) reaches far past the buffer although it is a multiple of 8.
    for (const std::uint16_t badLength : {std::uint16_t{0}, std::uint16_t{8}, std::uint16_t{0xFFF8}}) {
        // A record whose length is impossible ends the walk.
        std::vector<char> copy = buffer;
        // The two-byte record length follows two fields of 8 bytes each, hence offset 16.
        std::memcpy(copy.data() + 16, &badLength, 2);
        DirentCursor cursor(copy.data(), length);
        DirentRecord record;
        EXPECT_EQ(cursor.next(record), DirentCursor::Step::damaged) << badLength;
        EXPECT_EQ(cursor.next(record), DirentCursor::Step::end) << badLength;
    }
    // A buffer cut inside a record header.
    DirentCursor cut(buffer.data(), 10);
    DirentRecord record;
    EXPECT_EQ(cut.next(record), DirentCursor::Step::damaged);
}

TEST_F(ListerFolder, StatsEachKindOfEntryWithoutFollowingLinks) {
    write("file", std::string(5000, 'x'));
    ASSERT_EQ(::symlink("file", (path + "/link").c_str()), 0);
    ASSERT_EQ(::mkfifo((path + "/pipe").c_str(), 0644), 0);
    ASSERT_EQ(::mkdir((path + "/sub").c_str(), 0755), 0);
    const int fd = lister->openDirectory(DirectoryLister::noParent, path.c_str());
    ASSERT_GE(fd, 0);
    EntryStatus own;
    ASSERT_EQ(lister->statDescriptor(fd, own), 0);
    EXPECT_EQ(own.type, EntryType::directory);

    struct stat expected;
    ASSERT_EQ(::stat((path + "/file").c_str(), &expected), 0);
    EntryStatus status;
    ASSERT_EQ(lister->statEntry(fd, "file", status), 0);
    EXPECT_EQ(status.type, EntryType::regular);
    EXPECT_EQ(status.logicalBytes, 5000);
    // st_blocks counts units of 512 bytes whatever the block size of the file system. The expected
    // value is taken from stat because the space given to 5000 bytes differs between file systems.
    EXPECT_EQ(status.allocatedBytes, static_cast<std::int64_t>(expected.st_blocks) * 512);
    EXPECT_EQ(status.fileID, expected.st_ino);
    EXPECT_EQ(status.modifiedUnixSeconds, expected.st_mtim.tv_sec);
    // The folder's own status serves as the reference: a plain file in it lies on the same mount
    // and is not the root of another.
    EXPECT_EQ(status.mountID, own.mountID);
    EXPECT_FALSE(status.isMountRoot);

    ASSERT_EQ(lister->statEntry(fd, "link", status), 0);
    EXPECT_EQ(status.type, EntryType::symlink);
    // A link's size is the length of its target text, here the 4 letters of "file", not the 5000
    // bytes behind it.
    EXPECT_EQ(status.logicalBytes, 4);
    ASSERT_EQ(lister->statEntry(fd, "pipe", status), 0);
    EXPECT_EQ(status.type, EntryType::other);
    ASSERT_EQ(lister->statEntry(fd, "sub", status), 0);
    EXPECT_EQ(status.type, EntryType::directory);
    EXPECT_EQ(lister->statEntry(fd, "missing", status), ENOENT);

    // A symbolic link is never opened as a folder.
    EXPECT_LT(lister->openDirectory(fd, "link"), 0);
    // The error is negated because zero and above are valid descriptors.
    EXPECT_EQ(lister->openDirectory(fd, "file"), -ENOTDIR);
    EXPECT_EQ(lister->openDirectory(fd, "missing"), -ENOENT);
    lister->closeDirectory(fd);
}

// A scan stats every entry of a folder into the same status: nothing of the one before may stay in it.
TEST_F(ListerFolder, WritesEveryFieldOfAStatusUsedBefore) {
    write("file", std::string(100, 'x'));
    ASSERT_EQ(::symlink("file", (path + "/link").c_str()), 0);
    ASSERT_EQ(::mkdir((path + "/sub").c_str(), 0755), 0);
    const int fd = lister->openDirectory(DirectoryLister::noParent, path.c_str());
    ASSERT_GE(fd, 0);
    // A field that the lister left unwritten would keep its default in the fresh status but 7 or
    // true in the reused one, and the comparison would fail.
    EntryStatus used{EntryType::other, 7, 7, 7, 7, 7, 7, true, true, 7, 7};
    for (const char* name : {"file", "link", "sub"}) {
        EntryStatus fresh;
        ASSERT_EQ(lister->statEntry(fd, name, fresh), 0) << name;
        EntryStatus reused = used;
        ASSERT_EQ(lister->statEntry(fd, name, reused), 0) << name;
        EXPECT_EQ(reused, fresh) << name;
    }
    EntryStatus fresh;
    ASSERT_EQ(lister->statDescriptor(fd, fresh), 0);
    EntryStatus reused = used;
    ASSERT_EQ(lister->statDescriptor(fd, reused), 0);
    EXPECT_EQ(reused, fresh);
    lister->closeDirectory(fd);
}

TEST_F(ListerFolder, ReadsEveryNameOnceInBatches) {
    write("file", "");
    ASSERT_EQ(::mkdir((path + "/sub").c_str(), 0755), 0);
    const int fd = lister->openDirectory(DirectoryLister::noParent, path.c_str());
    ASSERT_GE(fd, 0);
    std::vector<char> buffer(4096);
    // A multiset keeps duplicates, so a name delivered twice across batches makes the comparison
    // fail; a set would hide it.
    std::multiset<std::string> names;
    // The result is the number of bytes filled, which is also the limit for the cursor; zero or a
    // negative value ends the loop.
    for (long n; (n = lister->readEntries(fd, buffer.data(), buffer.size())) > 0;) {
        DirentCursor cursor(buffer.data(), static_cast<std::size_t>(n));
        DirentRecord record;
        while (cursor.next(record) == DirentCursor::Step::record) names.emplace(record.name);
    }
    // The entries "." and ".." are passed on as well, so code that descends into subfolders has to
    // leave them out itself.
    EXPECT_EQ(names, (std::multiset<std::string>{".", "..", "file", "sub"}));
    lister->closeDirectory(fd);
}

TEST_F(ListerFolder, ReadsSmallRegularFilesOnly) {
    write("file", "first\nsecond\n");
    ASSERT_EQ(::mkfifo((path + "/pipe").c_str(), 0644), 0);
    const int fd = lister->openDirectory(DirectoryLister::noParent, path.c_str());
    ASSERT_GE(fd, 0);
    std::string contents;
    EXPECT_EQ(lister->readSmallFile(fd, "file", 1000, contents), 0);
    EXPECT_EQ(contents, "first\nsecond\n");
    // The limit cuts the contents without an error, so a result of 0 does not prove that the whole
    // file was read. The new text replaces what the string held before.
    EXPECT_EQ(lister->readSmallFile(fd, "file", 5, contents), 0);
    EXPECT_EQ(contents, "first");
    // A FIFO would block a reader for good.
    EXPECT_EQ(lister->readSmallFile(fd, "pipe", 1000, contents), EINVAL);
    EXPECT_EQ(lister->readSmallFile(fd, "missing", 1000, contents), ENOENT);
    lister->closeDirectory(fd);
}

}  // namespace
}  // namespace sablemere
