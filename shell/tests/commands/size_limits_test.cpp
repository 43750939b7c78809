/*
 * Checks that apply_size_limits sets a sidebar window's min and max size: 340x200 to 560x3000 when
 * expanded, and a fixed 40x40 when collapsed, scaled by the window's DPI when the window system
 * knows it.
 */
#include <memory>

#include <gtest/gtest.h>

#include "memory_app.hpp"
#include "shell/size_limits.hpp"
#include "win/memory/memory_window_system.hpp"

namespace {

using framework::PhysicalSize;

struct Limits {
  std::optional<PhysicalSize> min;
  std::optional<PhysicalSize> max;
};

Limits limits_of(const framework_test::MemoryApp& shell, const char* label) {
  const auto window = shell.backend.window(label).value();
  return {window.min_size, window.max_size};
}

bool same(const std::optional<PhysicalSize>& size, std::uint32_t width, std::uint32_t height) {
  return size && size->width == width && size->height == height;
}

TEST(SizeLimits, SetOnTheSidebarsWindow) {
  auto windows = std::make_shared<win::memory::MemoryWindowSystem>();
  framework::Builder builder;
  builder.manage<win::WindowSystem>(windows);
  framework_test::MemoryApp shell(std::move(builder));
  shell.window("sidebar-1");
  // Windows made from here on get a handle from the window system with DPI 144; sidebar-1, made
  // before, has none.
  shell.backend.set_handle_source(
      [&](const framework::WindowSettings&) { return windows->add_window({.dpi = 144}); });
  shell.window("sidebar-144");

  shell::apply_size_limits(shell.app, "sidebar-1", false);
  auto limits = limits_of(shell, "sidebar-1");
  EXPECT_TRUE(same(limits.min, 340, 200));
  EXPECT_TRUE(same(limits.max, 560, 3000));

  // The window system knows no DPI for this window.
  shell::apply_size_limits(shell.app, "sidebar-1", true);
  limits = limits_of(shell, "sidebar-1");
  EXPECT_TRUE(same(limits.min, 40, 40));
  EXPECT_TRUE(same(limits.max, 40, 40));

  shell::apply_size_limits(shell.app, "sidebar-144", true);
  // At 144 DPI the 40 grows by 144/96 to 60.
  EXPECT_TRUE(same(limits_of(shell, "sidebar-144").max, 60, 60)) << "scaled with its DPI";

  const auto calls = shell.backend.calls().size();
  // No page is labelled sidebar-2, so the call returns without touching the backend.
  shell::apply_size_limits(shell.app, "sidebar-2", true);
  EXPECT_EQ(shell.backend.calls().size(), calls) << "no page, nothing asked";
}

} // namespace
