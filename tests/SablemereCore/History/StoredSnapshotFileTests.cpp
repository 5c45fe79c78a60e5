#include "SablemereCore/History/StoredSnapshotFile.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "SablemereCore/History/SnapshotFileFormat.hpp"
#include "SablemereCore/Platform/Lzfse.hpp"
#include "tests/SablemereCore/History/HistoryStoreFixture.hpp"
#include "tests/SablemereCore/History/PeakAllocation.hpp"

namespace sablemere {
namespace {

using namespace storefixture;
using Bytes = std::vector<std::uint8_t>;
using DecodingError = Snapshot::DecodingError;

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
constexpr std::int64_t MB = 1'000'000;

/// The real file system, counting what is read of the files it opens. It can make a file read as changed
/// once read, as one written in place meanwhile would, and run something at the first read of a file.
class CountingFileSystem final : public HistoryFileSystem {
public:
    mutable std::atomic<std::uint64_t> bytesRead{0};
    mutable std::atomic<std::size_t> largestRead{0};
    mutable std::atomic<int> opened{0};
    /// How many openings still read as changed once read.
    mutable std::atomic<int> changing{0};
    /// Run at the next read of a file, once.
    mutable std::function<void()> atFirstRead;

    Expected<std::unique_ptr<OpenedFile>, PlatformError> openFile(const fs::path& file) const override {
        auto real = HistoryFileSystem::openFile(file);
        if (!real) return Unexpected{real.error()};
        ++opened;
        const bool changes = changing.fetch_sub(1) > 0;
        return std::unique_ptr<OpenedFile>(std::make_unique<Counted>(std::move(*real), *this, changes));
    }

private:
    class Counted final : public OpenedFile {
    public:
        Counted(std::unique_ptr<OpenedFile> real, const CountingFileSystem& counts, bool changes)
            : real_(std::move(real)), counts_(counts), changes_(changes) {}
        const FileIdentity& identity() const override { return real_->identity(); }
        Expected<FileIdentity, PlatformError> identityNow() const override {
            auto now = real_->identityNow();
            if (now && changes_) ++now->changedNanoseconds;
            return now;
        }
        Expected<void, PlatformError> readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override {
            if (counts_.atFirstRead) std::exchange(counts_.atFirstRead, nullptr)();
            counts_.bytesRead += into.size();
            std::size_t largest = counts_.largestRead;
            while (into.size() > largest && !counts_.largestRead.compare_exchange_weak(largest, into.size())) {}
            return real_->readAt(offset, into);
        }

