// Handing items out: the check against the disk, revealing over D-Bus (a fake file manager on a private
// bus), copying, dragging, and the ledger that finds handed-out items moved away.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Results/ItemCheck.hpp"
#include "Ferrowind/Platform/FileManagerReveal.hpp"
#include "tests/SablemereCore/Scan/ScannerFixture.hpp"
#include "SablemereCore/Platform/Text.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"
#include "SablemereCore/Scan/TreeBuilder.hpp"
#include "Support/PrivateBus.hpp"

namespace ferrowind {
namespace {

using sablemere::NodeID;
using sablemere::NodeKind;
using testing::AppModelTest;
using testing::processEventsUntil;
using testing::processPendingEvents;

std::uint64_t inode(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_ino;
}

void makeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

/// A tree of real items below `root`, read as they are now: each entry is a raw name, its kind and size.
struct Item {
    std::string name;
    NodeKind kind = NodeKind::file;
    std::int64_t bytes = 0;
};

/// The tree a scan makes of `items`, its names in the stored form; or, with `replaced`, the tree of a snapshot
/// written before names kept their bytes, which holds U+FFFD in their place.
std::shared_ptr<const sablemere::ScanTree> treeOf(const std::string& root, const std::vector<Item>& items,
                                                  bool replaced = false) {
    sablemere::TreeBuilder builder(root.substr(root.rfind('/') + 1), NodeKind::directory, inode(root));
    for (const auto& item : items) {
        const std::string name = replaced ? sablemere::decodeUTF8(item.name) : sablemere::storedForm(item.name);
        const auto node = builder.append(NodeID::root, name, item.kind, item.bytes,
                                         item.bytes, inode(root + "/" + item.name), std::nullopt, std::nullopt, false);
        // A folder's own rows would carry its size; this tree has none below it.
        if (sablemere::isFolderLike(item.kind)) builder.addSizes(node, item.bytes, item.bytes, false);
    }
    return builder.finish(sablemere::FileURL::directory(root), sablemere::ScanCoverage::whole(), true);
}

class HandOutTest : public AppModelTest {
protected:
    HandOutTest() {
        folder = path("items");
        std::filesystem::create_directories(folder);
        model().delay = [this](QObject*, std::chrono::milliseconds after, std::function<void()> action) {
            delays.push_back(after);
            delayed.push_back(std::move(action));
        };
        model().copyToClipboard = [this](const std::string& text) { clipboard.push_back(text); };
        if (bus.isRunning()) {
            service = bus.connect();
            service.registerVirtualObject("/org/freedesktop/FileManager1", &fileManager);
            service.interface()->registerService("org.freedesktop.FileManager1");
        } else if (!bus.isMissing()) {
            ADD_FAILURE() << bus.failure().toStdString();
        }
        // Without the private bus the reveal has no bus at all: never the desktop's file manager or folders.
        auto reveal = std::make_shared<FileManagerReveal>(bus.isRunning() ? bus.connect()
                                                                          : QDBusConnection(QStringLiteral("no bus")));
        reveal->openFolders = [this](const std::vector<std::string>& folders) { fallbacks.push_back(folders); };
        model().fileManager = reveal;
    }
    ~HandOutTest() override { service.unregisterObject("/org/freedesktop/FileManager1"); }

    /// Shows a tree of `items` below the fixture folder, as a completed scan of it.
    NodeID show(const std::vector<Item>& items, bool replaced = false) {
        tree = treeOf(folder, items, replaced);
        ResultState state;
        state.tree = tree;
        model().showResult(state, nullptr, nullptr);
        return NodeID::root;
    }
    NodeID node(std::string_view name) const {
        for (const auto child : tree->children(NodeID::root)) {
            if (tree->name(child) == name) return child;
        }
        ADD_FAILURE() << name;
        return NodeID::root;
    }
    /// The URIs the fake file manager was asked to show, once its calls have arrived.
    std::vector<QStringList> shownURIs(std::size_t calls) {
        processEventsUntil([&] { return fileManager.calls.size() >= calls; });
        std::vector<QStringList> shown;
        for (const auto& call : fileManager.calls) {
            EXPECT_EQ(call.member, "ShowItems");
            shown.push_back(call.arguments.value(0).toStringList());
        }
        return shown;
    }

