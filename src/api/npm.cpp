#include "api/npm.h"

namespace qv {

Result<Report> fetch_npm_package(const Client&, const std::string&) {
    return Error{"npm reports are not available in this build."};
}

Result<Report> fetch_npm_user(const Client&, const std::string&) {
    return Error{"npm reports are not available in this build."};
}

}  // namespace qv
