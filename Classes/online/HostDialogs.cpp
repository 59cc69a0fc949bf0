/*
 * Keeps the one installed set in a function-local static, created on first use and replaced by
 * each install.
 */
#include "HostDialogs.h"

namespace {
std::shared_ptr<HostDialogs>& slot() {
    static std::shared_ptr<HostDialogs> dialogs;
    return dialogs;
}
} // namespace

void HostDialogs::install(std::shared_ptr<HostDialogs> dialogs) {
    slot() = std::move(dialogs);
}

HostDialogs* HostDialogs::installed() {
    return slot().get();
}
