#pragma once
#include <string>

#include <QUuid>

namespace ferrowind {

/// What the access sheet explains before the open panel asks the user to confirm a place.
struct AccessRequest {
    QUuid id = QUuid::createUuid();
    std::string title;
    /// The place as the steps name it ("your home folder", or a disk's name).
    std::string place;
    bool mayAskAboutProtectedData = false;
    bool isRemembered = false;

    friend bool operator==(const AccessRequest&, const AccessRequest&) = default;
};

}  // namespace ferrowind
