/*
 * Sends a link to the shortening service and reads its JSON reply. shortenUrl posts the form; if
 * the POST itself fails, it marks the client silent and returns that error. Any reply that does
 * arrive goes to readShortenReply, and form POSTs keep the body whatever the status.
 * readShortenReply looks up result_url and error through member, which matches names exactly first
 * and otherwise ignores case.
 */
#include "app/item/shorten.h"

#include <nlohmann/json.hpp>

#include "app/net/http.h"
#include "base/ascii.h"

namespace app {

namespace {

// The member of an object that a field named `name` takes: an exact match
// first, else the last whose name matches ignoring letter case.
const nlohmann::ordered_json* member(const nlohmann::ordered_json& obj, const char* name) {
  const nlohmann::ordered_json* found = nullptr;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (it.key() == name) return &it.value();
    if (base::equalsIgnoreAsciiCase(it.key(), name)) found = &it.value();
  }
  return found;
}

base::Result<std::string> stringMember(const nlohmann::ordered_json& obj, const char* name) {
  const auto* v = member(obj, name);
  // A missing or null member reads as an empty string, so a reply of {} gives an empty short link.
  if (v == nullptr || v->is_null()) return std::string();
  if (!v->is_string())
    return base::Error(std::string("json: cannot unmarshal ") + v->type_name() + " into field " + name +
                       " of type string");
  return v->get<std::string>();
}

}  // namespace

base::Result<std::string> readShortenReply(std::string_view body) {
  nlohmann::ordered_json j;
  try {
    j = nlohmann::ordered_json::parse(body.begin(), body.end());
  } catch (const nlohmann::json::exception& e) {
    return base::Error(std::string("json: ") + e.what());
  }
  // A body of just "null" also gives an empty link, not an error.
  if (j.is_null()) return std::string();
  if (!j.is_object())
    return base::Error(std::string("json: cannot unmarshal ") + j.type_name() + " into shortenUrlResponse");
  auto result = stringMember(j, "result_url");
  if (!result) return result.error();
  auto error = stringMember(j, "error");
  if (!error) return error.error();
  // A non-empty error wins even when result_url is set.
  if (!error->empty()) return base::Error(std::string(kShortenHost) + " returned error " + *error);
  return result;
}

base::Result<std::string> UrlShortener::shortenUrl(const std::string& link, bool* gaveUp) const {
  auto reply = net::httpPostForm(endpoint_, "url=" + net::formEncode(link));
  if (!reply) {
    // Thanks to exchange, only the first failing call sees false here, so exactly one call reports
    // gaveUp, even across threads.
    const bool first = !silent_.exchange(true);
    if (gaveUp) *gaveUp = first;
    return reply.error();
  }
  return readShortenReply(reply->body);
}

}  // namespace app
