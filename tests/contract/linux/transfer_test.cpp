// HTTP on the Linux platform beyond the contract: kept connections, log messages, and the effects
// of the machine's clock and name servers, which this file replaces.

#include <dlfcn.h>
#include <netdb.h>

#include <atomic>
#include <ctime>
#include <string_view>
#include <thread>

#include "saltmoor/opds/resource_downloader.h"
#include "saltmoor/utilities/http_request_runner.h"
#include "support/scripted_server.h"
#include "support/suite.h"

namespace {

std::atomic<bool> clock_in_1970{false};

}  // namespace

extern "C" {

time_t time(time_t* result) noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t seconds = clock_in_1970 ? 100 : now.tv_sec;
  if (result) *result = seconds;
  return seconds;
}

int getaddrinfo(const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
  if (host && std::string_view(host) == "missing.example") return EAI_NONAME;
  if (host && std::string_view(host) == "slow.example") {
    std::this_thread::sleep_for(std::chrono::seconds(4));
    return EAI_AGAIN;
  }
  static auto* const original =
      reinterpret_cast<decltype(&getaddrinfo)>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return original(host, service, hints, result);
}

}  // extern "C"

namespace {

using saltmoor::utilities::HttpRequest;

int Perform(const HttpRequest& request, std::vector<char>* body = nullptr, unsigned timeout_s = 1) {
  return saltmoor::utilities::HttpRequestRunner().PerformRequest(request, nullptr, body, timeout_s);
}

void ExpectLogged(const std::string& text) {
  const std::string log = ReadAll(LogPath());
  EXPECT_NE(log.find(text), std::string::npos) << text << " is not in\n" << log;
}

TEST(Transfer, KeepsConnectionsAcrossRunnersAndThreads) {
  const Certificate certificate = TrustedCertificate();
  ScriptedServer server(MakeResponse(200, "x"), &certificate);
  for (int i = 0; i < 3; ++i) {
    std::thread([&] { EXPECT_EQ(Perform(HttpRequest("GET", server.Url())), 0); }).join();
  }
  EXPECT_EQ(server.connections(), 1);
}

TEST(Transfer, ResendsGetButNotPost) {
  for (const char* method : {"GET", "POST"}) {
    ScriptedServer server([](const Request& request) {
      const bool dies = request.target == "/page" && request.connection == 1;
      return dies ? Response("", AfterResponse::kClose) : Response(MakeResponse(200, "x"));
    });
    ASSERT_EQ(Perform(HttpRequest(method, server.Url("/warm"))), 0);
    std::vector<char> body;
    const bool failed = Perform(HttpRequest(method, server.Url("/page")), &body) != 0;
    EXPECT_EQ(failed, method == std::string("POST"));
    EXPECT_EQ(body.size(), failed ? 0U : 1U);
  }
  ExpectLogged("not sent a second time");
}

TEST(Transfer, WritesNoTlsKeysToFile) {
  const TemporaryDirectory directory;
  const Certificate certificate = TrustedCertificate();
  ScriptedServer server(MakeResponse(200, "x"), &certificate);
  setenv("SSLKEYLOGFILE", (directory / "keys").c_str(), 1);  // libcurl has not been used yet
  EXPECT_EQ(Perform(HttpRequest("GET", server.Url())), 0);
  EXPECT_EQ(ReadAll(directory / "keys"), "");
}

TEST(Transfer, RequestsCompressionAndEncodesSpaces) {
  ScriptedServer server(MakeResponse(200, ""));
  Perform(HttpRequest("GET", server.Url("/a b")));
  EXPECT_NE(server.requests().at(0)["accept-encoding"].find("gzip"), std::string::npos);
  EXPECT_EQ(server.requests().at(0).target, "/a%20b");
}

TEST(Transfer, LogsRefusedRedirectOfForm) {
  ScriptedServer server(MakeResponse(307, "", {"Location: http://localhost:1/"}));
  HttpRequest form("POST", server.Url());
  form.SetFollowRedirects(true);
  form.AddPostParam("password", "hidden");
  EXPECT_GT(Perform(form), 0);
  ExpectLogged("redirects to another host");
}

TEST(Transfer, RejectsFormInGetAndZeroTimeout) {
  ScriptedServer silent(Response("", AfterResponse::kHang));
  HttpRequest form("GET", silent.Url());
  form.AddPostParam("a", "b");
  EXPECT_GT(Perform(form), 0);
  EXPECT_TRUE(silent.requests().empty());
  EXPECT_GT(Perform(HttpRequest("GET", silent.Url()), nullptr, 0), 0);
}

TEST(Transfer, LogsCertificateProblems) {
  const Certificate& trusted = TestAuthority();
  const struct {
    Certificate certificate;
    bool in_1970;
    std::vector<std::string> reasons;
  } cases[] = {
      {MakeCertificate(MakeAuthority("x"), "IP:127.0.0.1"), false, {"TABULET_CA_FILE"}},
      {MakeCertificate(trusted, "DNS:other.example"), false, {"match"}},
      {MakeCertificate(trusted, "IP:127.0.0.1", -7200, -3600), false, {"expired"}},
      {MakeCertificate(trusted, "IP:127.0.0.1", 3600, 7200), false, {"not yet valid"}},
      {TrustedCertificate(), true, {"not yet valid", "1970-01-01", "set the clock"}},
  };
  for (const auto& [certificate, in_1970, reasons] : cases) {
    WriteAll(LogPath(), "");
    ScriptedServer server(MakeResponse(200, ""), &certificate);
    clock_in_1970 = in_1970;
    EXPECT_GT(Perform(HttpRequest("GET", server.Url())), 0);
    clock_in_1970 = false;
    for (const std::string& reason : reasons) ExpectLogged(reason);
  }
}

TEST(Transfer, LogsFailuresOnceAndNoSecrets) {
  ScriptedServer server(MakeResponse(403, ""));
  ScriptedServer dying(Response("", AfterResponse::kReset));
  HttpRequest request("POST",
                      "http://anna:hidden1@127.0.0.1:" + dying.port() + "/login?session=hidden2");
  request.AddGetParam("client_signature", "hidden3");
  request.AddPostParam("password", "hidden4");
  EXPECT_GT(Perform(request), 0);
  const TemporaryDirectory directory;
  saltmoor::opds::ResourceDownloader downloader(directory.path(), nullptr);
  const std::string url = "http://anna:hidden5@127.0.0.1:" + server.port() + "/hidden6?hidden7";
  EXPECT_GT(downloader.DownloadResource(url, "book.epub", {}), 0);

  ExpectLogged("POST http://127.0.0.1:" + dying.port() + "/login failed: ");
  ExpectLogged("/book.epub failed: ");
  const std::string log = ReadAll(LogPath());
  EXPECT_EQ(log.find("/book.epub failed: "), log.rfind("/book.epub failed: "));
  EXPECT_EQ(log.find("hidden"), std::string::npos) << log;
  EXPECT_EQ(log.find("anna"), std::string::npos) << log;
}

TEST(HttpRequestRunnerError, NamesFailuresToConnectInTime) {
  const Stopwatch time;
  EXPECT_GT(Perform(HttpRequest("GET", "http://slow.example/")), 0);
  EXPECT_LT(time.seconds(), 2);
  using Runner = saltmoor::utilities::HttpRequestRunner;
  EXPECT_EQ(Perform(HttpRequest("GET", "http://missing.example/")), Runner::kNameNotFound);
  const std::string closed_port = ScriptedServer(MakeResponse(200, "")).port();
  EXPECT_EQ(Perform(HttpRequest("GET", "http://127.0.0.1:" + closed_port)),
            Runner::kConnectionRefused);
  const Certificate none;
  ScriptedServer without_certificate(MakeResponse(200, ""), &none);
  EXPECT_EQ(Perform(HttpRequest("GET", without_certificate.Url())), Runner::kTlsFailed);

  // The numbers that these failures had before they had names.
  EXPECT_EQ(Runner::kNameNotFound, 6);
  EXPECT_EQ(Runner::kConnectionRefused, 7);
  EXPECT_EQ(Runner::kAnswerTooLarge, 23);
  EXPECT_EQ(Runner::kTimedOut, 28);
  EXPECT_EQ(Runner::kCertificateNotTrusted, 60);
}

}  // namespace
