/*
 * Tests the download command, from the pacing of its progress messages to the package it keeps.
 * publish() puts a signed package and its release document on the fake site, download() runs the
 * command with a progress channel, and the test then reads stored(), the recorded messages and the
 * site's request log. The pending_download lock guards the kept package; a download takes it
 * before its first request and refuses at once when it is held. The pacer reads
 * services_.updater.progress_clock, which stands still here unless a test replaces it.
 */
#include "shell/update_download.h"

#include <future>
#include <thread>

#include "platform/minisign.h"
#include "update_fixture.h"

namespace tavro::shell {
namespace {

using namespace std::chrono_literals;
using testing::SiteAnswer;

// Equals package_name("0.2.0") on Linux, so publish() without a file name serves the package at
// this same path. Tests that replace or count the package through kArchive rely on that.
const std::string kArchive = "tavro-connect-0.2.0-linux-x86_64.tar.gz";
// A second spelling of the file name that the download accepts as well.
const std::string kOtherArchive = "Tavro_Connect-0.2.0-linux-x86_64.tar.gz";

const std::string kPackage = [] {
  std::string bytes;
  // The pattern repeats every 251 bytes, which does not divide 16,384, so a lost or swapped piece
  // changes the content. The largest product, 199,999 * 7919 = 1,583,792,081, still fits a 32-bit
  // int.
  for (int i = 0; i < 200'000; ++i) bytes += static_cast<char>((i * 7919) % 251);
  return bytes;
}();

// A clock that moves on by a fixed step every time it is read.
class SteppingClock final : public Clock {
 public:
  explicit SteppingClock(std::chrono::milliseconds step) : step_(step) {}
  // Adds the step before answering, so the first reading is already one step past the start and
  // two readings in a row differ by exactly one step. The members are mutable because now() is
  // const.
  time_point now() const override {
    std::lock_guard lock(mutex_);
    now_ += step_;
    return now_;
  }

 private:
  std::chrono::milliseconds step_;
  mutable std::mutex mutex_;
  mutable time_point now_{std::chrono::seconds(1'800'000'000)};
};

TEST(ProgressPacer, FirstPieceThenEvery120MillisecondsAndTheLastOfAKnownSize) {
  struct Piece {
    std::chrono::nanoseconds after;  // since the previous piece
    std::uint64_t received;
    bool message;
  };
  struct Case {
    const char* what;
    std::optional<std::uint64_t> total;
    std::vector<Piece> pieces;
  };
  // In the first case the pieces arrive at 0, 50, 119 and 120 ms, and only the first and the last
  // of these are reported. Counting starts again at 120 ms: the next piece is 1 ns short of
  // another 120 ms and stays silent, the one after it is due.
  const Case cases[] = {
      {"spacing counts from the last message",
       100,
       {{0ns, 10, true},
        {50ms, 20, false},
        {69ms, 30, false},
        {1ms, 40, true},
        {119'999'999ns, 50, false},
        {1ns, 60, true}}},
      {"the last piece of a known size always goes", 100, {{0ns, 60, true}, {1ms, 100, true}}},
      {"a single piece that is the whole package gives one message", 100, {{0ns, 100, true}}},
      {"without a size the last piece waits for its turn", std::nullopt, {{0ns, 60, true}, {1ms, 100, false}}},
      {"without a size time alone decides",
       std::nullopt,
       {{0ns, 1, true}, {120ms, 2, true}, {119ms, 3, false}, {1ms, 4, true}}},
  };
  for (const auto& c : cases) {
    // The pacer remembers its last message, so each case needs a new one.
    ManualClock clock;
    ProgressPacer pacer(clock);
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      // The cast cuts off fractions, so the 1 ns steps need a system clock that ticks in
      // nanoseconds, as the one of libstdc++ does.
      clock.advance(std::chrono::duration_cast<std::chrono::system_clock::duration>(c.pieces[i].after));
      EXPECT_EQ(pacer.after_piece(c.pieces[i].received, c.total), c.pieces[i].message) << c.what << ", piece " << i;
    }
  }
}

TEST(DownloadProgress, IsWrittenInFieldOrderWithANullTotal) {
  EXPECT_EQ(download_progress_json(5, 10).dump(), R"({"received":5,"total":10})");
  EXPECT_EQ(download_progress_json(5, std::nullopt).dump(), R"({"received":5,"total":null})");
  platform::HttpResponseHead head;
  // Only plain digits that fit 64 bits count as a length. Signs and trailing letters are refused,
  // and the twenty nines exceed the largest value, 18446744073709551615. Zero is a known length,
  // not a missing one.
  for (const auto& [value, length] :
       std::vector<std::pair<std::string, std::optional<std::uint64_t>>>{{"1234", 1234},
                                                                         {"0", 0},
                                                                         {"", std::nullopt},
                                                                         {"12a", std::nullopt},
                                                                         {"-1", std::nullopt},
                                                                         {"+5", std::nullopt},
                                                                         {"99999999999999999999", std::nullopt}}) {
    head.headers = {{"content-length", value}};
    EXPECT_EQ(announced_length(head), length) << value;
  }
  head.headers.clear();
  EXPECT_EQ(announced_length(head), std::nullopt);
}

class UpdateDownloadTest : public UpdateCommandsTest {
 protected:
  // Reads channel 7, the number that kChannel names and responder() opens.
  static std::vector<Json> messages(const testing::RecordingResponder& recording) {
    std::vector<Json> out;
    for (const auto& text : recording.messages(7)) out.push_back(Json::parse(text));
    return out;
  }
  // Describes only how the package is delivered; publish() fills in the body. The four pieces
  // cover 65,536 of the 200,000 bytes of kPackage, so the first piece is never the whole package.
  static SiteAnswer in_pieces(bool content_length, std::chrono::milliseconds pause = 0ms) {
    SiteAnswer answer;
    answer.content_length = content_length;
    answer.pieces = {16'384, 16'384, 16'384, 16'384};
    answer.pause = pause;
    return answer;
  }
};

TEST_F(UpdateDownloadTest, DownloadsVerifiesAndKeepsThePackageWithProgress) {
  const auto signature = publish("0.2.0", kPackage, kArchive, std::nullopt, in_pieces(true));
  auto recording = responder();
  expect_null(download("0.2.0", recording));

  auto kept = stored();
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->version, "0.2.0");
  EXPECT_EQ(kept->signature, signature);
  EXPECT_EQ(kept->bytes, kPackage);
  EXPECT_EQ(kept->download_url, package_url("0.2.0", kArchive));

  // The clock never moved: the first piece and the last one of the known size.
  const auto sent = messages(*recording);
  // The pieces in between are received but not reported, because no time passes on the clock after
  // the first message.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_GT(sent[0]["received"].get<std::uint64_t>(), 0u);
  EXPECT_LT(sent[0]["received"].get<std::uint64_t>(), kPackage.size());
  EXPECT_EQ(recording->messages(7).back(), R"({"received":)" + std::to_string(kPackage.size()) + R"(,"total":)" +
                                               std::to_string(kPackage.size()) + "}");

  const auto requests = site_->requests();
  // The document comes first and the package second. The download looks at the document itself,
  // even when a check has run before.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].target, package_path("0.2.0", kArchive));
  EXPECT_EQ(requests[1].header("Accept"), "application/octet-stream");
}

TEST_F(UpdateDownloadTest, WithoutALengthEveryMessageHasANullTotal) {
  publish("0.2.0", kPackage, kOtherArchive, std::nullopt, in_pieces(false));
  SteppingClock clock(120ms);  // every piece is due
  // services_ keeps the address of a local, so no download may still be running when this test
  // body ends.
  services_.updater.progress_clock = &clock;
  auto recording = responder();
  expect_null(download("0.2.0", recording));

  const auto sent = messages(*recording);
  ASSERT_GE(sent.size(), 2u);
  std::uint64_t previous = 0;
  // Each message carries the running sum and not the size of its piece, so the values must grow
  // and end at the full size.
  for (const auto& message : sent) {
    EXPECT_TRUE(message["total"].is_null()) << message.dump();
    EXPECT_GT(message["received"].get<std::uint64_t>(), previous);
    previous = message["received"].get<std::uint64_t>();
  }
  EXPECT_EQ(previous, kPackage.size());
  EXPECT_EQ(stored()->bytes, kPackage);
}

TEST_F(UpdateDownloadTest, WithoutALengthAndAStillClockOnlyTheFirstPieceIsReported) {
  publish("0.2.0", kPackage, kOtherArchive, std::nullopt, in_pieces(false, 20ms));
  auto recording = responder();
  expect_null(download("0.2.0", recording));
  const auto sent = messages(*recording);
  // Without a total the command cannot know that a piece is the last one, so the end of the
  // package gets no message of its own.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0]["total"].is_null());
  EXPECT_LT(sent[0]["received"].get<std::uint64_t>(), kPackage.size());
}

TEST_F(UpdateDownloadTest, TheSameReleaseAgainAnswersAtOnceWithoutFetchingIt) {
  publish("0.2.0", kPackage);
  expect_null(download("0.2.0"));
  // Clears the request log, so the counts below cover the second download only.
  site_->reset();
  const auto kept = stored();
  // Repeats the signature of the kept package word for word; another signature text would make the
  // command fetch the package again.
  site_->serve(latest_path(),
               SiteAnswer::json(
                   {{"version", "0.2.0"},
                    {"platforms", {{"linux-x86_64", {{"url", kept->download_url}, {"signature", kept->signature}}}}}}));

  auto recording = responder();
  expect_null(download("0.2.0", recording));
  EXPECT_TRUE(recording->messages(7).empty());
  EXPECT_EQ(site_->requests_for(latest_path()), 1u);
  EXPECT_EQ(site_->requests().size(), 1u);  // the package was not fetched again
  EXPECT_EQ(stored()->bytes, kPackage);
}

TEST_F(UpdateDownloadTest, ANewSignatureOrVersionReplacesTheStoredPackage) {
  publish("0.2.0", kPackage);
  expect_null(download("0.2.0"));
  // Other bytes give another signature, and that alone marks the kept package as outdated although
  // the version stays 0.2.0.
  const std::string rebuilt = kPackage + "rebuilt";
  const auto signature = publish("0.2.0", rebuilt);  // same version, new signature
  expect_null(download("0.2.0"));
  EXPECT_EQ(stored()->bytes, rebuilt);
  EXPECT_EQ(stored()->signature, signature);

  publish("0.3.0", "zero three");
  expect_null(download("0.3.0"));
  EXPECT_EQ(stored()->version, "0.3.0");
}

TEST_F(UpdateDownloadTest, AFailedDownloadKeepsNothingAndTellsWhy) {
  publish("0.2.0", kPackage);
  // Keeps a package first, so the first case can show that a failing download also drops what was
  // there before.
  expect_null(download("0.2.0"));

  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* code;
  };
  // In the two cases about the version the signature does fit the bytes. The signed comment has to
  // name the offered version too, or a correctly signed older package could pass as the new
  // release.
  const Case cases[] = {
      {"a package that does not match its signature",
       [&] {
         // Another signature text than the stored one's, so the package is fetched again.
         publish("0.2.0", kPackage, kArchive, "timestamp:2\tversion:0.2.0");
         std::string tampered = kPackage;
         // Flips one bit and leaves the length alone, so nothing but the signature can reveal the
         // change.
         tampered[5000] = static_cast<char>(tampered[5000] ^ 0x20);
         SiteAnswer answer;
         answer.body = tampered;
         // Has to follow publish(), which serves the intact package at this same path.
         site_->serve(package_path("0.2.0", kArchive), answer);
       },
       "updateSignature"},
      {"a signature naming another version",
       [&] { publish("0.2.0", kPackage + "x", kOtherArchive, comment_for("0.1.9")); }, "updateSignature"},
      {"a signature without a version", [&] { publish("0.2.0", kPackage + "y", kOtherArchive, "timestamp:1"); },
       "updateSignature"},
      {"a package that is not there",
       [&] {
         publish("0.2.0", kPackage + "z");
         site_->serve(package_path("0.2.0", kArchive), SiteAnswer::json({}, 404));
       },
       "updateNetwork"},
      {"a package that breaks off",
       [&] {
         SiteAnswer broken;
         broken.break_after = 1000;
         publish("0.2.0", kPackage + "w", kArchive, std::nullopt, broken);
       },
       "updateNetwork"},
  };
  for (const auto& c : cases) {
    c.arrange();
    expect_code(download("0.2.0"), c.code);
    EXPECT_FALSE(stored().has_value()) << c.what;  // the earlier package was dropped before downloading
  }
}

TEST_F(UpdateDownloadTest, AnotherVersionOrNoReleaseIsAChange) {
  publish("0.2.0", kPackage);
  // The version asked for has to equal the offered one as text, so neither 0.1.99 nor v0.2.0
  // matches 0.2.0.
  expect_code(download("0.1.99"), "updateChanged");
  expect_code(download("v0.2.0"), "updateChanged");
  // Offers the running version, which is no update. A release that has gone is answered like one
  // that was replaced, while a document that cannot be fetched stays a network failure.
  site_->serve(latest_path(), SiteAnswer::json({{"version", "0.1.46"}, {"url", "u"}, {"signature", "s"}}));
  expect_code(download("0.2.0"), "updateChanged");
  EXPECT_EQ(site_->requests_for(package_path("0.2.0", kArchive)), 0u);
  site_->serve(latest_path(), SiteAnswer::json({}, 500));
  expect_code(download("0.2.0"), "updateNetwork");
}

TEST_F(UpdateDownloadTest, ADownloadHeldByAnotherIsBusyAtOnce) {
  publish("0.2.0", kPackage);
  {
    // The test itself holds the lock that downloading and installing share. It is released at the
    // end of this block, before the next download needs it.
    auto held = updates_->pending_download->try_lock();
    ASSERT_TRUE(held.has_value());
    expect_code(download("0.2.0"), "updateBusy");
    expect_code(install("0.2.0"), "updateBusy");
  }
  EXPECT_TRUE(site_->requests().empty());

  // Two at once: one downloads, the other is refused while it runs.
  publish("0.2.0", kPackage, kArchive, std::nullopt, in_pieces(true, 300ms));
  auto first = std::async(std::launch::async, [&] { return download("0.2.0"); });
  // Waits up to 500 * 10 ms = 5 s for the package request. Once the site has seen it, the first
  // download is certain to hold the lock, so the second call cannot win the race.
  for (int i = 0; i < 500 && site_->requests_for(package_path("0.2.0", kArchive)) == 0; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  expect_code(download("0.2.0"), "updateBusy");
  expect_null(first.get());
}

TEST_F(UpdateDownloadTest, APageThatStoppedListeningDoesNotStopTheDownload) {
  publish("0.2.0", kPackage, kArchive, std::nullopt, in_pieces(true));
  // Its channel refuses each message, so the result has to come from the download and not from the
  // reporting.
  auto closed = std::make_shared<ClosedChannelResponder>();
  expect_null(download("0.2.0", closed));
  EXPECT_EQ(stored()->bytes, kPackage);
}

TEST_F(UpdateDownloadTest, TheArgumentsAreDecodedFirst) {
  publish("0.2.0", kPackage);
  // Goes through call() because download() fills in both arguments.
  auto answer = call(&app_update_download, Json{{"version", "0.2.0"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "invalid args `progress` for command `app_update_download`: missing required key progress");
  answer = call(&app_update_download, Json{{"version", 2}, {"progress", kChannel}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            "invalid args `version` for command `app_update_download`: invalid type: number, expected a string");
  EXPECT_TRUE(site_->requests().empty());
}

TEST(UpdateKey, TheCompiledKeyIsAMinisignKeyFileInBase64) {
  const auto context = config::build_app_context();
  ASSERT_TRUE(context);
  // 152 base64 characters hold at most 114 bytes. The fixture uses a key pair of its own, so the
  // compiled setting is read here from the real context.
  EXPECT_EQ(context->updater.pubkey.size(), 152u);
  const auto key_file = platform::decode_base64(context->updater.pubkey);
  ASSERT_TRUE(key_file.has_value());
  EXPECT_TRUE(platform::parse_minisign_public_key(*key_file));
}

}  // namespace
}  // namespace tavro::shell
