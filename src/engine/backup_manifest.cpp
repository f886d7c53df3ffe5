/*
 * Turns a backup manifest into its JSON text and back. Writing fills an ordered object field by
 * field, so the order of the assignments is the order in the file. Reading parses the text, then
 * takes each field through a small reader that checks presence and type and stops at the first
 * error. Paths pass through a pair of functions that undo each other, so paths that are not UTF-8
 * survive the round trip. The entry functions work on one target alone and are also what the whole
 * manifest is built from.
 */
#include "engine/backup_manifest.h"

#include <chrono>
#include <cstdio>
#include <limits>

#include "core/unicode.h"

namespace tavro::engine {
namespace {

// Paths are bytes; the manifest holds text. A path that is UTF-8 is written as
// it is. Any other path is written in an escaped form that gives its bytes back
// exactly, since a restore must find that very file again (a lossy name would
// find no file, or another one).
std::string path_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (unicode::is_valid_utf8(bytes)) return bytes;
  std::string text(kEscapedPathPrefix);
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto escape = [&text](unsigned char byte) {
    text += '%';
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  };
  // Walks the bytes one character at a time, copying valid sequences and escaping the rest. The
  // bytes of "/a%" followed by 0xFF become "path-bytes:/a%25%FF".
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t start = pos;
    // A byte that starts no valid sequence is escaped alone and decoding resumes at the next byte,
    // so valid text after it stays readable.
    if (!unicode::decode_at(bytes, pos)) {
      escape(static_cast<unsigned char>(bytes[pos++]));
    } else if (bytes[start] == '%') {
      // A literal percent sign must be escaped too, or the reader would take it and the two
      // characters after it for an escaped byte.
      escape('%');
    } else {
      text.append(bytes, start, pos - start);
    }
  }
  return text;
}

// Gives the digit's value, or -1 for any other character. Lower-case letters are refused because
// path_text writes upper case only.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path a manifest text names; nothing for an escaped form that is broken.
std::optional<std::filesystem::path> path_of_text(std::string_view text) {
  // Without the prefix the text is the path itself, so a "%" in it is an ordinary character and
  // nothing is decoded.
  if (!text.starts_with(kEscapedPathPrefix)) return std::filesystem::path(std::string(text));
  text.remove_prefix(kEscapedPathPrefix.size());
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    // Both digits must lie inside the text. For a trailing "%4" the test is 2 < 2, so both values
    // become -1 and the whole path is refused rather than cut short.
    const int high = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
    // Skips the two digits; the loop's own step passes the percent sign.
    i += 2;
  }
  return std::filesystem::path(std::move(bytes));
}

OrderedJson optional_text(const std::optional<std::string>& text) {
  return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

}  // namespace

OrderedJson backup_entry_json(const BackupEntry& entry) {
  OrderedJson json = OrderedJson::object();
  json["path"] = path_text(entry.path);
  json["backupName"] = entry.backup_name;
  json["beforeHash"] = optional_text(entry.before_hash);
  json["afterHash"] = optional_text(entry.after_hash);
  json["existed"] = entry.existed;
  json["database"] = entry.database;
  json["state"] = entry.state;
  json["sourceHash"] = optional_text(entry.source_hash);
  // Entries for plain files leave these two keys out altogether, whereas the optional hashes above
  // are written as null when absent.
  if (entry.database) {
    json["beforeContentHash"] = optional_text(entry.before_content_hash);
    json["afterContentHash"] = optional_text(entry.after_content_hash);
  }
  if (entry.restored_hash) json["restoredHash"] = *entry.restored_hash;
  return json;
}

namespace {

// Reads the members of one JSON object, each error naming the member by its
// place in the manifest ("files[1].existed").
class FieldReader {
 public:
  // Keeps a reference to the object, which must outlive the reader. With the prefix "files[1]."
  // the key "existed" is reported as "files[1].existed"; top-level fields use an empty prefix.
  FieldReader(const Json& object, std::string prefix) : object_(object), prefix_(std::move(prefix)) {}

  Result<std::string> text(std::string_view key) const {
    TAVRO_ASSIGN(const Json* value, required(key));
    if (!value->is_string()) return fail(wrong_type(key, "a string"));
    return value->get<std::string>();
  }

