// A Claude Desktop connection through the program's local operations: previewed,
// applied (by hand, as the apply leaves a home and its backup), and restored
// after the user changed both merged files.
#include <gtest/gtest.h>

#include "agents/local_dispatcher.h"
#include "core/path_components.h"
#include "support/hand_made_backup.h"
#include "support/local_request_of.h"
#include "support/program_handlers.h"
#include "support/temp_dir.h"

namespace tavro::agents::claude_desktop {
namespace {

using testing::HandMadeBackup;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(ClaudeDesktopConnection, PreviewedAppliedAndRestoredThroughTheProgramsOperations) {
  TempDir tmp;
  testing::ProgramTable program;
  HandMadeBackup backup(tmp, "connection", "claude-desktop");
  const std::filesystem::path& home = backup.home();
  write_file(home / "claude_desktop_config.json", R"({"theme": "dark"})");
  // The selected profile is the user's own, and an entry named Tavro is already listed second, so
  // the restore has a selection and a position to bring back.
  write_file(
      home / "configLibrary" / "_meta.json",
      R"({"appliedId": "11111111-2222-4333-8444-555555555555", "entries": [{"id": "11111111-2222-4333-8444-555555555555", "name": "Work"}, {"id": "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee", "name": "Tavro"}]})");

  const Json payload{{"agentId", "claude-desktop"}, {"home", home.string()},
                     {"model", "claude-opus-4"},    {"models", {"claude-opus-4", "claude-haiku-4"}},
                     {"apiKey", "sk-live"},         {"modelLabels", {{"claude-opus-4", "Opus 4"}}}};
  auto preview =
      dispatch_local_operation(program.handlers, "connection_preview", testing::request_of(payload), backup.data_dir());
  ASSERT_TRUE(preview.ok()) << preview.error();
  EXPECT_EQ(preview->at("agentId"), "claude-desktop");
  // One change each for the settings, the index and a new profile.
  ASSERT_EQ(preview->at("changes").size(), 3u);

  std::string profile_id;
  {
    // The plan is reached through the engine's locked table, so the block keeps the guard just as
    // long as the plan pointer is in use.
    auto table = program.engine.plan_lock.lock();
    ASSERT_TRUE(table.ok());
    const engine::ConnectionPlan* plan = (*table)->find(preview->at("planId").get<std::string>());
    ASSERT_NE(plan, nullptr);
    for (const auto& change : plan->files) {
      // It stays empty for a file the plan creates, which is how the backup tells a new file from
      // a replaced one.
      std::optional<std::string> before;
      if (std::filesystem::exists(change.path)) before = read_file(change.path);
      backup.add_file(path_below(change.path, home)->string(), before,
                      std::get<engine::WholeContent>(change.content).bytes);
      // The new profile's name is its id and is not known beforehand, so it is read from the one
      // planned library file that is not the index.
      if (change.path.parent_path().filename() == "configLibrary" && change.path.filename() != "_meta.json") {
        profile_id = change.path.stem().string();
      }
    }
  }
  backup.write();
  const Json profile = Json::parse(read_file(home / "configLibrary" / (profile_id + ".json")));
  EXPECT_EQ(profile.at("inferenceGatewayBaseUrl"), testing::kTestGatewayOrigin);
  // Opus takes its label from modelLabels. Haiku has none there and falls back to its own id.
  EXPECT_EQ(profile.at("inferenceModels"),
            (Json::array({Json{{"labelOverride", "Opus 4"}, {"name", "claude-opus-4"}},
                          Json{{"labelOverride", "claude-haiku-4"}, {"name", "claude-haiku-4"}}})));

  // The user's own changes after connecting.
  Json settings = Json::parse(read_file(home / "claude_desktop_config.json"));
  // With this edit the settings no longer match what the apply wrote, so putting the old copy back
  // would lose "locale". The restore has to merge.
  settings["locale"] = "en-GB";
  write_file(home / "claude_desktop_config.json", settings.dump(2));
  Json index = Json::parse(read_file(home / "configLibrary" / "_meta.json"));
  index["entries"].push_back(Json{{"id", "66666666-7777-4888-8999-000000000000"}, {"name", "Home"}});
  write_file(home / "configLibrary" / "_meta.json", index.dump());

  auto restored = dispatch_local_operation(program.handlers, "connection_restore",
                                           testing::request_of(Json{{"backupId", backup.id()}}), backup.data_dir());
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(restored->at("restored"), true);
  // The mode key added by the connection is gone, while the later "locale" stays.
  EXPECT_EQ(read_file(home / "claude_desktop_config.json"), "{\n  \"locale\": \"en-GB\",\n  \"theme\": \"dark\"\n}");
  // The connected list was Work, the new profile, Home. Without the new profile it is Work, Home,
  // and the earlier Tavro entry returns to position 1, between them.
  EXPECT_EQ(Json::parse(read_file(home / "configLibrary" / "_meta.json")),
            Json::parse(R"({"appliedId": "11111111-2222-4333-8444-555555555555", "entries": [
                {"id": "11111111-2222-4333-8444-555555555555", "name": "Work"},
                {"id": "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee", "name": "Tavro"},
                {"id": "66666666-7777-4888-8999-000000000000", "name": "Home"}]})"));
  // The profile was new and is unchanged since, so the restore deletes it.
  EXPECT_FALSE(std::filesystem::exists(home / "configLibrary" / (profile_id + ".json")));
}

}  // namespace
}  // namespace tavro::agents::claude_desktop
