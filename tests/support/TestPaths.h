#pragma once

// Where tests find the source tree, their fixtures and the engine. The paths live in one small
// generated library per build, so the test objects themselves carry no build's own paths and a
// compiler cache can share them between checkouts.
namespace qmtest {
const char* fixturesDir();
const char* qlmPath();
const char* sourceDir();
}  // namespace qmtest

#define QM_FIXTURES_DIR (::qmtest::fixturesDir())
#define QM_QLM_PATH (::qmtest::qlmPath())
#define QM_SOURCE_DIR (::qmtest::sourceDir())
