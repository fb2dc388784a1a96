// The kept login in the Windows Credential Manager, as a generic credential of the current user.

#include <windows.h>

#include <wincred.h>  // needs windows.h first

#include <memory>

#include "kept_login/kept_login.hpp"

namespace brivane::kept_login {
namespace {

constexpr const wchar_t* target_name = L"app.brivane.desktop/refreshToken";

struct CredentialFree {
  void operator()(CREDENTIALW* credential) const { CredFree(credential); }
};

}  // namespace

std::optional<std::string> read_secret() {
  CREDENTIALW* found = nullptr;
  if (!CredReadW(target_name, CRED_TYPE_GENERIC, 0, &found)) return std::nullopt;
  const std::unique_ptr<CREDENTIALW, CredentialFree> credential(found);
  const auto* bytes = reinterpret_cast<const char*>(credential->CredentialBlob);
  return std::string(bytes, credential->CredentialBlobSize);
}

void keep_secret(std::string_view secret) {
  std::wstring target(target_name);  // the structure wants writable text
  std::string blob(secret);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.CredentialBlobSize = DWORD(blob.size());
  credential.CredentialBlob = reinterpret_cast<BYTE*>(blob.data());
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  CredWriteW(&credential, 0);  // a store that refuses keeps nothing; there is no one to tell
}

void delete_secret() { CredDeleteW(target_name, CRED_TYPE_GENERIC, 0); }

}  // namespace brivane::kept_login
