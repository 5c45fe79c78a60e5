// The cache file's records and their JSON form.
#include <cstdint>
#include <limits>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "SablemereCore/Owners/OwnerIndexCache.hpp"

namespace sablemere {
namespace {

using nlohmann::json;
using Cache = OwnerIndex::Cache;

// Every reader below fails with a short description of the first fault; the cache only needs to know
// that the file cannot be used.
struct Fault {
    std::string text;
};

// The returned reference points into `object`, so the document must outlive it. An explicit JSON
// null counts as present here and is left to whichever reader receives it.
const json& member(const json& object, const char* key) {
    if (!object.is_object()) throw Fault{"a record is not an object"};
    const auto found = object.find(key);
    if (found == object.end()) throw Fault{std::string("\"") + key + "\" is missing"};
    return *found;
}

// Takes a missing key and an explicit null as the same answer, a null pointer. The callers have
// already read a required member of the same value, so by then it is known to be an object.
const json* optionalMember(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string text(const json& value, const char* what) {
    if (!value.is_string()) throw Fault{std::string("\"") + what + "\" is not a string"};
    return value.get<std::string>();
}

// Elements are checked one by one under the array's own name: ["a", 3] in "groups" fails at its
// second element with "groups" is not a string.
std::vector<std::string> texts(const json& value, const char* what) {
    if (!value.is_array()) throw Fault{std::string("\"") + what + "\" is not an array"};
    std::vector<std::string> result;
    result.reserve(value.size());
    for (const auto& element : value) result.push_back(text(element, what));
    return result;
}

// The library keeps parsed non-negative integers as unsigned and negative ones as signed, so both
// forms must be handled for either kind of T. The unsigned branch has no upper limit, which suits
// the one unsigned type read here, std::uint64_t; a narrower one would need a range test as in the
// signed branch.
template <class T> T integer(const json& value, const char* what) {
    if (!value.is_number_integer()) throw Fault{std::string("\"") + what + "\" is not an integer"};
    if constexpr (std::is_unsigned_v<T>) {
        if (value.is_number_unsigned()) return value.get<T>();
        // Reached for a number held in signed form. -1 is refused because the cast would turn it
        // into 18446744073709551615.
        if (value.get<std::int64_t>() < 0) throw Fault{std::string("\"") + what + "\" is negative"};
        return static_cast<T>(value.get<std::int64_t>());
    } else {
        // This test comes before the read as std::int64_t, where a value above 2^63 - 1 would turn
        // negative. For std::int32_t, 3000000000 stops here because it exceeds 2147483647, while
        // -3000000000 is held as signed and stops at the range test below.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
            throw Fault{std::string("\"") + what + "\" is out of range"};
        }
        const auto wide = value.get<std::int64_t>();
        if (wide < std::numeric_limits<T>::min() || wide > std::numeric_limits<T>::max()) {
            throw Fault{std::string("\"") + what + "\" is out of range"};
        }
        return static_cast<T>(wide);
    }
}

// Numbers are refused too: 0 does not pass for false.
bool boolean(const json& value, const char* what) {
    if (!value.is_boolean()) throw Fault{std::string("\"") + what + "\" is not a boolean"};
    return value.get<bool>();
}

template <class T, class Read> std::map<std::string, T> table(const json& value, const char* what, Read read) {
    if (!value.is_object()) throw Fault{std::string("\"") + what + "\" is not an object"};
    std::map<std::string, T> result;
    for (const auto& [key, element] : value.items()) result.emplace(key, read(element));
    return result;
}

// Starts from an explicit empty object because a default json value is null: an empty map must be
// written as {} for `table` to accept it again.
template <class T, class Write> json tableJSON(const std::map<std::string, T>& values, Write write) {
    json object = json::object();
    for (const auto& [key, value] : values) object[key] = write(value);
    return object;
}

json stampJSON(const Cache::Stamp& stamp) {
    return json{{"inode", stamp.inode}, {"modified", stamp.modified}, {"nanos", stamp.nanos},
                {"size", stamp.size}, {"error", stamp.error}};
}

// Braced initialisers are evaluated from left to right, so with several bad fields the fault names
// the first in this order. The values fill Stamp by position, so the order must also follow its
// members.
Cache::Stamp readStamp(const json& value) {
    return Cache::Stamp{integer<std::uint64_t>(member(value, "inode"), "inode"),
                        integer<std::int64_t>(member(value, "modified"), "modified"),
                        integer<std::int64_t>(member(value, "nanos"), "nanos"),
                        integer<std::int64_t>(member(value, "size"), "size"),
                        integer<std::int32_t>(member(value, "error"), "error")};
}

json stampsJSON(const Cache::Stamps& stamps) { return tableJSON(stamps, stampJSON); }
Cache::Stamps readStamps(const json& value) { return table<Cache::Stamp>(value, "stamps", readStamp); }

json recordJSON(const Cache::Record& record) {
    return json{{"plistPath", record.plistPath}, {"stamps", stampsJSON(record.stamps)},
                {"app", OwnerIndex::json(record.app)}, {"failures", record.failures}};
}

// The application is decoded first, and its error result becomes a Fault so that it leaves by the
// same way as the other readers' failures.
Cache::Record readRecord(const json& value) {
    auto app = OwnerIndex::appFromJSON(member(value, "app"));
    if (!app) throw Fault{app.error()};
    return Cache::Record{text(member(value, "plistPath"), "plistPath"), readStamps(member(value, "stamps")),
                         std::move(app.value()), texts(member(value, "failures"), "failures")};
}

json failureJSON(const Cache::Failure& failure) {
    return json{{"stamps", stampsJSON(failure.stamps)},
                {"readablePlists", std::vector<std::string>(failure.readablePlists.begin(), failure.readablePlists.end())},
                {"errors", failure.errors}};
}

Cache::Failure readFailure(const json& value) {
    // Kept in a named vector because both iterators of the range below must come from the same
    // container.
    const auto readable = texts(member(value, "readablePlists"), "readablePlists");
    return Cache::Failure{readStamps(member(value, "stamps")), {readable.begin(), readable.end()},
                          texts(member(value, "errors"), "errors")};
}

json directoryJSON(const Cache::Directory& directory) {
    json object{{"stamp", stampJSON(directory.stamp)}, {"children", directory.children}, {"readable", directory.readable}};
    // Written when set; the reader takes a missing key as no failure, so the two functions must
    // agree on leaving it out.
    if (directory.failure) object["failure"] = *directory.failure;
    return object;
}

Cache::Directory readDirectory(const json& value) {
    Cache::Directory directory{readStamp(member(value, "stamp")), texts(member(value, "children"), "children"),
                               boolean(member(value, "readable"), "readable"), std::nullopt};
    if (const json* failure = optionalMember(value, "failure")) directory.failure = text(*failure, "failure");
    return directory;
}

json signatureJSON(const Cache::Signature& signature) {
    json object{{"stamps", stampsJSON(signature.stamps)}, {"groups", signature.groups}};
    if (signature.failure) object["failure"] = *signature.failure;
    return object;
}

Cache::Signature readSignature(const json& value) {
    Cache::Signature signature{readStamps(member(value, "stamps")), texts(member(value, "groups"), "groups"), std::nullopt};
    if (const json* failure = optionalMember(value, "failure")) signature.failure = text(*failure, "failure");
    return signature;
}

}  // namespace

OwnerIndex::Cache::Stamp OwnerIndex::Cache::Stamp::of(const FileStatus& status) {
    // A failed status keeps just its error code. With the rest zeroed, two failures with the same
    // code give equal fields whatever else the status holds.
    if (status.error != 0) return Stamp{0, 0, 0, 0, status.error};
    return Stamp{status.inode, status.modifiedSeconds, status.modifiedNanoseconds, status.size, 0};
}

OwnerIndex::Cache::Store OwnerIndex::Cache::Store::empty(std::vector<std::string> languages) {
    Store store;
    store.languages = std::move(languages);
    return store;
}

nlohmann::json OwnerIndex::Cache::Store::json() const {
    // Within this class `json` names this method, so the library type needs its full name. The six
    // keys here must stay in step with `fromJSON`, which requires them all.
    nlohmann::json object{{"records", tableJSON(records, recordJSON)},
                          {"directories", tableJSON(directories, directoryJSON)},
                          {"failures", tableJSON(failures, failureJSON)},
                          {"signatures", tableJSON(signatures, signatureJSON)},
                          {"languages", languages},
                          {"roots", roots}};
    if (index) object["index"] = index->json();
    return object;
}

Expected<OwnerIndex::Cache::Store, std::string> OwnerIndex::Cache::Store::fromJSON(const nlohmann::json& value) {
    try {
        // Filled locally, so a fault part-way leaves the caller with an error and not with a
        // half-read store.
        Store store;
        store.records = table<Record>(member(value, "records"), "records", readRecord);
        store.directories = table<Directory>(member(value, "directories"), "directories", readDirectory);
        store.failures = table<Failure>(member(value, "failures"), "failures", readFailure);
        store.signatures = table<Signature>(member(value, "signatures"), "signatures", readSignature);
        store.languages = texts(member(value, "languages"), "languages");
        store.roots = texts(member(value, "roots"), "roots");
        // A store without an index is accepted, but an index that is present and does not decode
        // fails the whole store.
        if (const nlohmann::json* index = optionalMember(value, "index")) {
            auto decoded = OwnerIndex::fromJSON(*index);
            if (!decoded) return Unexpected{decoded.error()};
            store.index = std::move(decoded.value());
        }
        return store;
    } catch (const Fault& fault) {
        return Unexpected{fault.text};
    } catch (const nlohmann::json::exception& error) {
        // The library's own exceptions become the same kind of result as a Fault; other
        // exceptions, such as a failed allocation, pass through to the caller.
        return Unexpected{std::string(error.what())};
    }
}

}  // namespace sablemere
