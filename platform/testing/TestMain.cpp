// The main of every test binary: gives the tests the environment they rely on (time zone,
// locale, headless Qt, a temporary folder on a real disk), whether they run through ctest or
// by hand, then runs GoogleTest. Values already set by the caller are kept.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::setenv("TZ", "UTC", 0);
    ::setenv("LC_ALL", "C", 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("XDG_RUNTIME_DIR", TARNEL_TEST_RUNTIME_DIR, 0);
    ::setenv("TARNEL_TEST_TMP", TARNEL_TEST_TMP_DIR, 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
