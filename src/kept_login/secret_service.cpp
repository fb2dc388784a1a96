// The kept login in the Secret Service (GNOME Keyring and the like), through libsecret.

#include <libsecret/secret.h>

#include <memory>

#include "kept_login/kept_login.hpp"

namespace brivane::kept_login {
namespace {

constexpr const char* attribute_name = "name";
constexpr const char* secret_name = "refreshToken";

const SecretSchema* kept_login_schema() {
  static const SecretSchema schema = [] {
    SecretSchema made{};
    made.name = "app.brivane.desktop";
    made.flags = SECRET_SCHEMA_NONE;
    made.attributes[0] = {attribute_name, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return made;
  }();
  return &schema;
}

struct PasswordFree {
  void operator()(gchar* password) const { secret_password_free(password); }  // wipes it, too
};

// Receives the error of one libsecret call and frees it unread: a store that cannot be reached
// reads as nothing and keeps nothing, and nothing about it is logged.
class DroppedError {
 public:
  DroppedError() = default;
  DroppedError(const DroppedError&) = delete;
  DroppedError& operator=(const DroppedError&) = delete;
  ~DroppedError() { g_clear_error(&error_); }
  GError** out() { return &error_; }

 private:
  GError* error_ = nullptr;
};

}  // namespace

std::optional<std::string> read_secret() {
  DroppedError error;
  std::unique_ptr<gchar, PasswordFree> password(secret_password_lookup_sync(
      kept_login_schema(), nullptr, error.out(), attribute_name, secret_name, nullptr));
  if (!password) return std::nullopt;
  return std::string(password.get());
}

void keep_secret(std::string_view secret) {
  DroppedError error;
  secret_password_store_sync(kept_login_schema(), SECRET_COLLECTION_DEFAULT, "Brivane login",
                             std::string(secret).c_str(), nullptr, error.out(), attribute_name, secret_name,
                             nullptr);
}

void delete_secret() {
  DroppedError error;
  secret_password_clear_sync(kept_login_schema(), nullptr, error.out(), attribute_name, secret_name, nullptr);
}

}  // namespace brivane::kept_login
