// The credential store over the Secret Service (libsecret): one item whose attributes are
// "service" and "username", labelled "<user>.<service>".

#include "platform/credential_store.h"

#include <libsecret/secret.h>

#include <string_view>
#include <vector>

#include "text.h"

namespace qv {

namespace {

constexpr std::string_view kNotUtf8 = "Data is not UTF-8 encoded";
constexpr std::string_view kLocked = "The collection holding the credential is locked";

// Wording for a store that cannot be reached or is locked; store_error words the other failures.
std::string access_error(std::string_view why) {
    return "Couldn't access platform secure storage: " + std::string(why);
}

std::string store_error(std::string_view why) {
    return "Platform secure storage failure: " + std::string(why);
}

// unique_ptr calls its deleter just for a non-null pointer, so the deleters here need no null
// check.
struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GObjectDeleter {
    void operator()(gpointer o) const { g_object_unref(o); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct HashDeleter {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

struct ValueDeleter {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};

// Owns a search result: the list nodes and one reference to each item. Item pointers taken from
// the list are borrowed, so the ItemList has to outlive their use. An empty list is a null
// pointer, which g_list_free_full accepts.
struct ItemList {
    GList* list = nullptr;
    ItemList() = default;
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ~ItemList() { g_list_free_full(list, g_object_unref); }
};

// A lost or missing bus, or no secret service on it, means the store cannot be reached;
// everything else is a failure of the store itself.
bool is_unreachable(const GError* e) {
    // Error codes are numbered per domain, so the domain has to match before a code means
    // anything.
    if (e->domain == G_DBUS_ERROR) {
        switch (e->code) {
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_REPLY:
            case G_DBUS_ERROR_TIMEOUT:
            case G_DBUS_ERROR_TIMED_OUT:
            case G_DBUS_ERROR_DISCONNECTED:
            case G_DBUS_ERROR_NO_SERVER:
            case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
            case G_DBUS_ERROR_SPAWN_FAILED:
            case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
                return true;
            default:
                return false;
        }
    }
    return e->domain == G_IO_ERROR &&
           (e->code == G_IO_ERROR_CLOSED || e->code == G_IO_ERROR_BROKEN_PIPE ||
            e->code == G_IO_ERROR_CONNECTION_CLOSED || e->code == G_IO_ERROR_NOT_CONNECTED);
}

// Takes ownership of the error and frees it on return, so a caller must not touch `raw`
// afterwards. The message is copied out first. A null error gives "unknown error" under the store
// wording.
Error failure(GError* raw) {
    ErrorPtr e(raw);
    std::string why = e && e->message ? e->message : "unknown error";
    return Error{e && is_unreachable(e.get()) ? access_error(why) : store_error(why)};
}

// Counts without converting and relies on valid UTF-8, which set_secret checks first. Each
// character is counted at its lead byte: one character each of 1, 2 and 4 UTF-8 bytes makes 2 + 2
// + 4 = 8 bytes of UTF-16.
size_t utf16_bytes(std::string_view utf8) {
    size_t bytes = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        bytes += c >= 0xF0 ? 4 : 2;        // four-byte sequences need a surrogate pair
    }
    return bytes;
}

}  // namespace

struct CredentialEntry::Impl {
    ObjectPtr<SecretService> service;
    std::string service_name;
    std::string user;

    // The table borrows its keys and values: it is given no free functions, and the two names
    // belong to this Impl. It must not outlive the Impl, and the names must not change while it is
    // in use.
    [[nodiscard]] std::unique_ptr<GHashTable, HashDeleter> attributes() const {
        std::unique_ptr<GHashTable, HashDeleter> t(g_hash_table_new(g_str_hash, g_str_equal));
        g_hash_table_insert(t.get(), const_cast<char*>("service"),
                            const_cast<char*>(service_name.c_str()));
        g_hash_table_insert(t.get(), const_cast<char*>("username"),
                            const_cast<char*>(user.c_str()));
        return t;
    }
};

CredentialEntry::CredentialEntry(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Impl is complete here but not in the header, so the members that move or destroy the pointer are
// defined in this file. A moved-from entry has a null impl_, and the operations below would
// dereference it.
CredentialEntry::CredentialEntry(CredentialEntry&&) noexcept = default;
CredentialEntry& CredentialEntry::operator=(CredentialEntry&&) noexcept = default;
CredentialEntry::~CredentialEntry() = default;

Result<CredentialEntry> CredentialEntry::open(const std::string& service, const std::string& user) {
    GError* raw = nullptr;
    // A service object of our own rather than libsecret's shared one: nothing outlives the
    // operation.
    SecretService* s = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    // Any failure to open counts as an unreachable store, whatever its code, so is_unreachable is
    // not consulted.
    if (!s) {
        ErrorPtr e(raw);
        return Error{access_error(e && e->message ? e->message : "unknown error")};
    }
    // GIO ends the whole process when its shared session bus goes away; a lost bus must only
    // fail this one operation.
    if (GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(s))) {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
    }
    auto impl = std::make_unique<Impl>();
    // Takes over the reference that the open call returned; destroying the Impl drops it.
    impl->service.reset(s);
    impl->service_name = service;
    impl->user = user;
    return CredentialEntry(std::move(impl));
}

Result<std::optional<std::string>> CredentialEntry::get_secret() const {
    auto attrs = impl_->attributes();
    GError* raw = nullptr;
    // No SECRET_SEARCH_UNLOCK: an unlock would put up a prompt, and the hourly pass has
    // nobody to answer it.
    ItemList items;
    items.list = secret_service_search_sync(
        impl_->service.get(), nullptr, attrs.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &raw);
    if (raw) return failure(raw);

    // Locked matches are passed over as long as an unlocked one exists; they decide the answer
    // when there is none.
    std::vector<SecretItem*> unlocked;
    bool any_locked = false;
    for (GList* l = items.list; l; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        if (secret_item_get_locked(item)) {
            any_locked = true;
        } else {
            unlocked.push_back(item);
        }
    }
    // Choosing one of several would be arbitrary, so this is an error that names each item by its
    // D-Bus object path.
    if (unlocked.size() > 1) {
        std::string which;
        for (SecretItem* item : unlocked) {
            if (!which.empty()) which += ", ";
            which += g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
        }
        return Error{"Entry is matched by " + std::to_string(unlocked.size()) +
                     " credentials: " + which};
    }
    if (unlocked.empty()) {
        if (any_locked) return Error{access_error(kLocked)};
        // A locked collection may hide its items altogether: tell that apart from "none".
        ObjectPtr<SecretCollection> collection(
            secret_collection_for_alias_sync(impl_->service.get(), SECRET_COLLECTION_DEFAULT,
                                             SECRET_COLLECTION_NONE, nullptr, &raw));
        if (raw) return failure(raw);
        // When no default collection exists the pointer is null without an error, and that counts
        // as nothing stored.
        if (collection && secret_collection_get_locked(collection.get())) {
            return Error{access_error(kLocked)};
        }
        return std::optional<std::string>{};
    }

    SecretItem* item = unlocked.front();
    std::unique_ptr<SecretValue, ValueDeleter> value(secret_item_get_secret(item));
    // The search can return an item without its value, so the value is requested once for this
    // item before giving up.
    if (!value) {
        if (!secret_item_load_secret_sync(item, nullptr, &raw)) return failure(raw);
        value.reset(secret_item_get_secret(item));
        if (!value) return Error{store_error("the secret could not be read")};
    }
    // The length comes separately, so a NUL byte inside the secret does not cut it short.
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    std::string secret(data ? data : "", data ? length : 0);
    // Another program may have stored other bytes under the same attributes, so the text is
    // checked on the way out too.
    if (!is_valid_utf8(secret)) return Error{std::string(kNotUtf8)};
    return std::optional<std::string>(std::move(secret));
}

Status CredentialEntry::set_secret(const std::string& secret) const {
    if (!is_valid_utf8(secret)) return Error{std::string(kNotUtf8)};
    // 1,280 characters of two bytes each just fit, as 1,280 * 2 = 2,560; one more is refused.
    if (utf16_bytes(secret) > kMaxSecretUtf16Bytes) {
        return Error{"Attribute 'password encoded as UTF-16' is longer than platform limit of " +
                     std::to_string(kMaxSecretUtf16Bytes) + " chars"};
    }
    auto attrs = impl_->attributes();
    // User "u" and service "s" give the label "u.s". Lookups go by the attributes, not by this
    // label.
    std::string label = impl_->user + "." + impl_->service_name;
    std::unique_ptr<SecretValue, ValueDeleter> value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GError* raw = nullptr;
    // Storing an item with the same attributes replaces the one there.
    if (!secret_service_store_sync(impl_->service.get(), nullptr, attrs.get(),
                                   SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr,
                                   &raw)) {
        return failure(raw);
    }
    return ok_status();
}

// Deletes each match, where get_secret refuses more than one. The first locked item or failed
// deletion ends the loop with an error, and items deleted before it stay deleted.
Result<bool> CredentialEntry::delete_credential() const {
    auto attrs = impl_->attributes();
    GError* raw = nullptr;
    // Only the window deletes, so asking to unlock is fine here; a locked item that stays
    // locked is reported, never passed off as deleted.
    ItemList items;
    items.list = secret_service_search_sync(
        impl_->service.get(), nullptr, attrs.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &raw);
    if (raw) return failure(raw);
    bool deleted = false;
    for (GList* l = items.list; l; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        if (secret_item_get_locked(item)) return Error{access_error(kLocked)};
        if (!secret_item_delete_sync(item, nullptr, &raw)) return failure(raw);
        deleted = true;
    }
    // An empty search result skips the loop and leaves this false.
    return deleted;
}

std::string_view credential_store_name() {
    return "your keyring (Secret Service)";
}

}  // namespace qv
