// What the Linux platform does beyond the contract when it talks to servers: connections that it
// keeps, what it logs, and what its transfers owe to the machine's clock and name servers, which
// stand in here for the C library's.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string_view>
#include <thread>

#include "saltmoor/opds/resource_downloader.h"
#include "saltmoor/utilities/http_request_runner.h"
#include "support/device_folder.h"
#include "support/scripted_server.h"
#include "support/suite.h"

namespace {

std::atomic<bool> woke_in_1970{false};

template <typename Function>
Function* Original(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

time_t time(time_t* result) noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t seconds = woke_in_1970 ? 100 : now.tv_sec;
  if (result) *result = seconds;
  return seconds;
}

int getaddrinfo(const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
  if (host && std::string_view(host) == "missing.example") return EAI_NONAME;
  if (host && std::string_view(host) == "slow.example") {
    std::this_thread::sleep_for(std::chrono::seconds(4));
    return EAI_AGAIN;
  }
  return Original<decltype(getaddrinfo)>("getaddrinfo")(host, service, hints, result);
}

}  // extern "C"

namespace {

using saltmoor::utilities::HttpRequest;

int Perform(const HttpRequest& request, std::vector<char>* body = nullptr, unsigned timeout_s = 1) {
  return saltmoor::utilities::HttpRequestRunner().PerformRequest(request, nullptr, body, timeout_s);
}

void ExpectLogged(const std::string& text) {
  const std::string log = ReadAll(LogFile());
  EXPECT_NE(log.find(text), std::string::npos) << text << " is not in\n" << log;
}

TEST(Transfer, ConnectionsAreKeptAcrossRunnersAndThreads) {
  const Certificate certificate = GoodCertificate();
  ScriptedServer server(Answer(200, "x"), &certificate);
  for (int i = 0; i < 3; ++i) {
    std::thread([&] { EXPECT_EQ(Perform(HttpRequest("GET", server.Address())), 0); }).join();
  }
  EXPECT_EQ(server.connections(), 1);
}

TEST(Transfer, AGetIsSentAgainAndAPostIsNotWhenAKeptConnectionDies) {
  for (const char* method : {"GET", "POST"}) {
    ScriptedServer server([](const Request& request) {
      const bool dies = request.target == "/page" && request.connection == 1;
      return dies ? Reply("", Then::kClose) : Reply(Answer(200, "x"));
    });
    ASSERT_EQ(Perform(HttpRequest(method, server.Address("/warm"))), 0);
    std::vector<char> body;
    const bool failed = Perform(HttpRequest(method, server.Address("/page")), &body) != 0;
    EXPECT_EQ(failed, method == std::string("POST"));
    EXPECT_EQ(body.size(), failed ? 0U : 1U);
  }
  ExpectLogged("not sent a second time");
}

TEST(Transfer, PackedAnswersAreAskedForAndBlanksInAddressesEncoded) {
  ScriptedServer server(Answer(200, ""));
  Perform(HttpRequest("GET", server.Address("/a b")));
  EXPECT_NE(server.requests().at(0)["accept-encoding"].find("gzip"), std::string::npos);
  EXPECT_EQ(server.requests().at(0).target, "/a%20b");
}

TEST(Transfer, AFormInAGetIsNotSentAndNoTimeIsNotEndless) {
  ScriptedServer silent(Reply("", Then::kHang));
  HttpRequest form("GET", silent.Address());
  form.AddPostParam("a", "b");
  EXPECT_GT(Perform(form), 0);
  EXPECT_TRUE(silent.requests().empty());
  EXPECT_GT(Perform(HttpRequest("GET", silent.Address()), nullptr, 0), 0);
}

TEST(Transfer, TheLogTellsWhatIsWrongWithACertificate) {
  const Certificate& trusted = TrustedAuthority();
  const struct {
    Certificate certificate;
    bool in_1970;
    Fields reasons;
  } cases[] = {
      {MakeCertificate(MakeAuthority("x"), "IP:127.0.0.1"), false, {"TABULET_CA_FILE"}},
      {MakeCertificate(trusted, "DNS:other.example"), false, {"match"}},
      {MakeCertificate(trusted, "IP:127.0.0.1", -7200, -3600), false, {"expired"}},
      {MakeCertificate(trusted, "IP:127.0.0.1", 3600, 7200), false, {"not yet valid"}},
      {GoodCertificate(), true, {"not yet valid", "1970-01-01", "set the clock"}},
  };
  for (const auto& [certificate, in_1970, reasons] : cases) {
    WriteAll(LogFile(), "");
    ScriptedServer server(Answer(200, ""), &certificate);
    woke_in_1970 = in_1970;
    EXPECT_GT(Perform(HttpRequest("GET", server.Address())), 0);
    woke_in_1970 = false;
    EXPECT_TRUE(server.requests().empty());
    for (const std::string& reason : reasons) ExpectLogged(reason);
  }
}

TEST(Transfer, TheLogTellsWhyOnceAndNoSecret) {
  ScriptedServer server(Answer(403, ""));
  ScriptedServer dying(Reply("", Then::kReset));
  HttpRequest request("POST",
                      "http://anna:hidden1@127.0.0.1:" + dying.port() + "/login?session=hidden2");
  request.AddGetParam("client_signature", "hidden3");
  request.AddPostParam("password", "hidden4");
  EXPECT_GT(Perform(request), 0);
  const DeviceFolder folder;
  saltmoor::opds::ResourceDownloader downloader(folder.path(), nullptr);
  const std::string address = "http://anna:hidden5@127.0.0.1:" + server.port() + "/hidden6?hidden7";
  EXPECT_GT(downloader.DownloadResource(address, "told.epub", {}), 0);

  ExpectLogged("POST http://127.0.0.1:" + dying.port() + "/login failed: ");
  ExpectLogged("/told.epub failed: ");
  const std::string log = ReadAll(LogFile());
  EXPECT_EQ(log.find("/told.epub failed: "), log.rfind("/told.epub failed: "));
  EXPECT_EQ(log.find("hidden"), std::string::npos) << log;
  EXPECT_EQ(log.find("anna"), std::string::npos) << log;
}

TEST(HttpRequestRunnerError, NamesTheCause) {
  using Runner = saltmoor::utilities::HttpRequestRunner;
  const Certificate good = GoodCertificate();
  const Certificate stranger = MakeCertificate(MakeAuthority("Stranger"), "IP:127.0.0.1");
  const Certificate none;
  const auto error_of = [](const Reply& reply, const Certificate* certificate = nullptr) {
    ScriptedServer server(reply, certificate);
    HttpRequest request("POST", server.Address());
    request.SetFollowRedirects(true);
    return Perform(request);
  };
  const auto redirect = [](const std::string& to) { return Answer(302, "", {"Location: " + to}); };
  const std::string head = "HTTP/1.1 200 OK\r\n";
  const std::string large(std::size_t{65} << 20, 'x');

  EXPECT_EQ(Perform(HttpRequest("GET", "file:///etc/passwd")), Runner::kInvalidRequest);
  EXPECT_EQ(Perform(HttpRequest("PUT", "http://127.0.0.1/")), Runner::kInvalidRequest);
  EXPECT_EQ(Perform(HttpRequest("GET", "http://missing.example/")), Runner::kNameNotFound);
  const std::string closed_port = ScriptedServer(Answer(200, "")).port();
  EXPECT_EQ(Perform(HttpRequest("GET", "http://127.0.0.1:" + closed_port)),
            Runner::kConnectionRefused);
  EXPECT_EQ(error_of(Reply("SSH-2.0 hello\r\n", Then::kClose)), Runner::kInvalidAnswer);
  EXPECT_EQ(error_of(Answer(200, "not packed", {"Content-Encoding: gzip"})),
            Runner::kInvalidAnswer);
  EXPECT_EQ(error_of(Answer(200, large)), Runner::kAnswerTooLarge);
  EXPECT_EQ(error_of(Reply("", Then::kHang)), Runner::kTimedOut);
  EXPECT_EQ(error_of(Answer(200, ""), &none), Runner::kTlsFailed);
  EXPECT_EQ(error_of(Answer(200, ""), &stranger), Runner::kCertificateNotTrusted);
  for (const Reply& reply : {Reply("", Then::kClose), Reply(head, Then::kReset),
                             Reply(head + "Content-Length: 9\r\n\r\nfew", Then::kClose)}) {
    EXPECT_EQ(error_of(reply), Runner::kConnectionLost) << reply.bytes;
  }
  for (const char* to : {"/", "ftp://127.0.0.1/", "http://[bad/", "http://127.0.0.1:99999/"}) {
    EXPECT_EQ(error_of(redirect(to)), Runner::kRedirectRefused) << to;
  }
  EXPECT_EQ(error_of(redirect("http://127.0.0.1/"), &good), Runner::kRedirectRefused);

  // Numbers that callers may have stored or compared before they had names.
  EXPECT_EQ(Runner::kNameNotFound, 6);
  EXPECT_EQ(Runner::kConnectionRefused, 7);
  EXPECT_EQ(Runner::kAnswerTooLarge, 23);
  EXPECT_EQ(Runner::kTimedOut, 28);
  EXPECT_EQ(Runner::kCertificateNotTrusted, 60);
}

TEST(Transfer, ASlowNameServerDoesNotOutlastTheTimeOut) {
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_GT(Perform(HttpRequest("GET", "http://slow.example/")), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
}

}  // namespace
