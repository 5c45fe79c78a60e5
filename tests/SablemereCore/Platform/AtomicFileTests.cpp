/*
 * Checks whole-file replacement, bounded reading and line appending against real files in a
 * temporary folder. Errors come back as values holding an errno code, so the tests compare codes
 * instead of catching exceptions. The later tests cover what makes a shared log dependable: a torn
 * last line, targets that are not regular files, and two processes appending at once.
 */
#include "SablemereCore/Platform/AtomicFile.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Support/TemporaryFolder.hpp"

using namespace sablemere;
using sablemere::testing::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    // A failed read marks the test as failed and returns an empty string, so the value is never
    // taken from a result that holds an error.
    std::string contents(const fs::path& path) {
        auto read = readFile(path);
        EXPECT_TRUE(read.hasValue());
        return read.hasValue() ? read.value() : std::string();
    }

    // Must stay declared before the path below, which is initialised from it in declaration order.
    const TemporaryFolder temporary{"ferrowind-atomic"};
    const fs::path folder = temporary.path();
};

}  // namespace

TEST_F(AtomicFileTest, ReplacesContentsWithTheGivenModeAndLeavesNoTemporaryFile) {
    const fs::path path = folder / "index.json";
    ASSERT_TRUE(writeFileAtomically(path, "first", 0600).hasValue());
    ASSERT_TRUE(writeFileAtomically(path, "second, longer", 0600).hasValue());
    EXPECT_EQ(contents(path), "second, longer");
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Counts the folder's entries: a temporary file left beside the target would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // Empty contents must still replace the old ones.
    ASSERT_TRUE(writeFileAtomically(path, "", 0644).hasValue());
    EXPECT_EQ(contents(path), "");
}

TEST_F(AtomicFileTest, FailuresAreReportedWithTheirErrno) {
    // The missing parent folder is reported, not created.
    const auto missingFolder = writeFileAtomically(folder / "missing" / "file", "x");
    ASSERT_FALSE(missingFolder.hasValue());
    EXPECT_EQ(missingFolder.error().code, ENOENT);
    EXPECT_EQ(classifyErrno(missingFolder.error().code), ErrnoClass::notFound);

    const auto missingFile = readFile(folder / "absent");
    ASSERT_FALSE(missingFile.hasValue());
    EXPECT_EQ(missingFile.error().code, ENOENT);
    EXPECT_NE(missingFile.error().message.find("absent"), std::string::npos);

    const auto directory = readFile(folder);
    ASSERT_FALSE(directory.hasValue());
    EXPECT_EQ(directory.error().code, EISDIR);

    ASSERT_TRUE(writeFileAtomically(folder / "big", std::string(100, 'x')).hasValue());
    // The limit is inclusive: 100 bytes fail with a limit of 99 and pass with 100.
    const auto tooBig = readFile(folder / "big", 99);
    ASSERT_FALSE(tooBig.hasValue());
    EXPECT_EQ(tooBig.error().code, EFBIG);
    EXPECT_EQ(readFile(folder / "big", 100).valueOr(std::string()), std::string(100, 'x'));

    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(readFile(fifo).hasValue());  // returns instead of waiting for a writer
}

TEST_F(AtomicFileTest, AppendedLinesNeverJoinATornLine) {
    const fs::path log = folder / "sizes.log";
    ASSERT_TRUE(appendLine(log, "one").hasValue());
    ASSERT_TRUE(appendLine(log, "two").hasValue());
    EXPECT_EQ(contents(log), "one\ntwo\n");

    {
        std::ofstream torn(log, std::ios::app | std::ios::binary);
        torn << "thr";  // a writer that died mid-line
    }
    // The append finds no newline at the end of "thr" and puts one in first, so the fragment stays
    // a line of its own and "four" is intact.
    ASSERT_TRUE(appendLine(log, "four").hasValue());
    EXPECT_EQ(contents(log), "one\ntwo\nthr\nfour\n");

    const fs::path fresh = folder / "fresh.log";
    // A new file has no last line to end, so an empty line gives exactly one newline.
    ASSERT_TRUE(appendLine(fresh, "").hasValue());
    EXPECT_EQ(contents(fresh), "\n");

    EXPECT_FALSE(appendLine(folder / "missing" / "x.log", "line").hasValue());
}

TEST_F(AtomicFileTest, AnAppendRefusesWhatIsNoRegularFileAndLeavesItAlone) {
    const fs::path target = folder / "target.txt";
    ASSERT_TRUE(writeFileAtomically(target, "kept").hasValue());
    const fs::path fifo = folder / "fifo.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder / "folder.log");
    fs::create_symlink(target, folder / "linked.log");
    // Following this link would create absent.txt, which the last check rules out.
    fs::create_symlink(folder / "absent.txt", folder / "dangling.log");
    struct Case {
        const char* name;
        int error;
    };
    for (const Case c : {Case{"linked.log", ELOOP}, Case{"dangling.log", ELOOP}, Case{"fifo.log", EINVAL},
                         Case{"folder.log", EISDIR}}) {
        SCOPED_TRACE(c.name);
        const auto refused = appendLine(folder / c.name, "line");  // a FIFO without a reader must not hang it
        ASSERT_FALSE(refused.hasValue());
        EXPECT_EQ(refused.error().code, c.error);
    }
    EXPECT_EQ(contents(target), "kept");
    EXPECT_FALSE(fs::exists(folder / "absent.txt"));
}

TEST_F(AtomicFileTest, ConcurrentAppendersKeepWholeLines) {
    const fs::path log = folder / "shared.log";
    constexpr int linesPerProcess = 200;
    // Both processes run the loop below on the same log, each with its own letter, so a mixed line
    // would show.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const std::string mine = child == 0 ? std::string(300, 'c') : std::string(300, 'p');
    for (int i = 0; i < linesPerProcess; ++i) {
        // A failed check in the child would be lost with its memory, so it reports through its
        // exit status. A failed append in the parent shows up in the final count.
        if (!appendLine(log, mine).hasValue() && child == 0) ::_exit(1);
    }
    // Leaves without running destructors or returning to the test runner, both of which belong to
    // the parent.
    if (child == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::ifstream in(log);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        EXPECT_TRUE(line == std::string(300, 'c') || line == std::string(300, 'p'));
    }
    // Two times 200 lines: a lost or split line changes the count.
    EXPECT_EQ(count, 2 * linesPerProcess);
}
