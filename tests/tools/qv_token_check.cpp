// Tells whether the credential store holds the given token, without showing what it holds:
//   qv-token-check TOKEN     exit 0: stored and equal; 1: another one stored; 2: none stored
#include <cstdio>
#include <string>

#include "token.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv-token-check TOKEN\n");
        return 64;
    }
    const std::optional<std::string> stored = qv::load_saved_token();
    if (!stored) return 2;
    return *stored == argv[1] ? 0 : 1;
}
