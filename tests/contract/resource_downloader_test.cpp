#include "saltmoor/opds/resource_downloader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>

#include "tests/contract/support/scripted_server.h"
#include "tests/contract/support/workshop.h"

namespace {

namespace fs = std::filesystem;
using saltmoor::opds::ResourceDownloader;
using testing_support::Answer;
using testing_support::Certificate;
using testing_support::ReadFile;
using testing_support::Reply;
using testing_support::Request;
using testing_support::ScriptedServer;
using testing_support::UniqueBytes;
using testing_support::Workshop;
using testing_support::WriteFile;
using Then = Reply::Then;
using Script = ScriptedServer::Script;

class Downloads : public testing::Test {
 protected:
  void TearDown() override { fs::remove_all(folder_); }

  /// How many files there are, parts included.
  long Files() const {
    return fs::exists(folder_) ? std::distance(fs::directory_iterator(folder_), {}) : 0;
  }

  const std::string folder_ = Workshop::Instance().folder() + "/new/Downloads";
  const std::string book_ = UniqueBytes(300'000);
  ResourceDownloader downloader_{folder_, nullptr};
};

TEST_F(Downloads, WholeFileIsSavedAndTold) {
  ScriptedServer server([&](const Request& request) {
    if (request.target == "/moved") return Reply{Answer(302, "", {"Location: /book?key=1"}), {}};
    return Reply{Answer(200, book_, {"Content-Type: application/epub+zip; v=3"}), {}};
  });
  std::vector<int> percentages;
  const std::string address = server.Address("/moved");
  EXPECT_EQ(downloader_.DownloadResource(
                address, "Tüte.epub", [&](int percentage) { percentages.push_back(percentage); }),
            0);
  EXPECT_EQ(downloader_.GetSavedPath(), folder_ + "/Tüte.epub");
  EXPECT_EQ(ReadFile(downloader_.GetSavedPath()), book_);
  EXPECT_EQ(Files(), 1);
  EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));
  EXPECT_EQ(percentages.back(), 100);

