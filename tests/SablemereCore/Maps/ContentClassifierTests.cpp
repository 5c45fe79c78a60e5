/*
 * Pins down how names are sorted into content categories, both by the contents of the lookup
 * tables and by the results for concrete files and folders. File names go through category() and
 * format(). Folder names go through rule(), which also weighs the parent folder and whether the
 * folder lies at the top level, or through strongCategory(), a narrower lookup that needs no
 * top-level flag. Most tests are tables of cases run in one loop, with the name streamed into the
 * failure message. The functions are static and the tests share no fixture, so the tests can run
 * in any order.
 */
#include "SablemereCore/Maps/ContentClassifier.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace sablemere {
namespace {

using C = ContentCategory;
using std::nullopt;
using OptionalCategory = std::optional<ContentCategory>;

// Exact counts make a lost, doubled or added row fail here even when no sample name below touches
// it. Whoever edits a table has to update the matching number as well. There are more folder-name
// rules (253) than folder names (236) because one name can have several rows, for instance one for
// each parent folder it is valid in.
TEST(ContentClassifier, TablesHoldTheirListedEntries) {
    const auto sizes = ContentClassifier::tableSizes();
    EXPECT_EQ(sizes.exactNames, 6u);
    EXPECT_EQ(sizes.extensions, 440u);
    EXPECT_EQ(sizes.packageExtensions, 85u);
    EXPECT_EQ(sizes.folderNames, 236u);
    EXPECT_EQ(sizes.folderNameRules, 253u);

    // The position in this list is the raw value of the category, so reordering the categories
    // means reordering these numbers. They add up to the 440 extensions expected above. The two
    // zeros at the end belong to categories that no file extension leads to.
    const std::array<std::size_t, kContentCategoryCount> expected{46, 82, 54, 53, 2, 122, 17,
                                                                  12, 35, 7,  10, 0, 0};
    for (const auto category : kAllContentCategories) {
        EXPECT_EQ(sizes.extensionsByCategory[rawValue(category)], expected[rawValue(category)])
            << caseName(category);
    }
}

// The raw byte and the category must convert both ways without loss, and a byte that names no
// category must give an empty optional rather than an invalid enum value.
TEST(ContentClassifier, CategoryByteRoundTrip) {
    for (std::uint8_t raw = 0; raw < 13; ++raw)
        EXPECT_EQ(rawValue(contentCategory(raw)), raw);
    // The counter is an int because a std::uint8_t wraps from 255 to 0 and would never reach 256,
    // so the loop would not end. Each value fits the byte it is cast to.
    for (int raw = 13; raw < 256; ++raw)
        EXPECT_EQ(contentCategory(static_cast<std::uint8_t>(raw)), nullopt);
    // An empty optional has a byte of its own, so "no category" can be stored in the same column
    // as real categories.
    EXPECT_EQ(rawValue(OptionalCategory{}), kNoContentCategory);
}

// The extension is what follows the last dot, so "archive.tar.GZ" gives "gz". A name whose one dot
// comes first has none, nor has a name that ends in its dot. The limit of 16 is counted in bytes,
// not in characters, which matters for non-ASCII extensions.
TEST(ContentClassifier, PathExtension) {
    struct Case {
        std::string_view name;
        std::optional<std::string> extension;
    };
    for (const auto& [name, extension] : {
             // The expected extension is an owning std::string. Lower-casing can yield bytes that
             // do not occur in the name: in the last case the two bytes C4 B0 become the three
             // bytes 69 CC 87, so the result is longer than the input.
             Case{"movie.mp4", "mp4"},
             Case{"Movie.MP4", "mp4"},
             Case{"Movie.Mp4", "mp4"},
             Case{"archive.tar.GZ", "gz"},
             Case{".bashrc", nullopt},
             Case{".DS_Store", nullopt},
             Case{"README", nullopt},
             Case{"archive.", nullopt},
             Case{"a.abcdefghijklmnop", "abcdefghijklmnop"},   // 16 bytes
             Case{"a.abcdefghijklmnopq", nullopt},             // 17 bytes
             Case{"a.\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}, // no capital: kept as it is
             // Capitals lower-case the whole extension, non-ASCII letters included.
             Case{"a.\xC3\x89TE", "\xC3\xA9te"},
             Case{"a.\xC4\xB0X", "i\xCC\x87x"},
         }) {
        EXPECT_EQ(ContentClassifier::pathExtension(name), extension) << name;
    }
}

// The cases fix the order of the tests. A whole name is looked up before its extension, which is
// why "data.img" and "disk.img" differ. The "swapfile" prefix also beats the extension:
// "swapfile.ips" is system although "crash.ips" is a log. A number after ".log" marks a rotated
// log, with or without a compression extension behind it, while "system.0" has no ".log" part and
// gets nothing.
TEST(ContentClassifier, FileCategories) {
    struct Case {
        std::string_view name;
        OptionalCategory category;
    };
    // An extension matches whatever its capitals, but "Swapfile1" shows that the prefix test keeps
    // case. "Foo.app" is empty because this function treats the name as that of a file, and "app"
    // counts for folders.
    for (const auto& [name, category] : {
             Case{"Movie.MP4", C::video},
             Case{"movie.mp4", C::video},
             Case{"Movie.Mp4", C::video},
             Case{".DS_Store", C::system},
             Case{"Docker.raw", C::virtualMachines},
             Case{"docker.raw", C::photos}, // exact names keep their case; "raw" is a photo extension
             Case{"data.img", C::virtualMachines},
             Case{"disk.img", C::archives},
             Case{"sleepimage", C::system},
             Case{"store.db", C::system},
             Case{".hidden", nullopt},
             Case{"README", nullopt},
             Case{"archive.", nullopt},
             Case{"a.abcdefghijklmnopq", nullopt},
             Case{"system.log.0", C::logs},
             Case{"install.log.2.gz", C::logs},
             Case{"install.log.3.GZ", C::logs},
             Case{"kernel.log.1.zst", C::logs},
             Case{"system.0", nullopt},
             Case{"backup.gz", C::archives},
             Case{"notes.log.txt", C::documents},
             Case{"app.log", C::logs},
             Case{"swapfile1", C::system},
             Case{"swapfile", C::system},
             Case{"swapfile.ips", C::system},
             Case{"Swapfile1", nullopt},
             Case{"clip.mts", C::developer},
             Case{"model.obj", C::developer},
             Case{"patch.exs", C::developer},
             Case{"Foo.app", nullopt},
             Case{"weights.gguf", C::ai},
             Case{"crash.ips", C::logs},
             Case{"file.part", C::caches},
             Case{"keynote.key", C::documents},
             Case{"lib.dylib", C::apps},
             Case{"disk.vmdk", C::virtualMachines},
         }) {
        EXPECT_EQ(ContentClassifier::category(name), category) << name;
    }
}

// File systems and tools may store the same visible name as different bytes. A plain byte
// comparison would miss those names, so the tables have to match canonically equivalent spellings
// too.
TEST(ContentClassifier, NamesCompareByCanonicalEquivalence) {
    const std::string kelvin = "\xE2\x84\xAA"; // KELVIN SIGN, canonically equivalent to "K"
    // "Kontakt Libraries" written with a Kelvin sign is the same folder name.
    const auto rule = ContentClassifier::rule(kelvin + "ontakt Libraries", nullopt, false);
    // The assertion ends the test when there is no rule, since the next line dereferences the
    // optional.
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->category, C::music);
    // Parents compare the same way: "Kiro" inside "Application Support".
    EXPECT_EQ(ContentClassifier::strongCategory(kelvin + "iro", "Application Support"), C::ai);
    // A capital in the extension lower-cases the Kelvin sign to "k".
    EXPECT_EQ(ContentClassifier::category("talk." + kelvin + "EY"), C::documents);
    // Without a capital the extension stays as it is, and the Kelvin sign is no "k".
    EXPECT_EQ(ContentClassifier::category("talk." + kelvin + "ey"), nullopt);
    // Non-ASCII letters before the dot do not disturb the extension lookup.
    EXPECT_EQ(ContentClassifier::category("caf\xC3\xA9.mp4"), C::video);
    // A non-ASCII name without a row of its own must come back empty and not match some similar
    // ASCII name.
    EXPECT_EQ(ContentClassifier::rule("Caf\xC3\xA9s", nullopt, false), nullopt);
}

// A folder rule holds a category, a flag that is true for strong rules and false for weak ones,
// and an optional format label. The sources are tried in a fixed order: package extension,
// folder-name row, then the search for "backup" in any case. "Codex Backup" in "Documents" shows
// the last step: the "Codex" row needs the whole name, so the name falls through to the backup
// test.
TEST(ContentClassifier, FolderRules) {
    struct Case {
        std::string_view name;
        std::optional<std::string_view> parent;
        bool isTopLevel;
        std::optional<ContentRule> rule;
    };
    // Many names appear twice, once where the rule holds and once where it must not. A row bound
    // to a parent fails both for another parent and for none, as with "Archives". Folder names
    // keep their case: "Caches" and "caches" each match, "CACHES" does not. "Library" depends on
    // the top-level flag, not on the parent's name.
    for (const auto& [name, parent, isTopLevel, rule] : {
             Case{"Foo.app", "Applications", true, ContentRule{C::apps, true, "Application"}},
             Case{"Foo.APP", "x", false, ContentRule{C::apps, true, "Application"}},
             Case{"Archives", "Xcode", false, ContentRule{C::developer, true, "Xcode archives"}},
             Case{"Archives", "Other", false, nullopt},
             Case{"Archives", nullopt, false, nullopt},
             Case{"Library", "home", true, ContentRule{C::system, false, nullopt}},
             Case{"Library", "ann", false, nullopt},
             Case{"My Backups", "x", false, ContentRule{C::archives, true, "Backup"}},
             Case{"BACKUP", nullopt, false, ContentRule{C::archives, true, "Backup"}},
             Case{"Codex", "Documents", false, ContentRule{C::ai, true, "Codex data"}},
             Case{"Codex", "Application Support", false, ContentRule{C::ai, true, "Codex data"}},
             Case{"Codex", "Projects", false, nullopt},
             Case{"Codex", nullopt, true, nullopt},
             Case{"Codex Backup", "Documents", false, ContentRule{C::archives, true, "Backup"}},
             Case{"Caches", "Library", false, ContentRule{C::caches, true, nullopt}},
             Case{"caches", "x", false, ContentRule{C::caches, true, nullopt}},
             Case{"CACHES", "x", false, nullopt},
             Case{"logs", "var", false, ContentRule{C::logs, true, nullopt}},
             Case{"logs", "x", false, ContentRule{C::logs, true, nullopt}},
             Case{"log", "var", false, ContentRule{C::logs, true, nullopt}},
             Case{"log", "x", false, nullopt},
             Case{"Audio", "Library", false, ContentRule{C::music, true, nullopt}},
             Case{"Audio", "Music", false, nullopt},
             Case{"folders", "var", false,
                  ContentRule{C::caches, true, "Per-user temporary files and caches"}},
             Case{"folders", "x", false, nullopt},
             Case{"vm", "var", false, ContentRule{C::system, true, "Swap and sleep image"}},
             Case{"vm", nullopt, true, nullopt},
             Case{"db", "var", false, ContentRule{C::system, true, nullopt}},
             Case{"models", ".ollama", false, ContentRule{C::ai, true, nullopt}},
             Case{"models", "blobs", false, nullopt},
             Case{".claude", "ann", false, ContentRule{C::ai, true, "Claude Code data"}},
             Case{".claude", nullopt, true, ContentRule{C::ai, true, "Claude Code data"}},
             Case{"claude", "share", false, ContentRule{C::ai, true, "Claude Code data"}},
             Case{"claude", "x", false, nullopt},
             Case{"saoudrizwan.claude-dev", "globalStorage", false, ContentRule{C::ai, true, "Cline data"}},
             Case{"saoudrizwan.claude-dev", "User", false, nullopt},
             Case{"com.openai.chat", "Application Support", false, ContentRule{C::ai, true, "ChatGPT data"}},
             Case{"opencode", ".config", false, ContentRule{C::ai, true, "opencode data"}},
             Case{"opencode", "share", false, ContentRule{C::ai, true, "opencode data"}},
             Case{"opencode", "x", false, nullopt},
             Case{".cursor", "ann", false, ContentRule{C::ai, true, "Cursor data"}},
             Case{"Movies", "ann", false, ContentRule{C::video, false, nullopt}},
             Case{"node_modules", "web", false, ContentRule{C::developer, true, "JavaScript packages"}},
             // Package extensions come before the folder-name rows of the same names.
             Case{"iMovie Library.imovielibrary", "Movies", false,
                  ContentRule{C::video, true, "iMovie library"}},
             Case{"iMovie Theater.theater", "Movies", false, ContentRule{C::video, true, "iMovie Theater"}},
             Case{"com.utmapp.UTM", "Containers", false,
                  ContentRule{C::virtualMachines, true, "UTM virtual machine"}},
             Case{"Backups.backupdb", nullopt, true, ContentRule{C::archives, true, "Time Machine backup"}},
             // Named rules come before the "backup" test.
             Case{"Final Cut Backups", "Movies", false, ContentRule{C::video, true, "Final Cut Pro media"}},
             Case{"Final Cut Pro Backups", "Movies", false,
                  ContentRule{C::video, true, "Final Cut Pro media"}},
             Case{"Unknown", "x", false, nullopt},
         }) {
        // The parent goes into the message because the same folder name occurs with several
        // parents, so the name alone would not tell which case failed.
        EXPECT_EQ(ContentClassifier::rule(name, parent, isTopLevel), rule)
            << name << " in " << parent.value_or("(root)");
    }
}

// Movies has a rule, but a weak one, so it gives nothing here. Caches has a strong rule without a
// parent condition, so both a null parent and an arbitrary one match.
TEST(ContentClassifier, StrongCategoryLooksOnlyAtFolderNames) {
    EXPECT_EQ(ContentClassifier::strongCategory("Movies", nullopt), nullopt);
    EXPECT_EQ(ContentClassifier::strongCategory("Caches", nullopt), C::caches);
    EXPECT_EQ(ContentClassifier::strongCategory("Caches", "anything"), C::caches);
    // Top-level-only rules never match, and the "backup" test and package extensions take no part.
    EXPECT_EQ(ContentClassifier::strongCategory("Library", nullopt), nullopt);
    EXPECT_EQ(ContentClassifier::strongCategory("My Backups", nullopt), nullopt);
    EXPECT_EQ(ContentClassifier::strongCategory("Foo.app", nullopt), nullopt);
    // Folder-name rows that a package extension hides from the classifier's folder rule.
    EXPECT_EQ(ContentClassifier::strongCategory("com.utmapp.UTM", nullopt), C::virtualMachines);
    EXPECT_EQ(ContentClassifier::strongCategory("Backups.backupdb", nullopt), C::archives);
    // Rows bound to a parent do take part, as long as that parent is passed in.
    EXPECT_EQ(ContentClassifier::strongCategory("Archives", "Xcode"), C::developer);
}

// The label is found separately from the category. "swapfile.ips" has the category system by its
// prefix, yet its label comes from the extension. The flag isFolder picks the tables: "Foo.app"
// and "node_modules" have a label as folders and none as files, while "talk.key" has the same
// label either way.
TEST(ContentClassifier, FormatLabels) {
    struct Case {
        std::string_view name;
        bool isFolder;
        std::optional<std::string_view> format;
    };
    for (const auto& [name, isFolder, format] : {
             Case{".DS_Store", false, "Finder view settings"},
             Case{"Docker.raw", false, "Docker disk"},
             Case{"store.db", false, nullopt}, // an exact name without format stops the search
             Case{"swapfile.ips", false, "Crash report"},
             Case{"system.log.0", false, nullopt},
             Case{"kernel.tracev3", false, "Unified log"},
             Case{"model.gguf", false, "GGUF model"},
             Case{"w.safetensors", false, "Model weights"},
             Case{"clip.mts", false, nullopt},
             Case{"logo.PSD", false, "Photoshop document"},
             Case{"talk.key", false, "Keynote presentation"},
             Case{"talk.key", true, "Keynote presentation"},
             Case{"Foo.app", true, "Application"},
             Case{"Foo.app", false, nullopt},
             Case{"node_modules", true, "JavaScript packages"},
             Case{"node_modules", false, nullopt},
             Case{"Old backup", true, "Backup"},
             Case{"Caches", true, nullopt},
         }) {
        // The parent and the top-level flag are the same for each case, so rows that depend on
        // either are not covered here.
        EXPECT_EQ(ContentClassifier::format(name, isFolder, "parent", false), format) << name;
    }
}

// The first function takes a bare extension and the second a whole name. Case is ignored in both,
// and the extension must match completely, so "appp" is refused. The 17-byte string is one byte
// over the length limit for extensions.
TEST(ContentClassifier, PackageExtensions) {
    for (const std::string_view extension :
         {"app", "APP", "photoslibrary", "xcodeproj", "logarchive", "pkg", "tart"}) {
        EXPECT_TRUE(isPackageExtension(extension)) << extension;
    }
    for (const std::string_view extension : {"", "mp4", "txt", "appp", "abcdefghijklmnopq"}) {
        EXPECT_FALSE(isPackageExtension(extension)) << extension;
    }
    EXPECT_TRUE(hasPackageExtension("Photos Library.photoslibrary"));
    EXPECT_TRUE(hasPackageExtension("Xcode.App"));
    // A leading dot starts a hidden name, not an extension, and a bare "app" has no dot at all.
    EXPECT_FALSE(hasPackageExtension(".app"));
    EXPECT_FALSE(hasPackageExtension("app"));
}

// Threads that use the tables at the same moment must each see them complete. A thread that read a
// half-filled table would report a count below 253.
TEST(ContentClassifier, TablesBuildOnceUnderConcurrentFirstUse) {
    std::vector<std::thread> threads;
    // The vector gets its full size before the first thread starts. Each thread then writes its
    // own element and nothing moves the storage, so the writes need no lock.
    std::vector<std::size_t> ruleCounts(8);
    for (std::size_t i = 0; i < ruleCounts.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&ruleCounts, i] {
            ruleCounts[i] = ContentClassifier::tableSizes().folderNameRules;
            (void)ContentClassifier::category("a.mp4");
        });
    }
    // Joining comes before the counts are read, which makes the writes visible here. A std::thread
    // destroyed while still joinable would end the program.
    for (auto& thread : threads)
        thread.join();
    for (const auto count : ruleCounts)
        EXPECT_EQ(count, 253u);
}

} // namespace
} // namespace sablemere
