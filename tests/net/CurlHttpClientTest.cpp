#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/net/CurlHttpClient.h"
#include "platform/net/Url.h"
#include "tests/support/CompletionLog.h"
#include "tests/support/LastRelease.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/StallingServer.h"

namespace vorlane::platform {
namespace {

using testing::CompletionLog;
using testing::LoopbackHttpServer;
using namespace std::chrono_literals;

constexpr const char* kDocument = R"({"enabled":true,"slots":[]})";

// Handlers that wait in the server until the test lets them go.
class Gate {
 public:
  // Called by a handler: counts it in, then waits until released (or `timeout`); returns
  // whether it was released.
  bool pass(std::chrono::milliseconds timeout = 30s) {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    return changed_.wait_for(lock, timeout, [&] { return released_; });
  }
  // Whether `count` handlers have arrived within `timeout`.
  bool waitArrived(int count, std::chrono::milliseconds timeout = 30s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return arrived_ >= count; });
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool released_ = false;
};

std::optional<std::string> headerValue(const HttpHeaders& headers, const std::string& name) {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return std::nullopt;
}

std::optional<std::string> userInfo(const Error& error, const std::string& key) { return headerValue(error.userInfo, key); }

class CurlHttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = server.routes();
    r.Get("/doc", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Vorlane-Case", "Kept");
      res.set_content(kDocument, "application/json");
    });
    r.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(R"({"error":"no such publisher"})", "application/json");
    });
    r.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("<html><body><h1>Internal Server Error</h1></body></html>", "text/html");
    });
    r.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "application/json"); });
    r.Get("/nocontent", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    r.Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/doc"); });
    r.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    r.Get("/to-ftp", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("ftp://127.0.0.1:" + std::to_string(server.port()) + "/doc");
    });
    r.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1000, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
        sink.write(R"({"enabled":tr)", 13);
        return false;  // the connection closes with 987 bytes still owed
      });
    });
    r.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(4096, 'x'), "text/plain");
    });
    r.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= 4096) {
          sink.done();
        } else {
          std::string chunk(512, 'y');
          sink.write(chunk.data(), chunk.size());
        }
        return true;
      });
    });
    r.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
      held.pass();
      res.set_content(kDocument, "application/json");
    });
    r.Post("/hold", [this](const httplib::Request&, httplib::Response& res) {
      held.pass();
      res.set_content("late", "text/plain");
    });
    r.Get("/together", [this](const httplib::Request&, httplib::Response& res) {
      // Answers "together" only when kTogether requests are in the server at once.
      together.pass(0ms);
      res.set_content(together.waitArrived(kTogether, 10s) ? "together" : "alone", "text/plain");
    });
    auto echo = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(echoMutex);
      echoed = req;
      res.status = 201;
      res.set_content("{}", "application/json");
    };
    r.Post("/echo", echo);
    r.Get("/echo", echo);
    server.start();
  }
  void TearDown() override { held.release(); }

  static constexpr int kTogether = 4;
  Gate held;
  Gate together;
  std::mutex echoMutex;
  httplib::Request echoed;
  LoopbackHttpServer server;
};

TEST_F(CurlHttpClientTest, ADocumentComesWithStatusHeadersInTheirCaseAndTheFinalUrl) {
  CompletionLog<HttpResult> log;
  {
    CurlHttpClient client;
    client.get(server.url("/doc"), log.recorder());
    ASSERT_TRUE(log.waitFor(1));
  }
  const auto calls = log.calls();
  const auto& result = calls.at(0).value;
  EXPECT_FALSE(result.error) << result.error->description();
  EXPECT_EQ(result.body, kDocument);
  ASSERT_TRUE(result.response);
  EXPECT_EQ(result.response->statusCode, 200);
  EXPECT_EQ(result.response->url, server.url("/doc"));
  EXPECT_EQ(headerValue(result.response->headers, "X-Vorlane-Case"), "Kept");
  EXPECT_EQ(headerValue(result.response->headers, "Content-Type"), "application/json");
}