    private:
        std::unique_ptr<OpenedFile> real_;
        const CountingFileSystem& counts_;
        bool changes_;
    };
};

void put32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

/// Makes `file` hold `front` and then nothing but a hole up to `size` bytes: a sparse file that takes a few
/// kilobytes on disk.
void writeSparse(const fs::path& file, const Bytes& front, std::uint64_t size) {
    fs::remove(file);
    writeText(file, std::string(front.begin(), front.end()));
    fs::resize_file(file, size);
}

Bytes bytesOf(const Snapshot& snapshot) { return *snapshot.encode(); }

/// A folder of `count` children with names LZFSE cannot shorten much: a file of many blocks.
Snapshot denseTree(std::int32_t count) {
    std::vector<snapshotfixture::Node> nodes{{.name = "root", .bytes = std::int64_t{count} * 20 * MB}};
    std::uint64_t state = 3;
    for (std::int32_t i = 0; i < count; ++i) {
        std::string name(12, 'a');
        for (char& c : name) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            c = static_cast<char>('a' + (state >> 33) % 26);
        }
        nodes.push_back({.parent = 0, .name = name, .bytes = 20 * MB});
    }
    return snapshotfixture::make(nodes, {.timestamps = false});
}

TEST(StoredSnapshotFile, SparseGigabyteFilesAreRefusedFromTheirFirstBlocks) {
    // Four dated files and the current one, each a gigabyte that holds a few bytes: the magic and zeros,
    // block headers that claim more than any budget, or a snapshot followed by zeros.
    StoreHarness h;
    const auto files = std::make_shared<CountingFileSystem>();
    auto store = h.openOn(files);
    for (int day = 1; day <= 4; ++day) {
        ASSERT_TRUE(store->save(encoded(snapshotAt(utc(2024, 3, day), {{"", 900 * MB}, {"Projects", day * 100 * MB}})),
                                kDisk, std::nullopt, std::nullopt));
    }
    const std::vector<HistoryEntry> dated = store->entries(kDisk);
    ASSERT_EQ(dated.size(), 4u);
    const fs::path folder = h.folderOf(*store, kDisk);

    const Bytes magic{'F', 'R', 'W', 'Z', 6};
    Bytes lzvnClaim = magic;
    put32(lzvnClaim, 0x6E787662);  // an LZVN block may unpack to 136 times its payload
    put32(lzvnClaim, 0xFFFFFFFF);
    put32(lzvnClaim, 100 << 20);
    Bytes storedClaim = magic;
    put32(storedClaim, 0x2D787662);  // a stored block longer than the file
    put32(storedClaim, 0xFFFFFFF0);
    Bytes followed = bytesOf(snapshotAt(utc(2024, 3, 1)));
    const std::vector<Bytes> fronts{magic, lzvnClaim, storedClaim, followed, magic};
    std::uint64_t frontBytes = 0;
    for (std::size_t i = 0; i < dated.size(); ++i) writeSparse(folder / dated[i].file, fronts[i], GiB);
    writeSparse(folder / "current.snap", fronts[4], GiB);
    for (const Bytes& front : fronts) frontBytes += front.size();

    files->bytesRead = 0;
    testing::PeakAllocation peak;
    peak.start();
    for (const HistoryEntry& entry : dated) {
        const auto read = store->snapshot(kDisk, entry);
        ASSERT_FALSE(read.hasValue()) << entry.file;
        EXPECT_EQ(read.error(), HistoryStore::Error{DecodingError::damaged()}) << entry.file;
    }
    EXPECT_FALSE(store->currentSnapshot(kDisk).has_value());
    const std::int64_t held = peak.stop();
    // The blocks' headers and, past a small block, a window of 64 KiB in which to find the next ones.
    EXPECT_LE(files->bytesRead.load(), frontBytes + 5 * (66 << 10));
    EXPECT_LE(files->largestRead.load(), 64u << 10);
    if (peak.available()) {
        EXPECT_LT(held, 4 << 20) << "no file is held whole";
    }
    EXPECT_EQ(store->unreadableFiles(kDisk).size(), 5u) << "each refusal is told";

    // Rebuilding the index reads every file of the folders: none is read further.
    files->bytesRead = 0;
    const HistoryStore::Index rebuilt = HistoryStore::rebuildIndex(h.directory(), *files);
    for (const auto& record : rebuilt.sources) {
        EXPECT_TRUE(record.entries.empty());
        EXPECT_FALSE(record.current.has_value());
    }
    EXPECT_LE(files->bytesRead.load(), frontBytes + 5 * (66 << 10));
}

TEST(StoredSnapshotFile, RefusalsKeepTheirErrors) {
    testing::TemporaryFolder folder("stored-snapshot");
    const fs::path missing = folder.path() / "missing.snap";
    const fs::path directory = folder.path() / "folder.snap";
    fs::create_directory(directory);
    const fs::path fifo = folder.path() / "fifo.snap";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path oversized = folder.path() / "oversized.snap";
    writeSparse(oversized, {'F', 'R', 'W', 'Z', 6}, SnapshotFileFormat::maximumFileBytes + 1);
    const fs::path largest = folder.path() / "largest.snap";
    writeSparse(largest, {'F', 'R', 'W', 'Z', 6}, SnapshotFileFormat::maximumFileBytes);
    const fs::path text = folder.path() / "text.snap";
    writeText(text, "hello, world");
    const fs::path later = folder.path() / "later.snap";
    writeText(later, std::string("FRWZ\x09", 5) + std::string(100, '\0'));

    struct Case {
        fs::path file;
        HistoryStore::Error error;
    };
    const std::vector<Case> cases{
        {missing, platformErrorFromErrno(ENOENT, "open " + missing.string())},
        {directory, platformErrorFromErrno(EISDIR, "read " + directory.string())},
        {fifo, platformErrorFromErrno(EINVAL, "read " + fifo.string())},
        {oversized, platformErrorFromErrno(EFBIG, "read " + oversized.string())},
        {largest, DecodingError::damaged()},
        {text, DecodingError::notASnapshot()},
        {later, DecodingError::unsupportedVersion(9)},
    };
    for (const Case& c : cases) {
        CountingFileSystem files;
        const auto read = StoredSnapshotFile::read(files, c.file);
        ASSERT_FALSE(read.hasValue()) << c.file;
        EXPECT_EQ(read.error(), c.error) << c.file << ": " << HistoryStore::describe(read.error());
        EXPECT_LE(files.bytesRead.load(), 8192u) << c.file;
    }
}

TEST(StoredSnapshotFile, FramingNoWriterMakesIsRefusedFromTheHeaders) {
    // An LZVN block of 1,000 bytes that claims a gigabyte of instructions (a sparse file, ended as a stream
    // should be), and 16 MiB of empty stored blocks: both are refused from the first headers, whatever the
    // file's size, and neither is held.
    testing::TemporaryFolder folder("stored-snapshot");
    const Bytes magic{'F', 'R', 'W', 'Z', 6};
    const fs::path claiming = folder.path() / "claiming.snap";
    Bytes lzvnClaim = magic;
    put32(lzvnClaim, 0x6E787662);
    put32(lzvnClaim, 1000);
    put32(lzvnClaim, static_cast<std::uint32_t>(GiB - lzvnClaim.size() - 4 - 4));
    writeSparse(claiming, lzvnClaim, GiB - 4);
    {
        std::ofstream end(claiming, std::ios::binary | std::ios::app);
        end << "bvx$";
    }
    ASSERT_EQ(fs::file_size(claiming), GiB);
    const fs::path empties = folder.path() / "empties.snap";
    std::string emptyBlocks(magic.begin(), magic.end());
    const std::string emptyBlock("bvx-\0\0\0\0", 8);
    emptyBlocks.reserve((16u << 20) + 16);
    while (emptyBlocks.size() < (16u << 20)) emptyBlocks += emptyBlock;
    emptyBlocks += "bvx$";
    writeText(empties, emptyBlocks);

    SnapshotReadingBudget shared(4 * GiB);
    for (const fs::path& file : {claiming, empties}) {
        CountingFileSystem files;
        testing::PeakAllocation peak;
        peak.start();
        const auto read = StoredSnapshotFile::read(files, file, Snapshot::Columns::all, 4 * GiB, shared);
        const std::int64_t held = peak.stop();
        ASSERT_FALSE(read.hasValue()) << file;
        EXPECT_EQ(read.error(), HistoryStore::Error{DecodingError::damaged()}) << file;
        EXPECT_LE(files.bytesRead.load(), 66u << 10) << file;
        if (peak.available()) {
            EXPECT_LT(held, 4 << 20) << file;
        }
    }
}

TEST(StoredSnapshotFile, AFileChangedInPlaceWhileReadIsReadAgainAsItNowStands) {
    testing::TemporaryFolder folder("stored-snapshot");
    const fs::path file = folder.path() / "current.snap";
    const Snapshot before = snapshotAt(utc(2024, 3, 1));
    const Snapshot after = snapshotAt(utc(2024, 3, 2), {{"", 900 * MB}, {"Projects", 300 * MB}});
    const Bytes written = bytesOf(before);
    writeText(file, std::string(written.begin(), written.end()));

    // Rewritten in place, through the same inode, as the reading starts.
    CountingFileSystem files;
    files.atFirstRead = [&] {
        const Bytes again = bytesOf(after);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(again.data()), static_cast<std::streamsize>(again.size()));
    };
    const auto read = StoredSnapshotFile::read(files, file);
    ASSERT_TRUE(read.hasValue());
    EXPECT_EQ(read->snapshot, after);
    EXPECT_EQ(files.opened.load(), 2);
    EXPECT_EQ(read->identity.size, static_cast<std::int64_t>(fs::file_size(file)));

