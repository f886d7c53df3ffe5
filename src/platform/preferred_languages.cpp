/*
 * Turns locale names into language tags, in the order of a colon-separated list: "de_AT:en" gives
 * "de-AT" and "en". `lang` counts only when the list yields no tag.
 */
#include "platform/preferred_languages.h"

namespace tavro::platform {
namespace {

std::string to_language_tag(std::string_view locale) {
  // Cuts off the encoding and modifier, so "de_DE.UTF-8" becomes "de_DE"; without either the whole
  // name stays.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  std::string tag(locale);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

}  // namespace

std::vector<std::string> preferred_languages(std::string_view language_list, std::string_view lang) {
  std::vector<std::string> tags;
  std::size_t start = 0;
  // After a trailing colon `start` equals the size, which substr still accepts; the empty piece
  // gives no tag.
  while (start <= language_list.size() && !language_list.empty()) {
    const std::size_t end = language_list.find(':', start);
    const std::string tag =
        to_language_tag(language_list.substr(start, end == std::string_view::npos ? end : end - start));
    if (!tag.empty()) tags.push_back(tag);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (tags.empty()) {
    const std::string tag = to_language_tag(lang);
    if (!tag.empty()) tags.push_back(tag);
  }
  return tags;
}

}  // namespace tavro::platform
