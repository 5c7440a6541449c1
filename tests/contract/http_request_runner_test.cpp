#include "saltmoor/utilities/http_request_runner.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <thread>

#include "tests/contract/support/scripted_server.h"
#include "tests/contract/support/workshop.h"

namespace {

using saltmoor::utilities::HttpRequest;
using saltmoor::utilities::HttpRequestRunner;
using testing_support::Answer;
using testing_support::Certificate;
using testing_support::MakeAuthority;
using testing_support::MakeCertificate;
using testing_support::Reply;
using testing_support::Request;
using testing_support::ScriptedServer;
using testing_support::Workshop;
using Then = Reply::Then;

struct Outcome {
  int error = -1;
  long status = -1;
  std::vector<char> body{'o', 'l', 'd'};
  double seconds = 0;

  std::string text() const { return {body.begin(), body.end()}; }
  bool failed() const { return error > 0 && status == 0 && body.empty(); }
};

Outcome Perform(const HttpRequest& request, unsigned timeout_s = 5) {
  Outcome outcome;
  const auto begin = std::chrono::steady_clock::now();
  outcome.error =
      HttpRequestRunner().PerformRequest(request, &outcome.status, &outcome.body, timeout_s);
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return outcome;
}

Outcome Get(const std::string& address, bool follow = false) {
  HttpRequest request("GET", address);
  request.SetFollowRedirects(follow);
  return Perform(request);
}

std::string Redirect(const std::string& to, int status = 302) {
  return Answer(status, "", {"Location: " + to});
}

TEST(HttpRequestRunner, FieldsAreEncodedAndKeepTheirOrder) {
  ScriptedServer server([](const Request&) { return Reply{Answer(200, "yes"), {}}; });
  HttpRequest request("POST", server.Address("/a b?x=1#part"));
  request.AddGetParam("z", "ü&=+ ");
  request.AddGetParam("a", -7);
  request.AddPostParam("pass word", "50% & more");
  request.AddPostParam("b", "");
  request.AddPostParam("b", 2147483647);
  ASSERT_EQ(Perform(request).error, 0);
  ASSERT_EQ(Perform(HttpRequest("POST", server.Address("/empty"))).text(), "yes");

  const Request sent = server.requests().at(0);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.target, "/a%20b?x=1&z=%C3%BC%26%3D%2B%20&a=-7");
  EXPECT_EQ(sent.body, "pass%20word=50%25%20%26%20more&b=&b=2147483647");
  EXPECT_EQ(sent.fields.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(server.requests().at(1).fields.at("content-length"), "0");
}

TEST(HttpRequestRunner, AnyStatusIsAnAnswer) {
  ScriptedServer server([](const Request& request) {
    if (request.target == "/moved") return Reply{Redirect("/elsewhere"), {}};
    return Reply{Answer(std::stoi(request.target.substr(1)), "body"), {}};
  });
  for (const int status : {200, 401, 404, 500}) {
    const Outcome outcome = Get(server.Address("/" + std::to_string(status)));
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.status, status);
    EXPECT_EQ(outcome.text(), "body");
  }
  const Outcome moved = Get(server.Address("/moved"));
  EXPECT_EQ(moved.status, 302) << "redirects are followed only on request";
  EXPECT_EQ(moved.text(), "");
  EXPECT_EQ(HttpRequestRunner().PerformRequest(HttpRequest("GET", server.Address("/200")), nullptr,
                                               nullptr, 5),
            0);
}

TEST(HttpRequestRunner, WhatIsNoHttpAddressOrMethodFails) {
  using namespace std::string_literals;
  for (const std::string& address :
       {""s, "shop.example/x"s, "ftp://127.0.0.1/"s, "file:///etc/passwd"s, "http://"s,
        "http://127.0.0.1/\r\nX: y"s, "http://127.0.0.1/a\0b"s, "http://127.0.0.1:99999/"s}) {
    EXPECT_TRUE(Get(address).failed()) << address;
  }
  ScriptedServer server([](const Request&) { return Reply{Answer(200, ""), {}}; });
  EXPECT_TRUE(Perform(HttpRequest("PUT", server.Address("/"))).failed());
  HttpRequest form_in_get("GET", server.Address("/"));
  form_in_get.AddPostParam("a", "b");
  EXPECT_TRUE(Perform(form_in_get).failed());
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpRequestRunner, SilentServerEndsWithTheTimeOut) {
  ScriptedServer server([](const Request& request) {
    const bool begun = request.target == "/begun";
    return Reply{begun ? "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf" : "", Then::kHang};
  });
  for (const char* target : {"/begun", "/silent"}) {
    const Outcome outcome = Perform(HttpRequest("GET", server.Address(target)), 1);
    EXPECT_TRUE(outcome.failed()) << target;
    EXPECT_NEAR(outcome.seconds, 1.0, 0.5);
  }
  EXPECT_TRUE(Perform(HttpRequest("GET", server.Address("/silent")), 0).failed())
      << "no time is not endless time";
}