    // A file that never stays put while read is given up on, and told so.
    CountingFileSystem restless;
    restless.changing = 100;
    const auto refused = StoredSnapshotFile::read(restless, file);
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error(), HistoryStore::Error{platformErrorFromErrno(EAGAIN, "read " + file.string())});
    EXPECT_EQ(restless.opened.load(), 3);
}

TEST(StoredSnapshotFile, AFileReplacedUnderItsNameWhileReadIsReadAgainAsTheNewOne) {
    testing::TemporaryFolder folder("stored-snapshot");
    const fs::path file = folder.path() / "current.snap";
    const Snapshot before = denseTree(50'000);
    const Snapshot after = snapshotAt(utc(2024, 3, 2));
    const Bytes written = bytesOf(before);
    writeText(file, std::string(written.begin(), written.end()));

    CountingFileSystem files;
    files.atFirstRead = [&] {
        const Bytes replacement = bytesOf(after);
        writeText(folder.path() / "new.snap", std::string(replacement.begin(), replacement.end()));
        fs::rename(folder.path() / "new.snap", file);
    };
    const auto read = StoredSnapshotFile::read(files, file);
    ASSERT_TRUE(read.hasValue());
    EXPECT_EQ(read->snapshot, after) << "never answered from the old one";
    EXPECT_EQ(read->identity, files.status(file)->identity);
    EXPECT_EQ(files.opened.load(), 2);

    // Within a turn, the reading of the old version is counted no longer once it is dropped: the turn holds what
    // the new one alone counts, not the large old one besides.
    const auto heldAfterReading = [&](const Bytes& first, const std::function<void()>& before) {
        writeText(file, std::string(first.begin(), first.end()));
        SnapshotReadingBudget shared(4 * GiB);
        CountingFileSystem counting;
        counting.atFirstRead = before;
        std::uint64_t held = 0;
        std::jthread([&] {
            const SnapshotReadingBudget::Turn turn(shared);
            EXPECT_TRUE(StoredSnapshotFile::read(counting, file, Snapshot::Columns::all, 4 * GiB, shared).hasValue());
            held = turn.held();
        }).join();
        EXPECT_EQ(shared.reserved(), 0u);
        return held;
    };
    const std::uint64_t replacedWhileRead = heldAfterReading(written, [&] {
        const Bytes replacement = bytesOf(after);
        writeText(folder.path() / "new.snap", std::string(replacement.begin(), replacement.end()));
        fs::rename(folder.path() / "new.snap", file);
    });
    const std::uint64_t newOneAlone = heldAfterReading(bytesOf(after), [] {});
    EXPECT_GT(newOneAlone, 0u);
    EXPECT_EQ(replacedWhileRead, newOneAlone);
}

TEST(StoredSnapshotFile, AFileReplacedWhereTheOldOneShowsNoChangeIsStillReadAgain) {
    // Some file systems leave the replaced file's change time as it was: the name is looked at again.
    class Replacing final : public HistoryFileSystem {
    public:
        explicit Replacing(std::function<void()> replace) : replace_(std::move(replace)) {}
        Expected<std::unique_ptr<OpenedFile>, PlatformError> openFile(const fs::path& file) const override {
            auto real = HistoryFileSystem::openFile(file);
            if (!real) return real;
            ++opened;
            // What was opened reads as unchanged whatever happens to it.
            class Still final : public OpenedFile {
            public:
                explicit Still(std::unique_ptr<OpenedFile> real) : real_(std::move(real)) {}
                const FileIdentity& identity() const override { return real_->identity(); }
                Expected<FileIdentity, PlatformError> identityNow() const override { return real_->identity(); }
                Expected<void, PlatformError> readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override {
                    return real_->readAt(offset, into);
                }

            private:
                std::unique_ptr<OpenedFile> real_;
            };
            if (opened == 1) replace_();
            return std::unique_ptr<OpenedFile>(std::make_unique<Still>(std::move(*real)));
        }
        mutable int opened = 0;

    private:
        std::function<void()> replace_;
    };
    testing::TemporaryFolder folder("stored-snapshot");
    const fs::path file = folder.path() / "current.snap";
    const Bytes written = bytesOf(snapshotAt(utc(2024, 3, 1)));
    writeText(file, std::string(written.begin(), written.end()));
    const Snapshot after = snapshotAt(utc(2024, 3, 2), {{"", 900 * MB}, {"Projects", 300 * MB}});
    Replacing files([&] {
        const Bytes replacement = bytesOf(after);
        writeText(folder.path() / "new.snap", std::string(replacement.begin(), replacement.end()));
        fs::rename(folder.path() / "new.snap", file);
    });
    const auto read = StoredSnapshotFile::read(files, file);
    ASSERT_TRUE(read.hasValue());
    EXPECT_EQ(read->snapshot, after);
    EXPECT_EQ(files.opened, 2);
}

// A quit closes the budget while workers read: each gives up where it is, gives back all it holds, and says
// "stopped", never that the file is damaged or too large. (The main thread's readings go on: see the quit's
// tests of the application.)
TEST(StoredSnapshotFile, AReadingStopsOnceItsBudgetClosesAndSaysNothingOfTheFile) {
    testing::TemporaryFolder folder("stored-snapshot");
    const fs::path file = folder.path() / "current.snap";
    const Snapshot snapshot = denseTree(50'000);
    const Bytes written = bytesOf(snapshot);
    writeText(file, std::string(written.begin(), written.end()));

    // How many reads a whole reading makes: the last one ends the payload's unpacking, after the reservation
    // and before the records are read.
    int reads = 0;
    {
        CountingFileSystem files;
        std::function<void()> count = [&] {
            ++reads;
            files.atFirstRead = count;
        };
        files.atFirstRead = count;
        SnapshotReadingBudget shared(4 * GiB);
        const auto read = StoredSnapshotFile::read(files, file, Snapshot::Columns::all, 4 * GiB, shared);
        ASSERT_TRUE(read.hasValue());
        EXPECT_EQ(read->snapshot, snapshot);
        ASSERT_GT(reads, 2);
    }
    for (const auto& [closeAtRead, what] : std::vector<std::pair<int, const char*>>{
             {0, "closed before the reading"}, {1, "closed at its first read"}, {reads, "closed as it unpacks"}}) {
        CountingFileSystem files;
        SnapshotReadingBudget shared(4 * GiB);
        int read = 0;
        const int closingRead = closeAtRead;  // a structured binding is not captured by clang 14
        std::function<void()> closing = [&] {
            if (++read == closingRead) shared.close();
            files.atFirstRead = closing;
        };
        files.atFirstRead = closing;
        if (closeAtRead == 0) shared.close();
        // On a worker, as the last wait waits for it.
        std::optional<HistoryStore::Result<StoredSnapshotFile>> outcome;
        std::thread([&] { outcome = StoredSnapshotFile::read(files, file, Snapshot::Columns::all, 4 * GiB, shared); })
            .join();
        const auto& stopped = *outcome;
        ASSERT_FALSE(stopped.hasValue()) << what;
        EXPECT_EQ(stopped.error(), HistoryStore::Error{DecodingError::stopped()}) << what;
        EXPECT_TRUE(HistoryStore::isStopped(stopped.error())) << what;
        EXPECT_FALSE(HistoryStore::isNoRoom(stopped.error())) << what;
        EXPECT_EQ(shared.reserved(), 0u) << what;
        EXPECT_EQ(shared.refusals(), 0u) << what << ": no refusal for want of memory either";
    }
}

TEST(StoredSnapshotFile, ALegitimateFileIsReadABlockAtATime) {
    testing::TemporaryFolder folder("stored-snapshot");
    const Snapshot snapshot = denseTree(300'000);
    for (const bool colors : {true, false}) {
        const fs::path file = folder.path() / (colors ? "current.snap" : "1.snap");
        const Bytes written = *snapshot.encode(colors);
        writeText(file, std::string(written.begin(), written.end()));
        const auto framing = lzfseFraming(std::span(written).subspan(5), SIZE_MAX);
        ASSERT_TRUE(framing);
        ASSERT_LT(framing->heldStreamBytes(), written.size() / 2);

        CountingFileSystem files;
        testing::PeakAllocation peak;
        peak.start();
        const auto read = StoredSnapshotFile::read(files, file);
        const std::int64_t fromDisk = peak.stop();
        ASSERT_TRUE(read.hasValue());
        EXPECT_EQ(read->snapshot, colors ? snapshot : *Snapshot::decode(written));
        EXPECT_LE(files.largestRead.load(), framing->heldStreamBytes());
        // Every byte once, and the first kilobyte of each block again as the block headers are walked and,
        // at most, as a block is read.
        EXPECT_LE(files.bytesRead.load(), written.size() + framing->blocks * 2048 + (64 << 10));
        if (peak.available()) {
            // What decoding the file from memory holds, beside the file, and one block more at the most.
            peak.start();
            (void)Snapshot::decode(written);
            const std::int64_t inMemory = peak.stop();
            EXPECT_LE(fromDisk, inMemory + static_cast<std::int64_t>(framing->heldStreamBytes()) + (64 << 10));
        }
    }
}

}  // namespace
}  // namespace sablemere
