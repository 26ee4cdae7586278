#pragma once

#include <gtest/gtest.h>

// A test program whose every test skipped (no audio rig, no display) exits with the code ctest
// is told means "skipped", so a run without the rig never shows up as passed.
inline int ProgramStatus(int result) {
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  const bool allSkipped =
      result == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count();
  return allSkipped ? TAVRIC_TEST_SKIPPED_EXIT_CODE : result;
}