TEST(HttpRequestRunner, BrokenAnswersFail) {
  ScriptedServer server([](const Request& request) {
    if (request.target == "/reset") return Reply{"HTTP/1.1 200 OK\r\n", Then::kReset};
    if (request.target == "/short") {
      return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nfew", Then::kClose};
    }
    return Reply{"SSH-2.0 good day\r\n", Then::kClose};
  });
  for (const char* target : {"/reset", "/short", "/rubbish"}) {
    EXPECT_TRUE(Get(server.Address(target)).failed()) << target;
  }
}

TEST(HttpRequestRunner, RedirectsOnRequestTenAtMost) {
  ScriptedServer server([](const Request& request) {
    const int left = std::stoi(request.target.substr(1));
    if (left == 0) return Reply{Answer(200, "there"), {}};
    return Reply{Redirect("/" + std::to_string(left - 1)), {}};
  });
  EXPECT_EQ(Get(server.Address("/10"), true).text(), "there");
  EXPECT_TRUE(Get(server.Address("/11"), true).failed());
}

TEST(HttpRequestRunner, RedirectsNeverLeaveTls) {
  const Certificate certificate = MakeCertificate(Workshop::Instance().authority(), "IP:127.0.0.1");
  std::string plain_address;
  ScriptedServer encrypted(
      [&](const Request&) {
        return Reply{Redirect(plain_address + "/plain", 307), {}};
      },
      &certificate);
  ScriptedServer plain([&](const Request& request) {
    if (request.target == "/up") return Reply{Redirect(encrypted.Address("/")), {}};
    return Reply{Answer(200, "in the clear"), {}};
  });
  plain_address = plain.Address("");

  EXPECT_TRUE(Get(encrypted.Address("/"), true).failed());
  HttpRequest form("POST", encrypted.Address("/"));
  form.SetFollowRedirects(true);
  form.AddPostParam("password", "secret");
  EXPECT_TRUE(Perform(form).failed());
  EXPECT_TRUE(plain.requests().empty());

  EXPECT_TRUE(Get(plain.Address("/up"), true).failed());
  EXPECT_EQ(encrypted.requests().size(), 3u);
  EXPECT_EQ(plain.requests().size(), 1u) << "http, https and http again";
}

TEST(HttpRequestRunner, PostIsSentOnceWhenAKeptConnectionDies) {
  ScriptedServer server([](const Request& request) {
    if (request.target == "/warm") return Reply{Answer(200, ""), {}};
    // Only on a kept connection: libcurl sends the request again on a new one.
    if (request.connection == 1) return Reply{"", Then::kClose};
    return Reply{Answer(200, "second time"), {}};
  });
  ASSERT_EQ(Perform(HttpRequest("POST", server.Address("/warm"))).error, 0);
  EXPECT_TRUE(Perform(HttpRequest("POST", server.Address("/order"))).failed());
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_NE(Workshop::Instance().Log().find("not sent a second time"), std::string::npos);
}

TEST(HttpRequestRunner, GetIsSentAgainWhenAKeptConnectionDies) {
  ScriptedServer server([](const Request& request) {
    if (request.target == "/warm") return Reply{Answer(200, ""), {}};
    if (request.connection == 1) return Reply{"", Then::kClose};
    return Reply{Answer(200, "second time"), {}};
  });
  ASSERT_EQ(Get(server.Address("/warm")).error, 0);
  EXPECT_EQ(Get(server.Address("/page")).text(), "second time");
}

