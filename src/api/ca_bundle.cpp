#include "api/ca_bundle.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace qv {

class CaBundle {
  public:
    struct Root {
        std::string der;
        X509_NAME* subject = nullptr;
    };

    CaBundle() = default;
    CaBundle(const CaBundle&) = delete;
    CaBundle& operator=(const CaBundle&) = delete;
    ~CaBundle() {
        for (Root& r : roots) X509_NAME_free(r.subject);
    }

    std::vector<Root> roots;
};

namespace {

// The subject of a DER certificate, as the DER of that field; empty when the bytes are not
// laid out as a certificate. Only the fields before it are stepped over, each by its header.
std::string_view subject_der(std::string_view der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    const unsigned char* const end = p + der.size();
    long len = 0;
    int tag = 0;
    int cls = 0;
    // Reads the header of the next field; p then points at its content.
    const auto header = [&](int want_tag, int want_cls, bool constructed) {
        const int r = ASN1_get_object(&p, &len, &tag, &cls, end - p);
        return (r & 0x80) == 0 && (r & 0x01) == 0 &&  // no error, a definite length
               ((r & V_ASN1_CONSTRUCTED) != 0) == constructed && tag == want_tag && cls == want_cls;
    };
    const auto skip = [&](int want_tag, bool constructed) {
        if (!header(want_tag, V_ASN1_UNIVERSAL, constructed)) return false;
        p += len;
        return true;
    };
    // Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { [0] version OPTIONAL, serial,
    // signature, issuer, validity, subject, ... }, ... }
    if (!header(V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL, true)) return {};
    if (!header(V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL, true)) return {};
    const unsigned char* version = p;
    if (header(0, V_ASN1_CONTEXT_SPECIFIC, true))
        p += len;
    else
        p = version;
    if (!skip(V_ASN1_INTEGER, false) || !skip(V_ASN1_SEQUENCE, true) ||
        !skip(V_ASN1_SEQUENCE, true) || !skip(V_ASN1_SEQUENCE, true))
        return {};
    const unsigned char* subject = p;
    if (!skip(V_ASN1_SEQUENCE, true)) return {};
    return {reinterpret_cast<const char*>(subject), static_cast<std::size_t>(p - subject)};
}

// Every block must be a plain certificate: anything else (trust settings, revocation lists,
// encrypted blocks, broken base64) is what the TLS library's own loader should judge.
std::shared_ptr<const CaBundle> index_bundle(const std::string& text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), &BIO_free);
    if (!bio) return nullptr;
    auto bundle = std::make_shared<CaBundle>();
    bool whole = false;
    for (;;) {
        char* name = nullptr;
        char* headers = nullptr;
        unsigned char* data = nullptr;
        long len = 0;
        if (!PEM_read_bio(bio.get(), &name, &headers, &data, &len)) {
            const unsigned long e = ERR_peek_last_error();
            whole = ERR_GET_LIB(e) == ERR_LIB_PEM && ERR_GET_REASON(e) == PEM_R_NO_START_LINE;
            break;
        }
        const bool plain = std::strcmp(name, PEM_STRING_X509) == 0 && headers[0] == '\0';
        const std::string der(reinterpret_cast<const char*>(data), static_cast<std::size_t>(len));
        OPENSSL_free(name);
        OPENSSL_free(headers);
        OPENSSL_free(data);
        const std::string_view field = plain ? subject_der(der) : std::string_view();
        const auto* q = reinterpret_cast<const unsigned char*>(field.data());
        X509_NAME* subject =
            field.empty() ? nullptr : d2i_X509_NAME(nullptr, &q, static_cast<long>(field.size()));
        if (!subject) break;
        bundle->roots.push_back({der, subject});
    }
    return whole && !bundle->roots.empty() ? bundle : nullptr;
}

using BundleRef = std::shared_ptr<const CaBundle>;

// Adds every root with this subject to the store, as a directory lookup adds the files of a
// subject hash, and hands OpenSSL the first as the store holds it.
int by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
               X509_OBJECT* ret) {
    auto* bundle = static_cast<BundleRef*>(X509_LOOKUP_get_method_data(lookup));
    X509_STORE* store = X509_LOOKUP_get_store(lookup);
    if (type != X509_LU_X509 || !name || !bundle || !*bundle || !store) return 0;
    bool added = false;
    ERR_set_mark();  // a root that fails to decode is skipped, and leaves no error behind
    for (const CaBundle::Root& root : (*bundle)->roots) {
        if (X509_NAME_cmp(root.subject, name) != 0) continue;
        const auto* p = reinterpret_cast<const unsigned char*>(root.der.data());
        X509* cert = d2i_X509(nullptr, &p, static_cast<long>(root.der.size()));
        if (!cert) continue;
        added = X509_STORE_add_cert(store, cert) == 1 || added;
        X509_free(cert);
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
    delete static_cast<BundleRef*>(X509_LOOKUP_get_method_data(lookup));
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

struct FileVersion {
    off_t size = 0;
    timespec mtime{};
    ino_t inode = 0;
    dev_t device = 0;

    bool operator==(const FileVersion& o) const {
        return size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && inode == o.inode && device == o.device;
    }
};

}  // namespace

std::shared_ptr<const CaBundle> ca_bundle(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    const FileVersion version{st.st_size, st.st_mtim, st.st_ino, st.st_dev};

    // The index of each bundle file, kept for the process beside the kept connections that
    // were verified with it; a changed file is read again.
    struct Indexed {
        FileVersion version;
        BundleRef bundle;
    };
    // Never destroyed, as the kept connections: a worker may still use them at exit.
    static auto* mutex = new std::mutex;
    static auto* indexed = new std::map<std::string, Indexed>;
    std::lock_guard lock(*mutex);
    if (auto it = indexed->find(path); it != indexed->end() && it->second.version == version)
        return it->second.bundle;

    BundleRef bundle;
    std::ifstream in(path, std::ios::binary);
    if (in) {
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        if (!in.bad()) {
            ERR_set_mark();
            bundle = index_bundle(text);
            ERR_pop_to_mark();
        }
    }
    (*indexed)[path] = {version, bundle};
    return bundle;
}

bool attach_ca_bundle(void* ssl_ctx, std::shared_ptr<const CaBundle> bundle) {
    X509_LOOKUP_METHOD* method = lookup_method();
    if (!ssl_ctx || !bundle || !method) return false;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    X509_LOOKUP* lookup = store ? X509_STORE_add_lookup(store, method) : nullptr;
    if (!lookup) return false;
    free_lookup(lookup);  // a store that had one already serves the newer bundle
    auto* ref = new (std::nothrow) BundleRef(std::move(bundle));
    if (!ref) return false;
    X509_LOOKUP_set_method_data(lookup, ref);
    return true;
}

std::size_t ca_bundle_size(const CaBundle& bundle) {
    return bundle.roots.size();
}

}  // namespace qv
