// The main function of every GoogleTest program here: GoogleTest's own, except that a run in which
// every test that ran skipped itself (no display, a tool that is not installed) exits with 77,
// which CTest reports as skipped instead of passed. A run with any test that passed or failed exits
// as GoogleTest's does.

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (status == 0 && unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count())
        return 77;
    return status;
}
