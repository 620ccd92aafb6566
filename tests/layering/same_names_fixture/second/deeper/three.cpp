// Fixture of the same-name check (read, never compiled).
#include <cmath>
#define STATIC_HELPER(name) \
static int name(int v) { return v; }

namespace fixture {

constexpr double kSlack = 1e-10;
extern const double kShared;

template <class T>
static T
clamp_to(T x, T lo, T hi) {
    const char* close = "}";
    return close && x < lo ? lo : (x > hi ? hi : x);
}

double half(double x) { return x / 2; }

namespace {

// double in_line_comment(double x) { return x; }
/* double in_block_comment(double x) {
       return x; } */
struct Box {
    double lo, hi;
    double grow(double d) const;
};

double Box::grow(double d) const { return hi - lo + d; }

}  // namespace

double shared_rule(double x) { return clamp_to(half(x), -kSlack, kSlack); }

}  // namespace fixture

extern "C" {
static int c_hook(void) { return 3; }
}