    std::string folder;
    std::shared_ptr<const sablemere::ScanTree> tree;
    testing::PrivateBus bus;
    QDBusConnection service{QString()};
    testing::RecordingObject fileManager;
    std::vector<std::vector<std::string>> fallbacks;
    std::vector<std::string> clipboard;
    std::vector<std::chrono::milliseconds> delays;
    std::vector<std::function<void()>> delayed;
};

TEST_F(HandOutTest, TheCheckTellsMissingChangedAndInaccessibleItems) {
    makeFile(folder + "/kept");
    makeFile(folder + "/gone");
    makeFile(folder + "/replaced");
    ASSERT_EQ(::mkdir((folder + "/dir").c_str(), 0755), 0);
    makeFile(folder + "/target");
    show({{"kept"}, {"gone"}, {"replaced"}, {"dir", NodeKind::directory}, {"target"}});
    // A link keeps the old inode in use: a freed number would come back at once for the new file.
    ASSERT_EQ(::link((folder + "/replaced").c_str(), (folder + "/old-replaced").c_str()), 0);
    ::unlink((folder + "/replaced").c_str());
    makeFile(folder + "/replaced");
    ::unlink((folder + "/gone").c_str());
    // A folder replaced by a link to a folder is changed, not the folder it points at.
    ASSERT_EQ(::rename((folder + "/dir").c_str(), (folder + "/real-dir").c_str()), 0);
    ASSERT_EQ(::symlink("real-dir", (folder + "/dir").c_str()), 0);

    EXPECT_EQ(checkItem(*tree, node("kept")).value(), folder + "/kept");
    EXPECT_EQ(checkItem(*tree, node("gone")).error(), ItemProblem::missing());
    EXPECT_EQ(checkItem(*tree, node("replaced")).error(), ItemProblem::changed());
    EXPECT_EQ(checkItem(*tree, node("dir")).error(), ItemProblem::changed());
    // Root sees every file: a refusal has to be put in.
    sablemere::testing::FaultyLister lister;
    lister.statFailures["target"] = EACCES;
    EXPECT_EQ(checkItem(*tree, node("target"), lister).error(), ItemProblem::inaccessible("Permission denied"));
}

TEST(StaleItemAlert, WordsEachProblem) {
    struct Case {
        ItemProblem problem;
        const char* title;
        const char* message;
        AppAlert::Action action;
    };
    for (const auto& c :
         {Case{ItemProblem::missing(), "\u201CB\u201D is no longer there",
               "It isn't at its scanned location anymore. Rescan to update the results.", AppAlert::Action::rescan},
          Case{ItemProblem::changed(), "\u201CB\u201D changed since the scan",
               "It was replaced or changed, so Ferrowind won't act on it. Rescan to update the results.",
               AppAlert::Action::rescan},
          Case{ItemProblem::inaccessible("Permission denied"), "\u201CB\u201D can't be accessed",
               "Ferrowind can't check it: Permission denied", AppAlert::Action::none}}) {
        const auto alert = AppAlert::staleItem("B", c.problem);
        EXPECT_EQ(alert.title, c.title);
        EXPECT_EQ(alert.message, c.message);
        EXPECT_EQ(alert.action, c.action);
    }
}

TEST_F(HandOutTest, AStaleItemAmongSeveralRevealsNothing) {
    ASSERT_TRUE(bus.isRunning());
    for (const char* name : {"A", "B", "C", "X"}) makeFile(folder + "/" + name);
    show({{"A", NodeKind::file, 30}, {"B", NodeKind::file, 20}, {"C", NodeKind::file, 10}, {"X"}});
    ::unlink((folder + "/B").c_str());
    model().revealInFinder({node("A"), node("B"), node("C")});
    ASSERT_TRUE(model().alert());
    EXPECT_EQ(model().alert()->title, "\u201C" "B\u201D is no longer there");
    EXPECT_EQ(model().alert()->action, AppAlert::Action::rescan);

    ASSERT_EQ(::link((folder + "/X").c_str(), (folder + "/old-X").c_str()), 0);
    ::unlink((folder + "/X").c_str());
    makeFile(folder + "/X");
    model().revealInFinder({node("A"), node("X")});
    EXPECT_EQ(model().alert()->title, "\u201C" "X\u201D changed since the scan");

    processPendingEvents();
    EXPECT_TRUE(fileManager.calls.empty());
    EXPECT_TRUE(model().handedOutItems.empty());
    // A drag of a changed row starts nothing and says nothing.
    model().setAlert(std::nullopt);
    EXPECT_FALSE(model().copyPath(node("X")));
    EXPECT_FALSE(model().alert());
}

TEST_F(HandOutTest, NamesReachTheFileManagerAsExactFileURIs) {
    ASSERT_TRUE(bus.isRunning());
    const std::vector<std::string> names{"a b", "$(touch x)", "it's \"q\"", "-rf", "bad\xFF"};
    std::vector<Item> items;
    for (const auto& name : names) {
        makeFile(folder + "/" + name);
        items.push_back({name});
    }
    // As a scan names them, and as a snapshot written before names kept their bytes does.
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "a tree with U+FFFD in place of bytes" : "a tree of stored names");
        fileManager.calls.clear();
        model().handedOutItems.clear();
        show(items, replaced);
        std::vector<NodeID> nodes;
        for (const auto& name : names) {
            nodes.push_back(node(replaced ? sablemere::decodeUTF8(name) : sablemere::storedForm(name)));
        }
        model().revealInFinder(nodes);
        EXPECT_FALSE(model().alert());
        const auto shown = shownURIs(1);
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_EQ(shown[0].size(), 5);
        for (int i = 0; i < 5; ++i) {
            const QUrl url = QUrl::fromEncoded(shown[0][i].toLatin1(), QUrl::StrictMode);
            ASSERT_TRUE(url.isValid()) << shown[0][i].toStdString();
            EXPECT_EQ(url.scheme(), "file");
            EXPECT_EQ(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString(),
                      folder + "/" + names[static_cast<std::size_t>(i)]);
        }
        EXPECT_TRUE(shown[0][1].endsWith("/%24%28touch%20x%29"));
        EXPECT_TRUE(shown[0][3].endsWith("/-rf"));
        EXPECT_TRUE(shown[0][4].endsWith("/bad%FF"));
        EXPECT_TRUE(fallbacks.empty());
        EXPECT_EQ(model().handedOutItems.size(), 5u);
    }
}

