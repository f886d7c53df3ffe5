// GtkFileChooserNative in folder mode, shown on the main thread; the blocking job
// that asked waits for the answer. Several pickers may be open at once.
#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "platform/folder_picker.h"

namespace tavro::platform {
namespace {

struct PickRequest {
  std::promise<std::optional<std::string>> answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PickRequest> request(static_cast<PickRequest*>(data));
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (path != nullptr) chosen = std::string(path);
    g_free(path);
  }
  g_object_unref(dialog);
  request->answer.set_value(std::move(chosen));
}

gboolean show_picker(gpointer data) {
  auto* request = static_cast<PickRequest*>(data);
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return G_SOURCE_REMOVE;
}

class GtkFolderPicker final : public FolderPicker {
 public:
  std::optional<std::string> pick_folder() override {
    if (g_main_context_is_owner(g_main_context_default())) return std::nullopt;  // would wait for itself
    auto* request = new PickRequest();
    auto answer = request->answer.get_future();
    g_main_context_invoke(nullptr, &show_picker, request);
    return answer.get();
  }
};

}  // namespace

FolderPicker& system_folder_picker() {
  static GtkFolderPicker picker;
  return picker;
}

}  // namespace tavro::platform
