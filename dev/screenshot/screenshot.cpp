// Saves the whole X screen as a PNG file: a look at what `scripts/run` shows on a private display.
//   screenshot <file.png>
#include <cstdio>

#include <gtk/gtk.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screenshot <file.png>\n");
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "screenshot: cannot open the display\n");
    return 1;
  }
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* image = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                gdk_window_get_height(root));
  GError* error = nullptr;
  const bool saved = image != nullptr && gdk_pixbuf_save(image, argv[1], "png", &error, nullptr);
  if (!saved) {
    std::fprintf(stderr, "screenshot: %s\n", error ? error->message : "cannot read the screen");
  }
  if (error) {
    g_error_free(error);
  }
  if (image) {
    g_object_unref(image);
  }
  return saved ? 0 : 1;
}
