// The sandbox's Mirap API over real HTTPS: the model list, the Responses
// endpoint, their key check and the record of what they were asked.
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/support/https_server.h"
#include "tests/support/matchers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"
#include "tools/sandbox/api_access.h"
#include "tools/sandbox/catalog_service.h"
#include "tools/sandbox/request_log.h"
#include "tools/sandbox/responses_service.h"

namespace vorlan::sandbox {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using vorlan::testing::ErrorIs;

const httplib::Headers kRightKey = {{"Authorization", "Bearer sk-right"}};

class APIServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<vorlan::testing::TestCertificates> certificates =
        vorlan::testing::MakeTestCertificates(dir_.path(), {"api.mirap.example"});
    ASSERT_TRUE(certificates.has_value()) << certificates.error().Message();
    certificates_ = *certificates;
    Result<std::unique_ptr<RequestLog>> log = RequestLog::Create(dir_.path());
    ASSERT_TRUE(log.has_value()) << log.error().Message();
    const APIAccess access{"sk-right", std::move(*log)};
    server_ = std::make_unique<vorlan::testing::HttpsServer>(certificates_);
    RegisterCatalogService(server_->Routes(), {access, {"gpt-6", "sora-gpt-6"}});
    RegisterResponsesService(server_->Routes(), access);
    RegisterUnknownAPIPaths(server_->Routes(), access);
    ASSERT_THAT(server_->Start(), vorlan::testing::IsOk());
  }

  // Connects by the built-in host name, so the certificate must name it.
  std::unique_ptr<httplib::SSLClient> Client() const {
    auto client = std::make_unique<httplib::SSLClient>("api.mirap.example", server_->Port());
    client->set_ca_cert_path(certificates_.CAFile.c_str());
    client->enable_server_certificate_verification(true);
    client->set_hostname_addr_map({{"api.mirap.example", "127.0.0.1"}});
    return client;
  }

  httplib::Result Get(const std::string& path, const httplib::Headers& headers) {
    return Client()->Get(path, headers);
  }
  httplib::Result Post(const std::string& path, const httplib::Headers& headers,
                       const std::string& body) {
    return Client()->Post(path, headers, body, "application/json");
  }

  std::vector<RecordedRequest> Recorded() const {
    Result<std::vector<RecordedRequest>> requests = ReadRequestLog(dir_.path());
    EXPECT_TRUE(requests.has_value()) << requests.error().Message();
    return requests.value_or(std::vector<RecordedRequest>{});
  }

  vorlan::testing::TempDir dir_;
  vorlan::testing::TestCertificates certificates_;
  std::unique_ptr<vorlan::testing::HttpsServer> server_;
};

TEST_F(APIServiceTest, ListsTheModelsForVorlanAndForCodex) {
  httplib::Result result = Get("/v1/models?client_version=1", kRightKey);
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
  const nlohmann::json body = nlohmann::json::parse(result->body);
  EXPECT_EQ(body["data"].dump(), R"([{"id":"gpt-6","object":"model","owned_by":"mirap"},)"
                                 R"({"id":"sora-gpt-6","object":"model","owned_by":"mirap"}])");
  ASSERT_EQ(body["models"].size(), 2U);
  for (std::size_t i = 0; i < 2; ++i) {
    const nlohmann::json& model = body["models"][i];
    EXPECT_EQ(model["slug"], body["data"][i]["id"]);
    EXPECT_EQ(model["priority"], i + 1);
    // What the Codex CLI refuses a row without.
    for (const char* member : {"display_name", "base_instructions", "supported_reasoning_levels",
                               "shell_type", "visibility", "supported_in_api", "support_verbosity",
                               "truncation_policy", "experimental_supported_tools"}) {
      EXPECT_TRUE(model.contains(member)) << member;
    }
  }
  EXPECT_THAT(Recorded(), ElementsAre(RecordedRequest{"GET", "/v1/models", true, ""}));
}

