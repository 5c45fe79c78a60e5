#pragma once
#include <functional>
#include <optional>
#include <string>

#include <QObject>

namespace ferrowind {

/// Opens a document (the README, PRIVACY.md or a page the build names) with the desktop's handler,
/// xdg-open, and tells when that did not happen: the toolkit's own call starts the handler without waiting
/// for it, so a desktop without one, or a handler that finds no application, would leave the menu item
/// doing nothing visible.
class DocumentOpener final : public QObject {
    Q_OBJECT

public:
    struct Failure {
        enum class Reason { noHandler, handlerFailed };
        Reason reason = Reason::noHandler;
        /// The handler's exit status when it failed.
        std::optional<int> status;
        /// Where the document is: the local path of a "file:" URL, else the URL itself.
        std::string location;

        friend bool operator==(const Failure&, const Failure&) = default;
    };
    using FailureHandler = std::function<void(const Failure&)>;

    /// `handler` is the program that opens documents: a name looked up in PATH, or a path.
    explicit DocumentOpener(std::string handler = "xdg-open", QObject* parent = nullptr);

    /// Starts the handler on `url`, detached: it and what it runs stay open when Ferrowind quits. `failed` is
    /// called on the GUI thread once it is known that the handler could not be started or ended with a
    /// failure. A handler still running (it may wait for the application it started) counts as success.
    void open(const std::string& url, FailureHandler failed);

    /// The local path of a "file:" URL, else the URL unchanged.
    static std::string locationOf(const std::string& url);
    /// Why the document did not open and where it is, for the user.
    static std::string explanation(const Failure& failure);

private:
    std::string handler_;
};

}  // namespace ferrowind
