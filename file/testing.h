// What the tests of the writers' lock look at.
#pragma once

namespace file {

// How many waits for a WriterLock's flock ran out in this process.
long lockWaitsGivenUp();

}  // namespace file
