// What the tests of the settings file look at.
#pragma once

namespace settings {

// The number of loaded settings dictionaries alive in this process: none outlives the Store that
// loaded it and the loads taken from it.
long heldDictionaries();

}  // namespace settings