TEST_F(CurlHttpClientTest, EachKindOfAnswerEndsAsItShould) {
  struct Case {
    std::string path;
    long status;  // 0: no response
    std::optional<std::string> body;
    long errorCode;  // 0: none
    std::string finalPath;  // of a response without error
  };
  const std::string html = "<html><body><h1>Internal Server Error</h1></body></html>";
  const Case cases[] = {
      {"/doc", 200, kDocument, 0, "/doc"},
      {"/missing", 404, R"({"error":"no such publisher"})", 0, "/missing"},  // the status is no error
      {"/broken", 500, html, 0, "/broken"},
      {"/empty", 200, "", 0, "/empty"},  // present and empty, not absent
      {"/nocontent", 204, "", 0, "/nocontent"},
      {"/old", 200, kDocument, 0, "/doc"},
      {"/cut", 200, R"({"enabled":tr)", -1005, "/cut"},
      {"/big", 200, std::nullopt, -1103, "/big"},
      {"/big-chunked", 200, std::nullopt, -1103, "/big-chunked"},
      {"/to-ftp", 302, std::nullopt, -1002, "/to-ftp"},
      {"/loop", 302, std::nullopt, -1007, "/loop"},
  };
  CompletionLog<HttpResult> log;
  {
    CurlHttpClient::Options options;
    options.maxBodyBytes = 1024;
    options.maxRedirects = 5;
    CurlHttpClient client(options);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) client.get(server.url(cases[i].path), log.recorder(i));
    ASSERT_TRUE(log.waitFor(std::size(cases)));
  }
  ASSERT_EQ(log.count(), std::size(cases));
  for (const auto& call : log.calls()) {
    const Case& c = cases[call.tag];
    const HttpResult& r = call.value;
    SCOPED_TRACE(c.path);
    EXPECT_EQ(r.response ? r.response->statusCode : 0, c.status);
    if (c.body) {
      EXPECT_EQ(r.body, c.body);
    }
    EXPECT_EQ(r.body.has_value(), c.status != 0);  // present whenever a response came
    EXPECT_EQ(r.error ? r.error->code : 0, c.errorCode) << (r.error ? r.error->description() : "");
    if (r.error) {
      EXPECT_EQ(r.error->domain, kHttpErrorDomain);
      EXPECT_EQ(userInfo(*r.error, "NSErrorFailingURLStringKey"), server.url(c.path));
    } else {
      EXPECT_EQ(r.response->url, server.url(c.finalPath));
    }
  }
}

// Bytes that differ from place to place, so that a piece lost, doubled or out of order shows.
std::string patterned(std::size_t size) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
  return text;
}

TEST(CurlHttpClientBodies, ComeWholeHoweverTheyArriveUpToTheCapAndNoFurther) {
  // Past the first few steps of the body's growth and the 1 MiB steps of its hand-over.
  const std::string body = patterned((std::size_t{5} << 19) + 3);
  LoopbackHttpServer server;
  auto& r = server.routes();
  r.Get("/declared", [&](const httplib::Request&, httplib::Response& res) {
    // Of known length through a provider: sent as it is, with its Content-Length.
    res.set_content_provider(body.size(), "text/plain", [&](size_t offset, size_t length, httplib::DataSink& sink) {
      sink.write(body.data() + offset, std::min(length, body.size() - offset));
      return true;
    });
  });
  r.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
      if (offset >= body.size()) {
        sink.done();
      } else {
        sink.write(body.data() + offset, std::min<std::size_t>(100'003, body.size() - offset));
      }
      return true;
    });
  });
  // Compressed where httplib can: the declared length is then far below the body's.
  r.Get("/compressed", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/plain"); });
  server.start();

  struct Case {
    const char* path;
    std::size_t cap;
    long errorCode;
  };
  const Case cases[] = {
      {"/declared", body.size(), 0},      {"/chunked", body.size(), 0},      {"/compressed", body.size(), 0},
      {"/declared", body.size() - 1, -1103}, {"/chunked", body.size() - 1, -1103}, {"/compressed", body.size() - 1, -1103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " with a cap of " + std::to_string(c.cap));
    CompletionLog<HttpResult> log;
    {
      CurlHttpClient::Options options;
      options.maxBodyBytes = c.cap;
      CurlHttpClient client(options);
      client.get(server.url(c.path), log.recorder());
      ASSERT_TRUE(log.waitFor(1));
    }
    const auto calls = log.calls();
    const HttpResult& result = calls.at(0).value;
    EXPECT_EQ(result.error ? result.error->code : 0, c.errorCode) << (result.error ? result.error->description() : "");
    ASSERT_TRUE(result.body);
    if (c.errorCode == 0) {
      EXPECT_TRUE(*result.body == body) << "a body of " << result.body->size() << " bytes";
    } else {
      EXPECT_LE(result.body->size(), c.cap);
    }
  }
}

