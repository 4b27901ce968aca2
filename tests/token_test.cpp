/*
 * Tests how a token is saved, loaded and deleted in the Secret Service keyring, and when
 * GITHUB_TOKEN takes its place. The TokenStore tests work on one real entry: the fixture takes a
 * file lock, clears the entry and the variable, and clears the entry again before it lets go.
 * Helpers that call libsecret directly look at the entry or alter it from outside, so the code
 * under test does not vouch for itself. The tests for a missing bus and a locked keyring make
 * their checks in processes of their own.
 */
#include "token.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/process.h"

using namespace qv;

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// What another client of the Secret Service sees of our entry.
struct SeenItem {
    std::string label;
    std::map<std::string, std::string> attributes;
};

// Searches by the "service" attribute alone, so a second item under another user name or label
// would be counted too. A session that cannot be opened is a test failure with an empty list.
std::vector<SeenItem> items_as_seen() {
    std::vector<SeenItem> seen;
    GError* error = nullptr;
    SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                      SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return seen;
    }
    // The table is made without free functions and keeps the bare pointers; the string literals
    // outlive it.
    GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attrs, const_cast<char*>("service"), const_cast<char*>("Quorvane"));
    // SECRET_SEARCH_ALL asks for all matches; without it the search stops at one, and a duplicate
    // entry would go unseen.
    GList* items =
        secret_service_search_sync(service, nullptr, attrs, SECRET_SEARCH_ALL, nullptr, &error);
    for (GList* l = items; l; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        SeenItem s;
        gchar* label = secret_item_get_label(item);
        s.label = label;
        // The label is a copy that belongs to the caller, and s.label has made its own by now.
        g_free(label);
        GHashTable* item_attrs = secret_item_get_attributes(item);
        GHashTableIter it;
        gpointer k, v;
        g_hash_table_iter_init(&it, item_attrs);
        while (g_hash_table_iter_next(&it, &k, &v)) {
            s.attributes[static_cast<char*>(k)] = static_cast<char*>(v);
        }
        g_hash_table_unref(item_attrs);
        seen.push_back(s);
    }
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attrs);
    g_object_unref(service);
    return seen;
}

// Stores bytes under our entry as another program might: not necessarily text.
void store_raw_secret(const std::string& bytes) {
    GError* error = nullptr;
    SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                      SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    ASSERT_NE(service, nullptr) << error->message;
    GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attrs, const_cast<char*>("service"), const_cast<char*>("Quorvane"));
    // Both attributes match what SaveReplaceAndDelete expects on an entry made by save_token, so
    // the lookup by the code under test finds these bytes.
    g_hash_table_insert(attrs, const_cast<char*>("username"), const_cast<char*>("github-token"));
    // The length is passed along, so the bytes need no closing zero.
    SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()),
                                          "application/octet-stream");
    gboolean stored = secret_service_store_sync(service, nullptr, attrs, SECRET_COLLECTION_DEFAULT,
                                                "raw", value, nullptr, &error);
    EXPECT_TRUE(stored) << (error ? error->message : "");
    if (error) g_error_free(error);
    secret_value_unref(value);
    g_hash_table_unref(attrs);
    g_object_unref(service);
}

void lock_default_collection() {
    GError* error = nullptr;
    SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                      SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    ASSERT_NE(service, nullptr) << error->message;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "no default collection");
    // The lock call takes a list but does not keep or free it, so a single node on the stack will
    // do.
    GList objects = {collection, nullptr, nullptr};
    gint locked = secret_service_lock_sync(service, &objects, nullptr, nullptr, &error);
    EXPECT_EQ(locked, 1) << (error ? error->message : "");
    if (error) g_error_free(error);
    EXPECT_TRUE(secret_collection_get_locked(collection));
    g_object_unref(collection);
    g_object_unref(service);
}

// Every test shares the session's one keyring and the one entry, so they take turns.
class TokenStore : public testing::Test {
  protected:
    void SetUp() override {
        const char* dir = std::getenv("XDG_RUNTIME_DIR");
        std::string path = std::string(dir && *dir ? dir : "/tmp") + "/quorvane-token-tests.lock";
        // An flock belongs to the open file, not to the process: with O_CLOEXEC a program started
        // by the test cannot inherit the descriptor and keep the lock held.
        lock_fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock_fd_, 0);
        // Blocks until another test process lets go, so parallel runs queue here.
        ASSERT_EQ(::flock(lock_fd_, LOCK_EX), 0);
        // load_token falls back to this variable, and a value from the developer's shell would
        // change the results.
        unsetenv("GITHUB_TOKEN");
        // An earlier run may have been killed before its TearDown.
        auto cleared = delete_saved_token();
        ASSERT_TRUE(cleared) << cleared.error();
    }
    void TearDown() override {
        (void)delete_saved_token();
        // The entry is deleted first, since closing the descriptor releases the lock. GoogleTest
        // calls TearDown after a failed SetUp too, and the descriptor may then be negative.
        if (lock_fd_ >= 0) ::close(lock_fd_);
    }

  private:
    int lock_fd_ = -1;
};

}  // namespace

