/*
 * Tells whether a provider has a stored key, stores a new one after trying it out, and removes it.
 * set_key goes from cheap to costly: find the provider, check the key's shape, send one request
 * with the key as bearer, judge the status, then write to the secret store.
 */
#include "ai/keys.h"

#include "ai/providers.h"
#include "base/text.h"
#include "net/http_client.h"
#include "platform/secret_store.h"

namespace tl::ai {

using net::HttpClient;
using net::HttpOutcome;
using net::HttpRequest;

bool key_status(std::string_view provider_id) {
  auto provider = find_provider(provider_id);
  return provider && read_key(**provider).has_value();
}

Result<Json> set_key(std::string_view provider_id, std::string_view key) {
  auto found = find_provider(provider_id);
  if (!found) return fail(found.error());
  const ProviderSpec& p = **found;
  const std::string label(p.label);

  std::string_view trimmed = trim_unicode_space(key);
  // The length is counted in bytes after trimming, so 15 ASCII characters and a trailing newline
  // are refused; so is a longer key with a space inside.
  if (trimmed.size() < 16 || contains_white_space(trimmed))
    return fail("That doesn't look like a " + label + " API key. Copy the whole key.");

  auto client = HttpClient::create();
  if (!client) return fail(client.error());

  HttpRequest req;
  req.allow_plain_http = insecure_endpoints_allowed();
  req.bearer = trimmed;
  req.total_timeout = std::chrono::seconds(25);
  if (p.verify_by_chat) {
    req.post = true;
    req.url = endpoint(p, p.chat_url);
    OrderedJson body;
    body["model"] = p.default_model;
    body["max_tokens"] = 1;
    body["messages"] = OrderedJson::array({OrderedJson{{"role", "user"}, {"content", "hi"}}});
    req.json_body = body.dump();
  } else {
    req.url = endpoint(p, p.models_url);
  }
  // Only the status matters: stop at the first byte of the body.
  HttpOutcome out = client->send(req, [](long, std::string_view) { return false; });
  // The callback cuts the transfer short on purpose, so what counts is that a response began, not
  // that it completed.
  if (!out.responded) return fail("Couldn't reach " + label + ". Check your internet connection.");

  const long s = out.status;
  const bool ok = s >= 200 && s <= 299;
  if (!ok) {
    if (p.verify_by_chat) {
      // After a chat probe only 401 and 403 refuse the key; another status, such as 429, goes on
      // to storing.
      if (s == 401 || s == 403) return fail(label + " rejected that key. Check you copied all of it.");
    } else if (s == 400 || s == 401 || s == 403) {
      return fail(label + " rejected that key. Check you copied all of it.");
    } else {
      return fail(label + " couldn't check the key right now. Try again.");
    }
  }

  // Reached only after the check, so a refused key leaves an earlier stored one in place.
  auto stored = platform::secret_store(p.keychain_service, kKeyAccount, "Tallyleaf " + label + " API key", trimmed);
  if (!stored) return fail("Couldn't save the key: " + stored.error());
  return Json();
}

void clear_key(std::string_view provider_id) {
  auto provider = find_provider(provider_id);
  if (!provider) return;
  (void)platform::secret_clear((*provider)->keychain_service, kKeyAccount);
}

}  // namespace tl::ai
