// Where a page may take its window, and which of its new-window requests reach the desktop.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/navigation.hpp"
#include "memory_app.hpp"

namespace {

using framework_test::MemoryApp;
using testing::ElementsAre;

// One case for on_origin: the window's origin, the address it would go to, and whether on_origin
// must allow it.
struct Navigation {
  const char* origin;
  const char* address;
  bool allowed;
};

class StaysOnOrigin : public testing::TestWithParam<Navigation> {};

// Each case compares on_origin's answer with the expected one and prints the address when they
// differ.
TEST_P(StaysOnOrigin, OnlyTheWindowsOwnOrigin) {
  const auto& [origin, address, allowed] = GetParam();
  EXPECT_EQ(framework::on_origin(origin, address), allowed) << address;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, StaysOnOrigin,
    testing::Values(Navigation{"app://localhost", "app://localhost/index.html", true},
                    Navigation{"app://localhost", "app://localhost/index.html#/orders", true},
                    Navigation{"app://localhost", "app://localhost?x=1", true},
                    Navigation{"app://localhost", "app://localhost", true},
                    Navigation{"app://localhost", "app://localhost.evil/index.html", false},
                    Navigation{"app://localhost", "app://localhostx/", false},
                    Navigation{"app://localhost", "https://example.com/", false},
                    Navigation{"app://localhost", "file:///etc/passwd", false},
                    Navigation{"app://localhost", "about:blank", false},
                    Navigation{"http://127.0.0.1:8080", "http://127.0.0.1:8080/remote", true},
                    Navigation{"http://127.0.0.1:8080", "http://127.0.0.1:80801/", false},
                    Navigation{"", "app://localhost/", false}));

// The origin kept is scheme and authority, ending before the first "/", "?" or "#". An address
// without "://", such as about:blank or a relative path, gives an empty string.
TEST(AddressOrigin, SchemeAndAuthority) {
  EXPECT_EQ(framework::address_origin("app://localhost/index.html"), "app://localhost");
  EXPECT_EQ(framework::address_origin("http://127.0.0.1:9/a?b#c"), "http://127.0.0.1:9");
  EXPECT_EQ(framework::address_origin("https://example.com?q"), "https://example.com");
  EXPECT_EQ(framework::address_origin("about:blank"), "");
  EXPECT_EQ(framework::address_origin("index.html"), "");
}

// about:srcdoc, data: and blob: addresses count as inline; about:blank, javascript: and file: do
// not.
TEST(InlineDocuments, MadeInsideThePage) {
  for (const auto* address : {"about:srcdoc", "data:text/html,x", "blob:app://localhost/1"}) {
    EXPECT_TRUE(framework::is_inline_document(address)) << address;
  }
  for (const auto* address :
       {"about:blank", "https://example.com/", "javascript:void(0)", "file:///"}) {
    EXPECT_FALSE(framework::is_inline_document(address)) << address;
  }
}

// Only lower-case http and https addresses reach the opener, each unchanged. Upper-case HTTPS,
// other schemes and lookalikes such as httpx are dropped, and a request from a window that was
// never made (sidebar-9) opens nothing.
TEST(NewWindows, OnlyWebAddressesReachTheOpenerAsGiven) {
  std::vector<std::string> opened;
  framework::Builder builder;
  builder.link_opener([&opened](std::string_view address) { opened.emplace_back(address); });
  MemoryApp fixture(std::move(builder));
  fixture.window("sidebar-1");

  for (const auto* address :
       {"https://example.com/a?b=1", "http://example.com/", "file:///etc/passwd", "HTTPS://x/",
        "mailto:a@example.com", "app://localhost/index.html", "about:blank", "javascript:1",
        "httpx://example.com/"}) {
    fixture.backend.request_new_window("sidebar-1", address);
  }
  fixture.backend.request_new_window("sidebar-9", "https://no-such-window.example/");
  fixture.backend.pump();

  EXPECT_THAT(opened, ElementsAre("https://example.com/a?b=1", "http://example.com/"));
}

} // namespace
