// The contacts, through the AddressBook framework's C functions looked up at run time.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/host.h"

namespace engine::springboard {

// Host::findContactAddress over the framework under the filesystem root `root` (the framework
// is looked up once per process, at the first call).
ContactLookup findContactAddress(const std::string& root,
                                 const std::function<bool(std::string_view)>& matches);

}  // namespace engine::springboard
