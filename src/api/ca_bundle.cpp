#include "api/ca_bundle.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace qv {
namespace {

// No real bundle comes near this; a larger file is left to the library on every request
// rather than copied.
constexpr off_t kMaxBundleBytes = 64 << 20;

// A write to a file always moves its status-change time to the kernel's clock of that moment,
// which no one but the clock's owner can set back. Filesystems keep that time at some
// granularity, up to 2 s, so a write soon after a read may leave it as it was: until the time
// is older than this, the bytes are compared instead.
constexpr time_t kSettledAfterSeconds = 3;

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static FileIdentity of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// Whether the file at `path` still has this identity.
bool still(const std::string& path, const FileIdentity& id) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && FileIdentity::of(st) == id;
}

// Whether no write after this moment can leave the file's identity as it was.
bool settled(const FileIdentity& id) {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    return now.tv_sec - id.ctime.tv_sec > kSettledAfterSeconds;
}

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
struct X509NameFree {
    void operator()(X509_NAME* n) const { X509_NAME_free(n); }
};

// A certificate block's bytes decoded as the library's file loader decodes them: into a
// certificate object made beforehand, not one the decoder makes.
X509Ptr decode_as_loader(const std::string& der) {
    X509* x = X509_new_ex(nullptr, nullptr);
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    if (x && d2i_X509(&x, &p, static_cast<long>(der.size()))) return X509Ptr(x);
    X509_free(x);
    return nullptr;
}

using Digest = std::array<unsigned char, 32>;

std::optional<Digest> digest_of(const std::string& bytes) {
    Digest d{};
    unsigned int n = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), d.data(), &n, EVP_sha256(), nullptr) ||
        n != d.size())
        return std::nullopt;
    return d;
}

}  // namespace

class CaBundle {
  public:
    // A certificate of the bundle, kept as its block's bytes: decoding all of them for every
    // version once is what exactness costs, keeping them decoded would cost several times
    // their size for the process's life, and a connection needs only one or two.
    struct Root {
        std::string der;
        std::unique_ptr<X509_NAME, X509NameFree> subject;
    };

    std::string path;
    Digest digest{};            // of the bytes read
    FileIdentity read_as;       // of the file the bytes came from, taken before reading them
    bool read_settled = false;  // whether that identity was settled when the bytes were read
    std::vector<Root> roots;    // empty: left to the library's own load
    mutable std::atomic<bool> current{true};
};

namespace {

// The certificates that the library's file loader takes from `bytes`, each known to decode
// as it decodes them, or nothing when it might take anything else or fail: the loader then has
// to judge.
std::vector<CaBundle::Root> index_certificates(const std::string& bytes) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        std::memchr(bytes.data(), '\0', bytes.size()))
        return {};
    // Without a NUL byte, a memory BIO yields the same lines as the loader's file BIO.
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())), &BIO_free);
    if (!bio) return {};
    std::vector<CaBundle::Root> roots;
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long len = 0;
        if (!PEM_read_bio(bio.get(), &name, &header, &data, &len)) {
            // The loader's own test for the end of the file; any other failure fails its load.
            if (ERR_GET_REASON(ERR_peek_last_error()) != PEM_R_NO_START_LINE) return {};
            break;
        }
        const bool plain = std::strcmp(name, PEM_STRING_X509) == 0 && header[0] == '\0';
        CaBundle::Root root;
        if (plain)
            root.der.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(len));
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
        // A block that the loader would refuse fails the whole file for it.
        const X509Ptr cert = plain ? decode_as_loader(root.der) : nullptr;
        if (cert) root.subject.reset(X509_NAME_dup(X509_get_subject_name(cert.get())));
        if (!root.subject) return {};
        roots.push_back(std::move(root));
    }
    return roots;
}

// Adds every certificate with this subject to the store, as a directory lookup adds the files
// of a subject hash, and hands OpenSSL the first as the store holds it.
int by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
               X509_OBJECT* ret) {
    auto* bundle = static_cast<CaBundleRef*>(X509_LOOKUP_get_method_data(lookup));
    X509_STORE* store = X509_LOOKUP_get_store(lookup);
    if (type != X509_LU_X509 || !name || !bundle || !*bundle || !store) return 0;
    bool added = false;
    ERR_set_mark();
    for (const CaBundle::Root& root : (*bundle)->roots) {
        if (X509_NAME_cmp(root.subject.get(), name) != 0) continue;
        if (const X509Ptr cert = decode_as_loader(root.der))
            added = X509_STORE_add_cert(store, cert.get()) == 1 || added;
    }
    ERR_pop_to_mark();
    if (!added || !X509_STORE_lock(store)) return 0;
    X509_OBJECT* held =
        X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
    X509* cert = held ? X509_OBJECT_get0_X509(held) : nullptr;
    const int ok = cert && X509_OBJECT_set1_X509(ret, cert);
    X509_STORE_unlock(store);
    // The caller takes a reference of its own to what it is handed, as it does for a
    // directory lookup's result, which borrows the store's: give back the one taken here.
    if (ok) X509_free(cert);
    return ok;
}

