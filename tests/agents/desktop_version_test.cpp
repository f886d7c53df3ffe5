/*
 * Checks how the version of an installed desktop agent is worked out from the files and registry
 * entries around its executable. Helpers build an install folder and an app.asar archive byte by
 * byte, intact or malformed, and detect_desktop_version is asked for the result. It tries the
 * plain package.json first, then the archive, the Store package, the Uninstall entry and at last
 * the file version that PowerShell reports. A source without a usable version gives way to the
 * next, and metadata_unavailable is the answer when none is left. For the PowerShell step the
 * tests write a small shell script to the place where the program is expected.
 */
#include <gtest/gtest.h>

#include "agents/desktop_discovery.h"
#include "agents/electron_package.h"
#include "agents/version_detection.h"
#include "fakes/fake_registry.h"
#include "formats/asar_archive.h"
#include "support/search_sandbox.h"
#include "support/test_environment.h"

namespace tavro::agents {
namespace {

using platform::RegistryRoot;
using tavro::testing::FakeRegistry;
using tavro::testing::read_file;
using tavro::testing::SearchSandbox;
using tavro::testing::write_file;

constexpr RegistryRoot kUser = RegistryRoot::CurrentUser;
constexpr RegistryRoot kMachine = RegistryRoot::LocalMachine;
const std::string kAppx =
    "Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\Repository\\Packages";
const std::string kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string kUninstallWow = "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The kind tells what the version was read from: "application" for package descriptions and
// Uninstall entries, "package" for the Store and "file" for the executable itself.
VersionInfo desktop_ok(const char* version, const char* source, const char* kind = "application") {
  return VersionInfo::found("desktop", version, source, kind);
}
// Means that the application is there but no source gave a version, unlike not_installed, where
// there is no executable.
const VersionInfo kUnavailable = VersionInfo::missing("desktop", "metadata_unavailable");

std::filesystem::path touch(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  write_file(path, "MZ");
  return path;
}

// Puts the lowest byte first, as the archive's integers are little-endian: 4 becomes 04 00 00 00.
void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An app.asar as Electron lays it out: the prefix (4, h, h - 4, n), the header
// JSON padded to h + 8 bytes, then the members' bytes.
struct AsarLayout {
  // Kept as text rather than as Json, so that a case can hold a header that does not parse.
  std::string header;
  std::string data;
  std::optional<std::uint32_t> magic, header_size, json_size;  // overrides for malformed archives
  std::optional<std::size_t> cut_to;                           // truncates the archive
};

// Leaves the overrides unset, so asar_bytes works out sizes that fit the header.
AsarLayout layout_of(std::string header, std::string data) {
  AsarLayout layout;
  layout.header = std::move(header);
  layout.data = std::move(data);
  return layout;
}

// n is the length of the header JSON and h is 8 plus n rounded up to a multiple of four. For n =
// 10, h is 8 + 12 = 20. The prefix takes 16 bytes and the padded JSON 12, so the members start at
// 28, which is h + 8. The overrides change only the stored numbers and not the real layout, so a
// case is wrong in just the field it sets.
std::string asar_bytes(const AsarLayout& layout) {
  const std::uint32_t n = static_cast<std::uint32_t>(layout.header.size());
  const std::uint32_t h = 8 + ((n + 3) / 4) * 4;
  std::string out;
  put_u32(out, layout.magic.value_or(4));
  put_u32(out, layout.header_size.value_or(h));
  put_u32(out, h - 4);
  put_u32(out, layout.json_size.value_or(n));
  out += layout.header;
  out.resize(h + 8, '\0');
  out += layout.data;
  // Done last, so that the cut counts from the start of the finished archive, prefix included.
  if (layout.cut_to) out.resize(*layout.cut_to);
  return out;
}

// A header with one top-level package.json member placed after some other bytes.
AsarLayout package_archive(const std::string& package, const Json& member_changes = Json::object()) {
  // These 20 bytes push package.json to offset 20. A reader that ignored the offset would get the
  // script text instead of the description.
  const std::string before = "console.log('main');";
  // In an asar header the size is a number but the offset is a decimal string, so the two are
  // written differently here.
  Json member = {{"size", package.size()}, {"offset", std::to_string(before.size())}};
  member.update(member_changes);
  // A null change means that the key is to be absent. update has just written the null into the
  // member, and this loop takes the key out again.
  for (auto it = member_changes.begin(); it != member_changes.end(); ++it) {
    if (it->is_null()) member.erase(it.key());
  }
  const Json header = {{"files", {{"main.js", {{"size", before.size()}, {"offset", "0"}}}, {"package.json", member}}}};
  return layout_of(header.dump(), before + package);
}

const std::string kCodexPackage = R"({"name": "openai-codex-electron", "version": "26.1.0"})";

class DesktopVersion : public ::testing::Test {
 protected:
  // An install in a program folder, as detect_desktop_app finds it.
  std::filesystem::path install(const std::string& folder, const std::string& exe_name) {
    box_.env.set("LOCALAPPDATA", (box_.root / "local").string());
    return touch(box_.root / "local" / "Programs" / folder / exe_name);
  }
  // Both Electron sources lie in this folder: app/package.json and app.asar.
  std::filesystem::path resources(const std::filesystem::path& exe) const { return exe.parent_path() / "resources"; }
  void write_asar(const std::filesystem::path& exe, const AsarLayout& layout) {
    std::filesystem::create_directories(resources(exe));
    write_file(resources(exe) / "app.asar", asar_bytes(layout));
  }
  // Takes the path as given and does no detection, so tests can also ask about executables outside
  // the program folders.
  VersionInfo version_of(const char* agent, const std::filesystem::path& exe) {
    return detect_desktop_version(agent, exe, testing::environment_with(registry_));
  }

