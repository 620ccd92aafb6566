// Probing tool data: tips read from the host's tool, tool vectors and head
// angles of an articulating probe head.
#include <merrow1/Cam_CmmInspectTool.h>

#include "internal/scratch_pool.h"

#include <harlow/part.h>
#include <harlow/part_units.h>
#include <harlow/rm.h>
#include <harlowkit/vz.h>
#include <pellam/cutter.h>
#include <quorn/mtx3_ops.h>
#include <stend/error.h>
#include <stend/om.h>
#include <stend/system.h>
#include <tavish/entities.h>

#include <cmath>
#include <cstdio>

#include "internal/vec2.h"

namespace {

// Length below which a vector is treated as zero (unitizing fails, a tip
// without a direction points along +z); its square for squared lengths.
constexpr double kZeroLength = 1e-10;
constexpr double kZeroLengthSquared = 1e-20;
// How far a cosine may sit from 1, or a matrix entry from the identity's,
// and still count as no turn at all.
constexpr double kSameDirection = 1e-10;
// Below this length of its x-y part a wanted direction counts as the head's
// own z axis, whose azimuth is undefined: both angles stay 0.
constexpr double kNearToolAxis = 0.001;

using Korvo::Cam::CmmInspectTool;
typedef CmmInspectTool::ToolData_s ToolData;
typedef CmmInspectTool::Vector3 Vector3;
typedef CmmInspectTool::Point3 Point3;

// Row-major 3x3 identity. It is the fallback orientation in GetToolData and rotation, and the
// starting head matrix in InitData.
const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Multiplying degrees by this gives radians. Dividing a radian result by it, as
// Calc5AxisToolAngles does, gives degrees.
const double kDegree = merrow1::kPi / 180.0;

// GetToolData only reads tools whose type and subtype both equal this pair. Any other tool leaves
// the record untouched.
const int kProbeCutterType = 11;
const int kProbeCutterSubtype = 1;
// Parameter ids read from the tool: a tag of the head's coordinate system, and an array of
// tracking point tags.
const int kOrientationParam = 1197;
const int kTrackpointsParam = 1060;
// Unit code compared in in_work_units. When exactly one side has this code, the diameter is
// converted with 25.4.
const int kMetric = 1;

// When ordinal is given, the message names the parameter position. Otherwise a general
// null-pointer message is raised.
[[noreturn]] void null_pointer(const char* function, const char* ordinal) {
    if (ordinal)
        ERROR_raise(__FILE__, __LINE__, CmmInspectTool::NullPointerError,
                    "The %s function was passed a NULL pointer as the %s parameter.", function, ordinal);
    ERROR_raise(__FILE__, __LINE__, CmmInspectTool::NullPointerError, "The %s function was passed a NULL pointer.",
                function);
}

// Called at the top of each public method, so a null argument raises NullPointerError before any
// field is read or written.
void require(const void* pointer, const char* function, const char* ordinal) {
    if (!pointer) null_pointer(function, ordinal);
}

void to_array(const Vector3& v, double out[3]) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
void to_array(const Point3& p, double out[3]) { out[0] = p.x, out[1] = p.y, out[2] = p.z; }
Vector3 vector_of(const double v[3]) { return {v[0], v[1], v[2]}; }
Point3 point3_of(const double v[3]) { return {v[0], v[1], v[2]}; }

// Puts the vector through MTX3_vec_multiply with m, which keeps the matrix convention of that
// library for every caller here.
Vector3 turned(const Vector3& v, const double m[9]) {
    double a[3], out[3];
    to_array(v, a);
    MTX3_vec_multiply(a, m, out);
    return vector_of(out);
}

// A rotation about the axis by degrees; the identity for a zero axis.
void rotation(const Vector3& axis, double degrees, double m[9]) {
    double a[3];
    to_array(axis, a);
    // A failed rotation, for example from a zero axis, falls back to the identity, so callers
    // always get a usable matrix.
    if (!MTX3_rot_about_axis(a, degrees * kDegree, m))
        for (int i = 0; i < 9; ++i) m[i] = kIdentity[i];
}

// For example, clamped(120, 0, 105) is 105. A NaN value fails both comparisons and comes back
// unchanged.
double clamped(double value, double low, double high) { return value < low ? low : value > high ? high : value; }

// Index positions beyond this many are a sweep that would not end in any
// useful time (a step far below any head's resolution).
const double kMaxIndexPositions = 1e8;

// Whether the index steps and limits make a finite search.
bool index_search_is_sound(const ToolData& d) {
    // Infinite limits would pass the ordering checks below and give an endless sweep, so every
    // value must be finite first.
    const double values[6] = {d.firstAngleStep, d.secondAngleStep, d.firstAngleMin,
                              d.firstAngleMax,  d.secondAngleMin,  d.secondAngleMax};
    for (double v : values)
        if (!std::isfinite(v)) return false;
    if (!(d.firstAngleStep > 0.0 && d.secondAngleStep > 0.0 && d.firstAngleMin <= d.firstAngleMax &&
          d.secondAngleMin <= d.secondAngleMax))
        return false;
    // With the InitData defaults, a gives 105/7.5 + 1 = 15 positions and b gives 180/7.5 + 180/7.5
    // + 2 = 50. That is 750 pairs, far under the limit. The estimate for b uses the magnitude of
    // each bound.
    const double positionsA = (d.firstAngleMax - d.firstAngleMin) / d.firstAngleStep + 1.0;
    const double positionsB = std::fabs(d.secondAngleMax) / d.secondAngleStep +
                              std::fabs(d.secondAngleMin) / d.secondAngleStep + 2.0;
    return positionsA * positionsB <= kMaxIndexPositions;
}

// The diameter of a tip in the work part's units.
double in_work_units(double diameter, unsigned toolTag) {
    // For example, a 0.25 diameter on a non-metric tool in a metric work part becomes 6.35. A
    // matching pair of unit codes keeps the value.
    const int tool = PART_ask_units_of_object(toolTag);
    const int work = PART_ask_units(0);
    if ((tool == kMetric) == (work == kMetric)) return diameter;
    return work == kMetric ? diameter * 25.4 : diameter / 25.4;
}

// The circle of a solid face with exactly one circular edge.
bool circle_of_single_edge_face(unsigned face, double centre[3], double* radius) {
    // The edge list from VZ_face_ask_edges_sm is released with SM_free whether or not the face
    // qualifies. A face with two or more edges gives false.
    int count = 0;
    tag_t* edges = nullptr;
    if (VZ_face_ask_edges_sm(face, &count, &edges) != 0) return false;
    int type = 0;
    const bool ok = count == 1 && edges && VZ_edge_ask_type(edges[0], &type) == 0 &&
                    type == VZ_EDGE_TYPE_CIRCLE && VZ_circle_edge_ask(edges[0], centre, radius) == 0;
    SM_free(edges);
    return ok;
}

}  // namespace