TEST(HttpRequestRunner, PostGoesThroughRedirectsAndAfterAnIdleClose) {
  ScriptedServer server([](const Request& request) {
    if (request.target == "/moved") return Reply{Redirect("/there", 307), {}};
    return Reply{Answer(200, request.body), Then::kClose};
  });
  HttpRequest moved("POST", server.Address("/moved"));
  moved.SetFollowRedirects(true);
  moved.AddPostParam("a", 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Perform(moved).text(), "a=1");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the close arrives
  }
  EXPECT_EQ(server.requests().size(), 6u);
}

TEST(HttpRequestRunner, ConnectionsAreKeptAcrossRunnersAndThreads) {
  const Certificate certificate = MakeCertificate(Workshop::Instance().authority(), "IP:127.0.0.1");
  ScriptedServer server([](const Request&) { return Reply{Answer(200, "x"), {}}; }, &certificate);
  for (int i = 0; i < 3; ++i) {
    std::thread([&] { EXPECT_EQ(Get(server.Address("/")).text(), "x"); }).join();
  }
  EXPECT_EQ(server.connections(), 1);
}

TEST(HttpRequestRunner, ThreadsGetTheirOwnAnswers) {
  ScriptedServer server([](const Request& request) {
    return Reply{Answer(200, request.target), {}};
  });
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&server, i] {
      for (int k = 0; k < 20; ++k) {
        const std::string target = "/" + std::to_string(i) + "-" + std::to_string(k);
        EXPECT_EQ(Get(server.Address(target)).text(), target);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

std::string Packed(std::size_t size) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string input(size, 'x');
  std::string packed(size / 100 + 1024, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return packed;
}

TEST(HttpRequestRunner, AnswersAbove64MiBUnpackedAreRefused) {
  constexpr std::size_t kLimit = 64 << 20;
  const std::string small = Answer(200, Packed(kLimit), {"Content-Encoding: gzip"});
  const std::string bomb = Answer(200, Packed(kLimit + 1), {"Content-Encoding: gzip"});
  const std::string undeclared = "HTTP/1.1 200 OK\r\n\r\n" + std::string(kLimit + 1, 'x');
  ScriptedServer server([&](const Request& request) {
    if (request.target == "/small") return Reply{small, {}};
    if (request.target == "/bomb") return Reply{bomb, {}};
    return Reply{undeclared, Then::kClose};
  });
  EXPECT_EQ(Get(server.Address("/small")).body.size(), kLimit);
  EXPECT_TRUE(Get(server.Address("/bomb")).failed());
  EXPECT_TRUE(Get(server.Address("/undeclared")).failed());
  EXPECT_EQ(server.requests().at(0).fields.count("accept-encoding"), 1u);
}

TEST(HttpRequestRunner, BadCertificatesAreRefusedBeforeAByteIsSent) {
  const Certificate& trusted = Workshop::Instance().authority();
  const Certificate stranger = MakeAuthority("Stranger");
  const struct {
    Certificate certificate;
    const char* reason;  // as the log tells it
  } cases[] = {
      {MakeCertificate(stranger, "IP:127.0.0.1"), "TABULET_CA_FILE"},
      {MakeCertificate(trusted, "DNS:other.example"), "match"},
      {MakeCertificate(trusted, "IP:127.0.0.1", -7200, -3600), "expired"},
      {MakeCertificate(trusted, "IP:127.0.0.1", 3600, 7200), "not yet valid"},
  };
  for (const auto& [certificate, reason] : cases) {
    ScriptedServer server(
        [](const Request&) {
          return Reply{Answer(200, "trust me"), {}};
        },
        &certificate);
    EXPECT_TRUE(Get(server.Address("/")).failed()) << reason;
    EXPECT_TRUE(server.requests().empty()) << reason;
    EXPECT_NE(Workshop::Instance().Log().find(reason), std::string::npos) << reason;
  }
}

TEST(HttpRequestRunner, TheLogTellsWhyAndNoSecret) {
  ScriptedServer server([](const Request&) { return Reply{"", Then::kReset}; });
  HttpRequest request("POST",
                      "http://anna:hidden1@127.0.0.1:" + server.port() + "/login?session=hidden2");
  request.AddGetParam("client_signature", "hidden3");
  request.AddPostParam("password", "hidden4");
  EXPECT_TRUE(Perform(request).failed());
  const std::string log = Workshop::Instance().Log();
  EXPECT_NE(log.find("POST http://127.0.0.1:" + server.port() + "/login failed: "),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("hidden"), std::string::npos) << log;
  EXPECT_EQ(log.find("anna"), std::string::npos) << log;
}

}  // namespace