  SearchSandbox box_;
  FakeRegistry registry_;
};

// desktop_not_installed_version takes the optional path as detect_desktop_app returns it. Without
// a path the reason is not_installed; with one it goes on to the ordinary version search, which
// finds nothing beside this executable.
TEST_F(DesktopVersion, NotInstalledAndNoSource) {
  EXPECT_EQ(desktop_not_installed_version("codex-desktop", std::nullopt, testing::environment_with(registry_)),
            VersionInfo::missing("desktop", "not_installed"));
  const auto exe = install("Codex", "Codex.exe");
  EXPECT_EQ(desktop_not_installed_version("codex-desktop",
                                          detect_desktop_app("codex-desktop", testing::environment_with(registry_)),
                                          testing::environment_with(registry_)),
            kUnavailable);
}

// The name CODEX is accepted because case does not matter. A description counts only if it names
// the agent asked about, so the same folder gives Claude no version.
TEST_F(DesktopVersion, ThePlainPackageDescription) {
  const auto exe = install("Codex", "Codex.exe");
  std::filesystem::create_directories(resources(exe) / "app");
  write_file(resources(exe) / "app" / "package.json", R"({"name": "CODEX", "version": "26.1.0"})");
  EXPECT_EQ(desktop_not_installed_version("codex-desktop",
                                          detect_desktop_app("codex-desktop", testing::environment_with(registry_)),
                                          testing::environment_with(registry_)),
            desktop_ok("26.1.0", "electron-package"));
  // The same description does not name Claude.
  const auto claude = touch(exe.parent_path() / "Claude.exe");
  EXPECT_EQ(version_of("claude-desktop", claude), kUnavailable);
}

// Names are compared without regard to case but are not trimmed, so a leading blank rules one out.
// productName is consulted when name does not match, be it "x" or the number 7. A leading v is
// dropped from the version: v1.2.3 gives 1.2.3.
TEST_F(DesktopVersion, AcceptedPackageNamesPerAgent) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> names = {
      {"workbuddy", {"workbuddy", "@tencent/workbuddy"}},
      {"claude-desktop", {"claude", "claude-desktop", "@anthropic-ai/claude-desktop"}},
      {"codex-desktop", {"codex", "codex-desktop", "openai-codex-electron", "@openai/codex-desktop"}},
      {"deepseek-harness", {"deepseek harness", "deepseek-harness", "dsh-desktop", "@deepseek/harness-desktop"}},
  };
  for (const auto& [agent, accepted] : names) {
    for (const auto& name : accepted) {
      std::string shouted = name;
      for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(electron_package_version(agent, Json{{"name", shouted}, {"version", "v1.2.3"}}), "1.2.3") << name;
      EXPECT_EQ(electron_package_version(agent, Json{{"name", "x"}, {"productName", name}, {"version", "1.2"}}), "1.2");
    }
    EXPECT_EQ(electron_package_version(agent, Json{{"name", " " + accepted[0]}, {"version", "1.2"}}), std::nullopt);
  }
  EXPECT_EQ(electron_package_version("codex-cli", Json{{"name", "codex"}, {"version", "1.2"}}), std::nullopt);
  // A matching name decides: a bad version there does not fall back to productName.
  EXPECT_EQ(electron_package_version("codex-desktop",
                                     Json{{"name", "codex"}, {"productName", "Codex"}, {"version", "0.0.0"}}),
            std::nullopt);
  // The version has to be text; the JSON number 1.2 is not converted.
  EXPECT_EQ(electron_package_version("codex-desktop", Json{{"name", "codex"}, {"version", 1.2}}), std::nullopt);
  EXPECT_EQ(electron_package_version("codex-desktop", Json{{"name", 7}, {"productName", "codex"}, {"version", "1.2"}}),
            "1.2");
  EXPECT_EQ(electron_package_version("codex-desktop", Json::array({"codex"})), std::nullopt);
}

TEST_F(DesktopVersion, AnUnusablePackageDescriptionGivesWayToTheArchive) {
  const auto exe = install("Codex", "Codex.exe");
  write_asar(exe, package_archive(kCodexPackage));
  std::filesystem::create_directories(resources(exe) / "app");
  // Each description fails in its own way: no JSON, another product's name, the version 0.0.0 and
  // a file above 1 MiB. The last would give 9.9.9 if it were read, so the archive's 26.1.0 shows
  // that the size limit holds.
  for (const std::string& description :
       {std::string("not json"), std::string(R"({"name": "other", "version": "1.0"})"),
        std::string(R"({"name": "codex", "version": "0.0.0"})"),
        R"({"name": "codex", "version": "9.9.9", "pad": ")" + std::string(1'048'576, 'x') + "\"}"}) {
    write_file(resources(exe) / "app" / "package.json", description);
    EXPECT_EQ(version_of("codex-desktop", exe), desktop_ok("26.1.0", "electron-asar")) << description.substr(0, 40);
  }
  // A description of exactly 1 MiB is still read.
  std::string at_limit = R"({"name": "codex", "version": "9.9.9", "pad": ")";
  // The 2 leaves room for the closing quote and brace, so the text ends exactly on the limit.
  at_limit += std::string(1'048'576 - at_limit.size() - 2, 'x') + "\"}";
  ASSERT_EQ(at_limit.size(), 1'048'576u);
  write_file(resources(exe) / "app" / "package.json", at_limit);
  EXPECT_EQ(version_of("codex-desktop", exe), desktop_ok("9.9.9", "electron-package"));
}

