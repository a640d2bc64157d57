// THttpClient against the nginx update server (authentication, https, progress, a download that
// fails) and against a server inside the test for what nginx cannot be made to do (a transfer
// that stalls, a connection that is reset).
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/Files.h"
#include "platform/Folders.h"
#include "tests/support/RaisedError.h"
#include "tests/support/TempFolder.h"
#include "tests/updater/Harness.h"
#include "updater/Httpclient.h"

namespace {

namespace fs = std::filesystem;

// Each test writes into its own folder below the served root and downloads into its temporary
// folder.
class HttpclientTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    server_ = TestServer();
    ASSERT_FALSE(HasFailure());
    unique_ = fs::path(folder_).filename().string();
    ForceDirectories(server_.root + "/" + unique_);
  }
  void TearDown() override {
    // Only the test's own folder below a served root goes; a SetUp that failed set neither.
    if (!server_.root.empty() && !unique_.empty()) {
      std::error_code ignored;
      fs::remove_all(server_.root + "/" + unique_, ignored);
    }
    TempFolderTest::TearDown();
  }
  std::string Url(const std::string& name, bool tls = false) const {
    return (tls ? "https://127.0.0.1:" + server_.tls_port : "http://127.0.0.1:" + server_.port) +
           "/" + unique_ + "/" + name;
  }
  THttpClient Client() const {
    THttpClient client;
    client.UserName = server_.user;
    client.Password = server_.password;
    return client;
  }
  // The names in the test folder.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // Only the download folder is listed, so any temporary or partial file left beside the target
    // would show. Sorting makes the comparison independent of directory order.
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TTestServer server_;
  std::string unique_;
};

// A server inside the test that sends ten bytes of a hundred and then stalls or drops the
// connection, or that trickles a body of forty bytes one byte every tenth of a second.
class TBrokenServer {
 public:
  TBrokenServer() {
    // Builds the handler for /stall or /reset. Each announces 100 bytes but sends only the first
    // 10.
    auto ten_then = [this](bool stall) {
      return [this, stall](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            100, "application/octet-stream",
            [this, stall](size_t offset, size_t, httplib::DataSink& sink) {
              // The provider is called again at offset 10. Returning false there ends the response
              // with 90 bytes missing, after up to 30 seconds of waiting when stalling.
              if (offset == 0) return sink.write("0123456789", 10);
              if (stall) {
                std::unique_lock<std::mutex> lock(mutex_);
                stopped_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; });
              }
              return false;
            });
      };
    };
    server_.Get("/stall", ten_then(true));
    server_.Get("/reset", ten_then(false));
    // Each call waits 100 ms and then sends one byte, about 10 bytes per second. The 40 bytes
    // therefore take about four seconds, unless the destructor sets done_, which makes the wait
    // end at once and the provider return false.
    server_.Get("/trickle", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(
          40, "application/octet-stream", [this](size_t, size_t, httplib::DataSink& sink) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (stopped_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; }))
              return false;
            return sink.write("t", 1);
          });
    });
    // Binding before the thread starts makes the port known at once, so Url works straight after
    // construction.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~TBrokenServer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Setting done_ under the lock and notifying wakes any waiting provider. Without this, stop
      // and join could wait up to 30 seconds for a stalled response.
      done_ = true;
    }
    stopped_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool done_ = false;
};

}  // namespace

TEST_F(HttpclientTest, AGetStreamsTheBodyIntoTheTargetAndReportsProgress) {
  std::string body(300000, 'x');
  WriteFileBytes(server_.root + "/" + unique_ + "/big file.zlb", body);
  THttpClient client = Client();
  std::vector<int64_t> totals;
  int64_t last = 0;
  int ends = 0;
  client.OnWorkBegin = [&](int64_t total) { totals.push_back(total); };
  client.OnWork = [&](int64_t count) { last = count; };
  client.OnWorkEnd = [&] { ++ends; };
  // The space in the name must be encoded for the request to reach the file.
  client.Get(Url(EncodeUrlPath("big file.zlb")), PathOf("big.zlb"));
  EXPECT_EQ(ReadFileBytes(PathOf("big.zlb")), body);
  // One WorkBegin with the full size, a last Work equal to that size, and one WorkEnd.
  EXPECT_EQ(totals, std::vector<int64_t>{300000});
  EXPECT_EQ(last, 300000);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"big.zlb"});
}