namespace Korvo {
namespace Cam {

// A null pointer raises before anything is written. The defaults are built in a local record and
// copied over the caller's struct in one assignment.
void CmmInspectTool::InitData(ToolData_s* data) {
    require(data, "InitData", nullptr);
    // Value-initialisation zeroes every field not set below, including the name, the tip arrays,
    // the length and the reference point.
    ToolData_s d{};
    d.articulated = false;
    d.firstAxis = {-1.0, 0.0, 0.0};
    d.secondAxis = {0.0, 0.0, 1.0};
    d.firstAngleMin = 0.0;
    d.firstAngleMax = 105.0;
    d.firstAngleLimited = true;
    d.secondAngleMin = -180.0;
    d.secondAngleMax = 180.0;
    d.secondAngleLimited = true;
    d.firstAngleStep = 7.5;
    d.secondAngleStep = 7.5;
    d.toolVector = {0.0, 0.0, 1.0};
    for (int i = 0; i < 9; ++i) d.headMatrix[i] = kIdentity[i];
    // The tip arrays stay zero here. CalcToolTip returns tip 0 without reading them for counts of
    // 1 or less.
    d.tipCount = 1;
    *data = d;
}

// Reads firstAxis, secondAxis, referencePoint and length from data, so the record needs InitData
// or set values first. A second call on the same record turns the axes again and adds the reach
// again.
void CmmInspectTool::GetToolData(unsigned toolTag, ToolData_s* data) {
    // A zero tag is reported as a null first parameter.
    if (toolTag == 0) null_pointer("GetToolData", "first");
    require(data, "GetToolData", "second");
    // 1. Probing tools only.
    int type = 0, subtype = 0;
    CUTTER_ask_type(toolTag, &type);
    CUTTER_ask_subtype(toolTag, &subtype);
    // A tool that is not a probe returns silently with data unchanged.
    if (type != kProbeCutterType || subtype != kProbeCutterSubtype) return;
    // 2. The head orientation: the tool's coordinate system, else the
    // identity at the reference point; the rotation axes turned by it.
    double m[9], origin[3];
    tag_t csys = 0;
    // Any failure here falls back to the identity orientation, with the caller's reference point
    // as the origin: no parameter, a zero tag, or unreadable coordinate system data.
    if (PARAM_ask_tag(toolTag, kOrientationParam, &csys) != 0 || csys == 0 || ES_ask_csys_info(csys, origin, m) != 0) {
        for (int i = 0; i < 9; ++i) m[i] = kIdentity[i];
        to_array(data->referencePoint, origin);
    }
    // The rotation axes, held in head coordinates, are carried into the orientation found above.
    data->firstAxis = turned(data->firstAxis, m);
    data->secondAxis = turned(data->secondAxis, m);
    const char* name = CUTTER_ask_name(toolTag);
    // snprintf cuts a long name to the buffer and always terminates it. A null name gives an empty
    // string.
    std::snprintf(data->name, sizeof data->name, "%s", name ? name : "");
    // 3. The tips from the tracking points, the first as the reference.
    MERROW1_SCRATCH_POOL(pool, "Pool for Tool Tracking Points");
    // The tags array belongs to the scratch pool. It must not be used after pool.release() below.
    int count = 0;
    tag_t* tags = nullptr;
    // A failed read is treated as no tracking points, so tipCount ends at 0.
    if (PARAM_ask_tag_array(toolTag, kTrackpointsParam, pool, &count, &tags) != 0) count = 0;
    int stored = 0;
    double first[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < count && tags && stored < MaxTips; ++i) {
        Korvo::OM::Object* object = TAG_ask_object(tags[i]);
        // Objects that are not tracking points are skipped and take no slot, so tip indices can
        // differ from positions in the tag array.
        if (!object || !Korvo::OM::IsSubClass(Korvo::OM::AskObjectClass(object), ProbeTrackpointClassId)) continue;
        const auto* point = static_cast<const ProbeTrackpoint*>(object);
        double direction[3], position[3];
        point->GetDirection(direction);
        point->GetPosition(position);
        if (VEC3_mag(direction) < kZeroLength) direction[0] = 0.0, direction[1] = 0.0, direction[2] = 1.0;
        data->tipDiameter[stored] = in_work_units(point->GetDiameter(), toolTag);
        // The first stored tip is the reference. Its direction and position are fixed at +z and
        // the origin whatever the tracking point says. Its world position is kept in first.
        if (stored == 0) {
            for (int k = 0; k < 3; ++k) first[k] = position[k];
            data->tipDirection[0] = {0.0, 0.0, 1.0};
            data->tipPosition[0] = {0.0, 0.0, 0.0};
        } else {
            double offset[3], moved[3];
            // Later tips are stored relative to the first and turned by m. For example, with the
            // identity, a first tip at (0,0,10) and another at (5,0,10) give position (5,0,0).
            VEC3_sub(position, first, offset);
            MTX3_vec_multiply(offset, m, moved);
            data->tipDirection[stored] = turned(vector_of(direction), m);
            data->tipPosition[stored] = point3_of(moved);
        }
        ++stored;
    }
    pool.release();
    // Counts only the tracking points actually stored, at most MaxTips.
    data->tipCount = stored;
    // 4. The first tip in use; the probe reaches on to it.
    data->tipIndex = 0;
    data->tipInUseDirection = {0.0, 0.0, 1.0};
    data->tipInUsePosition = {0.0, 0.0, 0.0};
    if (stored > 0) {
        // For example, an origin at (0,0,0) and a first tip at (0,0,50) add 50 to the length.
        // Nothing is added when no tip was stored.
        data->tipRadius = 0.5 * data->tipDiameter[0];
        data->length += VEC3_distance(origin, first);
    }
}

// The centre comes from a point, an arc, or, for entity type 70, a circular edge, a face with one
// circular edge, or the face data, depending on its form. A point leaves the radius at 0.
void CmmInspectTool::ExtractTrackpointGeomData(unsigned tag, double* point, double* radius) {
    if (tag == 0 || !point || !radius) return;
    double centre[3] = {0.0, 0.0, 0.0}, r = 0.0;
    bool found = false;
    switch (RM_ask_entity_type(tag)) {
        case 2:
            found = ES_ask_coordinates_of_point(tag, centre) == 0;
            break;
        case 5:
            found = ES_ask_centre_of_arc(tag, centre) == 0 && ES_ask_radius_of_arc(tag, &r) == 0;
            break;
        case 70: {
            int form = 0;
            if (ES_solid_read_entity_form(tag, &form) != 0) break;
            if (form == 3) {
                found = VZ_circle_edge_ask(tag, centre, &r) == 0;
            } else if (form == 21) {
                found = circle_of_single_edge_face(tag, centre, &r);
            } else if (form == 24) {
                int type = 0;
                double direction[3];
                found = VZ_face_ask_data(tag, &type, centre, direction, &r) == 0;
            }
            break;
        }
        default:
            break;
    }
    // The outputs are written only on success, so the caller's previous values survive an unknown
    // entity or a failed query.
    if (!found) return;
    for (int k = 0; k < 3; ++k) point[k] = centre[k];
    *radius = r;
}

// Without articulation, toolVector is returned and headMatrix is left alone. Otherwise headMatrix
// is overwritten with the product of the two rotations, which CalcToolTip later reads. For
// example, with A = 0 under the default axes, any B about z leaves a +z tool vector unchanged.
void CmmInspectTool::CalcToolVec(ToolData_s* data, double angleA, double angleB, Vector3* vector) {
    require(data, "CalcToolVec", "first");
    require(vector, "CalcToolVec", "fourth");
    if (!data->articulated) {
        *vector = data->toolVector;
        return;
    }
    double ra[9], rb[9];
    rotation(data->firstAxis, angleA, ra);
    rotation(data->secondAxis, angleB, rb);
    MTX3_multiply(ra, rb, data->headMatrix);
    *vector = turned(data->toolVector, data->headMatrix);
}

// Returns toolVector unless the head is articulated and both frame directions have length. The
// caller's x and z are copied, not modified, and headMatrix is not touched.
void CmmInspectTool::Calc5AxisToolVec(ToolData_s* data, double angleA, double angleB, Vector3* xDirection,
                                      Vector3* zDirection, Vector3* vector) {
    require(data, "Calc5AxisToolVec", "first");
    require(xDirection, "Calc5AxisToolVec", "second");
    require(zDirection, "Calc5AxisToolVec", "third");
    require(vector, "Calc5AxisToolVec", "fourth");
    *vector = data->toolVector;
    if (!data->articulated) return;
    double x[3], z[3], y[3];
    to_array(*xDirection, x);
    to_array(*zDirection, z);
    // Parallel x and z give a zero y, so the unitize at the next step fails and toolVector is
    // returned.
    if (!VEC3_unitize(x, kZeroLength, nullptr, x) || !VEC3_unitize(z, kZeroLength, nullptr, z)) return;
    VEC3_cross(z, x, y);
    if (!VEC3_unitize(y, kZeroLength, nullptr, y)) return;
    // Recomputing x as y × z makes it perpendicular to z even when the given x was not.
    VEC3_cross(y, z, x);
    const double a = angleA * kDegree, b = angleB * kDegree;
    // A is the angle from z and B the turn from x toward y. A = 0 gives z. A = 90, B = 0 gives x.
    const double local[3] = {std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a)};
    double v[3];
    for (int k = 0; k < 3; ++k) v[k] = local[0] * x[k] + local[1] * y[k] + local[2] * z[k];
    *vector = vector_of(v);
}

// Works on the raw components of direction and ignores the head axes. For example, (1,0,0) gives a
// = 90 and b = -atan2(1,0) = -90. (1,0,-1) gives a = 135, which the default limits clamp to 105.
void CmmInspectTool::Calc5AxisToolAngles(ToolData_s* data, Vector3* direction, double* angleA, double* angleB) {
    require(data, "Calc5AxisToolAngles", "first");
    require(direction, "Calc5AxisToolAngles", "second");
    require(angleA, "Calc5AxisToolAngles", "third");
    require(angleB, "Calc5AxisToolAngles", "fourth");
    *angleA = *angleB = 0.0;
    const Vector3& d = *direction;
    // The negated comparison also returns 0, 0 for a NaN length.
    if (!data->articulated || !(d.x * d.x + d.y * d.y + d.z * d.z > kZeroLengthSquared)) return;
    const double r = std::sqrt(d.x * d.x + d.y * d.y);
    // The test uses the unnormalised x-y length, so the threshold scales with the given
    // direction's magnitude. Both (0,0,1) and (0,0,-1) give 0, 0.
    if (!(r > kNearToolAxis)) return;
    double a = std::atan2(r, d.z) / kDegree;
    double b = -std::atan2(d.x, d.y) / kDegree;
    if (data->firstAngleLimited) a = clamped(a, data->firstAngleMin, data->firstAngleMax);
    if (data->secondAngleLimited) b = clamped(b, data->secondAngleMin, data->secondAngleMax);
    *angleA = a;
    *angleB = b;
}

void CmmInspectTool::CalcToolAngles(ToolData_s* data, Vector3* direction, bool continuous, double* angleA,
                                    double* angleB) {
    require(data, "CalcToolAngles", "first");
    require(direction, "CalcToolAngles", "second");
    // The ordinals skip "third" because continuous is the third parameter.
    require(angleA, "CalcToolAngles", "fourth");
    require(angleB, "CalcToolAngles", "fifth");
    *angleA = *angleB = 0.0;
    // A continuous head, or one with either axis unlimited, has no finite grid, so the closed form
    // is used.
    if (continuous || !data->firstAngleLimited || !data->secondAngleLimited) {
        Calc5AxisToolAngles(data, direction, angleA, angleB);
        return;
    }
    double d[3];
    to_array(*direction, d);
    if (!(VEC3_dot(d, d) > kZeroLengthSquared)) return;
    // An unsound grid is only noted, not raised. The angles stay 0, 0.
    if (!index_search_is_sound(*data)) {
        ERROR_note(__FILE__, __LINE__,
                   "CalcToolAngles: the index search needs finite limits, each minimum at most its maximum, and "
                   "finite index steps above 0");
        return;
    }
    // The index positions: a from its minimum up in steps; for each a, b = 0,
    // step, ... up to the maximum, then -step, -2 step, ... down to the
    // minimum.  A pair whose tool vector matches the direction (cosine within
    // kSameDirection of 1) ends the sweep; otherwise the best cosine wins,
    // the earliest pair on ties.
    const double stepA = data->firstAngleStep, stepB = data->secondAngleStep;
    // With the defaults: countA = trunc(105/7.5) = 14, so a = 0, 7.5 … 105. countB = 24, so b = 0
    // … 180. countNegativeB = trunc(172.5/7.5) + 1 = 24, so b = -7.5 … -180.
    const long countA = static_cast<long>(std::trunc((data->firstAngleMax - data->firstAngleMin) / stepA));
    const long countB = static_cast<long>(std::trunc(data->secondAngleMax / stepB));
    const long countNegativeB = static_cast<long>(std::trunc((-stepB - data->secondAngleMin) / stepB)) + 1;
    // -100 is below any dot product of unit vectors, so the first pair tried always becomes the
    // best.
    double best = -100.0, bestA = 0.0, bestB = 0.0;
    auto consider = [&](double a, double b) {
        Vector3 v;
        // Each call overwrites data->headMatrix. After the sweep it holds the matrix of the last
        // pair tried, which is the result's only when an exact match ended the sweep.
        CalcToolVec(data, a, b, &v);
        double w[3];
        to_array(v, w);
        // s is the dot product with the direction as given, so the exact-match test at 1 expects
        // both vectors at unit length.
        const double s = VEC3_dot(w, d);
        if (std::fabs(s - 1.0) <= kSameDirection) {
            bestA = a, bestB = b;
            return true;
        }
        if (s > best) best = s, bestA = a, bestB = b;
        return false;
    };
    for (long i = 0; i <= countA; ++i) {
        const double a = data->firstAngleMin + static_cast<double>(i) * stepA;
        bool exact = false;
        for (long j = 0; j <= countB && !exact; ++j) exact = consider(a, static_cast<double>(j) * stepB);
        for (long j = 1; j <= countNegativeB && !exact; ++j) exact = consider(a, -static_cast<double>(j) * stepB);
        // An exact match also stops the outer loop over a.
        if (exact) break;
    }
    *angleA = bestA;
    *angleB = bestB;
}

// Depends on headMatrix left by an earlier CalcToolVec. For example, with tips +z and +x, an
// identity head and direction (1,0,0), the dot products are 0 and 1, so tip 1 is chosen. With one
// tip or none, the tip-in-use fields are left unchanged.
void CmmInspectTool::CalcToolTip(ToolData_s* data, Vector3* direction, int* tipIndex) {
    require(data, "CalcToolTip", "first");
    require(direction, "CalcToolTip", "second");
    require(tipIndex, "CalcToolTip", "third");
    *tipIndex = 0;
    if (data->tipCount <= 1) return;
    // Turning is skipped when the head matrix is within tolerance of the identity.
    const bool turn = !MTX3_is_identity(data->headMatrix, kSameDirection);
    // tipCount can be set by the caller, so it is capped at the array size.
    const int count = data->tipCount < MaxTips ? data->tipCount : MaxTips;
    double d[3];
    to_array(*direction, d);
    double best = -100.0;
    int chosen = 0;
    for (int i = 0; i < count; ++i) {
        const Vector3 tip = turn ? turned(data->tipDirection[i], data->headMatrix) : data->tipDirection[i];
        double t[3];
        to_array(tip, t);
        const double s = VEC3_dot(t, d);
        if (s > best) best = s, chosen = i;
    }
    data->tipIndex = chosen;
    data->tipInUsePosition = data->tipPosition[chosen];
    // The stored tip-in-use direction is the unturned head-frame value, not the turned one used to
    // choose it.
    data->tipInUseDirection = data->tipDirection[chosen];
    data->tipRadius = 0.5 * data->tipDiameter[chosen];
    *tipIndex = chosen;
}

}  // namespace Cam
}  // namespace Korvo
