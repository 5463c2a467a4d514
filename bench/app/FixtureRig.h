// A test's gtest fixture set up and torn down around the work a benchmark measures, so that a
// benchmark builds its world exactly as the tests do.
#pragma once

#include <gtest/gtest.h>

namespace benchrig {

template <class Fixture>
struct Rig : Fixture {
    void TestBody() override {}
    bool setUp() {
        Fixture::SetUp();
        return !::testing::Test::HasFatalFailure();
    }
    void tearDown() { Fixture::TearDown(); }
};

}  // namespace benchrig
