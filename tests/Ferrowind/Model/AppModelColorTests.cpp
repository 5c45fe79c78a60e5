// The colour mode, the content map and the colour maps of the tree on screen: built off the GUI thread,
// cached per mode for one tree, and dropped when they come for a tree or a mode no longer shown.
#include <QPromise>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Platform/AccessScope.hpp"
#include "Ferrowind/Sources/Disks.hpp"
#include "tests/SablemereCore/Maps/HandMadeTree.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Maps/ContentMap.hpp"
#include "SablemereCore/Owners/OwnerIndex.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {
namespace {

using namespace sablemere::handmade;
using sablemere::ColorMode;
using testing::AppModelTest;
using Tree = std::shared_ptr<const sablemere::ScanTree>;
using Map = std::shared_ptr<const sablemere::ColorMap>;

constexpr std::int64_t MB = 1'000'000;

// The first argument of an entry is its parent's position in the list, with -1 for the root. So
// a.mov hangs under entry 1, Movies, while b.log lies directly in the root. That makes four
// entries in all, and Movies is the node with ID 1 that the hover test points at.
Tree smallTree() {
    return makeTree({folder(-1, "shown"), folder(0, "Movies"), file(1, "a.mov", 40 * MB), file(0, "b.log", 20 * MB)});
}
// Six entries against the four of smallTree(), so a map's node count tells which of the two trees
// it was made from. The tests of overtaken tasks depend on that difference; keep the counts apart
// when changing either tree.
Tree largerTree() {
    return makeTree({folder(-1, "shown"), folder(0, "Music"), file(1, "a.mp3", 40 * MB), file(1, "b.mp3", 4 * MB),
                     folder(0, "Caches"), file(4, "c.bin", 20 * MB)});
}

/// An owner index the test hands over when it wants, counting the requests.
struct OwnerIndexLoader {
    // The counter and the list of promises are held by shared pointers because the model keeps the
    // function made here. The loader is a member of the test class and is destroyed before the
    // base class's model, so the function must not refer back to the loader itself.
    std::shared_ptr<int> loads = std::make_shared<int>(0);
    std::shared_ptr<std::vector<std::shared_ptr<QPromise<sablemere::OwnerIndex>>>> pending =
        std::make_shared<std::vector<std::shared_ptr<QPromise<sablemere::OwnerIndex>>>>();

    AppEnvironment::LoadOwnerIndex function() const {
        // Each call counts itself and returns a future that is started but has no result. Whoever
        // asked stays waiting until answerAll(), which lets a test change the tree or destroy the
        // model in between.
        return [loads = loads, pending = pending] {
            ++*loads;
            auto promise = std::make_shared<QPromise<sablemere::OwnerIndex>>();
            promise->start();
            pending->push_back(promise);
            return promise->future();
        };
    }
    // Gives every waiting request an empty index. With nothing waiting it does nothing, so it can
    // be called over and over inside a polling loop.
    void answerAll() const {
        for (auto& promise : *pending) {
            promise->addResult(sablemere::OwnerIndex{});
            promise->finish();
        }
        // Each promise is finished before it is dropped, since a QPromise destroyed unfinished
        // cancels its future. Clearing the list also keeps a second call from answering the same
        // request twice.
        pending->clear();
    }
};

class AppModelColorTest : public AppModelTest {
protected:
    // The first model() call makes the model here, so the loader is in place before a test body
    // can switch to the owner mode.
    AppModelColorTest() { model().loadOwnerIndex = loader.function(); }

    // Shows a finished scan without running one. When no content map is passed, the model has to
    // get one built itself, which is what the tests of overtaken tasks need.
    void show(const Tree& tree, std::shared_ptr<const sablemere::ContentMap> content = nullptr) {
        ResultState state;
        state.tree = tree;
        state.status = sablemere::ScanOutcome::Completed{};
        state.content = std::move(content);
        model().showResult(std::move(state), nullptr, nullptr);
    }
    // A map that is already shown ends the wait, even an owner placeholder. Pass `also` to wait
    // for a particular one, as the owner tests do with available().
    bool waitForColorMap(std::function<bool(const sablemere::ColorMap&)> also = nullptr) {
        return testing::processEventsUntil([&] {
            const auto& map = model().colorMap();
            return map != nullptr && (!also || also(*map));
        });
    }
    /// Asks for the map of a mode and waits for the answer.
    std::optional<Map> askFor(ColorMode mode, bool answersAtOnce = true) {
        // The outer optional tells "not answered yet" from "answered with no map", which is a null
        // pointer inside it. It is shared with the callback because an answer may still arrive
        // after the wait has given up and this function has returned.
        auto answer = std::make_shared<std::optional<Map>>();
        model().colorMap(mode, [answer](Map map) { *answer = std::move(map); });
        // With the flag set, events are processed until the answer comes. Without it, only an
        // answer given during the call itself is returned.
        if (answersAtOnce) testing::processEventsUntil([&] { return answer->has_value(); });
        return *answer;
    }