// A member is read only if its bytes lie in the archive. "unpacked" must be absent or exactly
// false, so even the text "no" rules it out, and a link is refused although size and offset are
// still present. The executable flag makes no difference.
TEST_F(DesktopVersion, ArchiveMembersThatAreNotReadInPlace) {
  const auto exe = install("Codex", "Codex.exe");
  const std::vector<std::pair<Json, bool>> cases = {
      {Json::object(), true},
      {Json{{"unpacked", false}}, true},
      {Json{{"unpacked", true}}, false},
      {Json{{"unpacked", "no"}}, false},
      {Json{{"link", "../other/package.json"}}, false},
      {Json{{"executable", true}}, true},
  };
  for (const auto& [changes, read] : cases) {
    write_asar(exe, package_archive(kCodexPackage, changes));
    EXPECT_EQ(version_of("codex-desktop", exe), read ? desktop_ok("26.1.0", "electron-asar") : kUnavailable)
        << changes.dump();
  }
}

// Each case spoils an archive that is otherwise readable, and no other source exists in this
// install. The answer therefore has to be metadata_unavailable, not a failure of the whole
// detection.
TEST_F(DesktopVersion, MalformedArchivesAreMetadataUnavailable) {
  const auto exe = install("Codex", "Codex.exe");
  const AsarLayout valid = package_archive(kCodexPackage);
  const std::size_t total = asar_bytes(valid).size();
  std::vector<std::pair<std::string, AsarLayout>> cases;
  // Copies the intact layout and changes the archive around the member. The member helper further
  // down changes the header entry of package.json instead.
  const auto with = [&](std::string name, auto change) {
    AsarLayout layout = valid;
    change(layout);
    cases.emplace_back(std::move(name), std::move(layout));
  };
  with("magic 5", [](AsarLayout& l) { l.magic = 5; });
  with("header size below 8", [](AsarLayout& l) { l.header_size = 7; });
  with("header size above 16 MiB", [](AsarLayout& l) { l.header_size = 16'777'217; });
  // The header ends 8 bytes after the stored size, so a size equal to the whole archive puts its
  // end 8 bytes past the last byte.
  with("header size past the end", [&](AsarLayout& l) { l.header_size = static_cast<std::uint32_t>(total); });
  // The padded length is the most that fits between the prefix and the member data; one byte more
  // reaches into the data.
  with("json longer than the header",
       [&](AsarLayout& l) { l.json_size = static_cast<std::uint32_t>(((l.header.size() + 3) / 4) * 4 + 1); });
  with("json size at the 32-bit maximum", [](AsarLayout& l) { l.json_size = 0xFFFFFFFF; });
  // One byte less cuts off the closing brace, so the header no longer parses.
  with("json cut short", [](AsarLayout& l) { l.json_size = static_cast<std::uint32_t>(l.header.size() - 1); });
  // package.json is the last member, so this takes away just its final byte.
  with("archive cut inside the member", [&](AsarLayout& l) { l.cut_to = total - 1; });
  with("archive of the prefix only", [](AsarLayout& l) { l.cut_to = 16; });
  with("archive shorter than the prefix", [](AsarLayout& l) { l.cut_to = 15; });
  with("empty archive", [](AsarLayout& l) { l.cut_to = 0; });
  const auto member = [&](std::string name, Json changes) {
    cases.emplace_back(std::move(name), package_archive(kCodexPackage, changes));
  };
  member("offset past the end", Json{{"offset", "1000000"}});
  // This is the largest unsigned 64-bit number. It can be parsed, but adding a size to it wraps
  // round to a small value, so a plain comparison of the sum with the archive size would accept
  // it. The next case does not fit into 64 bits at all.
  member("offset that overflows", Json{{"offset", "18446744073709551615"}});
  member("offset beyond 64 bits", Json{{"offset", "99999999999999999999"}});
  member("offset as a number", Json{{"offset", 20}});
  member("offset with a sign", Json{{"offset", "+20"}});
  member("offset empty", Json{{"offset", ""}});
  member("no offset", Json{{"offset", nullptr}});
  member("negative size", Json{{"size", -1}});
  member("fractional size", Json{{"size", 55.0}});
  // The member ends the archive, so a single extra byte already lies outside it.
  member("size past the end", Json{{"size", kCodexPackage.size() + 1}});
  member("size above 1 MiB", Json{{"size", 1'048'577}});
  member("size as text", Json{{"size", "55"}});
  cases.emplace_back("header not JSON", layout_of("{\"files\": ", "x"));
  cases.emplace_back("no files", layout_of(R"({"other": {}})", ""));
  // Only a package.json at the top level describes the application; one inside a folder of the
  // archive is not taken.
  cases.emplace_back("package.json in a folder only",
                     layout_of(R"({"files": {"app": {"files": {"package.json": {"size": 2, "offset": "0"}}}}})", "{}"));
  cases.emplace_back("member is no object", layout_of(R"({"files": {"package.json": "here"}})", ""));
  cases.emplace_back("member holds no JSON", package_archive("not json"));
  for (const auto& [name, layout] : cases) {
    write_asar(exe, layout);
    EXPECT_EQ(version_of("codex-desktop", exe), kUnavailable) << name;
  }
}

