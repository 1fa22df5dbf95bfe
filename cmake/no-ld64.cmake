# Stands in for the link of a deliverable in a phone build without Apple's ld64.
message(FATAL_ERROR
  "Linking for the phone needs Apple's open-source ld64 (the iOS cross toolchain's ld), which "
  "is not installed here (ld64.lld cannot link armv7). Everything before the link is built; "
  "scripts/toolchain.sh builds ld64 and ldid from their public sources (scripts/package.sh "
  "--phone --toolchain DIR does it all), or configure with -DOMBRIX2_LD64=/path/to/ld64.")
