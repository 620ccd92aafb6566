// Fixture of the same-name check (read, never compiled).  Each of the three
// files defines clamp_to, kSlack and c_hook file-locally, each its own way;
// the other names repeat in all three without being file-local ones, or are
// file-local in fewer than three.
#include <cmath>
#define STATIC_HELPER(name) \
static int name(int v) { return v; }

namespace {

// static double in_line_comment(double x) { return x; }
/* static double in_block_comment(double x) { return x; } */
const double kSlack = 1e-8;
const char kBraces[] = "} { //";

struct Box {
    double lo, hi;
    double grow(double d) const;
};

double Box::grow(double d) const { return hi - lo + d; }

double clamp_to(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

double half(double x) { return x / 2; }

}  // namespace

extern "C" {
static int c_hook(void) { return 1; }
}

namespace fixture {

double shared_rule(double x) { return half(x) + kSlack; }

}  // namespace fixture
