// The service's store chosen on its command line.
#pragma once
#include <memory>
#include <string>

#include "Store.h"

namespace lb {

// "sqlite:PATH" or "redis://HOST:PORT"; null with a message on a bad address.
std::unique_ptr<Store> openStore(const std::string& address, std::string& error);

} // namespace lb
