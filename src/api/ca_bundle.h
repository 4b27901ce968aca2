#pragma once
// The CA bundle file that requests trust, read as the TLS library reads it, one version per
// content of the file.
//
// Trust must never differ from what the library's own load of the same file would trust. So a
// version serves certificates from memory only when the library's loader is certain to yield
// exactly those: no NUL byte (the loader reads a line only up to one, and a line that starts
// with one ends the file for it), and every PEM block a certificate without headers that
// decodes as the loader decodes it. Such a bundle is decoded whole once per version, to know
// that, and each connection's store then decodes from it only the certificates its chain asks
// for by subject, as it would read them from a directory of hashed certificates. Any other
// file is left to the library's own load, with its own errors.
//
// The file is checked on every request: its identity (device, inode, size, modification and
// status-change times) when that is settled, its bytes otherwise. A changed file is a new
// version; nothing verified under an old one may serve a request again.

#include <cstddef>
#include <memory>
#include <string>

namespace qv {

class CaBundle;
using CaBundleRef = std::shared_ptr<const CaBundle>;

// The current version of the bundle at `path`: the same object while the file's bytes stay
// the same, a new one once they change. nullptr when the path is not a readable regular file
// of at most 64 MiB: the caller then lets the library load it for each request and keeps
// nothing of that request.
[[nodiscard]] CaBundleRef ca_bundle(const std::string& path);

// Whether `bundle` serves its certificates from memory; when not, the library loads the file.
[[nodiscard]] bool ca_bundle_indexed(const CaBundle& bundle);
// How many certificates an indexed bundle holds (0 when not indexed); for tests and benchmarks.
[[nodiscard]] std::size_t ca_bundle_size(const CaBundle& bundle);
[[nodiscard]] const std::string& ca_bundle_path(const CaBundle& bundle);

// False once a newer version of the file has been seen or the version was retired: what was
// verified under it (kept connections, TLS sessions, cached stores) must not serve again.
[[nodiscard]] bool ca_bundle_current(const CaBundle& bundle);

// After a request that let the library load the file itself: true when the file has provably
// not been written since `bundle` was read, so that whatever the library read was this
// version's bytes. Otherwise the version is retired and false is returned.
[[nodiscard]] bool ca_bundle_confirm(const CaBundle& bundle);

// Adds to `ssl_ctx` (an OpenSSL SSL_CTX) a lookup of trusted certificates in an indexed
// `bundle`. The context keeps the bundle alive as long as it needs it. false when OpenSSL
// refuses or the bundle is not indexed.
[[nodiscard]] bool attach_ca_bundle(void* ssl_ctx, CaBundleRef bundle);

}  // namespace qv