TEST_F(TokenStore, SaveReplaceAndDelete) {
    EXPECT_EQ(load_saved_token(), std::nullopt);
    ASSERT_TRUE(save_token("ghp_first"));
    EXPECT_EQ(load_saved_token(), "ghp_first");

    const std::string second = "  ghp_Second \xE2\x9C\x93 ";  // kept as given: blanks, case
    ASSERT_TRUE(save_token(second));
    EXPECT_EQ(load_saved_token(), second);
    EXPECT_EQ(load_token(), second);

    std::vector<SeenItem> seen = items_as_seen();
    ASSERT_EQ(seen.size(), 1u) << "replacing must not add a second item";
    EXPECT_EQ(seen[0].label, "github-token.Quorvane");
    seen[0].attributes.erase("xdg:schema");  // the keyring's own note
    EXPECT_EQ(seen[0].attributes, (std::map<std::string, std::string>{
                                      {"service", "Quorvane"}, {"username", "github-token"}}));

    EXPECT_TRUE(delete_saved_token());
    EXPECT_EQ(load_saved_token(), std::nullopt);
    EXPECT_TRUE(items_as_seen().empty());
    auto again = delete_saved_token();
    EXPECT_TRUE(again) << again.error();  // nothing stored is no failure
}

TEST_F(TokenStore, MissingIsToldApartFromEmptyAndUnreadable) {
    auto entry = token_entry();
    ASSERT_TRUE(entry) << entry.error();
    // The entry has three answers: a result without a value for nothing stored, a result with an
    // empty string, and an error for bytes it cannot decode. load_saved_token folds all three into
    // no token.
    auto missing = entry->get_secret();
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(missing.value(), std::nullopt);
    // Deleting succeeds either way; the value tells whether there was something to delete.
    EXPECT_EQ(entry->delete_credential().value(), false);

    ASSERT_TRUE(save_token(""));
    auto empty = entry->get_secret();
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty.value(), std::optional<std::string>(""));
    EXPECT_EQ(load_saved_token(), std::nullopt);

    store_raw_secret("gh\xFF\xFE");
    auto unreadable = entry->get_secret();
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), "Data is not UTF-8 encoded");
    EXPECT_EQ(load_saved_token(), std::nullopt);
    // An entry that cannot be read can still be removed.
    EXPECT_EQ(entry->delete_credential().value(), true);
}

TEST_F(TokenStore, AtMost2560BytesOfUtf16) {
    // 1,280 units of two bytes make the 2,560 allowed; one more "a" makes 2,562.
    const std::string too_long =
        "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
    const std::string euro = "\xE2\x82\xAC";      // one UTF-16 unit, three UTF-8 bytes
    const std::string grin = "\xF0\x9F\x98\x80";  // two UTF-16 units, four UTF-8 bytes
    struct Case {
        std::string token;
        bool fits;
    } cases[] = {
        {repeat("a", 1280), true},        {repeat("a", 1281), false},
        {repeat(euro, 1280), true},  // 3,840 bytes of UTF-8, 2,560 of UTF-16
        {repeat(euro, 1281), false},      {repeat(grin, 640), true},
        {repeat(grin, 640) + "a", false},  // 641 characters, but 2,562 bytes of UTF-16
    };
    ASSERT_TRUE(save_token("ghp_before"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token.size());
        auto saved = save_token(c.token);
        if (c.fits) {
            ASSERT_TRUE(saved) << saved.error();
            EXPECT_EQ(load_saved_token(), c.token);
            // Puts the old token back, so that a refused case later in the table has something
            // known to compare with.
            ASSERT_TRUE(save_token("ghp_before"));
        } else {
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error(), too_long);
            EXPECT_EQ(load_saved_token(), "ghp_before") << "a refused save keeps the old token";
        }
    }
}

