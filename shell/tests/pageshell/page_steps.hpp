// What the real-shell tests do in a sidebar's page, as the operator would: wait for texts, wait
// for a script to hold, log in through the form.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "page_probe.hpp"

namespace page_shell_test {

// The development backend's demo login and its recognised customer.
inline constexpr const char* demo_user = "demo";
inline constexpr const char* demo_password = "demo-password";
inline constexpr const char* demo_customer = "wxid_7lxy2024demo";

// Whether the page's text comes to hold every one of `needles` within `limit`; on failure the
// text last read.
testing::AssertionResult page_shows(PageProbe& probe, std::int64_t sidebar,
                                    const std::vector<std::string>& needles,
                                    std::chrono::seconds limit);

// Whether `script` comes to answer true within `limit`; on failure its last answer.
testing::AssertionResult script_comes_true(PageProbe& probe, std::int64_t sidebar,
                                           std::string_view script, std::chrono::seconds limit);

// Types the demo login into the login screen, presses "登录" and waits for the screen to go.
testing::AssertionResult log_in_as_demo(PageProbe& probe, std::int64_t sidebar);

} // namespace page_shell_test