// Calls the archive reader directly with a callback that logs each request. The log can show reads
// beyond the stated size, which the returned value alone would not reveal.
TEST_F(DesktopVersion, ArchiveRangesAreCheckedBeforeAnyRead) {
  const std::string bytes = asar_bytes(package_archive(kCodexPackage));
  std::vector<std::pair<std::uint64_t, std::size_t>> reads;
  const formats::ReadAt read_at = [&](std::uint64_t offset, std::span<char> buffer) {
    reads.emplace_back(offset, buffer.size());
    // Compares by subtraction, after making sure that offset is not past the end, so that no sum
    // can overflow.
    if (offset > bytes.size() || buffer.size() > bytes.size() - offset) return false;
    std::copy_n(bytes.data() + offset, buffer.size(), buffer.data());
    return true;
  };
  EXPECT_EQ(formats::asar_package_json(bytes.size(), read_at), kCodexPackage);
  ASSERT_EQ(reads.size(), 3u);
  for (const auto& [offset, size] : reads) EXPECT_LE(offset + size, bytes.size());
  // With a size that claims less than the file holds, nothing is read past it.
  reads.clear();
  // One byte less puts the end of package.json outside the claimed size. The byte does exist in
  // the buffer, so only the log can prove that it was not asked for.
  EXPECT_EQ(formats::asar_package_json(bytes.size() - 1, read_at), std::nullopt);
  for (const auto& [offset, size] : reads) EXPECT_LE(offset + size, bytes.size() - 1);
}