  const auto info = downloader_.GetStatusInfo();
  EXPECT_EQ(info.code, 0);
  EXPECT_EQ(info.size, 300'000);
  EXPECT_EQ(info.http_status, 200);
  EXPECT_EQ(info.url, address);
  EXPECT_EQ(info.content_type, "application/epub+zip; v=3");
  EXPECT_EQ(info.error, "");
}

TEST_F(Downloads, ALengthThatNobodyAnnouncesEndsWithTheTransfer) {
  ScriptedServer server([&](const Request& request) {
    const std::string head = "HTTP/1.1 200 OK\r\n";
    if (request.target == "/close") return Reply{head + "\r\n" + book_, Then::kClose};
    return Reply{head + "Transfer-Encoding: chunked\r\n\r\n493e0\r\n" + book_ + "\r\n0\r\n\r\n",
                 {}};
  });
  for (const char* target : {"/close", "/chunked"}) {
    EXPECT_EQ(downloader_.DownloadResource(server.Address(target), "b.epub", {}), 0) << target;
    EXPECT_EQ(ReadFile(folder_ + "/b.epub"), book_);
  }
}

TEST_F(Downloads, GoesOnWhereTheConnectionDied) {
  ScriptedServer server([&](const Request& request) {
    if (request.connection == 1) {
      const std::string whole = Answer(200, book_, {"ETag: \"v1\"", "Content-Type: text/plain"});
      return Reply{whole.substr(0, whole.size() - 100'000), Then::kClose};
    }
    return Reply{Answer(206, book_.substr(200'000),
                        {"Content-Range: bytes 200000-299999/300000", "Content-Type: wrong"}),
                 {}};
  });
  EXPECT_EQ(downloader_.DownloadResource(server.Address("/"), "b.epub", {}), 0);
  EXPECT_EQ(ReadFile(folder_ + "/b.epub"), book_);
  EXPECT_EQ(downloader_.GetStatusInfo().content_type, "text/plain");
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[0].fields.count("range"), 0u);
  EXPECT_EQ(server.requests()[0].fields.count("accept-encoding"), 0u);
  EXPECT_EQ(server.requests()[1].fields.at("range"), "bytes=200000-");
  EXPECT_EQ(server.requests()[1].fields.at("if-range"), "\"v1\"");
}

TEST_F(Downloads, StatusesOtherThanSuccessLeaveNothing) {
  ScriptedServer server([&](const Request& request) {
    const int status = std::stoi(request.target.substr(1));
    return Reply{status == 204 ? "HTTP/1.1 204 None\r\n\r\n"
                               : Answer(status, "<html>", {"Content-Type: text/html"}),
                 {}};
  });
  WriteFile((fs::create_directories(folder_), folder_ + "/b.epub"), "an older copy");
  std::size_t expected_requests = 0;
  for (const int status : {204, 206, 304, 403, 404, 416, 500}) {
    const std::string address = server.Address("/" + std::to_string(status));
    EXPECT_GT(downloader_.DownloadResource(address, "b.epub", {}), 0);
    expected_requests += status == 500 ? 3 : 1;  // a fault of the server may pass
    EXPECT_EQ(server.requests().size(), expected_requests) << status;
    EXPECT_EQ(downloader_.GetStatusInfo().http_status, status);
    EXPECT_NE(downloader_.GetStatusInfo().error.find(std::to_string(status)), std::string::npos);
  }
  EXPECT_EQ(Files(), 1);
  EXPECT_EQ(ReadFile(folder_ + "/b.epub"), "an older copy");
  EXPECT_EQ(downloader_.GetSavedPath(), "");
}

TEST_F(Downloads, TwoBooksOfOneNameAreNeverGlued) {
  ScriptedServer server([&](const Request& request) {
    if (request.target == "/other") return Reply{Answer(200, "other", {"ETag: \"v1\""}), {}};
    if (request.fields.count("range")) return Reply{Answer(404, ""), {}};
    const std::string whole = Answer(200, book_, {"ETag: \"v1\""});
    return Reply{whole.substr(0, whole.size() - 1), Then::kReset};
  });
  EXPECT_GT(downloader_.DownloadResource(server.Address("/first"), "b.epub", {}), 0);
  EXPECT_EQ(Files(), 2) << "the part and its record";
  EXPECT_EQ(downloader_.DownloadResource(server.Address("/other"), "b.epub", {}), 0);
  EXPECT_EQ(server.requests().back().fields.count("range"), 0u);
  EXPECT_EQ(ReadFile(folder_ + "/b.epub"), "other");
  EXPECT_EQ(Files(), 1);
}

TEST_F(Downloads, BadCertificatesAndRedirectsOutOfTlsAreNotTriedAgain) {
  ScriptedServer plain([&](const Request&) { return Reply{Answer(200, book_), {}}; });
  const Script script = [&](const Request&) {
    return Reply{Answer(302, "", {"Location: " + plain.Address("/")}), {}};
  };
  const Certificate good = MakeCertificate(Workshop::Instance().authority(), "IP:127.0.0.1");
  const Certificate bad = MakeCertificate(testing_support::MakeAuthority("x"), "IP:127.0.0.1");
  ScriptedServer downgrading(script, &good);
  ScriptedServer stranger(script, &bad);
  EXPECT_GT(downloader_.DownloadResource(downgrading.Address("/"), "b.epub", {}), 0);
  EXPECT_GT(downloader_.DownloadResource(stranger.Address("/"), "b.epub", {}), 0);
  EXPECT_EQ(stranger.connections(), 1);
  EXPECT_TRUE(plain.requests().empty());
  EXPECT_EQ(Files(), 0);
}

TEST_F(Downloads, FullDiskFailsAtOnceAndLeavesNoPart) {
  ScriptedServer server([&](const Request& request) {
    if (request.target == "/announced") {
      return Reply{"HTTP/1.1 200 OK\r\nETag: \"1\"\r\nContent-Length: 4000000000000000\r\n\r\nx",
                   Then::kHang};
    }
    return Reply{Answer(200, book_, {"ETag: \"1\""}), {}};
  });
  EXPECT_GT(downloader_.DownloadResource(server.Address("/announced"), "b.epub", {}), 0);
  EXPECT_NE(downloader_.GetStatusInfo().error.find("No space"), std::string::npos);
  EXPECT_EQ(Files(), 0);

  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  const rlimit little{100'000, before.rlim_max};
  setrlimit(RLIMIT_FSIZE, &little);
  EXPECT_GT(downloader_.DownloadResource(server.Address("/written"), "b.epub", {}), 0);
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(Files(), 0);
}

TEST_F(Downloads, WhereNothingCanBeWrittenTheFailureNamesThePlace) {
  ScriptedServer server([&](const Request&) { return Reply{Answer(200, book_), {}}; });
  const std::string file = Workshop::Instance().folder() + "/file";
  WriteFile(file, "");
  ResourceDownloader in_file(file, nullptr);
  EXPECT_GT(in_file.DownloadResource(server.Address("/"), "b.epub", {}), 0);
  EXPECT_NE(in_file.GetStatusInfo().error.find(file), std::string::npos);

  fs::create_directories(folder_ + "/b.epub/taken");
  EXPECT_GT(downloader_.DownloadResource(server.Address("/"), "b.epub", {}), 0);
  EXPECT_NE(downloader_.GetStatusInfo().error.find("b.epub"), std::string::npos);
  EXPECT_GT(downloader_.DownloadResource("no address", "c.epub", {}), 0);
}

TEST_F(Downloads, NamesAreCutButNeverPaths) {
  ScriptedServer server([&](const Request&) { return Reply{Answer(200, book_), {}}; });
  using namespace std::string_literals;
  for (const std::string& name : {""s, "."s, ".."s, "a/b"s, "../../x"s, "/etc/x"s, "a\0b"s}) {
    EXPECT_GT(downloader_.DownloadResource(server.Address("/"), name, {}), 0) << name;
  }
  EXPECT_TRUE(server.requests().empty());

  std::string umlauts = "x";
  for (int i = 0; i < 200; ++i) umlauts += "ü";
  for (const std::string& name : {"Wait ... what.epub"s, umlauts + ".epub", umlauts + umlauts}) {
    ASSERT_EQ(downloader_.DownloadResource(server.Address("/"), name, {}), 0) << name;
    const fs::path saved = downloader_.GetSavedPath();
    EXPECT_EQ(ReadFile(saved), book_);
    EXPECT_EQ(saved.extension(), fs::path(name).extension());
    const std::string stem = saved.stem();
    EXPECT_EQ(name.substr(0, stem.size()), stem);
    const bool cut_in_character = stem.size() % 2 == 0 && name[0] == 'x';
    EXPECT_FALSE(cut_in_character);
  }
}

TEST_F(Downloads, APlantedLinkIsNotWrittenThrough) {
  ScriptedServer server([&](const Request&) { return Reply{Answer(200, book_), {}}; });
  fs::create_directories(folder_);
  const std::string victim = Workshop::Instance().folder() + "/victim";
  WriteFile(victim + "1", "precious");
  WriteFile(victim + "2", "precious");
  fs::create_symlink(victim + "1", folder_ + "/a.epub.part");
  fs::create_hard_link(victim + "2", folder_ + "/b.epub.part");
  fs::create_symlink(victim + "3", folder_ + "/c.epub.part");
  for (const char* name : {"a.epub", "b.epub", "c.epub"}) {
    EXPECT_EQ(downloader_.DownloadResource(server.Address("/"), name, {}), 0);
    EXPECT_EQ(ReadFile(folder_ + "/" + name), book_);
  }
  EXPECT_EQ(ReadFile(victim + "1"), "precious");
  EXPECT_EQ(ReadFile(victim + "2"), "precious");
  EXPECT_FALSE(fs::exists(victim + "3"));
}

TEST_F(Downloads, ProgressMayBeAskedForWhileADownloadRuns) {
  ScriptedServer server([&](const Request&) { return Reply{Answer(200, book_), {}}; });
  std::atomic<bool> over{false};
  std::thread watcher([&] {
    while (!over) {
      bool active = false;
      std::string name;
      int total = -1;
      int done = -1;
      downloader_.GetProgress(&active, &name, &total, &done);
      EXPECT_LE(done, 300'000);
      EXPECT_TRUE(total == 0 || total == 300'000);
      EXPECT_EQ(active ? name : "b.epub", "b.epub");
      downloader_.GetStatusInfo();
      downloader_.GetSavedPath();
    }
  });
  int done_in_callback = 0;
  for (int i = 0; i < 5; ++i) {
    const auto ask = [&](int) {
      downloader_.GetProgress(nullptr, nullptr, nullptr, &done_in_callback);
    };
    EXPECT_EQ(downloader_.DownloadResource(server.Address("/"), "b.epub", ask), 0);
  }
  over = true;
  watcher.join();
  EXPECT_EQ(done_in_callback, 300'000);
  bool active = true;
  downloader_.GetProgress(&active, nullptr, nullptr, nullptr);
  EXPECT_FALSE(active);
}

TEST_F(Downloads, TheLogTellsWhyOnceAndNoSecret) {
  ScriptedServer server([&](const Request&) { return Reply{Answer(403, ""), {}}; });
  const std::string address =
      "http://anna:hidden1@127.0.0.1:" + server.port() + "/hidden2?token=hidden3";
  EXPECT_GT(downloader_.DownloadResource(address, "told.epub", {}), 0);
  const std::string log = Workshop::Instance().Log();
  const std::size_t told = log.find("/told.epub failed: ");
  ASSERT_NE(told, std::string::npos) << log;
  EXPECT_EQ(log.find("/told.epub failed: ", told + 1), std::string::npos);
  EXPECT_EQ(log.find("hidden"), std::string::npos) << log;
}

}  // namespace
