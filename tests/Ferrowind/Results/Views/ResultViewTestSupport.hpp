#pragma once
// What the result window's view tests share: the widget application made before the model fixture, so
// that the model's tests find it, and a small tree put on screen as a finished result.
#include <memory>

#include "tests/Ferrowind/Model/AppModelFixture.hpp"
#include "Ferrowind/Model/AppModel.hpp"
#include "Ferrowind/Model/ResultState.hpp"
#include "tests/Ferrowind/Shell/Views/ShellTestSupport.hpp"

namespace ferrowind::resulttest {

struct WidgetApplication {
    WidgetApplication() { shelltest::application(); }
};

class ResultViewTest : public WidgetApplication, public testing::AppModelTest {
protected:
    /// Puts `tree` on screen as a completed result.
    void show(std::shared_ptr<const sablemere::ScanTree> tree) {
        ResultState state;
        state.tree = std::move(tree);
        state.finishedAt = clock->now();
        model().showResult(state, nullptr, nullptr);
    }
};

}  // namespace ferrowind::resulttest
