#pragma once
#include <string>
#include <string_view>

namespace sablemere {

/// The path, in the stored form, of the item a person means by the absolute path `stored` (in the stored
/// form too), as `NameMatch::typed` reads names: each name that its folder does not hold byte for byte, but
/// that differs from exactly one name there only in Unicode normalisation, becomes that name. What follows
/// a name found neither way stays as given, so a path that names nothing comes back unchanged.
std::string typedPathOnDisk(std::string_view stored);

}  // namespace sablemere
