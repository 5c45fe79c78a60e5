#pragma once
#include <optional>
#include <string>
#include <vector>

namespace sablemere {

/// The accounts of the machine (passwd through NSS), behind an interface so tests can describe any.
class UserDatabase {
public:
    virtual ~UserDatabase() = default;
    /// The home directory of the process's user; none when the database has no entry or no directory.
    virtual std::optional<std::string> currentUserHome() const = 0;
    /// The home directory of every account that has one, in the database's order.
    virtual std::vector<std::string> allHomeDirectories() const = 0;
};

/// getpwuid_r for the current user and setpwent/getpwent/endpwent for all accounts.
class SystemUserDatabase final : public UserDatabase {
public:
    std::optional<std::string> currentUserHome() const override;
    std::vector<std::string> allHomeDirectories() const override;
};

}  // namespace sablemere
