# The configuration of build/, the optimised 64-bit build with warnings as
# errors: scripts/setup builds it and scripts/test tests it, from this one
# definition, so the first test run after the set-up builds nothing again.
# Sourced by both, from the top of the source tree.
configure_build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERROW1_WERROR=ON
}