// Twins whose names differ only in bytes that are not UTF-8, and a name beside its spelling with U+FFFD:
// each item handed out is that item on disk.
TEST_F(HandOutTest, TwinsOfInvalidBytesAreRevealedAsThemselves) {
    ASSERT_TRUE(bus.isRunning());
    const std::vector<std::string> names{"x\xFF\xFE", "x\xFE\xFF", "bad\xFF", "bad\xEF\xBF\xBD"};
    std::vector<Item> items;
    for (const auto& name : names) {
        makeFile(folder + "/" + name);
        items.push_back({name});
    }
    show(items);
    for (std::size_t i = 0; i < names.size(); ++i) {
        model().revealInFinder({node(sablemere::storedForm(names[i]))});
        const auto shown = shownURIs(i + 1);
        ASSERT_EQ(shown.size(), i + 1);
        ASSERT_EQ(shown[i].size(), 1);
        const QUrl url = QUrl::fromEncoded(shown[i][0].toLatin1(), QUrl::StrictMode);
        EXPECT_EQ(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString(),
                  folder + "/" + names[i]);
    }
    EXPECT_FALSE(model().alert());
    EXPECT_EQ(model().handedOutItems.size(), names.size());
}

TEST_F(HandOutTest, WithoutAFileManagerTheFoldersOpenInstead) {
    ASSERT_TRUE(bus.isRunning());
    makeFile(folder + "/a");
    show({{"a"}});
    fileManager.answersWithError = true;
    model().revealInFinder({node("a")});
    processEventsUntil([&] { return !fallbacks.empty(); });
    ASSERT_EQ(fallbacks.size(), 1u);
    EXPECT_EQ(fallbacks[0], std::vector<std::string>{folder});

    // No bus at all: the folders open at once.
    FileManagerReveal disconnected(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "no-bus"));
    std::vector<std::string> opened;
    disconnected.openFolders = [&](const std::vector<std::string>& folders) { opened = folders; };
    disconnected.reveal({folder + "/a", folder + "/b", "/elsewhere/c"});
    EXPECT_EQ(opened, (std::vector<std::string>{folder, "/elsewhere"}));
    QDBusConnection::disconnectFromBus("no-bus");
}

