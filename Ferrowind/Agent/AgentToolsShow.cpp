/*
 * Puts a place from the current scan tree on screen for the agent and, when a color is named,
 * switches the map to that color mode first. Without a color the answer is given at once. With
 * one, control goes through colorMaps and, if the mode changes, through the write of the
 * preferences, so the completion can be called long after show has returned. The model and the
 * tree may have changed by then, which is why later steps check them again.
 */
#include "Ferrowind/Agent/AgentTools.hpp"

#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Map/ColorTitles.hpp"
#include "Ferrowind/Model/TreeIdentity.hpp"
#include "Ferrowind/Platform/UserDefaults.hpp"
#include "SablemereCore/Agent/AgentCommands.hpp"
#include "SablemereCore/Maps/ColorMap.hpp"
#include "SablemereCore/Platform/MainExecutor.hpp"
#include "SablemereCore/Scan/ScanTree.hpp"

namespace ferrowind {

using sablemere::AgentResult;
using sablemere::ColorMode;
using sablemere::JSONValue;

// The comparison is exact, so a name in other letter case or with extra spaces gives nullopt,
// which show answers with INVALID_ARGUMENT.
std::optional<ColorMode> AgentTools::colorMode(std::string_view name) {
    for (const auto& named : sablemere::AgentCommands::colorModes()) {
        if (named.name == name) return sablemere::colorMode(named.rawValue);
    }
    return std::nullopt;
}

void AgentTools::show(const Arguments& arguments, Completion completion) {
    sablemere::assertMainThread("AgentTools::show");
    if (!model_) return completion(modelGoneAnswer());
    const auto tree = model_->tree();
    const auto pathValue = arguments.find("path");
    const auto path = resolvePath(pathValue == arguments.end() ? nullptr : &pathValue->second);
    if (!tree || !path) {
        return completion(AgentResult::failure("NOT_SCANNED", "Nothing is scanned yet, or the path is missing."));
    }
    const auto node = tree->node(*path, treeMatch(*path));
    // A mount point is in the tree only as a node, so it gets the same answer as a place the tree
    // lacks; scan excludes it in the same way.
    if (!node || tree->kind(*node) == sablemere::NodeKind::mountPoint) return completion(notInScan(*path));

    const auto colorValue = arguments.find("color");
    // Null stands both for no color argument and for one that yields no string; either way show
    // only reveals the node and leaves the color mode alone.
    const std::string* colorName = colorValue == arguments.end() ? nullptr : colorValue->second.stringValue();
    if (colorName == nullptr) {
        model_->reveal(*node);
        AgentResult result;
        result.structured = JSONValue::fromPairs({{"path", *path}});
        // A link is shown as the item it is, and said to be one: what it points to is not what is selected.
        const auto target = tree->kind(*node) == sablemere::NodeKind::symlink ? linkTarget(*path) : std::nullopt;
        if (target) {
            result.text = wrapAgentText("Ferrowind shows " + keptWhole(placeText(*path)) + ", a symbolic link to " +
                                        keptWhole(nameText(*target)) + ".");
            // Dereferencing is sound here because fromPairs has just built an object. The pairs
            // are copied out, extended and put back as a new value.
            JSONValue::Object object = *result.structured->objectValue();
            object.emplace("link_target", *target);
            result.structured = JSONValue(std::move(object));
        } else {
            result.text = wrapAgentText("Ferrowind shows " + keptWhole(placeText(*path)) + ".");
        }
        return completion(std::move(result));
    }
    const auto mode = colorMode(*colorName);
    if (!mode) return completion(AgentResult::failure("INVALID_ARGUMENT", "Unknown color mode; run help show."));
    if (!sablemere::isAvailable(*mode, *tree)) {
        return completion(AgentResult::failure("COLOR_UNAVAILABLE",
                                               "This result has no metadata for that mode; wait for the scan."));
    }
    // The callback takes copies, since the locals of show may be gone when it runs. Holding the
    // tree as well lets the node be checked against the tree it came from.
    colorMaps({*mode}, [this, tree, node = *node, path = *path, mode = *mode, name = *colorName,
                        completion](std::vector<std::shared_ptr<const sablemere::ColorMap>> maps) {
        if (!model_) return completion(modelGoneAnswer());
        const auto& map = maps.front();
        // The window must still show the tree the node belongs to before anything in it changes.
        if (!map || !isSameTree(model_->tree(), tree) || (mode == ColorMode::owner && !map->owner())) {
            return completion(AgentResult::failure("SCAN_CHANGED", "The result changed; run show again."));
        }
        // Must be read before setColorMode, after which the two modes would no longer differ.
        const bool changesMode = model_->colorMode() != mode;
        model_->setColorMode(mode);
        model_->setShowsChanges(false);
        model_->reveal(node);
        const std::string byMode = " by " + title(mode);
        const auto answer = [this, changesMode, path, byMode, name, completion] {
            if (!model_) return completion(modelGoneAnswer());
            // A save failure is reported only if this call changed the mode; one left by an
            // earlier change says nothing about this request.
            if (changesMode && model_->viewPreferenceFailure()) {
                // The window shows it all the same; only the next start would not.
                return completion(AgentResult::failure(
                    "ERROR", "Ferrowind shows " + placeText(path) + byMode + ", but couldn't save the color mode to " +
                                 placeText(model_->preferences().file().string()) + " (" +
                                 nameText(*model_->viewPreferenceFailure()) +
                                 "), so it lasts only until Ferrowind quits. Ask the user to fix the file."));
            }
            AgentResult result;
            result.text = wrapAgentText("Ferrowind shows " + keptWhole(placeText(path)) + byMode + ".");
            result.structured = JSONValue::fromPairs({{"path", path}, {"color", name}});
            completion(std::move(result));
        };
        // An unchanged mode leaves no write to wait for, so the answer goes out directly.
        if (!changesMode) return answer();
        // The settings file is written off the GUI thread; the answer tells whether it took the mode.
        model_->whenPreferencesWritten([self = QPointer<AgentTools>(this), answer] {
            // The answer uses this object's members, so it runs only while the object lives;
            // otherwise the completion is not called.
            if (self) answer();
        });
    });
}

}  // namespace ferrowind