TEST_F(CurlHttpClientTest, AnUnusableUrlIsAnsweredOnceThroughTheCallbackQueue) {
  struct Case {
    std::string url;
    long errorCode;
  };
  const Case cases[] = {
      {"not a url", -1002},
      {"", -1002},
      {"ftp://127.0.0.1/doc", -1002},
      {"file:///etc/passwd", -1002},
      {"http://", -1000},
      {"http://127.0.0.1:99999/doc", -1000},
      {std::string("http://127.0.0.1/doc\0.evil", 25), -1000},
      {"http://127.0.0.1\\evil/doc", -1000},
      {"http:///doc", -1000},
      {"http://127.0.0.1/publishers/../doc", -1000},  // would be resolved, not sent as written
      {"http://127.0.0.1/publishers/%2E%2E/doc", -1000},
      // The failing URL in the error has its user information hidden.
      {"http://user:S3CR 3T@127.0.0.1/doc", -1000},
      {"ftp://user:S3CR3T@127.0.0.1/doc", -1002},
  };
  CompletionLog<HttpResult> log;
  {
    CurlHttpClient client;
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) client.get(cases[i].url, log.recorder(i));
    client.post("gopher://127.0.0.1/", {}, "{}", 1s, log.recorder(static_cast<int>(std::size(cases))));
    ASSERT_TRUE(log.waitFor(std::size(cases) + 1));
  }
  ASSERT_EQ(log.count(), std::size(cases) + 1);
  for (const auto& call : log.calls()) {
    const HttpResult& r = call.value;
    EXPECT_NE(call.thread, std::this_thread::get_id());
    EXPECT_FALSE(r.body);
    EXPECT_FALSE(r.response);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->domain, kHttpErrorDomain);
    if (call.tag < static_cast<int>(std::size(cases))) {
      EXPECT_EQ(r.error->code, cases[call.tag].errorCode) << cases[call.tag].url;
      EXPECT_EQ(userInfo(*r.error, "NSErrorFailingURLStringKey"), redactedUrl(cases[call.tag].url));
      EXPECT_EQ(r.error->description().find("S3CR"), std::string::npos) << r.error->description();
    } else {
      EXPECT_EQ(r.error->code, -1002);
    }
  }
}

TEST_F(CurlHttpClientTest, ARefusedConnectionIsAnErrorWithoutResponseOrBody) {
  testing::RefusingPort refusing;
  ASSERT_GT(refusing.port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/doc";
  CompletionLog<HttpResult> log;
  {
    CurlHttpClient client;
    client.get(url, log.recorder());
    ASSERT_TRUE(log.waitFor(1));
  }
  const auto calls = log.calls();
  const auto& r = calls.at(0).value;
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->code, -1004);
  EXPECT_EQ(r.error->localizedDescription, "Could not connect to the server.");
  EXPECT_EQ(userInfo(*r.error, "NSErrorFailingURLStringKey"), url);
  EXPECT_TRUE(userInfo(*r.error, "NSDebugDescription").has_value());
  EXPECT_FALSE(r.body);
  EXPECT_FALSE(r.response);
}

TEST_F(CurlHttpClientTest, RequestsRunSideBySideAndCompleteOnceEachOnOneOtherThreadInTurn) {
  constexpr int kPlain = 32;
  CompletionLog<HttpResult> log;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  {
    CurlHttpClient client;
    auto record = [&](int tag) {
      return [&, recorder = log.recorder(tag)](HttpResult r) {
        if (inside.fetch_add(1) != 0) overlapped = true;
        std::this_thread::yield();
        inside.fetch_sub(1);
        recorder(std::move(r));
      };
    };
    // Would answer "alone" if the client ran one request at a time.
    for (int i = 0; i < kTogether; ++i) client.get(server.url("/together"), record(i));
    for (int i = 0; i < kPlain; ++i) client.get(server.url("/doc"), record(kTogether + i));
    ASSERT_TRUE(log.waitFor(kTogether + kPlain));
  }
  const auto calls = log.calls();
  ASSERT_EQ(calls.size(), static_cast<std::size_t>(kTogether + kPlain));  // once each, also after shutdown
  std::set<int> tags;
  std::set<std::thread::id> threads;
  for (const auto& call : calls) {
    tags.insert(call.tag);
    threads.insert(call.thread);
    EXPECT_FALSE(call.value.error);
    if (call.tag < kTogether) {
      EXPECT_EQ(call.value.body, "together");
    }
  }
  EXPECT_EQ(tags.size(), calls.size());
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  EXPECT_FALSE(overlapped);
}

