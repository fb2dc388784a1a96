#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brivane::kept_login {

// The page's refresh token, kept between runs under the name "refreshToken" in the system's store
// protected for the current user. A store that cannot be reached reads as nothing and keeps
// nothing: these never fail, write nothing in the clear and log nothing.
std::optional<std::string> read_secret();
void keep_secret(std::string_view secret);
void delete_secret();

// The three operations behind one seam, so that the page commands can be tested without a store.
struct SecretStore {
  virtual ~SecretStore() = default;
  virtual std::optional<std::string> read_secret() const = 0;
  virtual void keep_secret(std::string_view secret) const = 0;
  virtual void delete_secret() const = 0;
};

// The platform's store: the functions above.
const SecretStore& platform_secret_store();

}  // namespace brivane::kept_login
