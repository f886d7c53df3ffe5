// The saved-session store over real files, with the machine's real protection
// (the test session's Secret Service) under an application name of this test's own.
#include "gateway/dpapi_session_store.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "gateway/saved_session_form.h"
#include "platform/file_lock.h"
#include "support/temp_dir.h"
#include "support/test_data_protection.h"

namespace tavro::gateway {
namespace {

using testing::read_file;
using testing::write_file;

using testing::permissions_of;

GatewaySession session_of(const std::string& token, const std::string& user_id) {
  return GatewaySession{token, Json{{"userId", user_id}, {"email", user_id + "@example.com"}}};
}

// Each test starts with one store object and makes more with instance(). What an object has read
// or written is remembered by that object alone, while the directory and the protection are common
// to all, so one process can play several running programs.
class SessionStoreTest : public ::testing::Test {
 protected:
  // Another running instance of the program: its own store object, same directory, same user.
  std::unique_ptr<DpapiSessionStore> instance() { return std::make_unique<DpapiSessionStore>(dir_, protection_); }

  std::filesystem::path file() const { return dir_ / "session.dpapi"; }

  // What the file holds, opened.
  std::string plain_file() {
    auto opened = protection_->unprotect(read_file(file()));
    EXPECT_TRUE(opened.ok());
    return opened ? *opened : std::string();
  }

  // Seals any text with the fixture's own protection, past the store. The store can then open the
  // file, so a refusal is about the form of the text.
  void write_sealed(const std::string& plain) { write_file(file(), *protection_->protect(plain)); }

  // The token a fresh instance finds, or the store's error kind as text.
  std::string loaded_token() {
    // A new instance has nothing remembered, so the answer comes from the file, and what store_
    // remembers stays as it was. "(none)" keeps a file without a session apart from a session
    // whose token is empty.
    auto loaded = instance()->load_session();
    if (!loaded) return store_error_code(loaded.error());
    return loaded->has_value() ? (*loaded)->token : "(none)";
  }

