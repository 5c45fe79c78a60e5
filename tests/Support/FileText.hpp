#pragma once
// Whole files as text, for tests that set up or look at what is on disk.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace sablemere::testing {

/// The file's bytes; empty when it cannot be read.
inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Writes `text` as the whole file, making the folders above it first.
inline void writeText(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace sablemere::testing