TEST_F(HttpclientTest, AFailedGetLeavesTheFileThatStoodThere) {
  WriteFileBytes(PathOf("setup.zlb"), "good");
  THttpClient client = Client();
  EXPECT_NE(RaisedMessage<EHttpError>([&] {
              client.Get(Url("none.zlb"), PathOf("setup.zlb"));
            }).find("HTTP 404"),
            std::string::npos);
  client.Password = "wrong";
  WriteFileBytes(server_.root + "/" + unique_ + "/setup.zlb", "new");
  EXPECT_NE(RaisedMessage<EHttpError>([&] {
              client.Get(Url("setup.zlb"), PathOf("setup.zlb"));
            }).find("HTTP 401"),
            std::string::npos);
  // Neither the 404 nor the 401 touched the existing target.
  EXPECT_EQ(ReadFileBytes(PathOf("setup.zlb")), "good");
  EXPECT_EQ(Names(), std::vector<std::string>{"setup.zlb"});
}

TEST_F(HttpclientTest, HttpsNeedsACertificateItTrusts) {
  WriteFileBytes(server_.root + "/" + unique_ + "/a.kvl", "secure");
  THttpClient client = Client();
  // Without CaFile the server's self-signed certificate is rejected, and no file is created.
  EXPECT_EQ(RaisedClass([&] { client.Get(Url("a.kvl", true), PathOf("a.kvl")); }), "EHttpError");
  EXPECT_FALSE(FileExists(PathOf("a.kvl")));
  client.CaFile = server_.ca;
  client.Get(Url("a.kvl", true), PathOf("a.kvl"));
  EXPECT_EQ(ReadFileBytes(PathOf("a.kvl")), "secure");
}

TEST_F(HttpclientTest, AStalledOrResetTransferFailsAndKeepsTheOldFile) {
  TBrokenServer broken;
  WriteFileBytes(PathOf("setup.zlb"), "good");
  THttpClient client;
  // The one-second stall limit ends the download long before the server's 30-second wait.
  client.StallSeconds = 1;
  std::string stalled =
      RaisedMessage<EHttpError>([&] { client.Get(broken.Url("/stall"), PathOf("setup.zlb")); });
  EXPECT_NE(stalled.find("antwoordt niet meer"), std::string::npos) << stalled;
  EXPECT_EQ(RaisedClass([&] { client.Get(broken.Url("/reset"), PathOf("setup.zlb")); }),
            "EHttpError");
  EXPECT_EQ(ReadFileBytes(PathOf("setup.zlb")), "good");
  EXPECT_EQ(Names(), std::vector<std::string>{"setup.zlb"});
}

TEST_F(HttpclientTest, ABodyAboveTheLimitIsRefused) {
  WriteFileBytes(server_.root + "/" + unique_ + "/huge.zlb", std::string(100000, 'h'));
  THttpClient client = Client();
  // The 100000-byte body exceeds 1000 bytes, and not even a partial file may remain.
  client.MaxBytes = 1000;
  EXPECT_EQ(RaisedClass([&] { client.Get(Url("huge.zlb"), PathOf("huge.zlb")); }), "EHttpError");
  EXPECT_TRUE(Names().empty());
}

TEST_F(HttpclientTest, ATricklingServerFailsOnTheMinimumSpeedOrTheOverallBound) {
  TBrokenServer broken;
  WriteFileBytes(PathOf("setup.zlb"), "good");
  struct {
    const char* name;
    long stall_seconds;
    long minimum_speed;
    long timeout_seconds;
    const char* expected;
  } cases[] = {
      {"too slow", 1, 100, 3600, "niet meer snel genoeg (minder dan 100 bytes per seconde"},
      {"too long", 3600, 1, 2, "duurt langer dan 2 seconden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    THttpClient client;
    client.StallSeconds = c.stall_seconds;
    client.MinimumSpeed = c.minimum_speed;
    client.TimeoutSeconds = c.timeout_seconds;
    std::string message =
        RaisedMessage<EHttpError>([&] { client.Get(broken.Url("/trickle"), PathOf("setup.zlb")); });
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    EXPECT_EQ(ReadFileBytes(PathOf("setup.zlb")), "good");
    EXPECT_EQ(Names(), std::vector<std::string>{"setup.zlb"});
  }
}
