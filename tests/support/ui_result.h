#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <optional>

namespace trelvik::test {

// Calls start with a callback and runs the UI thread's event loop until the asynchronous call that
// start made has handed its result to that callback; a default Result, and a failure, when it has
// not within the bound.
template <class Result, class Start>
Result ui_result(Start start, int bound_ms = 15000) {
    // Shared with the callback, which may still come after a failed wait.
    auto result = std::make_shared<std::optional<Result>>();
    start([result](const Result& arrived) { *result = arrived; });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, bound_ms)) {
        ADD_FAILURE() << "no result within " << bound_ms << " ms";
        return Result{};
    }
    return **result;
}

}  // namespace trelvik::test
