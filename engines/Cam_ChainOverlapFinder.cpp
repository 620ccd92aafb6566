// Overlap finder on chains (see the header).
#include <merrow1/Cam_ChainOverlapFinder.h>

#include <merrow1/chain_types.h>
#include <merrow1/poly_seg_chain.h>

#include <velte/cmem.h>

#include "chain/chain_record.h"

namespace Korvo {
namespace Cam {

namespace {

// A RIGHT chain's poly runs against the chain.
bool walked_backward(const RING_header_s* chain) {
    // A chain with no main data counts as walked forward, so its parameters are reported
    // unchanged.
    const CHAIN_main_data_s* md = merrow1::main_of(chain);
    return md && md->material_side == RIGHT;
}

}  // namespace

// Maps each overlapping poly piece back to the chain and vertex it was built from and reports
// through the stored reporter. On a backward chain each parameter becomes 1 minus itself: startA
// 0.2 and endA 0.7 are reported as 0.8 and 0.3, so start may then exceed end.
bool ChainOverlapFinder::PolySegToChainOverlapConverter::ReportOverlap(RING_header_s*, RING_node_s* segmentA,
                                                                       RING_header_s*, RING_node_s* segmentB,
                                                                       double startA, double endA,
                                                                       double startB, double endB) {
    const CHAIN_app_poly_seg_chain_source_s* a = merrow1::piece_source(segmentA);
    const CHAIN_app_poly_seg_chain_source_s* b = merrow1::piece_source(segmentB);
    // The overlap is dropped, with false, when there is no reporter or either piece lacks a source
    // or a source chain.
    if (!m_reporter || !a || !b || !a->chain || !b->chain) return false;
    if (walked_backward(a->chain)) {
        startA = 1 - startA;
        endA = 1 - endA;
    }
    if (walked_backward(b->chain)) {
        startB = 1 - startB;
        endB = 1 - endB;
    }
    return m_reporter->ReportOverlap(a->chain, a->vertex, b->chain, b->vertex, startA, endA, startB, endB);
}

// The pool is created before the body, so it is deleted in the catch: a constructor that throws
// never reaches the destructor. The finder keeps a pointer to m_converter, so the converter must
// live as long as the finder does.
ChainOverlapFinder::ChainOverlapFinder(RING_header_s* chainSet, double offsetLeft, double offsetRight,
                                       const double rangeX[2], const double rangeY[2], IOverlapReporter* reporter)
    : m_finder(nullptr),
      m_pool(CMEM_private_create_pool(512, "ChainOverlapFinder", __LINE__, __FILE__)),
      m_converter(reporter) {
    try {
        RING_header_s* set = POLY_SEG_create_from_chain_set(chainSet, m_pool, true, false, nullptr);
        m_finder = new PolySegOverlapFinder(set, offsetLeft, offsetRight, rangeX, rangeY, &m_converter);
    } catch (...) {
        CMEM_private_delete_pool(m_pool);
        throw;
    }
}

// The finder goes first, since the poly set it was given lives in the pool.
ChainOverlapFinder::~ChainOverlapFinder() {
    delete m_finder;
    CMEM_private_delete_pool(m_pool);
}

// Each call builds a new poly in the shared pool, and this method deletes nothing; the pool that
// holds it is deleted by the destructor.
void ChainOverlapFinder::FindOverlapWith(RING_header_s* chain) {
    if (!chain || !m_finder) return;
    RING_header_s* poly = POLY_SEG_create_from_chain(chain, m_pool, POLY_SEG_chain_create_source, nullptr, false,
                                                     nullptr);
    m_finder->FindOverlapWith(poly);
}

}  // namespace Cam
}  // namespace Korvo
