// Rotational symmetry of kernel surfaces and curves about a given axis.
#include <merrow1/Cam_RotationalSurfaceUtilities.h>

#include "engines/vorsa_call.h"
#include "internal/report_error.h"

#include <algorithm>
#include <cmath>

namespace Korvo {
namespace Cam {

namespace {

using Korvo::Math::Point3;
using Korvo::Math::Vector3;

// IsCurveRotational evaluates a curve at this many parameters, spread evenly over its interval
// with both ends included, so neighbouring samples are one fifteenth of the interval apart.
const int kCurveSamples = 16;
// The normal points away from the axis unless the point ahead along it is
// nearer the axis by more than this.
constexpr double kAxisDistanceSlack = 1e-10;

// These copy the three coord entries of a kernel vector into a Math vector or point, with no
// scaling or normalising.
Vector3 vector_of(const VQ_VECTOR_t& v) { return {v.coord[0], v.coord[1], v.coord[2]}; }
Point3 point3_of(const VQ_VECTOR_t& v) { return {v.coord[0], v.coord[1], v.coord[2]}; }

// Reports a kernel or standard error where it was caught and drops it.
template <typename Body>
bool reporting(Body body, bool on_error) {
    try {
        return body();
    } catch (...) {
        MERROW1_REPORT_CAUGHT_ERROR();
    }
    // Reached only when body threw. The caller chooses the answer here:
    // IsSurfaceNormalAwayFromAxis gives true, and the other methods that use reporting give false.
    return on_error;
}

// Every caller runs this inside reporting or a try block, so a failing class query reaches that
// handler instead of returning a class.
int class_of(int entity) {
    VQ_CLASS_t cls = 0;
    MERROW1_VQ(VQ_ENTITY_ask_class(entity, &cls));
    return cls;
}

}  // namespace

RotationalSurfaceUtilities::~RotationalSurfaceUtilities() = default;

bool RotationalSurfaceUtilities::GetSurfaceCanonicalNormal(const int& surface, Vector3* normal) {
    // The output is zeroed before any check, so a false answer always leaves a zero vector: for
    // surface 0, for a non-plane, and for an error in VQ_PLANE_ask, since the assignment comes
    // after the ask.
    if (normal) *normal = {0, 0, 0};
    if (surface == 0 || !normal) return false;
    return reporting(
        [&] {
            // A non-planar surface answers false without error, which lets IsSurfaceRotational go
            // on to the axis test.
            if (class_of(surface) != VQ_CLASS_plane) return false;
            VQ_PLANE_sf_t sf;
            MERROW1_VQ(VQ_PLANE_ask(surface, &sf));
            *normal = vector_of(sf.basis_set.axis);
            return true;
        },
        false);
}

bool RotationalSurfaceUtilities::GetSurfaceCanonicalAxis(const int& surface, Vector3* direction, Point3* point) {
    if (direction) *direction = {0, 0, 0};
    if (point) *point = {0, 0, 0};
    // Both outputs are required. A single null pointer gives false, with whichever outputs were
    // present already zeroed.
    if (surface == 0 || !direction || !point) return false;
    return reporting(
        [&] {
            VQ_AXIS2_sf_t basis;
            switch (class_of(surface)) {
            case VQ_CLASS_cyl: {
                VQ_CYL_sf_t sf;
                MERROW1_VQ(VQ_CYL_ask(surface, &sf));
                basis = sf.basis_set;
                break;
            }
            case VQ_CLASS_cone: {
                VQ_CONE_sf_t sf;
                MERROW1_VQ(VQ_CONE_ask(surface, &sf));
                basis = sf.basis_set;
                break;
            }
            case VQ_CLASS_torus: {
                VQ_TORUS_sf_t sf;
                MERROW1_VQ(VQ_TORUS_ask(surface, &sf));
                basis = sf.basis_set;
                break;
            }
            // A spun surface has no basis_set, so only the axis and location of the local basis
            // are filled. Its ref_direction is never read below.
            case VQ_CLASS_spun: {
                VQ_SPUN_sf_t sf;
                MERROW1_VQ(VQ_SPUN_ask(surface, &sf));
                basis.axis = sf.axis;
                basis.location = sf.base_point;
                break;
            }
            default:
                return false;
            }
            *direction = vector_of(basis.axis);
            *point = point3_of(basis.location);
            return true;
        },
        false);
}

// The axis direction must be a unit vector. t is the length of d along the axis, the foot is
// axisPoint + t·direction, and by Pythagoras the distance is sqrt(|d|² − t²). Example with the z
// axis through the origin: point (1,0,2) gives t = 2, foot (0,0,2) and distance sqrt(5 − 4) = 1.
double RotationalSurfaceUtilities::FindPointAxisDist(const Point3& point, const Vector3& axisDirection,
                                                     const Point3& axisPoint, Point3* foot) {
    const double d[3] = {point.x - axisPoint.x, point.y - axisPoint.y, point.z - axisPoint.z};
    const double t = d[0] * axisDirection.x + d[1] * axisDirection.y + d[2] * axisDirection.z;
    // The foot is optional: a null pointer only skips it.
    if (foot)
        *foot = {axisPoint.x + t * axisDirection.x, axisPoint.y + t * axisDirection.y,
                 axisPoint.z + t * axisDirection.z};
    // Rounding can leave the difference a little below zero for a point on
    // the axis: its magnitude is taken.
    return std::sqrt(std::fabs(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - t * t));
}

// The axes match when their directions are parallel or opposite (the absolute cosine is taken)
// within the session angle precision, and point1 lies within the session linear precision of axis
// 2. Both directions are taken as unit vectors.
bool RotationalSurfaceUtilities::IsSameAxis(const Vector3& direction1, const Point3& point1,
                                            const Vector3& direction2, const Point3& point2) {
    double angular = 0.0, linear = 0.0;
    MERROW1_VQ(VQ_SESSION_ask_angle_precision(&angular));
    MERROW1_VQ(VQ_SESSION_ask_precision(&linear));
    const double cosine =
        std::fabs(direction1.x * direction2.x + direction1.y * direction2.y + direction1.z * direction2.z);
    // The cap of 0.9999999999 means that even an angle precision of 0 accepts directions up to
    // about sqrt(2e-10) ≈ 1.4e-5 radians apart.
    if (cosine < std::min(std::fabs(std::cos(angular)), 0.9999999999)) return false;
    // The directions are already parallel here, so one point of axis 1 lying on axis 2 is enough
    // to make the two lines the same.
    return FindPointAxisDist(point1, direction2, point2) <= linear;
}

// The surface is evaluated at uv (0.5, 0.5), and a point one normal length ahead is compared with
// it. Example: a cylinder of radius 2 about z with an outward unit normal gives distance 3 ahead
// against 2, so true; an inward normal gives 1 against 2, so false.
bool RotationalSurfaceUtilities::IsSurfaceNormalAwayFromAxis(const int& surface, const Vector3& axisDirection,
                                                             const Point3& axisPoint) {
    return reporting(
        [&] {
            // This is a fixed parameter pair, not the centre of the surface's uv box.
            const double uv[2] = {0.5, 0.5};
            VQ_VECTOR_t p, n;
            MERROW1_VQ(VQ_SURF_eval_with_normal(surface, uv, &p, &n));
            const Point3 at = point3_of(p);
            const Point3 ahead = {at.x + n.coord[0], at.y + n.coord[1], at.z + n.coord[2]};
            return FindPointAxisDist(ahead, axisDirection, axisPoint) >=
                   FindPointAxisDist(at, axisDirection, axisPoint) - kAxisDistanceSlack;
        },
        true);
}

// The curve is rotational when every sample keeps its distance from the axis within tolerance of
// the first sample's distance. A kernel error answers false.
bool RotationalSurfaceUtilities::IsCurveRotational(const int& curve, double tolerance, const Vector3& axisDirection,
                                                   const Point3& axisPoint) {
    return reporting(
        [&] {
            double interval[2];
            MERROW1_VQ(VQ_CURVE_ask_interval(curve, interval));
            double first = 0.0;
            for (int i = 0; i < kCurveSamples; ++i) {
                // Example: interval [0, 3] gives t = 0, 0.2, 0.4 … 3, and i = 15 lands exactly on
                // the end.
                const double t = interval[0] + i * (interval[1] - interval[0]) / (kCurveSamples - 1);
                VQ_VECTOR_t p;
                MERROW1_VQ(VQ_CURVE_eval(curve, t, &p));
                const double d = FindPointAxisDist(point3_of(p), axisDirection, axisPoint);
                // Each sample is compared with the first sample, not with its neighbour, so small
                // steps cannot add up past the tolerance.
                if (i == 0)
                    first = d;
                else if (std::fabs(d - first) > tolerance)
                    return false;
            }
            return true;
        },
        false);
}

void RotationalSurfaceUtilities::WhichUVisRotational(const int& surface, double tolerance,
                                                     const Vector3& axisDirection, const Point3& axisPoint,
                                                     bool* uRotational, bool* vRotational) {
    if (uRotational) *uRotational = false;
    if (vRotational) *vRotational = false;
    VQ_ENTITY_t curves[2] = {0, 0};  // the u and the v iso-curve, once made
    // made counts the iso-curves created so far, so the handler deletes exactly those.
    int made = 0;
    try {
        double box[4];
        // The midpoints pair box[0] with box[2] and box[1] with box[3]. Example: box {0, 0, 2, 4}
        // gives 1 for the u call and 2 for the v call.
        MERROW1_VQ(VQ_SURF_ask_uvbox(surface, box));
        MERROW1_VQ(VQ_SURF_make_curve_u_isoparam(surface, 0.5 * (box[0] + box[2]), &curves[0]));
        made = 1;
        MERROW1_VQ(VQ_SURF_make_curve_v_isoparam(surface, 0.5 * (box[1] + box[3]), &curves[1]));
        made = 2;
        // uRotational takes the result of the v iso-curve (curves[1]), and vRotational that of the
        // u iso-curve (curves[0]).
        const bool u = IsCurveRotational(curves[1], tolerance, axisDirection, axisPoint);
        const bool v = IsCurveRotational(curves[0], tolerance, axisDirection, axisPoint);
        if (uRotational) *uRotational = u;
        if (vRotational) *vRotational = v;
        // made is cleared before the delete, so a failing delete is not followed by a second
        // delete of the same curves in the handler.
        made = 0;
        MERROW1_VQ(VQ_ENTITY_delete(2, curves));
    } catch (...) {
        // Delete what was made before the error passes on; a failure of the
        // deletion itself must not hide the first error.
        if (made > 0) (void)VQ_ENTITY_delete(made, curves);
        // Unlike the other methods here, this one passes errors from the box query and from making
        // the curves on to its caller.
        throw;
    }
}

// The canonical tests run in order, plane first, then axis; tolerance is used only by the
// iso-curve fallback, and the canonical cases use the session precisions.
bool RotationalSurfaceUtilities::IsSurfaceRotational(const int& surface, double tolerance,
                                                     const Vector3* axisDirection, const Point3* axisPoint) {
    if (surface == 0 || !axisDirection || !axisPoint) return false;
    Vector3 direction;
    Point3 point;
    if (GetSurfaceCanonicalNormal(surface, &direction))
        return IsSameAxis(direction, *axisPoint, *axisDirection, *axisPoint);
    if (GetSurfaceCanonicalAxis(surface, &direction, &point))
        return IsSameAxis(direction, point, *axisDirection, *axisPoint);
    bool u = false, v = false;
    WhichUVisRotational(surface, tolerance, *axisDirection, *axisPoint, &u, &v);
    // Either direction being rotational is enough.
    return u || v;
}

}  // namespace Cam
}  // namespace Korvo
