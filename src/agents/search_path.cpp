/*
 * Builds one ordered folder list from the environment, the registry and known install folders, and
 * uses it both to find a program and to fill a child's PATH. The order of the appends is the
 * search priority, so moving a source changes which of two same-named programs is found. Relative
 * entries stay in the list and are dropped only by the two functions that use it. Each of those
 * builds the list afresh, so a lookup and the command made after it can see different values if
 * the environment changes in between.
 */
#include "agents/search_path.h"

#include <re2/re2.h>

#include "core/unicode.h"
#include "platform/executable_lookup.h"
#include "platform/files.h"
#include "platform/known_folders.h"

namespace tavro::agents {
namespace {

using platform::RegistryRoot;

// Bounds the repeated expansion: a value that refers to itself, such as A set to "x%A%", would
// otherwise grow at each pass and never settle.
constexpr int kExpansionPasses = 8;

constexpr std::string_view kUserEnvironmentKey = "Environment";
constexpr std::string_view kMachineEnvironmentKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

void append_list(ExtendedSearchPath& path, std::string_view text) {
  for (std::string& entry : platform::split_search_path_list(text)) path.emplace_back(std::move(entry));
}

void append_registry_path(ExtendedSearchPath& path, const AgentEnvironment& environment, RegistryRoot root,
                          std::string_view key) {
  // References are expanded before the text is split, so one whose value holds several folders
  // yields several entries. A missing value adds nothing.
  if (auto value = environment.registry.string_value(root, key, "Path")) {
    append_list(path, expand_env_vars(*value, environment));
  }
}

void append_under(ExtendedSearchPath& path, const Result<std::filesystem::path>& base,
                  std::initializer_list<std::string_view> relatives) {
  // A known folder that cannot be determined drops only its own group; the other sources still
  // count.
  if (!base) return;
  for (const std::string_view relative : relatives) path.push_back(*base / std::string(relative));
}

const RE2& reference_pattern() {
  static const RE2 pattern = [] {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);  // names and text are matched byte by byte
    return RE2("%([^%]+)%", options);
  }();
  return pattern;
}

std::string expand_pass(std::string_view text, const AgentEnvironment& environment) {
  const RE2& pattern = reference_pattern();
  std::string expanded;
  std::size_t position = 0;
  re2::StringPiece groups[2];
  // A match is at least three bytes long, so the position advances each time and the loop ends.
  while (position < text.size() &&
         pattern.Match(re2::StringPiece(text.data(), text.size()), position, text.size(), RE2::UNANCHORED, groups, 2)) {
    const std::size_t start = static_cast<std::size_t>(groups[0].data() - text.data());
    expanded.append(text.substr(position, start - position));
    const auto value = environment.variable(std::string_view(groups[1].data(), groups[1].size()));
    if (value && unicode::is_valid_utf8(*value)) {
      expanded += *value;
    } else {
      // An unset or badly encoded value leaves the reference as written, percent signs included.
      expanded.append(groups[0].data(), groups[0].size());
    }
    // Scanning goes on behind the whole reference, closing percent sign included: in "%A%B%" with
    // only B set, "%A%" is kept and the remaining "B%" no longer matches. Inserted values are not
    // scanned until the next pass.
    position = start + groups[0].size();
  }
  expanded.append(text.substr(position));
  return expanded;
}

}  // namespace

ExtendedSearchPath extended_search_path(const AgentEnvironment& environment) {
  ExtendedSearchPath path;
  if (auto value = environment.variable("PATH")) append_list(path, *value);
  append_registry_path(path, environment, RegistryRoot::CurrentUser, kUserEnvironmentKey);
  append_registry_path(path, environment, RegistryRoot::LocalMachine, kMachineEnvironmentKey);
  for (const std::string_view variable : {"PNPM_HOME", "NVM_SYMLINK", "NVM_HOME"}) {
    if (auto value = environment.nonempty_variable(variable)) path.emplace_back(*value);
  }
  for (const auto& [variable, relative] : {std::pair<std::string_view, std::string_view>{"VOLTA_HOME", "bin"},
                                           {"SCOOP", "shims"},
                                           {"SCOOP_GLOBAL", "shims"}}) {
    // An empty value is ignored, since joining it would give the relative entry "bin" or "shims".
    if (auto value = environment.nonempty_variable(variable))
      path.push_back(std::filesystem::path(*value) / std::string(relative));
  }
  append_under(path, platform::profile_dir(),
               {".local/bin", ".cargo/bin", ".bun/bin", ".volta/bin", ".kimi-code/bin", "scoop/shims"});
  append_under(path, platform::roaming_app_data_dir(), {"npm"});
  append_under(path, platform::local_app_data_dir(),
               {"pnpm", "Volta/bin", "Yarn/bin", "Programs/claude", "Programs/OpenAI/Codex/bin"});
  return path;
}

std::string expand_env_vars(std::string_view text, const AgentEnvironment& environment) {
  std::string current(text);
  for (int pass = 0; pass < kExpansionPasses; ++pass) {
    std::string next = expand_pass(current, environment);
    // Stops as soon as a pass changes nothing. With A set to "%B%" and B to "C:\x", "%A%" becomes
    // "%B%", then "C:\x", and the third pass ends the loop.
    if (next == current) break;
    current = std::move(next);
  }
  return current;
}

std::optional<std::filesystem::path> find_executable(std::string_view name, const AgentEnvironment& environment) {
  for (const std::filesystem::path& entry : extended_search_path(environment)) {
    if (!platform::is_absolute_path(entry.native())) continue;
    // Folder order outranks candidate order: all the names tried in one folder come before the
    // next folder.
    for (const std::filesystem::path& candidate : platform::executable_candidates(entry, name)) {
      if (platform::is_executable_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

platform::ProcessCommand command_with_search_path(const std::filesystem::path& exe,
                                                  const AgentEnvironment& environment) {
  platform::ProcessCommand command{exe, {}, platform::Environment::inherited()};
  std::vector<std::string> entries;
  // A relative entry would be looked up against whatever folder the child works
  // in: the lookup skips such entries, and so does the child's list.
  const auto keep = [&entries](const std::filesystem::path& entry) {
    if (platform::is_absolute_path(entry.native())) entries.push_back(entry.native());
  };
  // The program's own folder goes first, so the helpers beside it are found before namesakes
  // elsewhere.
  keep(exe.parent_path());
  for (const std::filesystem::path& entry : extended_search_path(environment)) keep(entry);
  if (auto joined = platform::join_search_path_list(entries)) command.environment.set("PATH", std::move(*joined));
  return command;
}

}  // namespace tavro::agents
