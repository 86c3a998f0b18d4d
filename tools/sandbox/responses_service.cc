/*
 * Answers a streaming model turn with a canned reply, so no model is involved. The handler that
 * RegisterResponsesService installs parses the body, lets the APIAccess it holds judge the key,
 * then refuses requests it cannot answer. What passes goes to AnswerStream, which frames its JSON
 * through Event. A counter shared by concurrent requests supplies the IDs.
 */
#include "tools/sandbox/responses_service.h"

#include <atomic>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

namespace vorlan::sandbox {
namespace {

// `data` is a copy, so the caller's JSON stays as it was. dump() escapes line breaks inside
// strings, which keeps the payload on one data line; the blank line ends the event.
std::string Event(const std::string& type, int sequence, nlohmann::json data) {
  data["type"] = type;
  data["sequence_number"] = sequence;
  return "event: " + type + "\ndata: " + data.dump() + "\n\n";
}

// The three events a turn of one message needs, in order.
std::string AnswerStream(const std::string& id, const std::string& model) {
  const nlohmann::json message = {{"type", "message"},
                                  {"id", "msg_" + id},
                                  {"role", "assistant"},
                                  {"status", "completed"},
                                  {"content",
                                   {{{"type", "output_text"},
                                     {"text", SandboxAnswer(model)},
                                     {"annotations", nlohmann::json::array()}}}}};
  nlohmann::json response = {{"id", "resp_" + id},
                             {"object", "response"},
                             {"status", "in_progress"},
                             {"model", model},
                             {"output", nlohmann::json::array()}};
  // This event takes a copy of `response`, so the edits below show up only in the completed one.
  std::string events = Event("response.created", 0, {{"response", response}});
  events += Event("response.output_item.done", 1, {{"output_index", 0}, {"item", message}});
  response["status"] = "completed";
  response["output"] = nlohmann::json::array({message});
  response["usage"] = {{"input_tokens", 1},
                       {"input_tokens_details", {{"cached_tokens", 0}}},
                       {"output_tokens", 1},
                       {"output_tokens_details", {{"reasoning_tokens", 0}}},
                       {"total_tokens", 2}};
  return events + Event("response.completed", 2, {{"response", response}});
}

}  // namespace

std::string SandboxAnswer(const std::string& model) {
  return "The Mirap sandbox answers as " + model + ".";
}

void RegisterResponsesService(httplib::Server& routes, APIAccess access) {
  // Shared because the handler must be copyable and outlives this call, atomic because the server
  // runs handlers on several threads.
  auto answered = std::make_shared<std::atomic<int>>(0);
  routes.Post("/v1/responses", [access = std::move(access), answered](
                                   const httplib::Request& request, httplib::Response& response) {
    // With exceptions off, malformed JSON yields a discarded value, which is_object() then
    // rejects.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    const bool named = body.is_object() && body.contains("model") && body["model"].is_string() &&
                       !body["model"].get<std::string>().empty();
    const std::string model = named ? body["model"].get<std::string>() : "";
    // Comes before the 400 checks, so a bad key is reported first even when the body is unusable.
    if (!access.Admit(request, response, model)) return;
    if (!named) {
      SetAPIError(response, 400, "The request names no model.", "invalid_request");
      return;
    }
    if (!body.contains("stream") || body["stream"] != true) {
      SetAPIError(response, 400, "The sandbox answers streaming requests only.", "invalid_request");
      return;
    }
    response.set_content(AnswerStream(std::to_string(++*answered), model), "text/event-stream");
  });
}

}  // namespace vorlan::sandbox
