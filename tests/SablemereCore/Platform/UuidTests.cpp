/*
 * Draws 200 strings from randomUUIDString and checks that each is a well-formed upper-case UUID
 * and that no two are equal.
 */
#include "SablemereCore/Platform/Uuid.hpp"

#include <set>

#include <gtest/gtest.h>

using namespace sablemere;

TEST(Uuid, RandomVersionFourInUpperCase) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string uuid = randomUUIDString();
        ASSERT_EQ(uuid.size(), 36u);
        for (std::size_t j = 0; j < uuid.size(); ++j) {
            if (j == 8 || j == 13 || j == 18 || j == 23) {
                EXPECT_EQ(uuid[j], '-') << uuid;
            } else {
                EXPECT_TRUE((uuid[j] >= '0' && uuid[j] <= '9') || (uuid[j] >= 'A' && uuid[j] <= 'F')) << uuid;
            }
        }
        // Index 14 is the version digit. Index 19 carries the variant, whose top two bits are 10,
        // which leaves 8, 9, A or B.
        EXPECT_EQ(uuid[14], '4') << uuid;
        EXPECT_NE(std::string("89AB").find(uuid[19]), std::string::npos) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 200u);
}