TEST_F(CurlHttpClientTest, GetAndPostCarryTheirHeadersAndDropHeadersThatWouldSplitTheRequest) {
  const HttpHeaders headers = {{"Content-Type", "application/json"},
                               {"vorlaneiOSSDKVersion", "TODO"},
                               {"X-Split", "a\r\nX-Injected: yes"},
                               {"X-Bad\nName", "1"},
                               {"X-Colon: X-Smuggled", "1"}};
  for (const std::string method : {"GET", "POST"}) {
    SCOPED_TRACE(method);
    CompletionLog<HttpResult> log;
    {
      CurlHttpClient client;
      if (method == "GET")
        client.get(server.url("/echo"), headers, log.recorder());
      else
        client.post(server.url("/echo"), headers, R"({"imp":[]})", 5s, log.recorder());
      ASSERT_TRUE(log.waitFor(1));
    }
    const auto calls = log.calls();
    const auto& r = calls.at(0).value;
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.response->statusCode, 201);
    std::lock_guard lock(echoMutex);
    EXPECT_EQ(echoed.method, method);
    EXPECT_EQ(echoed.body, method == "GET" ? "" : R"({"imp":[]})");
    EXPECT_EQ(echoed.get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(echoed.get_header_value("vorlaneiOSSDKVersion"), "TODO");
    for (const char* dropped : {"X-Split", "X-Injected", "X-Bad", "Name", "X-Colon", "X-Smuggled"})
      EXPECT_FALSE(echoed.has_header(dropped)) << dropped;
  }
}

TEST_F(CurlHttpClientTest, ARequestTakesNothingFromTheOnesBeforeItOnTheSameClient) {
  CompletionLog<HttpResult> log;  // outlives the client, whose threads call it
  CurlHttpClient client;
  auto exchange = [&](auto send) {
    const std::size_t before = log.count();
    send(log.recorder());
    EXPECT_TRUE(log.waitFor(before + 1));
    EXPECT_FALSE(log.calls().at(before).value.error);
    std::lock_guard lock(echoMutex);
    return echoed;
  };
  // Done one after the other, so each request may go out on the handle the one before used.
  auto post = exchange([&](auto done) {
    client.post(server.url("/echo"), {{"Content-Type", "application/json"}, {"X-Only-Post", "1"}}, "{}", 5s, done);
  });
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.body, "{}");
  auto get = exchange([&](auto done) { client.get(server.url("/echo"), done); });
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.body, "");
  EXPECT_FALSE(get.has_header("X-Only-Post"));
  EXPECT_FALSE(get.has_header("Content-Type"));
  auto second = exchange([&](auto done) { client.postFromTransferThread(server.url("/echo"), {}, "[1]", 5s, done); });
  EXPECT_EQ(second.method, "POST");
  EXPECT_EQ(second.body, "[1]");
  EXPECT_FALSE(second.has_header("X-Only-Post"));
}

TEST_F(CurlHttpClientTest, APostFromTheTransferThreadCompletesOnceOffTheCallingThread) {
  CompletionLog<HttpResult> log;
  {
    CurlHttpClient client;
    client.postFromTransferThread(server.url("/echo"), {{"Content-Type", "application/json"}}, "{}", 5s,
                                  log.recorder(0));
    client.postFromTransferThread("gopher://127.0.0.1/", {}, "{}", 5s, log.recorder(1));
    client.postFromTransferThread(server.url("/hold"), {}, "{}", 5s, log.recorder(2));
    ASSERT_TRUE(log.waitFor(2));
    // Still under way when the client goes: cancelled, once.
  }
  held.release();
  const auto calls = log.calls();
  ASSERT_EQ(calls.size(), 3u);
  std::map<int, HttpResult> byTag;
  for (const auto& call : calls) {
    EXPECT_NE(call.thread, std::this_thread::get_id());
    byTag[call.tag] = call.value;
  }
  EXPECT_FALSE(byTag[0].error);
  EXPECT_EQ(byTag[0].response->statusCode, 201);
  EXPECT_EQ(byTag[0].body, "{}");
  ASSERT_TRUE(byTag[1].error);
  EXPECT_EQ(byTag[1].error->code, -1002);
  ASSERT_TRUE(byTag[2].error);
  EXPECT_EQ(byTag[2].error->code, -999);
}

