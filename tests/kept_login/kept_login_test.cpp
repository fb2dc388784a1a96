// Against the real store: Linux through with-keyring (a keyring of the test's own), Windows under Wine.

#include "kept_login/kept_login.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace brivane::kept_login {
namespace {

class KeptLogin : public testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    // Without it the test would write into the keyring of whoever runs it.
    if (std::getenv("BRIVANE_TEST_KEYRING") == nullptr)
      GTEST_FAIL() << "run through tests/kept_login/with-keyring";
#endif
    delete_secret();
  }
  void TearDown() override { delete_secret(); }
};

TEST_F(KeptLogin, NothingKeptReadsAsNothing) {
  EXPECT_EQ(read_secret(), std::nullopt);
  delete_secret();  // deleting what is not there is no fault either
  EXPECT_EQ(read_secret(), std::nullopt);
}

TEST_F(KeptLogin, AKeptSecretReadsBackUntilReplacedOrDeleted) {
  keep_secret("first-token");
  EXPECT_EQ(read_secret(), "first-token");
  keep_secret("second-token");
  EXPECT_EQ(read_secret(), "second-token");
  delete_secret();
  EXPECT_EQ(read_secret(), std::nullopt);
}

TEST_F(KeptLogin, TheTextComesBackUnchanged) {
  const std::string texts[] = {
      "v1.MRjcnS0l2k8-x_Zr3Q",
      "b\u00fccher \u4f8b \U0001D518 ; : = \"quoted\"",
      std::string(2000, 'x'),
  };
  for (const std::string& text : texts) {
    platform_secret_store().keep_secret(text);
    EXPECT_EQ(platform_secret_store().read_secret(), text);
  }
  platform_secret_store().delete_secret();
  EXPECT_EQ(platform_secret_store().read_secret(), std::nullopt);
}

}  // namespace
}  // namespace brivane::kept_login
