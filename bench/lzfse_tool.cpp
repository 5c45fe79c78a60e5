// Runs the LZFSE codec on files, so that its streams can be compared with other implementations by hand:
//   lzfse_tool -encode|-decode -i IN -o OUT [-max BYTES] [-v]
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "SablemereCore/Platform/Lzfse.hpp"

namespace {

// Returns 2 for a wrong command line, while a failed read, decode or write ends with 1, so a
// script can tell them apart.
int usage() {
    std::fputs("usage: lzfse_tool -encode|-decode -i IN -o OUT [-max BYTES] [-v]\n"
               "  -max  the largest decoded size accepted (default 4 GiB)\n"
               "  -v    print sizes and speed\n",
               stderr);
    return 2;
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    // istreambuf_iterator hands over raw characters. istream_iterator would skip bytes that look
    // like white space and so damage binary input.
    bytes.assign(std::istreambuf_iterator<char>(file), {});
    return !file.bad();
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Truncation matters when OUT already exists and is longer: without it the old tail could
    // follow the new stream. A file that cannot be opened leaves the stream failed, so the write
    // does nothing and the return value is false.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    enum class Mode { none, encode, decode } mode = Mode::none;
    std::string in, out;
    // The braces make the shift happen in std::size_t; 4 << 30 in a 32-bit int would overflow. The
    // result is 4,294,967,296 bytes.
    std::size_t maxOutput = std::size_t{4} << 30;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option that needs a value but comes last fails its own test and falls through to the
        // usage text, so argv is not read past its end.
        const bool hasValue = i + 1 < argc;
        if (arg == "-encode") {
            mode = Mode::encode;
        } else if (arg == "-decode") {
            mode = Mode::decode;
        } else if (arg == "-i" && hasValue) {
            in = argv[++i];
        } else if (arg == "-o" && hasValue) {
            out = argv[++i];
        } else if (arg == "-max" && hasValue) {
            const std::string_view value = argv[++i];
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), maxOutput);
            // from_chars stops at the first character that is not a digit, so the end has to be
            // compared too: "64M" parses as 64 with "M" left over and is refused. A number too
            // large for std::size_t sets ec.
            if (ec != std::errc() || end != value.data() + value.size()) return usage();
        } else if (arg == "-v") {
            verbose = true;
        } else {
            return usage();
        }
    }
    // Checked after the loop because the options may come in any order. If both modes are given,
    // the later one wins.
    if (mode == Mode::none || in.empty() || out.empty()) return usage();

    std::vector<std::uint8_t> input;
    if (!readFile(in, input)) {
        std::fprintf(stderr, "lzfse_tool: cannot read %s\n", in.c_str());
        return 1;
    }
    // The clock starts after the input is read and stops before the output is written, so file
    // access stays out of the speed.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> output;
    if (mode == Mode::encode) {
        output = sablemere::lzfseEncode(input);
    } else {
        auto decoded = sablemere::lzfseDecode(input, maxOutput);
        if (!decoded) {
            std::fprintf(stderr, "lzfse_tool: %s: %s\n", in.c_str(),
                         std::string(sablemere::lzfseErrorText(decoded.error())).c_str());
            return 1;
        }
        output = std::move(*decoded);
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (!writeFile(out, output)) {
        std::fprintf(stderr, "lzfse_tool: cannot write %s\n", out.c_str());
        return 1;
    }
    if (verbose) {
        // Speed is counted on the uncompressed side in both modes: 200,000,000 raw bytes in 0.5
        // seconds print as 400.0 MB/s. A duration of zero prints 0.0 instead of dividing by it.
        const std::size_t raw = mode == Mode::encode ? input.size() : output.size();
        const double speed = seconds.count() > 0 ? static_cast<double>(raw) / 1e6 / seconds.count() : 0.0;
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, speed, std::chars_format::fixed, 1).ptr;
        // to_chars writes no terminating null, so the text is cut at the end pointer it returned
        // before it goes to %s.
        std::fprintf(stderr, "%zu -> %zu bytes, %s MB/s\n", input.size(), output.size(),
                     std::string(text, end).c_str());
    }
    return 0;
}