TEST_F(CurlHttpClientTest, APostGivesUpAtItsTimeOutAndAGetAfterItsIdleTime) {
  CompletionLog<HttpResult> log;
  {
    CurlHttpClient::Options options;
    options.idleTimeout = 1s;
    CurlHttpClient client(options);
    client.post(server.url("/hold"), {}, "{}", 200ms, log.recorder(0));
    client.get(server.url("/hold"), log.recorder(1));
    ASSERT_TRUE(log.waitFor(2));
  }
  for (const auto& call : log.calls()) {
    ASSERT_TRUE(call.value.error) << call.tag;
    EXPECT_EQ(call.value.error->code, -1001) << call.tag;
    EXPECT_EQ(call.value.error->localizedDescription, "The request timed out.");
    EXPECT_FALSE(call.value.response);
  }
}

TEST_F(CurlHttpClientTest, DestroyingTheClientCancelsTransfersUnderWayOnceEach) {
  CompletionLog<HttpResult> log;
  {
    CurlHttpClient client;
    client.get(server.url("/hold"), log.recorder(0));
    client.post(server.url("/hold"), {}, "{}", 30s, log.recorder(1));
    ASSERT_TRUE(held.waitArrived(2));
    EXPECT_EQ(log.count(), 0u);
  }
  ASSERT_EQ(log.count(), 2u);  // delivered before the destructor returned
  for (const auto& call : log.calls()) {
    ASSERT_TRUE(call.value.error);
    EXPECT_EQ(call.value.error->code, -999);
    EXPECT_EQ(call.value.error->localizedDescription, "cancelled");
  }
}

TEST_F(CurlHttpClientTest, TheLastReferenceMayGoInsideACompletion) {
  std::mutex mutex;
  std::condition_variable changed;
  int completions = 0;
  bool destroyed = false;
  {
    std::shared_ptr<CurlHttpClient> client(new CurlHttpClient, [&](CurlHttpClient* c) {
      delete c;  // on the callback thread: must neither join itself nor hang
      std::lock_guard lock(mutex);
      destroyed = true;
      changed.notify_all();
    });
    // A completion that starts another request, then holds the client until it is done.
    client->get(server.url("/doc"), [&, client](HttpResult first) {
      bool firstOk = first.body == kDocument;
      client->get(server.url("/doc"), [&, client, firstOk](HttpResult second) {
        std::lock_guard lock(mutex);
        completions += firstOk + (second.body == kDocument);
      });
    });
  }
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return destroyed; }));
  EXPECT_EQ(completions, 2);
}

// The client goes inside a completion on each of its threads while another transfer is
// under way: that one is still cancelled once, and nothing outlives its time.
TEST_F(CurlHttpClientTest, TheLastReferenceMayGoInsideACompletionOnEitherThread) {
  struct Case {
    const char* name;
    bool onTransferThread;
  };
  const Case cases[] = {{"callback queue", false}, {"transfer thread", true}};
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    testing::LastRelease release;
    CompletionLog<HttpResult> log;  // the cancelled completion may run after the client is gone
    {
      auto client = release.make<CurlHttpClient>();
      client->get(server.url("/hold"), log.recorder(1));
      ASSERT_TRUE(held.waitArrived(i + 1));
      HttpCompletion last = [client, record = log.recorder(0)](HttpResult result) mutable {
        record(std::move(result));
        client.reset();  // the last reference
      };
      if (c.onTransferThread)
        client->postFromTransferThread(server.url("/echo"), {}, "{}", 5s, std::move(last));
      else
        client->get(server.url("/doc"), std::move(last));
    }
    const auto destroyedOn = release.waitDestroyed();
    ASSERT_TRUE(destroyedOn.has_value());
    ASSERT_TRUE(log.waitFor(2));
    for (const auto& call : log.calls()) {
      if (call.tag == 0) {
        EXPECT_EQ(call.thread, *destroyedOn);
        EXPECT_FALSE(call.value.error);
      } else {
        ASSERT_TRUE(call.value.error);
        EXPECT_EQ(call.value.error->code, -999);
      }
    }
  }
}

TEST_F(CurlHttpClientTest, AGetGivenATimeOutEndsThenAndClosesItsConnection) {
  testing::StallingServer stalling(testing::StallingServer::Mode::trickle);
  CompletionLog<HttpResult> log;
  CurlHttpClient client;
  client.get(stalling.url("/status"), {}, 200ms, log.recorder());
  ASSERT_TRUE(log.waitFor(1));
  const auto calls = log.calls();
  ASSERT_TRUE(calls.at(0).value.error);
  EXPECT_EQ(calls.at(0).value.error->code, kHttpTimedOutCode);
  EXPECT_TRUE(stalling.waitClosed(1));
}

