// Fixture of the same-name check (read, never compiled).
#include <cmath>

namespace fixture {

constexpr double kSlack = 1e-10;
extern const double kShared;

namespace {

// double in_comment(double x) { return x; }
struct Box {
    double lo, hi;
    double grow(double d) const;
};

double Box::grow(double d) const { return hi - lo + d; }

template <class T>
inline T
clamp_to(T x, T lo, T hi) {
    const char* close = "}";
    return close && x < lo ? lo : (x > hi ? hi : x);
}

}  // namespace

double shared_rule(double x) { return clamp_to(x, -kSlack, kSlack); }

}  // namespace fixture

extern "C" {
static int c_hook(void) { return 3; }
}