TEST_F(HandOutTest, CopyPutsTheCanonicalPathOnTheClipboardAndMarksItForAWhile) {
    makeFile(folder + "/a");
    show({{"a", NodeKind::file, 4096}});
    const std::string plain = folder + "/./a";
    model().copyPath(plain);
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_EQ(clipboard[0], sablemere::ScopeResolver::canonicalPath(plain));
    EXPECT_EQ(model().lastCopiedPath(), clipboard[0]);
    EXPECT_EQ(model().handedOutItems, (std::map<std::string, std::int64_t>{{folder + "/a", 4096}}));
    model().copyPath(folder);
    ASSERT_EQ(delays.size(), 2u);
    EXPECT_EQ(delays[1], std::chrono::milliseconds(1500));
    delayed[0]();  // the first copy's interval ends while the second one's runs
    EXPECT_EQ(model().lastCopiedPath(), sablemere::ScopeResolver::canonicalPath(folder));
    delayed[1]();
    EXPECT_FALSE(model().lastCopiedPath());
}

TEST_F(HandOutTest, ADragGivesTheCheckedFileURL) {
    makeFile(folder + "/a b");
    show({{"a b"}});
    const auto url = model().copyPath(node("a b"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toLocalFile().toStdString(), folder + "/a b");
    EXPECT_TRUE(model().handedOutItems.contains(folder + "/a b"));
}

TEST_F(HandOutTest, HandedOutItemsFoundGoneAreMovedOut) {
    struct Case {
        const char* what;
        std::int64_t availableAfter;
        bool inTrash;
    };
    constexpr std::int64_t GB = 1'000'000'000;
    for (const auto& c : {Case{"moved to the trash", 50 * GB, true}, Case{"deleted for good", 60 * GB, false}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::mkdir((folder + "/big").c_str(), 0755), 0);
        makeFile(folder + "/small");
        model().setSource(folderSource(folder));
        machine.capacity(folder, 100 * GB, 50 * GB);
        show({{"big", NodeKind::directory, 10 * GB}, {"small", NodeKind::file, 10}});
        model().copyPath(folder + "/big");
        model().copyPath(folder + "/small");
        EXPECT_EQ(model().availableBeforeMove, 50 * GB);

        QSignalSpy movedOut(&model(), &AppModel::movedOutChanged);
        model().checkHandedOutItems();
        EXPECT_EQ(movedOut.count(), 0);

        ::rmdir((folder + "/big").c_str());
        machine.capacity(folder, 100 * GB, c.availableAfter);
        model().checkHandedOutItems();
        EXPECT_EQ(model().movedOut(), (std::map<std::string, std::int64_t>{{folder + "/big", 10 * GB}}));
        EXPECT_EQ(model().movedOutIsInTrash(), c.inTrash);
        EXPECT_EQ(model().handedOutItems.size(), 1u);
        EXPECT_EQ(model().movedOutNodes(*tree), std::unordered_set<NodeID>{node("big")});
        ::unlink((folder + "/small").c_str());
    }
}

}  // namespace
}  // namespace ferrowind
