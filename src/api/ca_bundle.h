#pragma once
// The roots of a PEM CA bundle, handed to OpenSSL's chain building one subject at a time.
//
// Loading a bundle decodes every certificate in it, public keys included: with OpenSSL 3 and a
// system bundle of some 150 roots that is most of a short run's CPU. An index of the bundle
// needs only each certificate's subject, and a connection then decodes the one or two roots
// its chain asks for. OpenSSL still builds and checks the chain; the index only answers its
// "which trusted certificates have this subject" with the same certificates a full load
// would have put into the store.

#include <memory>
#include <string>

namespace qv {

class CaBundle;

// The bundle at `path`, indexed once for each version of the file (its size, time and
// inode). nullptr when the file cannot be read, holds no certificate, or holds anything an
// index would serve differently from a full load (other PEM blocks, PEM headers, text that is
// not valid PEM, a certificate whose subject cannot be found): the caller then lets the TLS
// library load the file itself, with its own errors.
[[nodiscard]] std::shared_ptr<const CaBundle> ca_bundle(const std::string& path);

// Adds to `ssl_ctx` (an OpenSSL SSL_CTX) a lookup of trusted certificates in `bundle`. The
// context keeps the bundle alive as long as it needs it. false when OpenSSL refuses.
[[nodiscard]] bool attach_ca_bundle(void* ssl_ctx, std::shared_ptr<const CaBundle> bundle);

// How many certificates of `bundle` the index holds; for tests and benchmarks.
[[nodiscard]] std::size_t ca_bundle_size(const CaBundle& bundle);

}  // namespace qv
