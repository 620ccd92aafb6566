// Tolerances that modules of several folders apply by one rule.  Each is
// the literal the rule gives; the host's tolerances are read from the host.
#pragma once

namespace merrow1 {

// The gap with which the library closes the chains it builds (CHAIN_close):
// ends this close are merged, farther ends get a closing line.
constexpr double kCloseGap = 1e-8;

}  // namespace merrow1