    OwnerIndexLoader loader;
};

// Content type is the mode a new model starts in, so writing it again must send no signal, store
// no preference and keep the very same map object.
TEST_F(AppModelColorTest, WritingTheCurrentModeDoesNothingAndANewOneIsKept) {
    show(smallTree());
    ASSERT_TRUE(waitForColorMap());
    const Map shown = model().colorMap();
    QSignalSpy modeChanges(&model(), &AppModel::colorModeChanged);
    QSignalSpy mapChanges(&model(), &AppModel::colorMapChanged);
    model().setColorMode(ColorMode::contentType);
    EXPECT_EQ(modeChanges.count(), 0);
    EXPECT_EQ(mapChanges.count(), 0);
    EXPECT_EQ(suite->string("colorMode"), std::nullopt);
    EXPECT_EQ(model().colorMap(), shown);

    model().setColorMode(ColorMode::caches);
    EXPECT_EQ(modeChanges.count(), 1);
    EXPECT_EQ(model().colorMap(), nullptr) << "no map of the new mode yet";
    ASSERT_TRUE(waitForColorMap());
    // The preference is written in the background, so the suite is read only after the count of
    // pending writes has dropped to zero.
    ASSERT_TRUE(testing::processEventsUntil([&] { return model().pendingPreferenceWrites() == 0; }));
    EXPECT_EQ(suite->string("colorMode"), "caches");
    EXPECT_EQ(model().colorMap()->mode(), ColorMode::caches);
}

// The checks compare pointers, not contents: an equal map built a second time would fail them.
TEST_F(AppModelColorTest, EachMapIsBuiltOnceForATreeAndTheContentMapIsShared) {
    const Tree tree = smallTree();
    const auto ownContent = std::make_shared<const sablemere::ContentMap>(*tree);
    show(tree, ownContent);
    EXPECT_EQ(model().content(), ownContent) << "the result's own content map is shown at once";
    ASSERT_TRUE(waitForColorMap());
    const Map contentMap = model().colorMap();
    EXPECT_EQ(contentMap->content(), ownContent) << "no second content map is made";

    model().setColorMode(ColorMode::caches);
    ASSERT_TRUE(waitForColorMap());
    const Map cachesMap = model().colorMap();
    EXPECT_EQ(cachesMap->content(), ownContent);

    model().setColorMode(ColorMode::contentType);
    // No events are processed between the mode change and this check, so only a map taken straight
    // from the cache can pass.
    EXPECT_EQ(model().colorMap(), contentMap) << "from the cache, without waiting for a task";
    model().setColorMode(ColorMode::caches);
    EXPECT_EQ(model().colorMap(), cachesMap);
}

// The second tree is shown before any event is processed, so the first tree's task is overtaken
// while its answer is still on its way. The second half does the same with a mode change right
// after a new tree.
TEST_F(AppModelColorTest, AContentTaskOvertakenByAnotherTreeOrModeChangesNothing) {
    show(smallTree());
    const Tree larger = largerTree();
    show(larger);
    ASSERT_TRUE(waitForColorMap());
    // Lets a late answer for the small tree arrive after the right map is up; the node counts
    // below would reveal it.
    testing::processPendingEvents();
    EXPECT_EQ(model().content()->map().nodeCount(), larger->nodeCount());
    EXPECT_EQ(model().colorMap()->bucketMap()->nodeCount(), larger->nodeCount());

    show(smallTree());
    model().setColorMode(ColorMode::lastModified);
    ASSERT_TRUE(waitForColorMap());
    testing::processPendingEvents();
    EXPECT_EQ(model().colorMap()->mode(), ColorMode::lastModified);
}

TEST_F(AppModelColorTest, TheOwnerModeShowsAPlaceholderThenTheOwnerMapAndLoadsTheIndexOnce) {
    show(smallTree());
    ASSERT_TRUE(waitForColorMap());
    EXPECT_EQ(*loader.loads, 0) << "the index is loaded only for the owner mode";

    model().setColorMode(ColorMode::owner);
    ASSERT_TRUE(waitForColorMap());
    EXPECT_FALSE(model().colorMap()->available()) << "the content task's placeholder comes first";
    ASSERT_TRUE(testing::processEventsUntil([&] { return *loader.loads == 1; }));
    loader.answerAll();
    // The placeholder is not null, so a plain wait would end on it. Only a map that says it is
    // available is the one made from the index.
    ASSERT_TRUE(waitForColorMap([](const sablemere::ColorMap& map) { return map.available(); }));
    const Map owners = model().colorMap();
    EXPECT_EQ(owners->mode(), ColorMode::owner);

    model().setColorMode(ColorMode::contentType);
    model().setColorMode(ColorMode::owner);
    EXPECT_EQ(model().colorMap(), owners);
    // Gives a task started by the switch back the chance to deliver its placeholder over the
    // cached owner map.
    testing::processPendingEvents();
    EXPECT_EQ(model().colorMap(), owners) << "the placeholder never replaces the owner map";
    EXPECT_EQ(*loader.loads, 1);
}

// The owner mode is set before there is a tree, so showing one is what starts the load. Both
// requests are still open when answerAll() answers them, the small tree's first, and the larger
// tree's map must be the one that stays.
TEST_F(AppModelColorTest, AnotherTreeStartsAnotherOwnerTask) {
    model().setColorMode(ColorMode::owner);
    show(smallTree());
    ASSERT_TRUE(testing::processEventsUntil([&] { return *loader.loads == 1; }));
    show(largerTree());
    ASSERT_TRUE(testing::processEventsUntil([&] { return *loader.loads == 2; }));
    loader.answerAll();
    ASSERT_TRUE(waitForColorMap([](const sablemere::ColorMap& map) { return map.available(); }));
    EXPECT_EQ(model().colorMap()->bucketMap()->nodeCount(), largerTree()->nodeCount());
}

TEST_F(AppModelColorTest, AMapAskedForAnotherModeFillsTheCacheAndLeavesTheShownOne) {
    show(smallTree());
    ASSERT_TRUE(waitForColorMap());
    const Map shown = model().colorMap();
    const auto asked = askFor(ColorMode::lastModified);
    // The two checks differ: first that the callback ran at all, then that it brought a map.
    ASSERT_TRUE(asked.has_value());
    ASSERT_NE(*asked, nullptr);
    EXPECT_EQ((*asked)->mode(), ColorMode::lastModified);
    EXPECT_EQ(model().colorMap(), shown);
    model().setColorMode(ColorMode::lastModified);
    EXPECT_EQ(model().colorMap(), *asked) << "the map asked for is used when the user switches to it";
}

TEST_F(AppModelColorTest, AMapAskedForIsNoneWhenTheTreeGoesMeanwhile) {
    show(smallTree());
    const auto asked = std::make_shared<std::optional<Map>>();
    model().colorMap(ColorMode::created, [asked](Map map) { *asked = std::move(map); });
    // The tree changes before the answer can come. The callback must still be called, with null,
    // or the one who asked would wait forever.
    show(largerTree());
    ASSERT_TRUE(testing::processEventsUntil([&] { return asked->has_value(); }));
    EXPECT_EQ(**asked, nullptr);

    model().closeResult();
    EXPECT_EQ(askFor(ColorMode::caches), std::optional<Map>(nullptr)) << "no tree, no map";
}

TEST_F(AppModelColorTest, TheOwnerMapAskedForWaitsForTheOwnerTask) {
    show(smallTree());
    ASSERT_TRUE(waitForColorMap());
    const Map shown = model().colorMap();
    const auto asked = std::make_shared<std::optional<Map>>();
    model().colorMap(ColorMode::owner, [asked](Map map) { *asked = std::move(map); });
    ASSERT_TRUE(testing::processEventsUntil([&] { return *loader.loads == 1; }));
    // With the index still unanswered, the callback must stay silent: handing over the placeholder
    // would pass for an answer.
    testing::processPendingEvents();
    EXPECT_FALSE(asked->has_value());
    loader.answerAll();
    ASSERT_TRUE(testing::processEventsUntil([&] { return asked->has_value(); }));
    ASSERT_NE(**asked, nullptr);
    EXPECT_TRUE((**asked)->available());
    EXPECT_EQ(model().colorMap(), shown);
}

TEST_F(AppModelColorTest, TheOwnerTaskGivesBackTheAccessItStartedWhateverBecomesOfIt) {
    // The home folder's access is remembered, so the owner build reads through it.
    const auto home = sablemere::FileURL::directory(machine.homeFolder);
    const auto volume = model().disks().volumeFor(machine.homeFolder);
    ASSERT_TRUE(volume.has_value());
    model().disks().access(*volume, ScanSource::Access{home, false, ScanSource::Origin::openPanel}, true);
    AccessScope& scope = *machine.accessScope;

    struct Case {
        const char* what;
        std::function<void()> meanwhile;
    };
    for (const auto& c : {Case{"applied", [] {}}, Case{"stale", [this] { show(largerTree()); }},
                          Case{"outliving the model", [this] { destroyModel(); }}}) {
        SCOPED_TRACE(c.what);
        // The constructor set the loader on the first model only. A model made after
        // destroyModel() starts without it, so each round sets it again.
        model().loadOwnerIndex = loader.function();
        model().setColorMode(ColorMode::owner);
        show(smallTree());
        ASSERT_TRUE(testing::processEventsUntil([&] { return !loader.pending->empty(); }));
        // Exactly one start of the home folder is open while the build waits for its index. This
        // is the start that each case must see stopped.
        EXPECT_EQ(scope.unbalanced(), (std::map<std::string, long, std::less<>>{{machine.homeFolder, 1}}));
        c.meanwhile();
        // A tree shown meanwhile asks for the index again.
        ASSERT_TRUE(testing::processEventsUntil([&] {
            // Answering belongs inside the wait, because in the stale case the second tree's
            // request may arrive only after the first was answered.
            loader.answerAll();
            return scope.unbalanced().empty();
        }));
        model().setColorMode(ColorMode::contentType);
        model().closeResult();
        testing::processPendingEvents();
    }
}

TEST_F(AppModelColorTest, ANewDayRemakesTheMapsByDate) {
    show(smallTree());
    model().setColorMode(ColorMode::created);
    ASSERT_TRUE(waitForColorMap());
    // Holding the old map keeps its address taken, so the comparison below cannot be fooled by a
    // new map placed at the same spot.
    const Map before = model().colorMap();
    model().applyNewDayToColors();
    EXPECT_EQ(model().colorMap(), nullptr);
    ASSERT_TRUE(waitForColorMap());
    EXPECT_NE(model().colorMap(), before);

    model().setColorMode(ColorMode::contentType);
    ASSERT_TRUE(waitForColorMap());
    const Map contentMap = model().colorMap();
    model().applyNewDayToColors();
    EXPECT_EQ(model().colorMap(), contentMap) << "nothing by date is shown, so nothing is remade";
    // The map by date was not on screen when the day changed, yet it must have left the cache too;
    // otherwise this switch would show yesterday's ages at once.
    model().setColorMode(ColorMode::created);
    EXPECT_EQ(model().colorMap(), nullptr) << "the cached map by date is gone";
}

// A legend category belongs to the mode whose legend lists it, so it means nothing after a switch.
// A node belongs to the tree, which a mode change leaves alone.
TEST_F(AppModelColorTest, AModeChangeForgetsALegendHoverButNotAMapHover) {
    show(smallTree());
    model().setDetailHover(HoverTarget::category(sablemere::ColorGroup::content(sablemere::ContentCategory::video)));
    model().setColorMode(ColorMode::caches);
    EXPECT_EQ(model().detailHover(), std::nullopt);
    model().setDetailHover(HoverTarget::node(sablemere::NodeID{1}));
    model().setColorMode(ColorMode::contentType);
    EXPECT_EQ(model().detailHover(), HoverTarget::node(sablemere::NodeID{1}));
}

TEST_F(AppModelColorTest, WithoutATreeNothingIsShownEvenWhenKept) {
    show(smallTree());
    ASSERT_TRUE(waitForColorMap());
    // The second argument does not save the maps of the small tree: a null tree clears both of
    // them.
    model().applyColorMode(nullptr, true);
    EXPECT_EQ(model().content(), nullptr);
    EXPECT_EQ(model().colorMap(), nullptr);
}

}  // namespace
}  // namespace ferrowind
