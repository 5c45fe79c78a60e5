#include "SablemereCore/Agent/AgentPlatformWords.hpp"

#include <algorithm>
#include <array>

namespace sablemere {

namespace {

// The texts came from a platform whose tool starts the application by name, runs in a sandbox of its own,
// shows system consent dialogs, and whose privacy settings open single places to single applications; none of
// that is true here. Entries apply in order, so a sentence replaced whole comes before the words inside it.
constexpr std::array<PlatformWording, 89> wordings{{
    // The sheet before a disk is first read: Linux asks nothing, Ferrowind's own open panel is the window.
    {"macOS lets an app read a disk only after you confirm it. A macOS window comes next; here is what to do.",
     "Ferrowind reads a disk only after you confirm it. A window comes next; here is what to do."},
    // Nothing needs the user's leave here: what Ferrowind can't read, file permissions refuse, and only the user
    // changes them; a scan of some folders read only those because it was asked to. These sentences hold the
    // command words replaced below, so they come first.
    {"Ferrowind reads only the disks and folders the user allowed. NO_ACCESS: run open -a Ferrowind 'PATH'.",
     "Ferrowind reads whatever the user's file permissions let it read. NO_ACCESS: they don't let it read the "
     "place; only the user can change them."},
    {"Without access the command fails with NO_ACCESS and names the command that gives it: `open -a Ferrowind "
     "'PATH'`, which opens the folder in Ferrowind, lets Ferrowind read it and starts the scan. The user may have to "
     "confirm in Ferrowind or in a macOS dialog.",
     "Where the user's file permissions don't let Ferrowind read the place, the command fails with NO_ACCESS; only "
     "the user can change them."},
    {"NO_ACCESS: Ferrowind has no access to %1. Run `%2`: that opens it in Ferrowind, lets Ferrowind read it, and "
     "starts the scan; the user may have to confirm. Then run wait.",
     "NO_ACCESS: Ferrowind has no access to %1: the user's file permissions don't let it read it, and only the user "
     "can change them."},
    {"or scan one Ferrowind may read already.", "or run scan with one."},
    {"or scan a folder Ferrowind may read already.", "or run scan with a folder."},
    {"Partly read: Ferrowind may read only %1 here,", "Partly read: this scan reads only %1 here,"},
    {"Ferrowind may read only some folders here,", "The scans read only some folders here,"},
    {"Used space of this disk outside the folders Ferrowind may read. Allow access to the whole disk to see what it "
     "is.",
     "Used space of this disk outside the folders this scan reads. Scan the whole disk to see what it is."},
    {"Folders Ferrowind may read: %1", "Folders this scan reads: %1"},
    {"outside the folders Ferrowind may read", "outside the folders this scan reads"},
    // "No access" means an item its permissions refused; the rest of a disk that a scan of some folders left
    // out is no such item.
    {"No access", "Outside this scan"},
    {"this Mac", "this computer"},
    {"when the Mac is idle", "when the computer is idle"},
    // No applications folder to start it from: the desktop's menu of applications lists it.
    {"from Applications", "from the applications menu"},
    // The sidebar's footer and its tooltip: folders come from the file manager, menus open with a right-click.
    {"Drag folders here from Finder, or Control-click a folder",
     "Drag folders here from the file manager, or right-click a folder"},
    // Examples of the general help: the folders named there do not exist here. The comments stay in one
    // column, one place further right for the longest path.
    {"changes ~/Library --period week     follow",
     "changes ~/.local/share --period week follow"},
    {"types ~/Library/Developer           what",
     "types ~/.cache                       what"},
    {"types ~/Library --by owner          owners",
     "types ~/.local/share --by owner      owners"},
    {"types ~/Projects --by ratio         on disk",
     "types ~/Projects --by ratio          on disk"},
    {"show ~/Library --color owner        show the same",
     "show ~/.local/share --color owner    show the same"},
    {"show ~/Projects/Big                 point",
     "show ~/Projects/Big                  point"},
    // The one example that starts the application is not written with the tool's name, so its comment is
    // placed where the others' stand when the tool is called by its bare name.
    {"open -a Ferrowind ~/Projects                the first",
     "ferrowind --open ~/Projects                    the first"},
    // Nothing is let read here: the first time only opens the folder's scan.
    {"the first time: lets Ferrowind read it and starts the scan", "the first time: opens it in the app and scans it"},
    // The commands' examples name places that exist here: a build cache that grows without bound, the user's
    // cache folder, a removable disk where the desktop mounts it, and the disk images Linux is downloaded as.
    {"~/Library/Developer/Xcode/DerivedData", "~/.cache/go-build"},
    {"~/Library/Developer", "~/.cache"},
    {"~/Library/Caches", "~/.cache"},
    {"~/Library", "~/.local/share"},
    {"/Volumes/Backup", "/media/$USER/Backup"},
    {"'*.dmg'", "'*.iso'"},
    // No application menu on Linux: its daily-snapshot switch stands in the Edit menu, above Settings.
    {"Ferrowind \u2192 Take a Snapshot of Disks Daily", "Edit \u2192 Take a Snapshot of Disks Daily"},
    {"Menu Bar", "System Tray"},
    {"menu bar", "system tray"},
    {"open -a Ferrowind ", "ferrowind --open "},
    // A disk's used space is counted as df counts it, the superuser's reserve in neither used nor capacity.
    {"as Finder counts it", "as df counts it"},
    {"a macOS notification", "a desktop notification"},
    {"The user may have to confirm in Ferrowind or in a macOS dialog.",
     "The user may have to confirm in Ferrowind."},
    {"  - Ferrowind can't start inside an agent's own sandbox (exit status 133 or 134, no output): run it "
     "outside.",
     "  - From inside an agent's own sandbox the tool may be unable to reach the Ferrowind app: run it "
     "outside."},
    {"Ferrowind runs in the App Sandbox and can't start inside an agent's own sandbox: there it stops at "
     "once with exit status 133 or 134 and prints nothing.",
     "From inside an agent's own sandbox the tool may be unable to reach the Ferrowind app or to start it: a "
     "command that needs the app then fails with APP_NOT_RUNNING (exit status 4)."},
    // The request that the Connect an Agent sheet hands to an agent.
    {"Ferrowind cannot run inside another sandbox; request permission to run it outside yours if needed.",
     "From inside another sandbox the tool may be unable to reach Ferrowind; request permission to run it outside "
     "yours if needed."},

    // The map's words for items kept out of the file manager's listings.
    {"Hidden from Finder", "Hidden from File Manager"},
    {"Visible in Finder", "Visible in File Manager"},
    {" hidden from Finder", " hidden from the file manager"},
    // The volume's free space: no purgeable space or shared containers here, but btrfs subvolumes share it.
    {"Space the volume reports as available, purgeable space included. Volumes in one APFS container share it.",
     "Space the volume reports as available. Subvolumes of one btrfs file system share it."},

    // The main window. The root of a scan is refused here by its file permissions alone, "/" is one file
    // system without a separate data volume, and the dialog that confirms a disk is Ferrowind's own.
    {"Ferrowind isn't allowed to read this location. Choose it again in the dialog. If macOS privacy protection "
     "covers it, Full Disk Access in System Settings may help.",
     "Ferrowind isn't allowed to read this location: its file permissions don't let your user read it."},
    {"Scans the Mac's data volume. The read-only system volume and snapshots aren't included.",
     "Scans the file system mounted at /. Other volumes mounted inside it aren't included."},
    {"The first scan asks you to confirm in a system dialog that Ferrowind may read the disk; later scans start "
     "right away.",
     "The first scan asks you to confirm in a dialog that Ferrowind may read the disk; later scans start right "
     "away."},

    // The result window and the inspector. What blocks an item here is its file permissions, so advice
    // that names a privacy setting names the missing permission instead.
    {"If macOS privacy protection covers it, Full Disk Access in System Settings may help.",
     "Your account needs read permission for it."},
    {"Full Disk Access in Privacy & Security lets Ferrowind read it.",
     "Read permission on it would let Ferrowind read it."},
    {"Files & Folders in Privacy & Security lets Ferrowind read it.",
     "Read permission on it would let Ferrowind read it."},
    {"Full Disk Access doesn't override these file permissions.", "No setting overrides these file permissions."},
    // The Changes page of a folder that a scan read in part: no access is given to a scan here, what kept
    // the scan out is the folder's permissions, or a read that failed.
    {"Rescan with access to its contents to compare changes.",
     "Rescan once your account may read all of its contents to compare changes."},
    {"macOS keeps it closed to every app; no setting opens it.",
     "Linux keeps it closed to every app; no setting opens it."},
    {"Click to see which setting lets Ferrowind read it.", "Click to see what would let Ferrowind read it."},
    {"Turn Ferrowind on for them in Privacy & Security > Files & Folders, then rescan.",
     "Give your account read permission for them, then rescan."},
    {"macOS asks about each app separately; Full Disk Access covers them all with one switch. Then rescan.",
     "Give your account read permission for them, then rescan."},
    {"Data of Mail, Messages, Safari and the like. Full Disk Access opens most of it; then rescan.",
     "Give your account read permission for them, then rescan."},
    {"Parts of macOS and the keychain, closed to every app. No setting opens them.",
     "Parts of Linux, closed to every app. No setting opens them."},
    {"Your account isn't allowed to read them. Full Disk Access doesn't change this.",
     "Your account isn't allowed to read them."},
    {"Protected by macOS", "Protected by Linux"},
    {"Closed by macOS", "Closed by Linux"},
    {"items macOS protects", "items Linux protects"},
    {"an item macOS protects", "an item Linux protects"},
    {"parts of macOS", "parts of Linux"},
    {"a part of macOS", "a part of Linux"},
    {"If a macOS window asks about access, answer it; otherwise the disk may be slow or not responding.",
     "The disk may be slow or not responding."},
    {"Your home folder wasn't read: the access macOS gave with this disk doesn't reach it. Choose the disk once in "
     "the system dialog to read all of it.",
     "Your home folder wasn't read: the access given with this disk doesn't reach it. Choose the disk once in the "
     "folder dialog to read all of it."},
    {"can't be previewed or shown in Finder.", "can't be previewed or shown in the file manager."},
    {"taken from macOS file metadata.", "taken from file system metadata."},
    // Linux reports the blocks a folder takes for its entries, and du counts them: so does every folder's size.
    {"A folder adds up the files inside it.",
     "A folder adds up the files inside it and the space each folder takes itself, as du counts it."},
    // No file here stands for content that is only in the cloud.
    {"For sparse files and cloud-only files it can be", "For sparse files it can be"},
    {"your Mac's", "your computer's"},
    {"Finder alias", "Alias"},
    {"left this folder in Finder.", "left this folder in the file manager."},
    {"Show in Finder", "Show in File Manager"},
    {"Items in Finder", "Items in File Manager"},
    {"Ferrowind only reads. In Finder, \u2318\u232B moves the selected items to the Trash; or drag them from the "
     "list to the Trash in the Dock.",
     "Ferrowind only reads. In the file manager, the Delete key moves the selected items to the Trash; or drag "
     "them from the list to the Trash."},
    // The used space is counted as df counts it: the superuser's reserve is in neither figure.
    {"The volume figure also covers snapshots, file system metadata and items Ferrowind couldn't read.",
     "The volume figure also covers snapshots, file system metadata and items Ferrowind couldn't read. The blocks "
     "reserved for the root user count as neither used nor available, so a disk's total leaves them out."},
    // Linux has no purgeable space that the system clears by itself.
    {" Available space counts purgeable space, so the estimate moves when macOS clears caches.", ""},
    {"APFS clones", "File clones"},
    // Volumes that share one pool of space are subvolumes here (btrfs), not volumes of a container.
    {"other volumes in the container", "other subvolumes"},
    {"other volumes in the same container", "other subvolumes"},
    // Why totals differ: no system here files the difference under a name of its own.
    {"a category such as \u201cSystem Data\u201d", "a category of its own"},
    {"\u2325\u2318C", "Ctrl+Alt+C"},
    {"\u2325\u2318I", "Ctrl+Alt+I"},
    {"\u2318F", "Ctrl+F"},
    {"\u2303\u2318", "Ctrl+Shift+"},
    {"\u2318", "Ctrl+"},
    {"\u2325", "Alt+"},
}};

// A slot the list leaves empty would match everywhere and never end the replacing.
static_assert(std::ranges::none_of(wordings, [](const PlatformWording& w) { return w.elsewhere.empty(); }));

}  // namespace

std::span<const PlatformWording> agentPlatformWordings() { return wordings; }

std::string inLinuxWords(std::string_view text) {
    std::string result(text);
    for (const auto& [elsewhere, onLinux] : wordings) {
        for (auto at = result.find(elsewhere); at != std::string::npos;
             at = result.find(elsewhere, at + onLinux.size())) {
            result.replace(at, elsewhere.size(), onLinux);
        }
    }
    return result;
}

}  // namespace sablemere
