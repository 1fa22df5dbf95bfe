# Stands in for the link of a deliverable in a phone build without Apple's ld64.
message(FATAL_ERROR
  "Linking for the phone needs Apple's open-source ld64 (the iOS cross toolchain's ld), which "
  "is not installed here (ld64.lld cannot link armv7). Everything before the link is built; "
  "configure with -DOMBRIX2_LD64=/path/to/ld64 where it is available.")