void free_lookup(X509_LOOKUP* lookup) {
    delete static_cast<CaBundleRef*>(X509_LOOKUP_get_method_data(lookup));
    X509_LOOKUP_set_method_data(lookup, nullptr);
}

X509_LOOKUP_METHOD* lookup_method() {
    // Made once and never changed, shared by every store.
    static X509_LOOKUP_METHOD* method = [] {
        X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("quorvane CA bundle index");
        if (m) {
            X509_LOOKUP_meth_set_get_by_subject(m, &by_subject);
            X509_LOOKUP_meth_set_free(m, &free_lookup);
        }
        return m;
    }();
    return method;
}

// The whole of a regular file, with its identity from before the read and whether that was
// settled; nothing for anything else, or a file too large.
bool read_bundle(const std::string& path, std::string& bytes, FileIdentity& id, bool& settled_id) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxBundleBytes;
    if (ok) {
        id = FileIdentity::of(st);
        settled_id = settled(id);
        bytes.clear();
        char buf[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            bytes.append(buf, static_cast<std::size_t>(n));
            if (bytes.size() > static_cast<std::size_t>(kMaxBundleBytes)) {
                ok = false;
                break;
            }
        }
    }
    ::close(fd);
    return ok;
}

// What was last seen of each bundle path.
struct Seen {
    FileIdentity id;
    bool settled = false;
    std::shared_ptr<CaBundle> bundle;
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Seen> seen;

    // Under the mutex: `bundle` serves no more, and the next look at its file reads it anew.
    void retire(const CaBundle& bundle) {
        bundle.current = false;
        auto it = seen.find(bundle.path);
        if (it != seen.end() && it->second.bundle.get() == &bundle) seen.erase(it);
    }
    // Under the mutex.
    void forget(const std::string& path) {
        if (auto it = seen.find(path); it != seen.end()) retire(*it->second.bundle);
    }
};

Registry& registry() {
    // Never destroyed, as the kept connections: a worker may still use them at exit.
    static auto* r = new Registry;
    return *r;
}

}  // namespace

CaBundleRef ca_bundle(const std::string& path) {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    auto it = reg.seen.find(path);
    if (it != reg.seen.end() && it->second.settled && still(path, it->second.id))
        return it->second.bundle;

    try {
        auto fresh = std::make_shared<CaBundle>();
        std::string bytes;
        std::optional<Digest> digest;
        if (!read_bundle(path, bytes, fresh->read_as, fresh->read_settled) ||
            !(digest = digest_of(bytes))) {
            reg.forget(path);
            return nullptr;
        }
        fresh->digest = *digest;
        if (it != reg.seen.end() && it->second.bundle->digest == fresh->digest) {
            it->second.id = fresh->read_as;
            it->second.settled = fresh->read_settled;
            return it->second.bundle;
        }
        fresh->path = path;
        ERR_set_mark();
        fresh->roots = index_certificates(bytes);
        ERR_pop_to_mark();
        reg.forget(path);
        reg.seen[path] = Seen{fresh->read_as, fresh->read_settled, fresh};
        return fresh;
    } catch (const std::bad_alloc&) {
        reg.forget(path);
        return nullptr;
    }
}

bool ca_bundle_indexed(const CaBundle& bundle) {
    return !bundle.roots.empty();
}

std::size_t ca_bundle_size(const CaBundle& bundle) {
    return bundle.roots.size();
}

const std::string& ca_bundle_path(const CaBundle& bundle) {
    return bundle.path;
}

bool ca_bundle_current(const CaBundle& bundle) {
    return bundle.current;
}

bool ca_bundle_confirm(const CaBundle& bundle) {
    if (bundle.read_settled && bundle.current && still(bundle.path, bundle.read_as)) return true;
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.retire(bundle);
    return false;
}

bool attach_ca_bundle(void* ssl_ctx, CaBundleRef bundle) {
    X509_LOOKUP_METHOD* method = lookup_method();
    if (!ssl_ctx || !bundle || bundle->roots.empty() || !method) return false;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    X509_LOOKUP* lookup = store ? X509_STORE_add_lookup(store, method) : nullptr;
    if (!lookup) return false;
    free_lookup(lookup);  // a store that had one already serves the newer bundle
    auto* ref = new (std::nothrow) CaBundleRef(std::move(bundle));
    if (!ref) return false;
    X509_LOOKUP_set_method_data(lookup, ref);
    return true;
}

}  // namespace qv
