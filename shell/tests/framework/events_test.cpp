/*
 * Tests how events reach pages through an in-memory app fixture: label patterns, listening through
 * the backend, emits to a window, and how capabilities, argument checks, missing pages and reloads
 * change what a page receives. Each test builds a MemoryApp, opens windows by label, acts through
 * the app or backend, then reads a page's message log. Only event messages are compared, filtered
 * out by events_in. An event reaches a listener only when both the window and the event name
 * match.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/backend.hpp"
#include "memory_app.hpp"

namespace {

using framework::Json;
using framework::PageMessage;
using framework_test::MemoryApp;

// Keeps the log's event messages in their order and drops every other kind, so answers to invoke
// calls never count as events.
std::vector<PageMessage> events_in(const std::vector<PageMessage>& log) {
  std::vector<PageMessage> events;
  for (const auto& message : log) {
    if (message.kind == PageMessage::Kind::event) {
      events.push_back(message);
    }
  }
  return events;
}

// The cases show that a star matches any run, including an empty one ("sidebar*" matches
// "sidebar"), that a pattern with no star must equal the whole label, that "a*a" needs two
// characters, and that "**" acts as one star.
TEST(LabelMatches, StarMatchesAnyRunCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  for (const auto& [pattern, label, matches] : std::vector<Case>{
           {"sidebar*", "sidebar-4242", true},
           {"sidebar*", "sidebar", true},
           {"sidebar*", "Sidebar-1", false},
           {"sidebar*", "my-sidebar", false},
           {"sidebar", "sidebar-1", false},
           {"*", "", true},
           {"", "", true},
           {"", "x", false},
           {"a*b*c", "axxbyyc", true},
           {"a*b*c", "axxbyy", false},
           {"a*a", "a", false},
           {"*-1", "sidebar-1", true},
           {"s**r", "sidebar", true},
       }) {
    EXPECT_EQ(framework::label_matches(pattern, label), matches) << pattern << " / " << label;
  }
}

TEST(Events, AListenerHearsEventsEmittedToItsWindow) {
  MemoryApp fixture;
  fixture.window("sidebar-1");
  fixture.window("sidebar-2");
  // The answer's JSON is the event id, which is checked in the payload and later passed to
  // unlisten.
  auto listener = fixture.backend.listen("sidebar-1", "toolbar:host");
  const auto registered = listener.answer.get();
  ASSERT_TRUE(registered.ok) << registered.json;
  const auto event_id = Json::parse(registered.json).get<std::uint64_t>();

  EXPECT_TRUE(fixture.app.emit_to("sidebar-1", "toolbar:host", {{"type", "toolbar.init"}}));
  // These emits succeed although nothing hears them: one has the wrong event name, the other the
  // wrong window.
  EXPECT_TRUE(fixture.app.emit_to("sidebar-1", "other", 1));
  EXPECT_TRUE(fixture.app.emit_to("sidebar-2", "toolbar:host", 2));

  const auto events = events_in(fixture.backend.page_log("sidebar-1"));
  ASSERT_EQ(events.size(), 1u);
  // The event is addressed to the listener's handler, and its data carries the name, the event id
  // and the payload.
  EXPECT_EQ(events[0].id, listener.handler);
  EXPECT_EQ(
      Json::parse(events[0].data),
      (Json{{"event", "toolbar:host"}, {"id", event_id}, {"payload", {{"type", "toolbar.init"}}}}));
  EXPECT_TRUE(events_in(fixture.backend.page_log("sidebar-2")).empty());

  ASSERT_TRUE(fixture.backend
                  .invoke("sidebar-1", "plugin:event|unlisten",
                          {{"event", "toolbar:host"}, {"eventId", event_id}})
                  .get()
                  .ok);
  // Heard by no one after unlisten, so the log still holds just the first event.
  fixture.app.emit_to("sidebar-1", "toolbar:host", 3);
  EXPECT_EQ(events_in(fixture.backend.page_log("sidebar-1")).size(), 1u);
}

TEST(Events, ListeningNeedsACapabilityForTheWindow) {
  auto no_event_permission = framework_test::sidebar_context();
  // The window still matches the capability, but the capability lacks event permissions, so
  // listening is refused.
  no_event_permission.capabilities[0].permissions = {"core:window:default"};
  struct Case {
    framework::Context context;
    std::string label;
    bool allowed;
  };
  for (auto& [context, label, allowed] : std::vector<Case>{
           {framework_test::sidebar_context(), "sidebar-1", true},
           {framework_test::sidebar_context(), "panel-1", false},
           {framework_test::sidebar_context(), "Sidebar-1", false},
           {no_event_permission, "sidebar-1", false},
       }) {
    framework::Builder builder;
    // Answers every other command with its own name, so host_info succeeds wherever listening is
    // refused.
    builder.invoke_handler([](const framework::App&, framework::Invocation& invocation) {
      invocation.answer.resolve(invocation.command);
      return true;
    });
    MemoryApp fixture(std::move(builder), std::move(context));
    fixture.window(label);

    const auto listened = fixture.backend.listen(label, "toolbar:host").answer.get();
    EXPECT_EQ(listened.ok, allowed) << label << ": " << listened.json;
    if (!allowed) {
      EXPECT_THAT(Json::parse(listened.json).get<std::string>(),
                  testing::HasSubstr("plugin:event|listen not allowed"));
      fixture.app.emit_to(label, "toolbar:host", 1);
      EXPECT_TRUE(events_in(fixture.backend.page_log(label)).empty());
    }
    // Other commands are not gated by the capability.
    EXPECT_TRUE(fixture.backend.invoke(label, "host_info").get().ok) << label;
  }
}

TEST(Events, ListenArgumentsAreChecked) {
  MemoryApp fixture;
  fixture.window("sidebar-1");
  // Each case breaks one field: the event is missing, the event is not a string, the handler is
  // negative, or the target is another window.
  for (const auto& args : std::vector<Json>{
           {{"target", "sidebar-1"}, {"handler", 1}},
           {{"event", 5}, {"target", "sidebar-1"}, {"handler", 1}},
           {{"event", "toolbar:host"}, {"target", "sidebar-1"}, {"handler", -1}},
           {{"event", "toolbar:host"}, {"target", "sidebar-2"}, {"handler", 1}},
       }) {
    const auto answer = fixture.backend.invoke("sidebar-1", "plugin:event|listen", args).get();
    EXPECT_FALSE(answer.ok) << args;
    EXPECT_THAT(Json::parse(answer.json).get<std::string>(), testing::StartsWith("invalid args"));
  }
}

TEST(Events, EmitToAWindowWithoutAPageFails) {
  MemoryApp fixture;
  EXPECT_EQ(fixture.app.emit_to("sidebar-1", "toolbar:host", 1).error().message,
            "window not found: sidebar-1");
  fixture.window("sidebar-1");
  fixture.backend.close_page("sidebar-1");
  EXPECT_FALSE(fixture.app.emit_to("sidebar-1", "toolbar:host", 1).has_value());
  // Even with the page closed, a payload that cannot be serialized as JSON text is reported as
  // such.
  EXPECT_THAT(fixture.app.emit_to("sidebar-1", "toolbar:host", Json("\xff")).error().message,
              testing::StartsWith("cannot write the event payload"));
}

TEST(Events, AReloadForgetsTheListeners) {
  MemoryApp fixture;
  fixture.window("sidebar-1");
  ASSERT_TRUE(fixture.backend.listen("sidebar-1", "toolbar:host").answer.get().ok);

  // The reload drops the listener, so the emit still succeeds but nothing is logged for the page.
  fixture.backend.reload_page("sidebar-1");
  EXPECT_TRUE(fixture.app.emit_to("sidebar-1", "toolbar:host", 1));

  EXPECT_TRUE(fixture.backend.page_log("sidebar-1").empty());
}

} // namespace
