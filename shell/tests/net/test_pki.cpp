/*
 * Builds an in-memory certificate authority for HTTPS tests. An Authority makes a P-256 key and a
 * self-signed CA certificate, and issue makes a fresh key plus a server certificate signed by that
 * CA for the given subject alternative names, returning both in PEM form. OpenSSL objects are held
 * by unique_ptrs with typed deleters, and every checked OpenSSL failure becomes a runtime_error
 * named after the call.
 */
#include "test_pki.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace net_test {

namespace {

// Turns an OpenSSL free function into a stateless deleter type, so the pointer aliases below add
// no size.
template <class T, void (*Free)(T*)> struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char* what) {
  if (!ok)
    throw std::runtime_error(what);
}

Key new_key() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "EVP_EC_gen");
  return key;
}

void add_extension(X509* certificate, X509V3_CTX& context, int nid, const char* value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "X509V3_EXT_conf_nid");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// Signed by the issuer, or by itself when the issuer is null.
Certificate new_certificate(std::string_view common_name, EVP_PKEY* key, X509* issuer,
                            EVP_PKEY* issuer_key, const std::string& alt_names) {
  // Counts up across every certificate made in the process, so no two of them share a serial
  // number.
  static long serial = 1;
  Certificate certificate(X509_new());
  X509* c = certificate.get();
  // The version field is zero-based, so 2 means an X.509 v3 certificate, which the extensions
  // below need.
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial++);
  // Valid from one hour ago until a day ahead, so small clock differences cannot make a fresh
  // certificate fail.
  X509_gmtime_adj(X509_getm_notBefore(c), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
  X509_set_pubkey(c, key);
  const std::string name(common_name);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(c), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  X509_set_issuer_name(c, X509_get_subject_name(issuer ? issuer : c));
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Naming both the issuer and the subject lets the "hash" and "keyid" identifiers below be
  // computed from the right certificates.
  X509V3_set_ctx(&context, issuer ? issuer : c, c, nullptr, nullptr, 0);
  add_extension(c, context, NID_subject_key_identifier, "hash");
  if (issuer) {
    add_extension(c, context, NID_authority_key_identifier, "keyid");
    add_extension(c, context, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(c, context, NID_ext_key_usage, "serverAuth");
    // Only issued server certificates carry alternative names; the CA branch takes none.
    add_extension(c, context, NID_subject_alt_name, alt_names.c_str());
  } else {
    add_extension(c, context, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(c, context, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  // A certificate with an issuer is signed with the issuer's key, a self-signed one with its own.
  check(X509_sign(c, issuer_key ? issuer_key : key, EVP_sha256()) > 0, "X509_sign");
  return certificate;
}

std::string drain(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  // The pointer refers to the BIO's own memory, so the bytes are copied into the string before the
  // caller frees the BIO.
  return std::string(data, static_cast<std::size_t>(length));
}

std::string pem_of(X509* certificate) {
  Bio bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), certificate) == 1, "PEM_write_bio_X509");
  return drain(bio.get());
}

std::string pem_of(EVP_PKEY* key) {
  Bio bio(BIO_new(BIO_s_mem()));
  // Written without a cipher, so the PEM key is unencrypted and needs no passphrase when loaded.
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "PEM_write_bio_PrivateKey");
  return drain(bio.get());
}

} // namespace

struct Authority::Keys {
  Key key;
  Certificate certificate;
};

Authority::Authority(std::string_view common_name) : keys_(std::make_unique<Keys>()) {
  // Made before any client, this is the process's first use of OpenSSL, which decides whether
  // OpenSSL cleans up at exit. It must not, as with a client first: a test's client tasks may
  // still drop the last copy of a client while the process ends.
  check(OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1, "OPENSSL_init_crypto");
  keys_->key = new_key();
  keys_->certificate = new_certificate(common_name, keys_->key.get(), nullptr, nullptr, "");
  certificate_pem_ = pem_of(keys_->certificate.get());
}

Authority::~Authority() = default;

Identity Authority::issue(std::string_view subject_alt_names) {
  auto key = new_key();
  auto certificate = new_certificate("test server", key.get(), keys_->certificate.get(),
                                     keys_->key.get(), std::string(subject_alt_names));
  // Each call makes a new key, so two identities never share one.
  return {pem_of(certificate.get()), pem_of(key.get())};
}

} // namespace net_test
