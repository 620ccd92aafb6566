// The angle of a chain at a vertex.
#include <merrow1/chain_vertex_angle.h>

#include <merrow1/chain.h>
#include <merrow1/chain_corner.h>

#include "chain/chain_record.h"
#include "internal/vec2.h"

#include <cmath>

int CHAIN_vertex_angle(const RING_header_s* chain, const RING_node_s* vertex, double* angle) {
    double in[2], out[2];
    if (!chain || !vertex) return 0;
    // Fails unless both the incoming and the outgoing tangent exist at this vertex.
    if (ChainVertexTangent(chain, vertex, in, out, nullptr, nullptr) != CHAIN_TANGENT_BOTH) return 0;
    // Reversing the incoming tangent makes both vectors point away from the vertex.
    const double a[2] = {-in[0], -in[1]};
    double cross = a[0] * out[1] - a[1] * out[0];
    const auto* data = merrow1::main_of(chain);
    // A LEFT material side measures the angle the opposite way.
    if (data && data->material_side == LEFT) cross = -cross;
    double value = std::atan2(cross, a[0] * out[0] + a[1] * out[1]);
    // Maps atan2's (-pi, pi] to [0, 2pi). For example, in=(1,0) and out=(0,1) give cross -1 and
    // dot 0, so atan2 returns -pi/2, which becomes 3pi/2.
    if (value < 0.0) value += 2.0 * merrow1::kPi;
    if (angle) *angle = value;
    return 1;
}
