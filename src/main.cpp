// The program's entry: the headless snapshot pass when any argument asks for it, else the
// window.
#include <curl/curl.h>

#include "app/snapshot_pass.h"

int main(int argc, char** argv) {
    // Once, before any thread starts.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    if (qv::wants_snapshot(argc, argv)) {
        qv::run_snapshot();
        return 0;
    }
    return 0;
}