TEST_F(APIServiceTest, StreamsOneAssistantMessageForTheAcceptedKey) {
  httplib::Result result =
      Post("/v1/responses", kRightKey, R"({"model":"gpt-6","stream":true,"input":[]})");
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->get_header_value("Content-Type"), "text/event-stream");

  std::vector<std::string> types;
  std::string text;
  for (std::size_t at = 0; (at = result->body.find("data: ", at)) != std::string::npos;) {
    const std::size_t end = result->body.find('\n', at);
    const nlohmann::json event = nlohmann::json::parse(result->body.substr(at + 6, end - at - 6));
    const std::string type = event["type"];
    EXPECT_THAT(result->body, HasSubstr("event: " + type + "\ndata: "));
    types.push_back(type);
    if (type == "response.output_item.done") text = event["item"]["content"][0]["text"];
    if (type == "response.completed") {
      EXPECT_EQ(event["response"]["status"], "completed");
      EXPECT_EQ(event["response"]["output"][0]["content"][0]["text"], SandboxAnswer("gpt-6"));
    }
    at = end;
  }
  EXPECT_THAT(types,
              ElementsAre("response.created", "response.output_item.done", "response.completed"));
  EXPECT_EQ(text, SandboxAnswer("gpt-6"));
  EXPECT_EQ(text, "The Mirap sandbox answers as gpt-6.");
  EXPECT_THAT(Recorded(), ElementsAre(RecordedRequest{"POST", "/v1/responses", true, "gpt-6"}));
}

TEST_F(APIServiceTest, RefusesOtherKeysAndRequestsItCannotAnswerWithoutEchoingTheKey) {
  const httplib::Headers wrong = {{"Authorization", "Bearer sk-wrong"}};
  const std::string turn = R"({"model":"gpt-6","stream":true})";
  struct Case {
    std::string path;
    httplib::Headers headers;
    std::string body;  // empty: a GET
    int status;
    RecordedRequest recorded;
  } cases[] = {
      {"/v1/models", {}, "", 401, {"GET", "/v1/models", false, ""}},
      {"/v1/models", {{"Authorization", "sk-right"}}, "", 401, {"GET", "/v1/models", false, ""}},
      {"/v1/models",
       {{"Authorization", "Bearer sk-right-too"}},
       "",
       401,
       {"GET", "/v1/models", false, ""}},
      {"/v1/responses", wrong, turn, 401, {"POST", "/v1/responses", false, "gpt-6"}},
      {"/v1/responses", kRightKey, R"({"stream":true})", 400, {"POST", "/v1/responses", true, ""}},
      {"/v1/responses",
       kRightKey,
       R"({"model":"gpt-6"})",
       400,
       {"POST", "/v1/responses", true, "gpt-6"}},
      {"/v1/responses",
       kRightKey,
       R"({"model":"gpt-6","stream":"yes"})",
       400,
       {"POST", "/v1/responses", true, "gpt-6"}},
      {"/v1/responses", kRightKey, "not json", 400, {"POST", "/v1/responses", true, ""}},
      {"/v1/chat/completions", kRightKey, turn, 404, {"POST", "/v1/chat/completions", true, ""}},
      {"/v1/files", wrong, "", 401, {"GET", "/v1/files", false, ""}},
  };
  std::vector<RecordedRequest> want;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.body);
    httplib::Result result =
        c.body.empty() ? Get(c.path, c.headers) : Post(c.path, c.headers, c.body);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, c.status);
    EXPECT_THAT(result->body, HasSubstr("\"error\":{"));
    EXPECT_THAT(result->body, Not(HasSubstr("sk-")));
    want.push_back(c.recorded);
  }
  EXPECT_EQ(Recorded(), want);
}

TEST(RequestLogTest, RefusesAFileItDidNotWrite) {
  for (const auto& [content, message] : std::vector<std::pair<std::string, std::string>>{
           {R"({"method":"GET","path":"/v1/models","key_matched":true})",
            "requests.jsonl ends inside a line"},
           {R"({"method":"GET","path":"/v1/models","key_matched":"yes"})"
            "\n",
            "requests.jsonl holds a line that is not a recorded request"},
           {"[]\n", "requests.jsonl holds a line that is not a recorded request"},
       }) {
    vorlan::testing::TempDir dir;
    vorlan::testing::WriteFile(dir.Join("requests.jsonl"), content);
    EXPECT_THAT(ReadRequestLog(dir.path()), ErrorIs(dir.path() + "/" + message));
  }
}

}  // namespace
}  // namespace vorlan::sandbox