  std::vector<std::string> directory_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempDir root_;
  // Members are set up in the order they are declared. instance() reads dir_ and protection_, so
  // store_ has to stay below both, and dir_ below root_.
  std::filesystem::path dir_ = root_ / "data" / "ai.tavro.test";
  std::shared_ptr<platform::DataProtection> protection_ = testing::test_data_protection();
  std::unique_ptr<DpapiSessionStore> store_ = instance();
};

TEST_F(SessionStoreTest, ASaveWritesTheTokenAndTheKeptUserMembersProtectedAndPrivate) {
  // avatar and the user's inner token are to be dropped, while nickname stays although it is null.
  // The quotes in the outer token check its escaping.
  GatewaySession session{"tok \"1\"", Json::parse(R"({"userId":"u-1","email":"a@b.c","avatar":"x.png","status":3,
      "nickname":null,"roleType":{"r":[1]},"personalAccountEnabled":true,"token":"inner"})")};
  ASSERT_TRUE(store_->save_session_always(session).ok());
  EXPECT_EQ(read_file(file()).find("tok"), std::string::npos);
  EXPECT_EQ(plain_file(),
            R"({"token":"tok \"1\"","user":{"email":"a@b.c","nickname":null,"personalAccountEnabled":true,)"
            R"("roleType":{"r":[1]},"status":3,"userId":"u-1"}})");
  EXPECT_EQ(permissions_of(dir_), 0700u);
  EXPECT_EQ(permissions_of(file()), 0600u);
  EXPECT_EQ(permissions_of(dir_ / "session.lock"), 0600u);
  EXPECT_EQ(directory_entries(), (std::vector<std::string>{"session.dpapi", "session.lock"}));  // no temporary left

  ASSERT_TRUE(store_->save_session_always(GatewaySession{"t", Json("not an object")}).ok());
  EXPECT_EQ(plain_file(), R"({"token":"t","user":{}})");

  auto loaded = instance()->load_session();
  ASSERT_TRUE(loaded.ok());
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ((*loaded)->token, "t");
  EXPECT_EQ((*loaded)->user, Json::object());
}

TEST_F(SessionStoreTest, ReadingAcceptsBothFormsInAnyOrderAndRefusesRepeatsAsCorrupt) {
  // Two forms are read: an object with token and user in either order, and an array of exactly
  // these two, token first. Unknown members of the object are passed over.
  const std::pair<std::string, std::string> readable[] = {
      {R"({"user":{"userId":"u"},"token":"t1"})", "t1"},
      {R"( {"token":"t2","extra":[1],"user":null} )", "t2"},
      {"[\"t3\",{\"userId\":\"u\"}]\n", "t3"},
      {R"({"token":"t4","user":{"a":1,"a":2},"x":1,"x":2})", "t4"},  // only token and user may not repeat
      {R"({"token":"","user":5})", ""},  // what the user and token hold is the slot's business
  };
  for (const auto& [text, token] : readable) {
    write_sealed(text);
    EXPECT_EQ(loaded_token(), token) << text;
  }
  // The rules broken here are a repeated or absent member, a token that is no string, an array of
  // the wrong length, text after the value, a bare word or string, and a byte that is not UTF-8.
  for (const char* text : {R"({"token":"t","token":"t","user":{}})", R"({"token":"t","user":{},"user":{}})",
                           R"({"token":"t"})", R"({"user":{}})", R"({"token":5,"user":{}})", R"({})", R"(["t"])",
                           R"(["t",{},1])", R"([5,{}])", R"({"token":"t","user":{}} x)", R"({"token":"t","user":{}}{})",
                           "token", "\"t\"", "{\"token\":\"\xFF\",\"user\":{}}"}) {
    write_sealed(text);
    EXPECT_EQ(loaded_token(), "session_store_corrupt") << text;
  }
  // Not protected at all, or protected with another key: corrupt, and left in place.
  write_file(file(), R"({"token":"t","user":{}})");
  EXPECT_EQ(loaded_token(), "session_store_corrupt");
  // A second call to test_data_protection() seals with a key unlike the fixture's, so this is a
  // well-formed session that the store cannot open.
  const std::string foreign = *testing::test_data_protection()->protect(R"({"token":"t","user":{}})");
  write_file(file(), foreign);
  EXPECT_EQ(loaded_token(), "session_store_corrupt");
  EXPECT_EQ(read_file(file()), foreign);
}

TEST_F(SessionStoreTest, MissingAndEmptyFilesHoldNoSession) {
  auto missing = store_->load_session();
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
  EXPECT_TRUE(store_->clear_session_if_unchanged().ok());
  EXPECT_FALSE(std::filesystem::exists(file()));
  // An unforced save needs a remembered session to compare the file with. The load above found
  // none, so the save is refused and no file appears.
  auto unforced = store_->save_session_if_unchanged(session_of("t", "u"));
  ASSERT_FALSE(unforced.ok());
  EXPECT_EQ(unforced.error(), StoreErrorKind::Error);
  EXPECT_FALSE(std::filesystem::exists(file()));

  std::filesystem::remove_all(root_ / "data");
  ASSERT_TRUE(store_->save_session_always(session_of("t", "u")).ok());  // creates the directory too
  EXPECT_EQ(loaded_token(), "t");

  write_file(file(), "");
  EXPECT_EQ(loaded_token(), "(none)");
  // store_ still remembers "t" from its save above. A new instance, which knows only the empty
  // file, is needed to show that nothing remembered means nothing written.
  auto fresh = instance();
  ASSERT_TRUE(fresh->load_session().ok());
  EXPECT_TRUE(fresh->clear_session_if_unchanged().ok());
  EXPECT_TRUE(std::filesystem::exists(file()));
  EXPECT_EQ(read_file(file()), "");
  EXPECT_EQ(fresh->save_session_if_unchanged(session_of("t", "u")).error(), StoreErrorKind::Error);
}

TEST_F(SessionStoreTest, AClearEmptiesOnlyWhatThisInstanceLastReadOrWrote) {
  ASSERT_TRUE(store_->save_session_always(session_of("t-1", "u-1")).ok());
  ASSERT_TRUE(store_->save_session_if_unchanged(session_of("t-1", "u-1")).ok());
  ASSERT_TRUE(store_->clear_session_if_unchanged().ok());
  EXPECT_EQ(read_file(file()), "");  // emptied, never deleted
  // The cache went with it: nothing more is cleared or saved unforced.
  ASSERT_TRUE(instance()->save_session_always(session_of("t-2", "u-2")).ok());
  // Answers ok although the file holds a session: with nothing remembered there is nothing of its
  // own to empty, and "t-2" stays.
  ASSERT_TRUE(store_->clear_session_if_unchanged().ok());
  EXPECT_EQ(loaded_token(), "t-2");
  EXPECT_EQ(store_->save_session_if_unchanged(session_of("t-1", "u-1")).error(), StoreErrorKind::Error);
}

TEST_F(SessionStoreTest, AnotherInstancesSignInIsNeitherOverwrittenNorEmptied) {
  auto a = instance();
  auto b = instance();
  ASSERT_TRUE(a->save_session_always(session_of("t-a", "u-a")).ok());
  ASSERT_TRUE(b->save_session_always(session_of("t-b", "u-b")).ok());
  const std::string written_by_b = read_file(file());

  // a remembers "t-a" and the file now holds "t-b". The two calls report this differently: the
  // save fails, since its session was not stored, while the clear below succeeds, since a's
  // sign-in is already gone from the file.
  auto unforced = a->save_session_if_unchanged(session_of("t-a", "u-a2"));
  ASSERT_FALSE(unforced.ok());
  EXPECT_EQ(unforced.error(), StoreErrorKind::Error);
  EXPECT_TRUE(a->clear_session_if_unchanged().ok());  // decodes both, finds another token
  EXPECT_EQ(read_file(file()), written_by_b);
  EXPECT_TRUE(b->save_session_if_unchanged(session_of("t-b", "u-b2")).ok());
}

TEST_F(SessionStoreTest, TheSameSignInSavedAgainElsewhereIsStillThisOnesToClear) {
  auto a = instance();
  auto b = instance();
  ASSERT_TRUE(b->save_session_always(session_of("t-1", "u-1")).ok());
  // a has to load here to remember "t-1"; without that its clear would do nothing and the file
  // would stay full.
  ASSERT_TRUE(a->load_session().ok());
  ASSERT_TRUE(b->save_session_always(session_of("t-1", "u-1 renamed")).ok());  // new bytes, same token
  // The token decides whose sign-in it is. Both sides hold "t-1", so the changed user data and the
  // new sealed bytes do not stop the clear.
  ASSERT_TRUE(a->clear_session_if_unchanged().ok());
  EXPECT_EQ(read_file(file()), "");
}

TEST_F(SessionStoreTest, SigningOutEmptiesAFileThatNoLongerOpensWhileTheCachedCopyDoes) {
  ASSERT_TRUE(store_->save_session_always(session_of("t-1", "u-1")).ok());
  std::string damaged = read_file(file());
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x20);
  // Four ways of being unreadable: a damaged seal, no seal, another key's seal, and the right seal
  // around a text that is no session.
  for (const std::string& unreadable :
       {damaged, std::string("garbage"), *testing::test_data_protection()->protect(R"({"token":"t-1","user":{}})"),
        *protection_->protect("not a session")}) {
    // Every round saves again because the clear that ended the last one made store_ forget its
    // session, and with nothing remembered the next clear would leave the file alone.
    ASSERT_TRUE(store_->save_session_always(session_of("t-1", "u-1")).ok());
    write_file(file(), unreadable);
    EXPECT_EQ(loaded_token(), "session_store_corrupt");
    EXPECT_TRUE(store_->clear_session_if_unchanged().ok());
    EXPECT_EQ(read_file(file()), "");
  }
}

TEST_F(SessionStoreTest, LinksAndOtherEntriesInTheFilesPlaceAreStoreErrors) {
  // The link's target exists and is empty. Were the link followed, the load would answer "(none)",
  // so the store error shows that it is not.
  write_file(root_ / "elsewhere", "");
  std::filesystem::create_directories(dir_);
  std::filesystem::create_symlink(root_ / "elsewhere", file());
  EXPECT_EQ(loaded_token(), "session_store_error");
  EXPECT_EQ(store_->save_session_always(session_of("t", "u")).error(), StoreErrorKind::Error);
  EXPECT_EQ(store_->clear_session_if_unchanged().error(), StoreErrorKind::Error);
  EXPECT_EQ(read_file(root_ / "elsewhere"), "");
  std::filesystem::remove(file());
  std::filesystem::create_directory(file());
  EXPECT_EQ(loaded_token(), "session_store_error");
}

TEST_F(SessionStoreTest, EveryOperationWaitsForTheLockFileThatAnotherProcessHolds) {
  ASSERT_TRUE(store_->save_session_always(session_of("t-1", "u-1")).ok());
  auto held = platform::lock_file_exclusive(dir_ / "session.lock", 0600);  // as another instance would
  ASSERT_TRUE(held.ok());
  std::atomic<bool> done{false};
  std::thread other([&] {
    auto cleared = store_->clear_session_if_unchanged();
    EXPECT_TRUE(cleared.ok());
    done = true;
  });
  EXPECT_FALSE(done.load());
  EXPECT_NE(read_file(file()), "");
  *held = platform::LockedFile();
  // Assigning an empty LockedFile drops the lock, and this has to come before the join: the thread
  // ends only after its clear has got the lock.
  other.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(read_file(file()), "");
}

TEST_F(SessionStoreTest, TwoInstancesWorkingAtOnceLeaveOneWholeSessionAndNoTemporaryFile) {
  auto a = instance();
  auto b = instance();
  // Forced saves and loads have to succeed whatever the other thread does. The unforced save may
  // be refused when the other instance wrote in between, so its result is dropped.
  auto work = [](DpapiSessionStore& store, const std::string& token) {
    for (int i = 0; i < 20; ++i) {
      EXPECT_TRUE(store.save_session_always(session_of(token, "u-" + std::to_string(i))).ok());
      EXPECT_TRUE(store.load_session().ok());
      (void)store.save_session_if_unchanged(session_of(token, "v-" + std::to_string(i)));
    }
  };
  std::thread first([&] { work(*a, "t-a"); });
  std::thread second([&] { work(*b, "t-b"); });
  first.join();
  second.join();
  const std::string token = loaded_token();
  EXPECT_TRUE(token == "t-a" || token == "t-b") << token;
  EXPECT_EQ(directory_entries(), (std::vector<std::string>{"session.dpapi", "session.lock"}));
}

TEST(SavedSessionForm, KeptMembersAndTheCompactText) {
  EXPECT_EQ(kept_user_members(Json::parse(R"({"userId":"u","email":"e","avatar":"a","status":1})")),
            Json::parse(R"({"email":"e","status":1,"userId":"u"})"));
  EXPECT_EQ(kept_user_members(Json::array({1})), Json::object());
  EXPECT_EQ(*serialize_saved_session(GatewaySession{"t", Json::parse(R"({"nickname":null,"x":1})")}),
            R"({"token":"t","user":{"nickname":null}})");
  // A token that is not UTF-8 has no JSON text, so the result is an error and not a text with a
  // replaced character.
  EXPECT_FALSE(serialize_saved_session(GatewaySession{"\xFF", Json::object()}).ok());
}

}  // namespace
}  // namespace tavro::gateway