  // Missing or null reads as absent.
  Result<std::optional<std::string>> optional_text(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return fail(wrong_type(key, "a string or null"));
    return std::optional<std::string>(value->get<std::string>());
  }

  // Only a missing key gives the empty string; a null or any other non-string value is still an
  // error.
  Result<std::string> text_or_empty(std::string_view key) const {
    if (find(key) == nullptr) return std::string();
    return text(key);
  }

  // Fails in two ways: the field is missing or not a string, or its text has the escape prefix but
  // a broken escape after it.
  Result<std::filesystem::path> path(std::string_view key) const {
    TAVRO_ASSIGN(const std::string written, text(key));
    auto path = path_of_text(written);
    if (!path) return fail("invalid path text for field `" + name_of(key) + "`");
    return std::move(*path);
  }

  Result<bool> boolean(std::string_view key) const {
    TAVRO_ASSIGN(const Json* value, required(key));
    if (!value->is_boolean()) return fail(wrong_type(key, "a boolean"));
    return value->get<bool>();
  }

  // The value is compared at 64 bits before it is narrowed, so 4294967296 is refused instead of
  // wrapping to 0.
  Result<std::uint32_t> unsigned32(std::string_view key) const {
    TAVRO_ASSIGN(const Json* value, required(key));
    // Only an integer written without fraction or exponent: 1.0 is a number of
    // another type, and so is any negative value.
    if (!value->is_number_unsigned() || value->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
      return fail(wrong_type(key, "an unsigned 32-bit integer"));
    }
    return static_cast<std::uint32_t>(value->get<std::uint64_t>());
  }

  // Checks presence only: a null value passes, and the caller tests the type. The pointer leads
  // into the object being read and is valid only as long as that object.
  Result<const Json*> required(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr) return fail("missing field `" + name_of(key) + "`");
    return value;
  }

  std::string name_of(std::string_view key) const { return prefix_ + std::string(key); }

 private:
  const Json* find(std::string_view key) const {
    const auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }
  std::string wrong_type(std::string_view key, std::string_view expected) const {
    return "invalid type for field `" + name_of(key) + "`: expected " + std::string(expected);
  }

  const Json& object_;
  std::string prefix_;
};

}  // namespace

// The index serves only to name the entry in errors; the array position is not stored in the
// result.
Result<BackupEntry> parse_backup_entry(const Json& json, std::size_t index) {
  const std::string place = "files[" + std::to_string(index) + "]";
  if (!json.is_object()) return fail("invalid type for field `" + place + "`: expected an object");
  const FieldReader fields(json, place + ".");
  BackupEntry entry;
  TAVRO_ASSIGN(entry.path, fields.path("path"));
  TAVRO_ASSIGN(entry.backup_name, fields.text("backupName"));
  TAVRO_ASSIGN(entry.before_hash, fields.optional_text("beforeHash"));
  TAVRO_ASSIGN(entry.after_hash, fields.optional_text("afterHash"));
  TAVRO_ASSIGN(entry.existed, fields.boolean("existed"));
  TAVRO_ASSIGN(entry.database, fields.boolean("database"));
  TAVRO_ASSIGN(entry.state, fields.text_or_empty("state"));
  TAVRO_ASSIGN(entry.source_hash, fields.optional_text("sourceHash"));
  // Read for file entries as well, where the keys are normally missing and the fields stay absent.
  TAVRO_ASSIGN(entry.before_content_hash, fields.optional_text("beforeContentHash"));
  TAVRO_ASSIGN(entry.after_content_hash, fields.optional_text("afterContentHash"));
  TAVRO_ASSIGN(entry.restored_hash, fields.optional_text("restoredHash"));
  return entry;
}

