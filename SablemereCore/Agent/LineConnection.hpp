#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sablemere {

/// Who is at the other end of a local socket, as the kernel recorded it when the peer connected.
struct PeerCredentials {
    std::int32_t pid = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    friend bool operator==(const PeerCredentials&, const PeerCredentials&) = default;
};

/// One connected end of the agent socket, on either side. Messages are lines: UTF-8 text ended by one line
/// feed, nothing else. The descriptor is closed when the connection is destroyed.
class LineConnection {
public:
    /// Takes ownership of a connected stream socket.
    explicit LineConnection(int descriptor);
    ~LineConnection();
    LineConnection(const LineConnection&) = delete;
    LineConnection& operator=(const LineConnection&) = delete;

    /// The client side; none when nobody listens at `path` or the path is too long.
    static std::unique_ptr<LineConnection> connect(const std::filesystem::path& path);

    /// The next line without its line feed, invalid UTF-8 replaced by U+FFFD; none at end of stream or on
    /// an error (an unfinished last line is dropped). Blocks; two threads get whole lines one after the
    /// other.
    std::optional<std::string> readLine();

    /// How long `readLine(const LineWait&)` waits; none: as long as it takes.
    struct LineWait {
        /// When the whole line must have come.
        std::optional<std::chrono::steady_clock::time_point> deadline;
        /// How long the rest of a line may take once its first byte has come.
        std::optional<std::chrono::milliseconds> rest;
    };
    /// As `readLine()`, but none once the wait is over without a whole line; what came of the line is kept.
    std::optional<std::string> readLine(const LineWait& wait);
    /// Whether a read met the end of the stream or an error: no line comes any more, where a read that gave
    /// none only ran out of time.
    bool reachedEnd() const { return ended_.load(); }
    /// Writes the text and a line feed; false when not every byte went out. A peer that hung up gives false,
    /// never a broken-pipe signal. One writer per connection.
    bool writeLine(std::string_view text);
    /// Writes the text and a line feed only as far as they fit at once, never waiting for the peer; false
    /// when not every byte went out. For a word to a client that is being let go.
    bool offerLine(std::string_view text);
    /// A write that finds no room for this long fails: a peer that stops reading cannot hold its writer.
    void limitWrites(std::chrono::milliseconds limit);
    /// Whether bytes have arrived that no read has taken yet (those a read took but no line used up do not
    /// count).
    bool hasUnreadInput() const;
    /// Ends the conversation both ways and wakes a blocked read; the descriptor stays open until destruction.
    void shutdown();
    /// Takes nothing more from the peer: a read gets what has arrived already, then the end, and a blocked
    /// read is woken; writes still reach the peer.
    void shutdownReading();
    std::optional<PeerCredentials> peerCredentials() const;

    int descriptor() const { return descriptor_; }

private:
    /// False once `deadline` has passed with nothing to read.
    bool waitReadable(std::chrono::steady_clock::time_point deadline) const;

    const int descriptor_;
    std::mutex readLock_;
    std::string pending_;
    /// How much of `pending_` is known to hold no line feed, so a long line is searched only once.
    std::size_t searched_ = 0;
    std::atomic<bool> ended_{false};
};

}  // namespace sablemere