TEST_F(DesktopVersion, StorePackageVersion) {
  const auto exe = touch(box_.root / "WindowsApps" / "OpenAI.Codex" / "app" / "Codex.exe");
  const auto other = touch(box_.root / "elsewhere" / "Codex.exe");
  registry_.set_value(kUser, kAppx + "\\OpenAI.Codex_9.0.0.0_x64__other", "PackageRootFolder",
                      other.parent_path().string());
  registry_.set_value(kUser, kAppx + "\\OpenAI.Codex_0.0.0.0_x64__zero", "PackageRootFolder",
                      (box_.root / "WindowsApps" / "OpenAI.Codex").string());
  registry_.set_value(kUser, kAppx + "\\OpenAI.Codex_1.2.3.0_x64__publisherid", "PackageRootFolder",
                      (box_.root / "WindowsApps" / "OpenAI.Codex").string());
  const VersionInfo store = desktop_ok("1.2.3.0", "windows-store", "package");
  EXPECT_EQ(version_of("codex-desktop", exe), store);
  EXPECT_EQ(codex_store_version(exe, testing::environment_with(registry_)), "1.2.3.0");
  EXPECT_EQ(codex_store_version(other, testing::environment_with(registry_)), "9.0.0.0");
  EXPECT_EQ(codex_store_version(box_.root / "missing" / "Codex.exe", testing::environment_with(registry_)),
            std::nullopt);
  // The same file reached through a link is the same path.
  std::filesystem::create_directory_symlink(box_.root / "WindowsApps", box_.root / "linked");
  EXPECT_EQ(version_of("codex-desktop", box_.root / "linked" / "OpenAI.Codex" / "app" / "Codex.exe"), store);
  // Only the current user's packages count.
  FakeRegistry machine_only;
  machine_only.set_value(kMachine, kAppx + "\\OpenAI.Codex_1.2.3.0_x64__publisherid", "PackageRootFolder",
                         (box_.root / "WindowsApps" / "OpenAI.Codex").string());
  EXPECT_EQ(codex_store_version(exe, testing::environment_with(machine_only)), std::nullopt);
  // A name without a second field has no version.
  FakeRegistry bare;
  bare.set_value(kUser, kAppx + "\\OpenAI.Codex_", "PackageRootFolder",
                 (box_.root / "WindowsApps" / "OpenAI.Codex").string());
  EXPECT_EQ(codex_store_version(exe, testing::environment_with(bare)), std::nullopt);
}

