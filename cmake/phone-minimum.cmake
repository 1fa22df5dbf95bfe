# The minimum system the phone's images declare and the package asks for (firmware), in one
# place: the phone's toolchain file and the package read it.
set(OMBRIX2_PHONE_MINIMUM 3.1)
