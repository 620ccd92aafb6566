// Fixture of the same-name check (read, never compiled).
#include <cmath>
#define STATIC_HELPER(name) \
static int name(int v) { return v; }

static constexpr double kGap = 1e-3, kSlack = 1e-8;

// static double in_line_comment(double x) { return x; }
/*
static double in_block_comment(double x) { return x; }
*/
static double clamp_to(double x, double lo, double hi) {
    const char open = '{';
    return x < lo ? lo : (x > hi ? hi : x + (open ? kGap : 0.0));
}

static double half(double x) { return x / 2; }

namespace {

struct Box {
    double lo, hi;
    double grow(double d) const;
};

static_assert(sizeof(Box) == 2 * sizeof(double), "two doubles");

double Box::grow(double d) const { return hi - lo + d; }

}  // namespace

extern "C" {
static int c_hook(void) { return 2; }
}

namespace fixture {

double shared_rule(double x) { return clamp_to(half(x), 0.0, 1.0); }

}  // namespace fixture