TEST_F(CurlHttpClientTest, AnUnusableUrlSendsNothing) {
  std::atomic<int> received{0};
  // Sent at all, either URL would land on this route, resolved or as written.
  server.routes().Get(R"(/count/.*)", [&](const httplib::Request&, httplib::Response& res) {
    ++received;
    res.set_content(kDocument, "application/json");
  });
  CompletionLog<HttpResult> log;
  {
    CurlHttpClient client;
    client.get(server.url("/count/../count/doc"), log.recorder());
    client.get(server.url("/count/%2e%2E/count/doc"), log.recorder());
    ASSERT_TRUE(log.waitFor(2));
  }
  for (const auto& call : log.calls()) {
    ASSERT_TRUE(call.value.error);
    EXPECT_EQ(call.value.error->code, -1000);
  }
  EXPECT_EQ(received, 0);
}

constexpr const char* kCertificate = VORLANE_SOURCE_DIR "/tests/net/tls/loopback-cert.pem";
// A throwaway key for the loopback TLS server of these tests; it guards nothing.
constexpr const char* kKey = VORLANE_SOURCE_DIR "/tests/net/tls/loopback-key.pem";

TEST(CurlHttpClientTls, AnUntrustedCertificateIsRefusedAndATrustedOneAccepted) {
  LoopbackHttpServer tls(kCertificate, kKey);
  tls.routes().Get("/doc", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kDocument, "application/json");
  });
  tls.start();
  CompletionLog<HttpResult> log;
  {
    CurlHttpClient systemTrust;
    CurlHttpClient::Options options;
    options.caBundlePath = kCertificate;
    CurlHttpClient pinned(options);
    systemTrust.get(tls.url("/doc"), log.recorder(0));
    pinned.get(tls.url("/doc"), log.recorder(1));
    ASSERT_TRUE(log.waitFor(2));
  }
  for (const auto& call : log.calls()) {
    if (call.tag == 0) {
      ASSERT_TRUE(call.value.error);
      EXPECT_EQ(call.value.error->code, -1202);
      EXPECT_FALSE(call.value.body);
    } else {
      EXPECT_FALSE(call.value.error) << call.value.error->description();
      EXPECT_EQ(call.value.body, kDocument);
    }
  }
}

}  // namespace
}  // namespace vorlane::platform

namespace vorlane::platform {
namespace {

// Redirects between a TLS and a plain loopback server, in every direction.
TEST(CurlHttpClientRedirects, NeverLeadFromHttpsIntoTheClear) {
  LoopbackHttpServer tls(kCertificate, kKey);
  LoopbackHttpServer plain;
  std::atomic<int> plainDocuments{0};
  for (LoopbackHttpServer* server : {&tls, &plain}) {
    server->routes().Get("/doc", [&, server](const httplib::Request&, httplib::Response& res) {
      if (server == &plain) ++plainDocuments;
      res.set_content(kDocument, "application/json");
    });
    server->routes().Get("/to-tls", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(tls.url("/doc")); });
    server->routes().Get("/to-plain", [&](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(plain.url("/doc"));
    });
  }
  tls.start();
  plain.start();
  struct Case {
    std::string url;
    long errorCode;  // 0: the document arrives
  };
  const Case cases[] = {
      {tls.url("/to-tls"), 0},
      {tls.url("/to-plain"), -1002},
      {plain.url("/to-tls"), 0},
      {plain.url("/to-plain"), 0},
  };
  CompletionLog<HttpResult> log;
  {
    CurlHttpClient::Options options;
    options.caBundlePath = kCertificate;
    CurlHttpClient client(options);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) client.get(cases[i].url, log.recorder(i));
    ASSERT_TRUE(log.waitFor(std::size(cases)));
  }
  for (const auto& call : log.calls()) {
    const Case& c = cases[call.tag];
    SCOPED_TRACE(c.url);
    EXPECT_EQ(call.value.error ? call.value.error->code : 0, c.errorCode);
    if (c.errorCode == 0) {
      EXPECT_EQ(call.value.body, kDocument);
    }
  }
  EXPECT_EQ(plainDocuments, 1) << "only the plain server's own redirect reached it";
}

}  // namespace
}  // namespace vorlane::platform
