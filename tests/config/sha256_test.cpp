#include "common/sha256.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace brivane {
namespace {

std::string hex(const Sha256Digest& digest) {
  std::string out;
  char pair[3];
  for (const auto byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", unsigned(byte));
    out += pair;
  }
  return out;
}

// The examples of FIPS 180-2 and the NIST test vectors: one block, a message whose padding needs a
// second block, two whole blocks, the empty message and a long run of whole blocks.
TEST(Sha256, MatchesTheStandardVectors) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex(sha256(c.message)), c.digest) << c.message.size() << " bytes";
  }
}

}  // namespace
}  // namespace brivane
