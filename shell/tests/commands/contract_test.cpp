/*
 * Checks the host_info answer built from the embedded contract document, and that a document
 * passed in can change only the event name.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/commands/contract.hpp"

namespace {

constexpr auto expected_answer =
    R"({"commands":["cred_clear","cred_set","host_info","http_request","http_stream",)"
    R"("http_stream_abort","local_chat_recent","sidebar_drag","toolbar_emit"],)"
    R"("crateVersion":"1.7.23","hostEvent":"toolbar:host"})";

TEST(HostInfo, AnswersTheSortedCommandsVersionAndEventOfTheEmbeddedDocument) {
  EXPECT_EQ(host::host_info().dump(), expected_answer);
}

TEST(HostInfo, ReadsOnlyTheEventNameFromTheDocument) {
  EXPECT_EQ(host::host_info(R"({"hostEvent":"other:event","crateVersion":"9.9.9"})")["hostEvent"],
            "other:event");
  // Unparsable text, a non-object, and a missing or non-string event name all fall back to the
  // embedded answer.
  for (const auto* document : {"", "{", "[]", R"({"hostEvent":5})", R"({"hostEvent":null})"}) {
    EXPECT_EQ(host::host_info(document).dump(), expected_answer) << document;
  }
}

} // namespace
