// The Secret Service (GNOME Keyring, KWallet) through libsecret.
#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <algorithm>

namespace tl::platform {
namespace {

// Items are matched by attributes only, so an item written by another tool
// with the same service and account is found too.
const SecretSchema* schema() {
  // Static because callers are handed a pointer to it. The attribute names must match those passed
  // in the calls below, and the entry with a null name ends the list.
  static const SecretSchema s = {
      "app.tallyleaf.desktop.Password",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Takes ownership of error and frees it, so the caller must not touch it afterwards. A null error
// or an empty message gives the fallback text.
std::string take_message(GError* error, const char* fallback) {
  std::string text = error && error->message && *error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

}  // namespace

std::optional<std::string> secret_lookup(std::string_view service, std::string_view account) {
  // libsecret needs null-terminated strings, which a string_view does not promise.
  std::string svc(service), acc(account);
  GError* error = nullptr;
  // The attributes are passed as name and value pairs, and the final nullptr ends that variadic
  // list.
  gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "service", svc.c_str(), "account",
                                             acc.c_str(), nullptr);
  if (error) {
    g_error_free(error);
    if (value) secret_password_free(value);
    return std::nullopt;
  }
  // No value and no error means that no item matched.
  if (!value) return std::nullopt;
  std::string out(value);
  secret_password_free(value);  // wipes the store's copy
  return out;
}

Result<void> secret_store(std::string_view service, std::string_view account, std::string_view label,
                          std::string_view secret) {
  std::string svc(service), acc(account), lbl(label), pw(secret);
  GError* error = nullptr;
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, lbl.c_str(), pw.c_str(), nullptr,
                                           &error, "service", svc.c_str(), "account", acc.c_str(), nullptr);
  std::fill(pw.begin(), pw.end(), '\0');
  // A refusal may come without a GError, which is when the fallback text is used.
  if (!ok || error) return fail(take_message(error, "the secret store refused the item"));
  return {};
}

Result<void> secret_clear(std::string_view service, std::string_view account) {
  std::string svc(service), acc(account);
  GError* error = nullptr;
  // The boolean result is ignored because it is also false when nothing matched; only error tells
  // a real failure apart.
  secret_password_clear_sync(schema(), nullptr, &error, "service", svc.c_str(), "account", acc.c_str(), nullptr);
  if (error) return fail(take_message(error, "the secret store failed"));
  return {};
}

}  // namespace tl::platform