namespace {

Result<Manifest> parse_manifest_object(const Json& json) {
  if (!json.is_object()) return fail(std::string("invalid type: expected a manifest object"));
  const FieldReader fields(json, "");
  Manifest manifest;
  TAVRO_ASSIGN(manifest.version, fields.unsigned32("version"));
  TAVRO_ASSIGN(manifest.backup_id, fields.text("backupId"));
  TAVRO_ASSIGN(manifest.plan_id, fields.text("planId"));
  TAVRO_ASSIGN(manifest.kind, fields.text("kind"));
  TAVRO_ASSIGN(manifest.home, fields.path("home"));
  TAVRO_ASSIGN(manifest.created_at, fields.text("createdAt"));
  TAVRO_ASSIGN(manifest.agent_id, fields.optional_text("agentId"));
  TAVRO_ASSIGN(manifest.status, fields.text("status"));
  TAVRO_ASSIGN(manifest.restored, fields.boolean("restored"));
  TAVRO_ASSIGN(const Json* files, fields.required("files"));
  if (!files->is_array()) return fail(std::string("invalid type for field `files`: expected an array"));
  // Entries keep their order in the array, and one bad entry fails the whole manifest.
  for (std::size_t i = 0; i < files->size(); ++i) {
    TAVRO_ASSIGN(BackupEntry entry, parse_backup_entry((*files)[i], i));
    manifest.files.push_back(std::move(entry));
  }
  TAVRO_ASSIGN(const Json* stats, fields.required("stats"));
  // Copied out, because the pointer leads into the parsed document, which is gone once
  // parse_manifest returns. Any JSON value is accepted here, but the key must be present.
  manifest.stats = *stats;
  return manifest;
}

}  // namespace

std::string file_backup_name(std::size_t n) { return "file-" + std::to_string(n) + ".backup"; }
std::string database_backup_name(std::size_t n) { return "database-" + std::to_string(n) + ".sqlite"; }

std::string format_created_at(Clock::time_point instant) {
  using namespace std::chrono;
  // Rounding down, not toward zero, keeps the time of day from going negative: one second before
  // 1970 falls on 1969-12-31 with 86399 seconds, written 23:59:59.
  const auto day = floor<days>(instant);
  const year_month_day date{day};
  const auto since_midnight = duration_cast<nanoseconds>(instant - day).count();
  const long long seconds = since_midnight / 1'000'000'000;
  const long long fraction = since_midnight % 1'000'000'000;

  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  std::string out = text;
  if (fraction != 0) {
    // Tries the shortest form first. A fraction of 500000000 ns gives ".500", 1500000 ns gives
    // ".001500", and 1 ns gives ".000000001". The zero padding keeps the place value of the
    // digits.
    if (fraction % 1'000'000 == 0) {
      std::snprintf(text, sizeof text, ".%03lld", fraction / 1'000'000);
    } else if (fraction % 1'000 == 0) {
      std::snprintf(text, sizeof text, ".%06lld", fraction / 1'000);
    } else {
      std::snprintf(text, sizeof text, ".%09lld", fraction);
    }
    out += text;
  }
  return out + "+00:00";
}

// Key order here is part of the stored format, so moving an assignment changes the text written
// for the same manifest.
Result<std::string> manifest_text(const Manifest& manifest) {
  OrderedJson json = OrderedJson::object();
  json["version"] = manifest.version;
  json["backupId"] = manifest.backup_id;
  json["planId"] = manifest.plan_id;
  json["kind"] = manifest.kind;
  json["home"] = path_text(manifest.home);
  json["createdAt"] = manifest.created_at;
  json["agentId"] = optional_text(manifest.agent_id);
  json["status"] = manifest.status;
  json["restored"] = manifest.restored;
  OrderedJson files = OrderedJson::array();
  for (const auto& entry : manifest.files) files.push_back(backup_entry_json(entry));
  json["files"] = std::move(files);
  // Converted from the sorted map, so its own keys stay in ascending byte order.
  json["stats"] = OrderedJson(manifest.stats);
  return to_pretty_json(json);
}

Result<Manifest> parse_manifest(std::string_view text) {
  // A repeated key fails the parse, so a manifest with two values for one field, such as two
  // "status" keys, is never read as if it had one.
  auto parsed = parse_json(text, JsonParseOptions{.reject_duplicate_keys = true});
  if (!parsed) return fail(parsed.error().message());
  return parse_manifest_object(*parsed);
}

}  // namespace tavro::engine
