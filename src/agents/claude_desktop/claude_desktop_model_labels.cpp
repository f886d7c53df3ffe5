#include "agents/claude_desktop/claude_desktop_model_labels.h"

#include "core/unicode.h"

namespace tavro::agents::claude_desktop {
namespace {

const Json& member_or_null(const Json& object, const std::string& key) {
  static const Json null_value;
  if (!object.is_object()) return null_value;
  const auto found = object.find(key);
  return found == object.end() ? null_value : *found;
}

}  // namespace

std::string model_display_label(std::string_view model, const Json& label) {
  if (!label.is_string()) return std::string(model);
  const std::string& text = label.get_ref<const std::string&>();
  if (text.size() > kMaxModelLabelBytes || unicode::is_blank(text) || unicode::has_control(text)) {
    return std::string(model);
  }
  return std::string(unicode::trim(text));
}

Json model_label_values(const std::vector<std::string>& models, const Json& payload) {
  const Json& labels = member_or_null(payload, "modelLabels");
  Json values = Json::array();
  for (const auto& model : models) {
    values.push_back(
        Json{{"labelOverride", model_display_label(model, member_or_null(labels, model))}, {"name", model}});
  }
  return values;
}

std::optional<std::string> model_entry_name(const Json& element) {
  if (element.is_string()) return element.get<std::string>();
  const Json& name = member_or_null(element, "name");
  if (name.is_string()) return name.get<std::string>();
  return std::nullopt;
}

std::string read_label_override(const Json& element, const std::string& name) {
  return model_display_label(name, member_or_null(element, "labelOverride"));
}

}  // namespace tavro::agents::claude_desktop