TEST_F(DesktopVersion, UninstallEntryDisplayVersion) {
  const auto exe = touch(box_.root / "Programs" / "Claude" / "Claude.exe");
  const auto other = touch(box_.root / "Other" / "Claude.exe");
  box_.env.set("TAVRO_PROGRAMS", (box_.root / "Programs").string());
  // Belongs elsewhere, has no usable version, then the native view of the machine.
  registry_.set_value(kUser, kUninstall + "\\elsewhere", "DisplayName", "Claude");
  registry_.set_value(kUser, kUninstall + "\\elsewhere", "InstallLocation", other.parent_path().string());
  registry_.set_value(kUser, kUninstall + "\\elsewhere", "DisplayVersion", "5.0.0");
  registry_.set_value(kUser, kUninstallWow + "\\noversion", "DisplayName", "Claude Desktop");
  registry_.set_value(kUser, kUninstallWow + "\\noversion", "InstallLocation", "\"%TAVRO_PROGRAMS%/Claude\"");
  // "latest" is not a version, so this entry is passed over although its folder is right. It wins
  // once it gets 0.13.0 further down.
  registry_.set_value(kUser, kUninstallWow + "\\noversion", "DisplayVersion", "latest");
  registry_.set_value(kMachine, kUninstall + "\\{C1}", "DisplayName", "CLAUDE");
  // No executable lies here, so DisplayIcon is what ties this entry to the path.
  registry_.set_value(kMachine, kUninstall + "\\{C1}", "InstallLocation", (box_.root / "nothing-here").string());
  registry_.set_value(kMachine, kUninstall + "\\{C1}", "DisplayIcon", "\"" + exe.string() + "\",0");
  // The blanks and the v are dropped, which leaves 0.14.2.
  registry_.set_value(kMachine, kUninstall + "\\{C1}", "DisplayVersion", " v0.14.2 ");
  EXPECT_EQ(version_of("claude-desktop", exe), desktop_ok("0.14.2", "windows-uninstall"));
  EXPECT_EQ(version_of("claude-desktop", other), desktop_ok("5.0.0", "windows-uninstall"));
  // The Codex Store version ignores Uninstall entries.
  EXPECT_EQ(codex_store_version(exe, testing::environment_with(registry_)), std::nullopt);
  // A usable version in the WOW6432Node view of the user comes before the machine's.
  registry_.set_value(kUser, kUninstallWow + "\\noversion", "DisplayVersion", "0.13.0");
  EXPECT_EQ(version_of("claude-desktop", exe), desktop_ok("0.13.0", "windows-uninstall"));
}

TEST_F(DesktopVersion, SourcesAreTriedInTheirOrder) {
  const auto exe = touch(box_.root / "Codex" / "Codex.exe");
  box_.env.set("SystemRoot", (box_.root / "Windows").string() + "/");
  SearchSandbox::write_program(box_.root / "Windows/System32/WindowsPowerShell/v1.0/powershell.exe",
                               "echo '{\"product\":\"3.0.0.0\",\"file\":\"3.0.0.0\"}'\n");
  EXPECT_EQ(version_of("codex-desktop", exe), desktop_ok("3.0.0.0", "windows-file", "file"));
  registry_.set_value(kMachine, kUninstallWow + "\\codex", "DisplayName", "OpenAI Codex");
  registry_.set_value(kMachine, kUninstallWow + "\\codex", "InstallLocation", exe.parent_path().string());
  registry_.set_value(kMachine, kUninstallWow + "\\codex", "DisplayVersion", "2.0.0");
  EXPECT_EQ(version_of("codex-desktop", exe), desktop_ok("2.0.0", "windows-uninstall"));
  registry_.set_value(kUser, kAppx + "\\OpenAI.Codex_1.5.0.0_x64__p", "PackageRootFolder", exe.parent_path().string());
  EXPECT_EQ(version_of("codex-desktop", exe), desktop_ok("1.5.0.0", "windows-store", "package"));
  write_asar(exe, package_archive(kCodexPackage));
  EXPECT_EQ(version_of("codex-desktop", exe), desktop_ok("26.1.0", "electron-asar"));
  std::filesystem::create_directories(resources(exe) / "app");
  write_file(resources(exe) / "app" / "package.json", R"({"productName": "Codex", "version": "27.0.0"})");
  EXPECT_EQ(version_of("codex-desktop", exe), desktop_ok("27.0.0", "electron-package"));
}

