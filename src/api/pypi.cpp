#include "api/pypi.h"

namespace qv {

Result<Report> fetch_pypi_package(const Client&, const std::string&) {
    return Error{"PyPI reports are not available in this build."};
}

Result<Report> fetch_pypi_user(const Client&, const std::string&) {
    return Error{"PyPI reports are not available in this build."};
}

}  // namespace qv
