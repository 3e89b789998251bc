#include "core/platform/late_library.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

using VersionFn = const char* (*)();

// A caller trusts complete() before it calls anything it took: one missing
// function, or a library that is not there, must leave every caller with a
// refusal rather than a null to call.
TEST(LateLibraryTest, OnlyALoadedLibraryWithEveryFunctionTakenIsComplete) {
  const struct {
    const char* library;
    int version;
    const char* second;
    bool complete;
  } cases[] = {
      {"z", 1, "zlibVersion", true},
      {"z", 1, "no_such_function_here", false},
      {"no_such_library_here", 1, "zlibVersion", false},
      {"z", 999, "zlibVersion", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.library) + " " + c.second);
    LateLibrary lib(QString::fromLatin1(c.library), c.version);
    VersionFn first = nullptr, second = nullptr;
    lib.take(first, "zlibVersion");
    lib.take(second, c.second);
    EXPECT_EQ(lib.complete(), c.complete);
    if (c.complete) EXPECT_STREQ(second(), first());
    else EXPECT_FALSE(second);
  }
}

}  // namespace
}  // namespace tallimor
