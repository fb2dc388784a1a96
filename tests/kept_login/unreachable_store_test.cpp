#include <gtest/gtest.h>

#include <cstdlib>

#include "kept_login/kept_login.hpp"

namespace brivane::kept_login {
namespace {

// A session bus that is not there: the store cannot be reached at all.
TEST(KeptLoginWithoutStore, ReadsNothingKeepsNothingAndSaysNothing) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brivane-test-bus", 1);
  unsetenv("DISPLAY");  // no X11 autolaunch of a bus either

  testing::internal::CaptureStderr();
  keep_secret("token");
  const auto read = read_secret();
  delete_secret();
  const std::string said = testing::internal::GetCapturedStderr();

  EXPECT_EQ(read, std::nullopt);
  EXPECT_EQ(said, "");
}

}  // namespace
}  // namespace brivane::kept_login
