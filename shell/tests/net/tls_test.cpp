/*
 * Tests the client's certificate checks against loopback HTTPS servers. Server identities come
 * from one process-wide test authority whose certificate the fixture adds as an extra trusted
 * root, while other tests use wrong host names, a second authority or the default trust store.
 */
#include "loopback_server.hpp"
#include "net_test_support.hpp"
#include "test_pki.hpp"

#include <gtest/gtest.h>

namespace {

using net::FailureKind;
using net_test::answer;
using net_test::Authority;
using net_test::get;
using net_test::LoopbackServer;
using net_test::Peer;
using net_test::ReceivedRequest;

// A function-local static, built on first use and shared by every test; TlsTest calls it while
// evaluating the base-class argument, before any client is made.
Authority& trusted_authority() {
  static Authority authority("net tests CA");
  return authority;
}

void say_hello(Peer& peer, const ReceivedRequest&) {
  peer.send(answer(200, "hello"));
}

class TlsTest : public net_test::ClientTest {
protected:
  TlsTest() : ClientTest(net::ClientSettings{trusted_authority().certificate_pem()}) {}
};

TEST_F(TlsTest, TrustsTheAddedAuthorityAndKeepsTheConnection) {
  LoopbackServer server(say_hello, trusted_authority().issue("IP:127.0.0.1,DNS:localhost"));
  for (int i = 0; i < 2; ++i) {
    const auto fetched = fetch(get(server.url("/")));
    ASSERT_TRUE(fetched) << fetched.error().detail;
    EXPECT_EQ(fetched->body, "hello");
  }
  // Both fetches travelled over one kept-alive connection.
  EXPECT_EQ(server.connections(), 1);
}

TEST_F(TlsTest, RefusesACertificateForAnotherHost) {
  LoopbackServer server(say_hello, trusted_authority().issue("DNS:wrong.example,IP:127.0.0.2"));
  const auto fetched = fetch(get(server.url("/")));
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().kind, FailureKind::connect);
  // The client refused during the handshake, so the server parsed and recorded no request.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(TlsTest, RefusesACertificateFromAnUnknownAuthority) {
  Authority stranger("unknown CA");
  LoopbackServer server(say_hello, stranger.issue("IP:127.0.0.1"));
  const auto fetched = fetch(get(server.url("/")));
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().kind, FailureKind::connect);
  EXPECT_TRUE(server.requests().empty());
}

TEST(TlsSettings, TheSystemStoreAloneDoesNotTrustThePrivateAuthority) {
  LoopbackServer server(say_hello, trusted_authority().issue("IP:127.0.0.1"));
  async::Runtime runtime;
  // Default settings: only the system store, which does not hold the test authority.
  const auto client = net::Client::create(runtime.executor()).value();
  const auto fetched = runtime.block_on(net_test::fetch_text(client, get(server.url("/"))));
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().kind, FailureKind::connect);
}

TEST(TlsSettings, AnExtraAuthorityThatIsNotPemIsRefused) {
  async::Runtime runtime;
  // Client creation itself fails when the extra authority text is not PEM.
  EXPECT_FALSE(net::Client::create(runtime.executor(), {"not a certificate"}));
}

} // namespace
