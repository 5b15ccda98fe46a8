/*
 * Checks LoadGlFunctions, which fills GlFunctions from two name lookups, one for the library's
 * exports and one for the driver. Table turns a map into such a lookup, and the tests remove or
 * spoil entries to see whether the load fails, and with which reason, or just leaves some function
 * pointers null.
 */
#include "render/gl_loader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tamrisk {
namespace {

// Lookups over a table of fake addresses; anything unlisted is missing (null).
GlLookup Table(std::map<std::string, intptr_t> entries) {
  // The map is captured by value, so the lookup outlives the argument and later edits to the
  // caller's map do not reach it.
  return [entries](const char* name) {
    const auto it = entries.find(name);
    return it == entries.end() ? nullptr : reinterpret_cast<void*>(it->second);
  };
}

const std::map<std::string, intptr_t> kExports = {{"glGetString", 0x1000}, {"glFlush", 0x1010}, {"glFinish", 0x1020}};

std::map<std::string, intptr_t> FullDriver() {
  return {{"glFenceSync", 0x2000},        {"glWaitSync", 0x2010},          {"glDeleteSync", 0x2020},
          {"glGenQueries", 0x2030},       {"glQueryCounter", 0x2040},      {"glGetQueryObjectiv", 0x2050},
          {"glGetQueryObjectui64v", 0x2060}, {"glGetInteger64v", 0x2070}};
}

TEST(GlLoader, DriverAnswersThatAreNotAddressesCountAsMissing) {
  for (const intptr_t bogus : {0, 1, 2, 3, -1}) {
    EXPECT_FALSE(IsUsableProcAddress(reinterpret_cast<void*>(bogus))) << bogus;
    auto driver = FullDriver();
    driver["glFenceSync"] = bogus;
    GlFunctions gl;
    std::wstring reason;
    EXPECT_FALSE(LoadGlFunctions(Table(kExports), Table(driver), gl, reason)) << bogus;
    EXPECT_EQ(reason, L"GL functions missing (glFenceSync needs GL 3.2 or ARB_sync)");
  }
  // 4 and -2 are the nearest values outside the rejected ones.
  EXPECT_TRUE(IsUsableProcAddress(reinterpret_cast<void*>(4)));
  EXPECT_TRUE(IsUsableProcAddress(reinterpret_cast<void*>(-2)));
}

TEST(GlLoader, SyncAndQueryFunctionsAreTakenOnlyAsGroups) {
  auto driver = FullDriver();
  // Queries are optional: one missing name leaves the other query pointers null as well, yet the
  // load succeeds.
  driver.erase("glGetQueryObjectui64v");
  GlFunctions gl;
  std::wstring reason;
  ASSERT_TRUE(LoadGlFunctions(Table(kExports), Table(driver), gl, reason));
  EXPECT_EQ(gl.genQueries, nullptr);
  EXPECT_EQ(gl.queryCounter, nullptr);
  EXPECT_NE(gl.getInteger64v, nullptr);  // alone
  EXPECT_FALSE(gl.HasQueries());

  driver = FullDriver();
  // Sync functions are required, so this load fails. The successful load above had set
  // gl.fenceSync, so the null shows that a failed load does not leave the old pointer behind.
  driver.erase("glDeleteSync");
  EXPECT_FALSE(LoadGlFunctions(Table(kExports), Table(driver), gl, reason));
  EXPECT_EQ(gl.fenceSync, nullptr);

  ASSERT_TRUE(LoadGlFunctions(Table(kExports), Table(FullDriver()), gl, reason));
  EXPECT_TRUE(gl.HasQueries());
  EXPECT_EQ(reinterpret_cast<intptr_t>(gl.fenceSync), 0x2000);
}

TEST(GlLoader, TheOneOneFunctionsComeFromTheExportsOnly) {
  auto driver = FullDriver();
  // Offered by the driver, yet the load must still fail once the exports lack it.
  driver["glFinish"] = 0x3000;
  auto exports = kExports;
  exports.erase("glFinish");
  GlFunctions gl;
  std::wstring reason;
  EXPECT_FALSE(LoadGlFunctions(Table(exports), Table(driver), gl, reason));
  EXPECT_EQ(reason, L"GL functions missing (glFenceSync needs GL 3.2 or ARB_sync)");
}

}  // namespace
}  // namespace tamrisk