// The executable has no package description, archive or registry entry, so only the PowerShell
// step can give a version.
class FileVersionProbe : public DesktopVersion {
 protected:
  FileVersionProbe() {
    // The scripts written by these tests call tools such as cat, which have to be found through
    // this path.
    box_.env.set("PATH", "/usr/bin:/bin");
    box_.env.set("SystemRoot", (box_.root / "Windows").string() + "/");
  }
  void install_powershell(const std::string& body) {
    SearchSandbox::write_program(box_.root / "Windows/System32/WindowsPowerShell/v1.0/powershell.exe", body);
  }
  // Initialised after the base class, so box_ is ready, and before the constructor's body runs.
  std::filesystem::path exe_ = touch(box_.root / "App" / "WorkBuddy.exe");
};

// The file's path travels in TAVRO_VERSION_FILE and is not put into the command, so the script
// text is the same for every file. The program here writes down its arguments and that variable.
// It then answers with a UTF-8 byte order mark, blanks around the version and a CRLF ending, which
// the reader has to cope with.
TEST_F(FileVersionProbe, PassesTheScriptAndThePathThroughTheEnvironment) {
  const auto record = box_.root / "record";
  install_powershell("for arg in \"$@\"; do printf '%s\\n' \"$arg\"; done > '" + record.string() +
                     "'\nprintf '%s\\n' \"$TAVRO_VERSION_FILE\" >> '" + record.string() +
                     "'\nprintf '\\357\\273\\277{\"product\":\" 1.4.2.0 \",\"file\":\"1.0.0.0\"}\\r\\n'\n");
  EXPECT_EQ(version_of("workbuddy", exe_), desktop_ok("1.4.2.0", "windows-file", "file"));
  // Fixes the length of the script, so an edit that changes it shows up here.
  EXPECT_EQ(kFileVersionScript.size(), 208u);
  EXPECT_EQ(read_file(record), "-NoLogo\n-NoProfile\n-NonInteractive\n-Command\n" + std::string(kFileVersionScript) +
                                   "\n" + exe_.string() + "\n");
  EXPECT_EQ(kFileVersionScript.find(exe_.string()), std::string_view::npos);
}

TEST_F(FileVersionProbe, FallsBackToTheFileVersionAndThenToNothing) {
  const std::vector<std::pair<std::string, VersionInfo>> cases = {
      {R"j({"product":"1.0.0.0 (win7sp1)","file":"2.0.0.0"})j", desktop_ok("2.0.0.0", "windows-file", "file")},
      {R"({"product":null,"file":"2.0.1"})", desktop_ok("2.0.1", "windows-file", "file")},
      {R"({"product":"","file":""})", kUnavailable},
      {R"j({"product":"1.0.0.0 (win7sp1)"})j", kUnavailable},
      {R"(["1.2.3"])", kUnavailable},
      {"version 1.2.3", kUnavailable},
  };
  for (const auto& [output, expected] : cases) {
    // The quoted EOF keeps the shell from expanding anything in the output.
    install_powershell("cat <<'EOF'\n" + output + "\nEOF\n");
    EXPECT_EQ(version_of("workbuddy", exe_), expected) << output;
  }
  // The output holds a usable version, but a non-zero exit status makes it void.
  install_powershell("echo '{\"product\":\"1.2.3\"}'\nexit 1\n");
  EXPECT_EQ(version_of("workbuddy", exe_), kUnavailable);
}

TEST_F(FileVersionProbe, NoPowerShellFindsNothing) {
  EXPECT_EQ(version_of("workbuddy", exe_), kUnavailable);  // nothing at the path
  box_.env.unset("SystemRoot");                            // C:\Windows: not absolute here
  EXPECT_EQ(version_of("workbuddy", exe_), kUnavailable);
  box_.env.set("SystemRoot", (box_.root / "Windows").string() + "/");
  // Would answer 1.2.3 if it ran. Mode 0644 takes away the right to execute it, so a file at the
  // expected path is not enough.
  install_powershell("echo '{\"product\":\"1.2.3\"}'\n");
  ::chmod((box_.root / "Windows/System32/WindowsPowerShell/v1.0/powershell.exe").c_str(), 0644);
  EXPECT_EQ(version_of("workbuddy", exe_), kUnavailable);
}

}  // namespace
}  // namespace tavro::agents
