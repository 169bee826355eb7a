// A hidden window holding a KvView, wired the way the runner wires it: the window
// is shown from the "first-frame" handler.
#pragma once

#include <gtest/gtest.h>
#include <kvembed/channel.h>
#include <kvembed/kvembed.h>

#include <string>
#include <vector>

class ViewFixture : public testing::Test {
 protected:
  void SetUp() override {
    if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "needs a display";
  }
  void TearDown() override {
    if (window != nullptr) gtk_widget_destroy(window);
  }

  // Builds the window and view and realizes the view, then registers a test plugin
  // the way fl_register_plugins would.
  void open(const std::string& library, std::vector<std::string> args) {
    KvProject* project = kv_project_new();
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    kv_project_set_entrypoint_arguments(project, argv.data());
    kv_project_set_app_library_path(project, library.c_str());
    view = kv_view_new(project);
    g_object_unref(project);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 240, 160);
    gtk_widget_show(GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "first-frame", G_CALLBACK(+[](KvView* v, ViewFixture* self) {
                       self->firstFrames++;
                       GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(v));
                       self->visibleAtSignal = gtk_widget_get_visible(top);
                       gtk_widget_show(top);
                     }),
                     this);
    gtk_widget_realize(GTK_WIDGET(view));
    kv_view_get_messenger(view)->setMethodHandler(
        "test/plugin", [](const std::string&, const kvembed::json&, kvembed::MethodResult r) { r.success(true); });
  }

  // The view's pixel at (x, y) as 0xRRGGBB, drawn through the widget's own draw.
  unsigned pixelAt(int x, int y) {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(view), &a);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(GTK_WIDGET(view), cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                            static_cast<size_t>(y) * cairo_image_surface_get_stride(surface));
    const unsigned value = row[x] & 0xFFFFFF;
    cairo_surface_destroy(surface);
    return value;
  }

  bool allocated() {
    return gtk_widget_get_allocated_width(GTK_WIDGET(view)) > 1 && gtk_widget_get_allocated_height(GTK_WIDGET(view)) > 1;
  }

  GtkWidget* window = nullptr;
  KvView* view = nullptr;
  int firstFrames = 0;
  bool visibleAtSignal = true;
};
