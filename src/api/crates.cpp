#include "api/crates.h"

namespace qv {

Result<Report> fetch_crates_package(const Client&, const std::string&) {
    return Error{"crates.io reports are not available in this build."};
}

Result<Report> fetch_crates_user(const Client&, const std::string&) {
    return Error{"crates.io reports are not available in this build."};
}

}  // namespace qv
