// The application's test programs end as the application does: after the last test, the work that tests
// left on the pools is refused or waited for before main returns, so that none of it runs on while the
// exit tears down the statics and the application object it reads.
#include <gtest/gtest.h>

#include "Ferrowind/Model/BackgroundWork.hpp"

namespace {

class DrainedWork final : public ::testing::Environment {
public:
    void TearDown() override { ferrowind::BackgroundWork::closeAndWait(); }
};

[[maybe_unused]] ::testing::Environment* const drained = ::testing::AddGlobalTestEnvironment(new DrainedWork);

}  // namespace
