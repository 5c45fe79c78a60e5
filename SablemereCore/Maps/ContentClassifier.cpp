/*
 * Classes files and folders by name alone, giving a content category and, where one is known, a
 * readable format. Constant lists are turned into three lookup tables on first use: whole file
 * names, file extensions and package folder extensions; rules for folder names come from
 * FolderNameTable. Files try the whole name before the extension; folders try the package
 * extension, then the folder name, then the word backup. An extension with ASCII capitals is
 * lower-cased into a buffer of the caller, so that buffer has to outlive the view it gets back.
 */
#include "SablemereCore/Maps/ContentClassifier.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utf8proc.h>
#include <vector>

#include "SablemereCore/Maps/FolderNameTable.hpp"
#include "SablemereCore/Maps/TextKeyTable.hpp"

namespace sablemere {
namespace {

using C = ContentCategory;

// ---------------------------------------------------------------------------------------------
// The tables, as data.

struct FileEntry {
    ContentCategory category = ContentCategory::other;
    // None when the category is known but the format has no name, as with the plain words of an
    // extension step.
    std::optional<std::string_view> format;
};

struct NamedFileEntry {
    std::string_view name;
    FileEntry entry;
};

// Looked up as written, without lower-casing, and ahead of any extension. Without these rows
// Docker.raw would be a photo by its raw extension and data.img an archive.
constexpr std::array<NamedFileEntry, 6> kExactNames{{
    {"Docker.raw", {C::virtualMachines, "Docker disk"}},
    {"Docker.qcow2", {C::virtualMachines, "Docker disk"}},
    {"data.img", {C::virtualMachines, "Virtual machine disk"}},
    {"sleepimage", {C::system, "Sleep image"}},
    {".DS_Store", {C::system, "Finder view settings"}},
    {"store.db", {C::system, std::nullopt}},
}};

// One extension, without its dot and in lower case because lookups lower theirs, and the format
// shown for it.
struct ExtensionPair {
    std::string_view extension;
    std::string_view format;
};

/// One step of the extension table: every word of `words` (single spaces between) without a
/// format, then every pair with its format. A later step replaces an earlier one's entry.
struct ExtensionStep {
    ContentCategory category;
    // Two spaces in a row would enter an empty key, and a missing one would fuse two words. A list
    // split over several literals therefore needs a space at the end of each part but the last.
    std::string_view words;
    std::span<const ExtensionPair> pairs;
};

// motn and fcpxmld also stand in the package list: these rows serve plain files, the package rows
// folders.
constexpr ExtensionPair kVideoFormats[] = {
    {"fcpxml", "Final Cut Pro XML"},    {"fcpxmld", "Final Cut Pro XML"},  {"motn", "Motion project"},
    {"moti", "Motion title"},           {"moef", "Motion effect"},         {"prproj", "Premiere Pro project"},
    {"aep", "After Effects project"},   {"aepx", "After Effects project"}, {"drp", "DaVinci Resolve project"},
    {"dra", "DaVinci Resolve archive"}, {"tscproj", "Camtasia project"},   {"trec", "Camtasia recording"},
    {"veg", "VEGAS project"},           {"wlmp", "Movie Maker project"},
};
// The extension ai belongs to Illustrator and so to photos, not to the category of the same name.
constexpr ExtensionPair kPhotoFormats[] = {
    {"psd", "Photoshop document"},
    {"psb", "Photoshop document"},
    {"ai", "Illustrator document"},
    {"sketch", "Sketch document"},
    {"fig", "Figma file"},
    {"xd", "Adobe XD document"},
    {"afphoto", "Affinity Photo document"},
    {"afdesign", "Affinity Designer document"},
    {"pxd", "Pixelmator Pro document"},
    {"pxm", "Pixelmator document"},
    {"xcf", "GIMP image"},
    {"kra", "Krita document"},
    {"procreate", "Procreate artwork"},
    {"clip", "Clip Studio Paint document"},
    {"lrcat", "Lightroom Classic catalog"},
    {"xmp", "Photo edit settings"},
    {"usdz", "USDZ 3D model"},
    {"blend", "Blender scene"},
    {"c4d", "Cinema 4D scene"},
    {"ma", "Maya scene"},
    {"mb", "Maya scene"},
    {"max", "3ds Max scene"},
    {"skp", "SketchUp model"},
    {"reality", "Reality Composer scene"},
};
constexpr ExtensionPair kMusicFormats[] = {
    {"als", "Ableton Live set"},  {"alp", "Ableton Live pack"}, {"adg", "Ableton Live preset"},
    {"ptx", "Pro Tools session"}, {"ptf", "Pro Tools session"}, {"cpr", "Cubase project"},
    {"flp", "FL Studio project"}, {"rpp", "Reaper project"},    {"song", "Studio One song"},
    {"aup3", "Audacity project"}, {"mscz", "MuseScore score"},  {"sib", "Sibelius score"},
    {"dorico", "Dorico project"},
};
// pages, numbers, key, epub, ibooks, mbox and scriv are package extensions too, with the same
// formats, so a document reads alike whether it is a file or a folder. Change both lists together.
constexpr ExtensionPair kDocumentFormats[] = {
    {"pages", "Pages document"},       {"numbers", "Numbers spreadsheet"},
    {"key", "Keynote presentation"},   {"epub", "EPUB book"},
    {"ibooks", "Apple Books book"},    {"emlx", "Mail message"},
    {"eml", "Email message"},          {"mbox", "Mailbox"},
    {"msg", "Outlook message"},        {"pst", "Outlook data file"},
    {"olm", "Outlook archive"},        {"indd", "InDesign document"},
    {"idml", "InDesign document"},     {"afpub", "Affinity Publisher document"},
    {"one", "OneNote notebook"},       {"scriv", "Scrivener project"},
    {"ulysses", "Ulysses sheet"},      {"goodnotes", "GoodNotes notebook"},
    {"notability", "Notability note"},
};
constexpr ExtensionPair kAppFormats[] = {
    {"ipa", "iOS app"},
};
constexpr ExtensionPair kDeveloperFormats[] = {
    {"ipynb", "Jupyter notebook"},
    {"xcconfig", "Xcode configuration"},
    {"pbxproj", "Xcode project file"},
};
// All four are also in the word list of the AI step. The pairs come later and give them a format,
// while words such as ckpt stay without one.
constexpr ExtensionPair kAIFormats[] = {
    {"gguf", "GGUF model"},
    {"safetensors", "Model weights"},
    {"mlmodel", "Core ML model"},
    {"onnx", "ONNX model"},
};
constexpr ExtensionPair kVirtualMachineFormats[] = {
    {"vmdk", "VMware virtual disk"}, {"vdi", "VirtualBox virtual disk"}, {"vhd", "Virtual hard disk"},
    {"vhdx", "Virtual hard disk"},   {"qcow2", "QEMU virtual disk"},     {"nvram", "Virtual machine NVRAM"},
    {"vmem", "VMware memory file"},  {"vmsn", "VMware snapshot"},        {"vmss", "VMware suspended state"},
    {"ova", "Virtual appliance"},    {"ovf", "Virtual appliance"},       {"box", "Vagrant box"},
};
// pkg and mpkg are listed for package folders too, under the same category and format.
constexpr ExtensionPair kArchiveFormats[] = {
    {"dmg", "Disk image"},
    {"iso", "Disk image"},
    {"img", "Disk image"},
    {"cdr", "Disk image"},
    {"sparseimage", "Sparse disk image"},
    {"toast", "Disk image"},
    {"xip", "XIP archive"},
    {"pkg", "Installer package"},
    {"mpkg", "Installer package"},
    {"ipsw", "Device firmware"},
};
// These extensions are in the log word list as well; the later step with these pairs only adds
// their formats.
constexpr ExtensionPair kLogFormats[] = {
    {"ips", "Crash report"},
    {"tracev3", "Unified log"},
    {"crash", "Crash report"},
};

// Order decides where an extension occurs twice. mts is entered as video and then replaced by a
// developer step, and obj goes from photos to developer in the same way, so moving a step can
// change how files are classed.
constexpr ExtensionStep kExtensionSteps[] = {
    {C::video,
     "mp4 m4v mov qt avi mkv webm wmv flv f4v mpg mpeg mpe m2v m2ts mts vob 3gp 3g2 ogv mxf dv divx rmvb "
     "hevc "
     "h264 h265 insv lrv braw r3d ari crm",
     {}},
    {C::video, "", kVideoFormats},
    {C::photos,
     "jpg jpeg jpe jfif png gif heic heif hif tif tiff bmp webp avif jxl jp2 ico icns svg eps tga exr hdr "
     "dds",
     {}},
    {C::photos,
     "raw dng cr2 cr3 crw nef nrw arw srf sr2 raf orf rw2 rwl pef srw x3f 3fr fff iiq erf kdc mos mrw",
     {}},
    {C::photos, "obj fbx stl glb gltf usd usda usdc 3ds dae abc", {}},
    {C::photos, "", kPhotoFormats},
    {C::music,
     "mp3 m4a m4b m4p m4r aac wav wave aif aiff aifc caf flac alac ogg oga opus wma mid midi amr ape dsf dff "
     "wv mka "
     "ac3 eac3 dts",
     {}},
    {C::music, "sf2 sf3 sfz nki nkm nkx nkc ncw nkr exs aupreset fxp fxb", {}},
    {C::music, "", kMusicFormats},
    {C::documents,
     "pdf doc docx docm dot dotx rtf txt text md markdown odt ods odp xls xlsx xlsm xlsb ppt pptx pps ppsx "
     "csv tsv "
     "tex bib ics vcf mobi azw azw3 djvu xps oxps",
     {}},
    {C::documents, "", kDocumentFormats},
    {C::apps, "dylib", {}},
    {C::apps, "", kAppFormats},
    {C::developer,
     "swift m mm h hh hpp hxx c cc cpp cxx cs java kt kts scala groovy go rs py pyi pyc pyo pyd rb php pl pm "
     "lua r "
     "dart ex exs erl hrl hs ml mli clj cljs el zig nim v",
     {}},
    {C::developer,
     "js mjs cjs ts mts cts tsx jsx vue svelte astro css scss sass less styl html htm xhtml json jsonc json5 "
     "yaml "
     "yml toml ini cfg graphql gql proto thrift sql",
     {}},
    {C::developer, "sh bash zsh fish ps1 bat cmd make mk cmake ninja gradle bazel bzl nix", {}},
    {C::developer,
     "o a so lib obj class jar war aar wasm node pch pcm gch swiftmodule swiftdoc swiftinterface "
     "swiftsourceinfo "
     "tbd modulemap map pack idx rev gem whl egg lockb",
     {}},
    {C::developer, "", kDeveloperFormats},
    {C::ai,
     "gguf ggml ggmf ggjt safetensors ckpt pt pth onnx ort tflite mlmodel keras h5 llamafile mlx npz",
     {}},
    {C::ai, "", kAIFormats},
    {C::virtualMachines, "", kVirtualMachineFormats},
    {C::archives,
     "zip zipx 7z rar tar gz tgz bz2 tbz tbz2 xz txz zst tzst lz lz4 lzma z cab sit sitx cpio arj ace bak",
     {}},
    {C::archives, "", kArchiveFormats},
    {C::caches, "cache tmp temp part partial crdownload download", {}},
    {C::logs, "log ips crash diag spin hang panic tracev3 asl etl", {}},
    {C::logs, "", kLogFormats},
};

// One package rule before it becomes a ContentRule; packageTable adds the strong flag.
struct PackageEntry {
    std::string_view extension;
    ContentCategory category;
    std::string_view format;
};

// Every package rule is strong; no extension occurs twice.
constexpr PackageEntry kPackageExtensions[] = {
    {"fcpbundle", C::video, "Final Cut Pro library"},
    {"fcpcache", C::video, "Final Cut Pro cache"},
    {"fcpxmld", C::video, "Final Cut Pro XML"},
    {"imovielibrary", C::video, "iMovie library"},
    {"theater", C::video, "iMovie Theater"},
    {"rcproject", C::video, "iMovie project"},
    {"tvlibrary", C::video, "TV library"},
    {"cmproj", C::video, "Camtasia project"},
    {"screenflow", C::video, "ScreenFlow document"},
    {"motn", C::video, "Motion project"},
    {"fcpx", C::video, "Final Cut Pro project"},
    {"photoslibrary", C::photos, "Photos library"},
    {"photolibrary", C::photos, "iPhoto library"},
    {"aplibrary", C::photos, "Aperture library"},
    {"migratedphotolibrary", C::photos, "Photos library"},
    {"lrdata", C::photos, "Lightroom previews"},
    {"lrlibrary", C::photos, "Lightroom library"},
    {"cocatalog", C::photos, "Capture One catalog"},
    {"cosessiondb", C::photos, "Capture One session"},
    {"logicx", C::music, "Logic Pro project"},
    {"band", C::music, "GarageBand project"},
    {"musiclibrary", C::music, "Music library"},
    {"component", C::music, "Audio Unit plug-in"},
    {"vst", C::music, "VST plug-in"},
    {"vst3", C::music, "VST3 plug-in"},
    {"aaxplugin", C::music, "AAX plug-in"},
    {"nicnt", C::music, "Native Instruments library"},
    {"mainstage", C::music, "MainStage concert"},
    {"concert", C::music, "MainStage concert"},
    {"pages", C::documents, "Pages document"},
    {"numbers", C::documents, "Numbers spreadsheet"},
    {"key", C::documents, "Keynote presentation"},
    {"rtfd", C::documents, "Rich text document"},
    {"scriv", C::documents, "Scrivener project"},
    {"epub", C::documents, "EPUB book"},
    {"mbox", C::documents, "Mailbox"},
    {"mailbox", C::documents, "Mailbox"},
    {"textbundle", C::documents, "Text bundle"},
    {"ibooks", C::documents, "Apple Books book"},
    {"app", C::apps, "Application"},
    {"appex", C::apps, "App extension"},
    {"framework", C::apps, "Framework"},
    {"plugin", C::apps, "Plug-in"},
    {"bundle", C::apps, "Bundle"},
    {"kext", C::apps, "Kernel extension"},
    {"dext", C::apps, "Driver extension"},
    {"xpc", C::apps, "XPC service"},
    {"prefpane", C::apps, "Settings pane"},
    {"saver", C::apps, "Screen saver"},
    {"qlgenerator", C::apps, "Quick Look plug-in"},
    {"mdimporter", C::apps, "Spotlight importer"},
    {"wdgt", C::apps, "Widget"},
    {"osax", C::apps, "Scripting addition"},
    {"xcodeproj", C::developer, "Xcode project"},
    {"xcworkspace", C::developer, "Xcode workspace"},
    {"playground", C::developer, "Swift playground"},
    {"xcarchive", C::developer, "Xcode archive"},
    {"dsym", C::developer, "Debug symbols"},
    {"xcframework", C::developer, "XCFramework"},
    {"xcresult", C::developer, "Xcode test results"},
    {"docc", C::developer, "Documentation catalog"},
    {"doccarchive", C::developer, "Documentation archive"},
    {"simruntime", C::developer, "Simulator runtime"},
    {"sdk", C::developer, "SDK"},
    {"platform", C::developer, "Developer platform"},
    {"xctest", C::developer, "Test bundle"},
    {"swiftpm", C::developer, "Swift package"},
    {"xcassets", C::developer, "Asset catalog"},
    {"mlpackage", C::ai, "Core ML package"},
    {"mlmodelc", C::ai, "Compiled Core ML model"},
    {"mlmodel", C::ai, "Core ML model"},
    {"utm", C::virtualMachines, "UTM virtual machine"},
    {"pvm", C::virtualMachines, "Parallels virtual machine"},
    {"pvmp", C::virtualMachines, "Parallels virtual machine"},
    {"hdd", C::virtualMachines, "Parallels virtual disk"},
    {"vmwarevm", C::virtualMachines, "VMware virtual machine"},
    {"macvm", C::virtualMachines, "Virtual machine"},
    {"vbox", C::virtualMachines, "VirtualBox virtual machine"},
    {"tart", C::virtualMachines, "Tart virtual machine"},
    {"sparsebundle", C::archives, "Sparse bundle disk image"},
    {"backupbundle", C::archives, "Time Machine backup"},
    {"backupdb", C::archives, "Time Machine backup"},
    {"mpkg", C::archives, "Installer package"},
    {"pkg", C::archives, "Installer package"},
    {"logarchive", C::logs, "Log archive"},
};

// ---------------------------------------------------------------------------------------------
// Building the tables, once each.

[[gnu::always_inline]] inline const TextKeyTable<FileEntry>& exactNameTable() {
    // A function-local static is built on the first call and, by the rules of the language, just
    // once even when several threads arrive together. The other two tables rely on the same.
    static const TextKeyTable<FileEntry> table = [] {
        TextKeyTable<FileEntry> built(kExactNames.size());
        for (const auto& [name, entry] : kExactNames)
            built[name] = entry;
        return built;
    }();
    return table;
}

[[gnu::always_inline]] inline const TextKeyTable<FileEntry>& extensionTable() {
    static const TextKeyTable<FileEntry> table = [] {
        TextKeyTable<FileEntry> built(512);
        for (const ExtensionStep& step : kExtensionSteps) {
            std::string_view words = step.words;
            // Cuts words off the front: "mp4 m4v" yields mp4 and leaves m4v, where no space is
            // found, so substr takes all that remains and the loop ends. The empty list of a step
            // made of pairs skips the loop.
            while (!words.empty()) {
                const auto space = words.find(' ');
                built[words.substr(0, space)] = FileEntry{step.category, std::nullopt};
                if (space == std::string_view::npos)
                    break;
                words.remove_prefix(space + 1);
            }
            // Coming after the words, a pair would win over a word of its own step; the steps as
            // listed fill only one of the two.
            for (const auto& [extension, format] : step.pairs)
                built[extension] = FileEntry{step.category, format};
        }
        return built;
    }();
    return table;
}

[[gnu::always_inline]] inline const TextKeyTable<ContentRule>& packageTable() {
    static const TextKeyTable<ContentRule> table = [] {
        TextKeyTable<ContentRule> built(std::size(kPackageExtensions));
        for (const auto& [extension, category, format] : kPackageExtensions) {
            // The true marks the rule as strong, the same flag that strongCategory tests on folder
            // name rules.
            built[extension] = ContentRule{category, true, format};
        }
        return built;
    }();
    return table;
}

// ---------------------------------------------------------------------------------------------
// Extensions.

constexpr std::size_t kLongestExtension = 16;
// Full lower-casing can grow a character by a byte or so; this holds any 16-byte extension.
using ExtensionBuffer = std::array<char, 64>;

// Only A to Z are looked for. An extension whose capitals all lie outside ASCII thus counts as
// lower-case already and is looked up unchanged.
bool hasASCIICapital(std::string_view text) {
    for (const char c : text) {
        if (c >= 'A' && c <= 'Z')
            return true;
    }
    return false;
}

/// Full lower-case mapping of UTF-8 text into `buffer`. Only U+0130 maps to more than one code
/// point outside of context-dependent rules; invalid bytes are copied as they are.
std::string_view unicodeLowercased(std::string_view text, ExtensionBuffer& buffer) {
    std::size_t written = 0;
    std::size_t i = 0;
    // Each turn writes at most 4 bytes, so 8 free ones are enough for the encoder, which is not
    // told the buffer's size. Longer text would be cut off here; a 16-byte extension stays clear
    // of that limit.
    while (i < text.size() && written + 8 <= buffer.size()) {
        utf8proc_int32_t codePoint = 0;
        const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                             static_cast<utf8proc_ssize_t>(text.size() - i), &codePoint);
        // No valid character starts here: one byte is copied and the scan goes on with the next,
        // so the loop moves ahead on any input.
        if (length < 1) {
            buffer[written++] = text[i++];
            continue;
        }
        i += static_cast<std::size_t>(length);
        auto* out = reinterpret_cast<utf8proc_uint8_t*>(buffer.data() + written);
        if (codePoint == 0x130) {
            written += static_cast<std::size_t>(utf8proc_encode_char('i', out));
            written += static_cast<std::size_t>(utf8proc_encode_char(0x307, out + 1));
        } else {
            written += static_cast<std::size_t>(utf8proc_encode_char(utf8proc_tolower(codePoint), out));
        }
    }
    return std::string_view(buffer.data(), written);
}

/// An extension as every lookup uses it: lower-cased into `buffer` when it holds an ASCII capital,
/// its own bytes otherwise.
std::string_view lookupForm(std::string_view extension, ExtensionBuffer& buffer) {
    // Without an ASCII capital nothing is copied and the result is the extension's own view;
    // otherwise it points into the buffer. A caller has to keep both alive while using it.
    if (!hasASCIICapital(extension))
        return extension;
    // Text beyond ASCII is mapped by whole code points, as the byte loop below would leave a
    // letter such as É alone.
    if (!isASCII(extension))
        return unicodeLowercased(extension, buffer);
    // Relies on the extension fitting the buffer: both callers limit it to kLongestExtension, 16
    // bytes against 64.
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const char c = extension[i];
        buffer[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return std::string_view(buffer.data(), extension.size());
}

std::optional<std::string_view> extensionOf(std::string_view name, ExtensionBuffer& buffer) {
    // One backward pass over at most 17 bytes finds the last dot and notices capitals on the way;
    // an extension longer than 16 bytes counts as none, so there is no need to look further.
    bool hasCapital = false;
    // Room for 16 bytes of extension and the dot. An empty name makes the limit 0, so the loop
    // does not run and no index is formed from its size.
    const std::size_t limit = std::min(name.size(), kLongestExtension + 1);
    for (std::size_t length = 0; length < limit; ++length) {
        const char c = name[name.size() - 1 - length];
        if (c == '.') {
            // length counts the bytes after the dot, so 0 means a dot at the end and size minus 1
            // a dot at the very front.
            if (length == 0 || length == name.size() - 1)
                return std::nullopt; // "archive." or ".bashrc"
            // For Photo.JPG the dot is met at length 3, so substr starts at 9 - 3 = 6 and gives
            // JPG; the capitals seen on the way send it through lookupForm, which returns jpg.
            const std::string_view extension = name.substr(name.size() - length);
            return hasCapital ? lookupForm(extension, buffer) : extension;
        }
        hasCapital |= (c >= 'A' && c <= 'Z');
    }
    return std::nullopt;
}

bool isRotatedLogExtension(std::string_view extension) {
    // The compressed endings an old log can carry; the loop below accepts plain numbers, such as
    // the 3 in system.log.3.
    if (extension == "gz" || extension == "bz2" || extension == "xz" || extension == "zst")
        return true;
    for (const char c : extension) {
        if (c < '0' || c > '9')
            return false;
    }
    // An empty text would pass as well, but extensionOf does not return one.
    return true;
}

bool containsBackup(std::string_view name) {
    // For a letter, setting bit 0x20 maps exactly its capital and itself to the small letter.
    constexpr std::string_view word = "backup";
    // Adding to start, instead of subtracting from the size, avoids an unsigned wrap for names
    // shorter than 6 bytes, which skip the loop.
    for (std::size_t start = 0; start + word.size() <= name.size(); ++start) {
        std::size_t i = 0;
        // In "My Backups" the match begins at index 3. What stands around the word is ignored, so
        // the plural counts too.
        while (i < word.size() && (name[start + i] | 0x20) == word[i])
            ++i;
        if (i == word.size())
            return true;
    }
    return false;
}

// The pointer leads into the static table and stays valid after the call, while the buffer is
// needed only during the lookup. Null means no extension, or one that is not a package's.
const ContentRule* packageRule(std::string_view name) {
    ExtensionBuffer buffer;
    const auto extension = extensionOf(name, buffer);
    return extension ? packageTable().find(*extension) : nullptr;
}

// The format for folders recognised by nothing but the word in their name.
constexpr std::string_view kBackupFormat = "Backup";

} // namespace

namespace ContentClassifier {

// The tests run from the most specific to the most general and the first hit wins; none means that
// no test matched the name.
std::optional<ContentCategory> category(std::string_view fileName) {
    if (const FileEntry* exact = exactNameTable().find(fileName))
        return exact->category;
    // A prefix match, so swapfile0 and swapfile12 count; such names have no extension to go by.
    if (fileName.starts_with("swapfile"))
        return ContentCategory::system;
    ExtensionBuffer buffer;
    const auto extension = extensionOf(fileName, buffer);
    if (!extension)
        return std::nullopt;
    // Has to come before the table: system.log.gz would otherwise be an archive by its gz, and
    // system.log.3 would have no category. A plain notes.gz lacks the inner .log. and goes on to
    // the table.
    if (isRotatedLogExtension(*extension) && fileName.find(".log.") != std::string_view::npos) {
        return ContentCategory::logs;
    }
    if (const FileEntry* entry = extensionTable().find(*extension))
        return entry->category;
    return std::nullopt;
}

// Three sources in falling priority. A folder called Backup.app is an application by its
// extension, whatever the later tests would say, and My Backups is tried against the folder names
// before the word backup makes it an archive.
std::optional<ContentRule> rule(std::string_view folderName, std::optional<std::string_view> parent,
                                bool isTopLevel) {
    if (const ContentRule* package = packageRule(folderName))
        return *package;
    // Only this lookup uses parent and isTopLevel; the package and backup tests look at the name
    // alone.
    if (const FolderNameRule* named = FolderNameTable::shared().find(folderName, parent, isTopLevel)) {
        return named->rule;
    }
    if (containsBackup(folderName))
        return ContentRule{ContentCategory::archives, true, kBackupFormat};
    return std::nullopt;
}

// Folders take the format of their rule. Files repeat the lookups of category but not its swapfile
// and rotated log tests, which have no format to give: system.log.gz is classed as a log, and its
// gz entry yields no format here.
std::optional<std::string_view> format(std::string_view name, bool isFolder,
                                       std::optional<std::string_view> parent, bool isTopLevel) {
    if (isFolder) {
        const auto folderRule = rule(name, parent, isTopLevel);
        return folderRule ? folderRule->format : std::nullopt;
    }
    // An exact entry ends the search even without a format: store.db returns none and does not go
    // on to its extension.
    if (const FileEntry* exact = exactNameTable().find(name))
        return exact->format;
    ExtensionBuffer buffer;
    const auto extension = extensionOf(name, buffer);
    if (!extension)
        return std::nullopt;
    if (const FileEntry* entry = extensionTable().find(*extension))
        return entry->format;
    return std::nullopt;
}

// Narrower than rule: it asks the folder name table alone, so a package extension or the word
// backup has no effect, and it looks the folder up as not being at the top level. A rule that is
// not strong counts as none.
std::optional<ContentCategory> strongCategory(std::string_view folderName,
                                              std::optional<std::string_view> parent) {
    const FolderNameRule* named = FolderNameTable::shared().find(folderName, parent, false);
    if (named == nullptr || !named->rule.isStrong)
        return std::nullopt;
    return named->rule.category;
}

std::optional<std::string> pathExtension(std::string_view name) {
    ExtensionBuffer buffer;
    const auto extension = extensionOf(name, buffer);
    if (!extension)
        return std::nullopt;
    return std::string(*extension);
}

TableSizes tableSizes() {
    const auto& folders = FolderNameTable::shared();
    // Asking for the sizes builds the tables that do not exist yet.
    TableSizes sizes{exactNameTable().size(), extensionTable().size(), packageTable().size(),
                     folders.keyCount(),      folders.ruleCount(),     {}};
    // find cannot miss, as the keys come from the same table. An extension listed twice counts
    // once, under its final category: mts adds to developer and not to video.
    for (const std::string_view key : extensionTable().keys()) {
        ++sizes.extensionsByCategory[rawValue(extensionTable().find(key)->category)];
    }
    return sizes;
}

} // namespace ContentClassifier

// Takes the extension without its dot, in any case of ASCII letters. The length test keeps
// lookupForm within its buffer and agrees with extensionOf, where a longer extension counts as
// none.
bool isPackageExtension(std::string_view extension) {
    if (extension.empty() || extension.size() > kLongestExtension)
        return false;
    ExtensionBuffer buffer;
    return packageTable().find(lookupForm(extension, buffer)) != nullptr;
}

// Goes by the name only and does not ask whether it belongs to a folder: Notes.app gives true, but
// .app, with its dot at the front, has no extension and gives false.
bool hasPackageExtension(std::string_view name) {
    return packageRule(name) != nullptr;
}

} // namespace sablemere
