/*
 * Prints the row, the tree size and the calling function to standard error, then aborts, so a
 * failed check never returns.
 */
#include "SablemereCore/Scan/NodeID.hpp"

#include <cstdio>
#include <cstdlib>

namespace sablemere {

void failNodeCheck(NodeID node, std::int64_t count, const char* function) {
    std::fprintf(stderr, "%s: row %d lies outside a tree of %lld rows\n", function, static_cast<int>(node.rawValue),
                 static_cast<long long>(count));
    std::fflush(stderr);
    std::abort();
}

}  // namespace sablemere