TEST_F(TokenStore, EnvironmentServesWhenNothingUsableIsStored) {
    struct Case {
        const char* stored;  // nullptr: nothing stored
        const char* env;     // nullptr: unset
        std::optional<std::string> expected;
    } cases[] = {
        {"ghp_saved", "ghp_env", "ghp_saved"},  // a stored token always wins
        {nullptr, "ghp_env", "ghp_env"},
        {"", "ghp_env", "ghp_env"},  // an empty secret is no token
        {nullptr, nullptr, std::nullopt},
        {"", nullptr, std::nullopt},
        {nullptr, "", std::nullopt},
        {nullptr, "  ", "  "},                // taken as it stands
        {nullptr, "ghp_\xFF", std::nullopt},  // not valid UTF-8 counts as unset
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + " / " +
                     (c.env ? c.env : "(unset)"));
        // Wipes what the previous case stored, so a null pointer means no entry, while "" below is
        // saved as a real entry with an empty secret.
        ASSERT_TRUE(delete_saved_token());
        if (c.stored) {
            ASSERT_TRUE(save_token(c.stored));
        }
        if (c.env) {
            setenv("GITHUB_TOKEN", c.env, 1);
        } else {
            unsetenv("GITHUB_TOKEN");
        }
        EXPECT_EQ(load_token(), c.expected);
    }
}

// With no session bus, every operation fails at once with the reason, and the load falls
// back to the environment. Each case runs in a fresh process: GIO keeps a bus it once reached.
TEST(TokenWithoutBus, FailsAtOnceWithTheReason) {
    // In this style the child starts the test program afresh and runs up to the EXPECT_EXIT,
    // rather than going on from a fork that would share the parent's bus connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* address;  // nullptr: no bus address at all
        // Goes into a regular expression, hence the escaped dollar sign.
        const char* reason;
    } cases[] = {
        {nullptr, "Cannot autolaunch D-Bus without X11 \\$DISPLAY"},
        {"unix:path=/nonexistent/quorvane/bus", "Could not connect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address ? c.address : "(unset)");
        // Exit code 0 says that both changes failed and the load fell back to "ghp_env"; the
        // pattern then checks the reason printed on standard error.
        EXPECT_EXIT(
            {
                if (c.address) {
                    setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1);
                } else {
                    // With DISPLAY unset too, GIO has neither an address nor a way to start a bus.
                    unsetenv("DBUS_SESSION_BUS_ADDRESS");
                }
                unsetenv("DISPLAY");
                setenv("GITHUB_TOKEN", "ghp_env", 1);
                auto saved = save_token("ghp_x");
                auto deleted = delete_saved_token();
                bool ok = !saved && !deleted && !load_saved_token() && load_token() == "ghp_env";
                std::fprintf(stderr, "save: %s\ndelete: %s\n", saved ? "ok" : saved.error().c_str(),
                             deleted ? "ok" : deleted.error().c_str());
                std::_Exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0),
            std::string("save: Couldn't access platform secure storage: .*") + c.reason);
    }
}

// A locked keyring must read as "no token" without a prompt: the hourly pass has nobody to
// answer one. Locking the shared keyring would disturb other tests, so this runs itself again
// inside a test session of its own.
TEST(TokenLockedKeyring, LoadsNothingAndNeverPrompts) {
    // The variable marks the inner run, which does the checks and returns before the part that
    // starts it.
    if (std::getenv("QV_TOKEN_TEST_OWN_SESSION")) {
        ASSERT_TRUE(save_token("ghp_locked_away"));
        ASSERT_EQ(load_saved_token(), "ghp_locked_away");
        lock_default_collection();
        auto entry = token_entry();
        ASSERT_TRUE(entry) << entry.error();
        auto read = entry->get_secret();
        ASSERT_FALSE(read) << "a locked keyring is no missing token";
        EXPECT_EQ(read.error(),
                  "Couldn't access platform secure storage: The collection holding the credential "
                  "is locked");
        // The error above becomes no token here, which lets the environment serve below.
        EXPECT_EQ(load_saved_token(), std::nullopt);
        setenv("GITHUB_TOKEN", "ghp_env", 1);
        EXPECT_EQ(load_token(), "ghp_env");
        return;
    }
    char self[PATH_MAX];
    // readlink adds no closing zero, so one byte is kept free for it.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    setenv("QV_TOKEN_TEST_OWN_SESSION", "1", 1);
    auto run = run_process({QV_SOURCE_DIR "/scripts/test-session", self,
                            "--gtest_filter=TokenLockedKeyring.LoadsNothingAndNeverPrompts"});
    ASSERT_TRUE(run) << run.error();
    EXPECT_TRUE(run->status.success()) << run->out << run->err;
    // A filter that matches no test also ends with success, so the output must show that one test
    // passed.
    EXPECT_NE(run->out.find("[  PASSED  ] 1 test"), std::string::npos) << run->out;
}
