// Boolean trim engine (see the header).
//
// Parent search (query A, current B, stop S), returning the abort flag:
// from B's junction every trim piece start X leads to that piece's far end Y;
// at Y's junction a raw piece start one level up is A's parent, and a raw
// sibling piece end leads on to the sibling piece's start W, from which the
// search recurses.  Meeting S aborts.  A W already walked in this query is
// passed over, so a ring of siblings that never comes back to S ends too.
#include <merrow1/Cam_BoolTrim.h>

#include <merrow1/app_data_keys.h>
#include <merrow1/chain_display.h>
#include <merrow1/chain_from_chain.h>
#include <merrow1/chain_region.h>
#include <merrow1/chain_split.h>
#include <merrow1/chain_types.h>
#include <merrow1/chain_violation.h>
#include <merrow1/chain.h>

#include <pellam/mchn_merge_split.h>
#include <pellam/mchn_segment.h>
#include <pellam/tp_builders.h>
#include <stend/system.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "chain/chain_record.h"
#include "chain/split_network.h"
#include "engines/engine_memory.h"

namespace Korvo {
namespace Cam {

using merrow1::split_end_chain;
using merrow1::split_end_record;

namespace {

// A piece whose start parameter is within this of 0 and whose end parameter
// is within it of the vertex count covers the whole closed source chain.
constexpr double kWholeChainParameterTolerance = 1e-8;

// Returns the raw-level record attached to the chain, or null for a null chain. A chain without
// that record counts as trim everywhere in this file.
const BoolTrimRawLevel_s* level_of(const RING_header_s* chain) {
    return chain ? static_cast<const BoolTrimRawLevel_s*>(APP_DATA__ask_app_data(chain->app_data,
                                                                                 CHAIN_APP_DATA_RAW_CHAIN_LEVEL))
                 : nullptr;
}

// Order of coinciding segments in the network: raw chains before trim
// chains, deeper levels first, then the greater address.
bool order_chains(const RING_header_s* a, const RING_header_s* b) {
    // A chain with a level record is raw. Example: a raw chain at level 2 comes before a raw chain
    // at level 1, and any raw chain comes before any trim chain. Two trim chains, or two raw
    // chains at the same level, fall through to the address comparison.
    const BoolTrimRawLevel_s* la = level_of(a);
    const BoolTrimRawLevel_s* lb = level_of(b);
    if (la && !lb) return true;
    if (!la && lb) return false;
    if (la && lb && la->level != lb->level) return la->level > lb->level;
    return std::less<const RING_header_s*>()(b, a);
}

// Ring neighbours, wrapping at the ends.
RING_node_s* next_of(const RING_header_s* ring, const RING_node_s* node) {
    // A null ring or node gives null. The last node's neighbour is the first node, so a caller
    // walking with this never reaches an end by itself.
    if (!ring || !node) return nullptr;
    return node == ring->last ? ring->first : node->next;
}
// Mirrors next_of: the first node's predecessor is the last node.
RING_node_s* previous_of(const RING_header_s* ring, const RING_node_s* node) {
    if (!ring || !node) return nullptr;
    return node == ring->first ? ring->last : node->previous;
}

// The successor is read before f runs, so f may unlink the node it is given. The walk ends after
// ring->count nodes or after the last node, whichever comes first; a null ring visits nothing.
template <class F>
void for_each_node(const RING_header_s* ring, F f) {
    RING_node_s* n = ring ? ring->first : nullptr;
    for (int i = 0; n && i < ring->count; ++i) {
        RING_node_s* next = n == ring->last ? nullptr : n->next;
        f(n);
        n = next;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Locations
// ---------------------------------------------------------------------------

BoolTrimLoc::BoolTrimLoc(const RING_node_s* primary, RING_node_s* secondary)
    : m_primary(primary), m_secondary(secondary), m_parent(nullptr) {}

// Copying a location copies its whole chain of parents, so each location owns its own parent and
// no parent is shared between copies.
BoolTrimLoc::BoolTrimLoc(const BoolTrimLoc& other)
    : m_primary(other.m_primary),
      m_secondary(other.m_secondary),
      m_parent(other.m_parent ? new BoolTrimLoc(*other.m_parent) : nullptr) {}

BoolTrimLoc& BoolTrimLoc::operator=(const BoolTrimLoc& other) {
    if (this == &other) return *this;
    // The new parent copy is built before the old parent is deleted, so a failed allocation leaves
    // this location unchanged.
    BoolTrimLoc* parent = other.m_parent ? new BoolTrimLoc(*other.m_parent) : nullptr;
    delete m_parent;
    m_primary = other.m_primary;
    m_secondary = other.m_secondary;
    m_parent = parent;
    return *this;
}

// Deleting a location deletes its parent, and through that every ancestor.
BoolTrimLoc::~BoolTrimLoc() { delete m_parent; }

// Memory comes from the engine allocator and goes back through CppMemory::free; the two must stay
// paired.
void* BoolTrimLoc::operator new(std::size_t size) { return merrow1::engine_allocate(size); }
void BoolTrimLoc::operator delete(void* p) { Korvo::Memory::CppMemory::free(p); }

// The location takes ownership of parent. Passing the parent it already holds returns early, which
// keeps that parent from being deleted while it is being installed.
void BoolTrimLoc::SetParentLoc(BoolTrimLoc* parent) {
    if (parent == m_parent) return;
    delete m_parent;
    m_parent = parent;
}

// The secondary node is a split-end node. Its record is the split chain, and the source chain is
// found from that record.
SPLIT_CHAIN_s* BoolTrimLoc::GetSplitChain() const { return split_end_record(m_secondary); }
RING_header_s* BoolTrimLoc::GetSourceChain() const { return split_end_chain(GetSplitChain()); }

// Returns the junction at the other end of this piece, or null when the end has no split record.
const RING_node_s* BoolTrimLoc::GetNextPrimaryNode() const {
    const SPLIT_CHAIN_s* s = GetSplitChain();
    return s ? s->far_junction : nullptr;
}

// A split record with reversed 0 marks a piece start and 1 marks a piece end. A missing record
// makes both IsStartLoc and IsEndLoc false.
bool BoolTrimLoc::IsStartLoc() const {
    const SPLIT_CHAIN_s* s = GetSplitChain();
    return s && s->reversed == 0;
}
bool BoolTrimLoc::IsEndLoc() const {
    const SPLIT_CHAIN_s* s = GetSplitChain();
    return s && s->reversed == 1;
}
// HasTrimSource is the exact complement, so a location with no source chain counts as trim.
bool BoolTrimLoc::HasRawSource() const { return level_of(GetSourceChain()) != nullptr; }
bool BoolTrimLoc::HasTrimSource() const { return !HasRawSource(); }

bool BoolTrimLoc::IsClosed() const {
    const SPLIT_CHAIN_s* s = GetSplitChain();
    const RING_header_s* chain = GetSourceChain();
    // Example: the source is a closed chain of 12 vertices and the piece runs from parameter 0 to
    // parameter 12. That piece covers the whole chain, so this returns true.
    if (!chain || !s->piece->end || !merrow1::is_closed(chain)) return false;
    return std::fabs(s->piece->start->parameter) <= kWholeChainParameterTolerance &&
           std::fabs(s->piece->end->parameter - chain->count) <= kWholeChainParameterTolerance;
}

// A whole closed chain is deep-copied; any other piece becomes a new chain built from its split
// end. The result is tagged with the split end under the junction key, and FindCells reads that
// tag back from the builders' chains.
RING_header_s* BoolTrimLoc::CreateChain(CMEM_pool_s* pool, CHAIN_vertex_source_callback_t callback) const {
    if (!GetSplitChain()) return nullptr;
    RING_header_s* chain = IsClosed() ? CHAIN_copy_deep(GetSourceChain(), pool, callback)
                                      : CHAIN_create_splitchain_chain(m_secondary, pool, callback);
    if (chain) RING_put_header_app_data(chain, CHAIN_APP_DATA_SPLIT_JUNCTION, m_secondary);
    return chain;
}

// Only the two nodes are compared; parents play no part.
bool BoolTrimLoc::IsEqual(const BoolTrimLoc& other) const {
    return m_primary == other.m_primary && m_secondary == other.m_secondary;
}

// The two ends of one piece share a piece, so they match here. Two locations that both lack a
// split record also match.
bool BoolTrimLoc::HasIdenticalPartOfChain(const BoolTrimLoc& other) const {
    const SPLIT_CHAIN_s* a = GetSplitChain();
    const SPLIT_CHAIN_s* b = other.GetSplitChain();
    return a == b || (a && b && a->piece == b->piece);
}

// Once this location has a parent, it matches only an identical location. Otherwise it is a parent
// of other when both are raw and other sits one level deeper. Example: this at level 1 and other
// at level 2 gives true.
bool BoolTrimLoc::IsParentLoc(const BoolTrimLoc& other) const {
    if (m_parent) return IsEqual(other);
    const BoolTrimRawLevel_s* mine = level_of(GetSourceChain());
    const BoolTrimRawLevel_s* theirs = level_of(other.GetSourceChain());
    return mine && theirs && theirs->level == mine->level + 1;
}

// A location is never its own sibling, and neither end of its own piece is a sibling. Otherwise
// both must be raw at the same level.
bool BoolTrimLoc::IsSiblingLoc(const BoolTrimLoc& other) const {
    if (IsEqual(other) || HasIdenticalPartOfChain(other)) return false;
    const BoolTrimRawLevel_s* mine = level_of(GetSourceChain());
    const BoolTrimRawLevel_s* theirs = level_of(other.GetSourceChain());
    return mine && theirs && mine->level == theirs->level;
}

// Raw pieces and ends without a source are passed over. Each trim piece at the junction is checked
// at the point where it touches the junction. A junction that has no trim pieces gives true.
bool BoolTrimLoc::IsSplitPtInAir(bool allowType3) const {
    bool inAir = true;
    for_each_node(RING_ask_node_subring(m_primary), [&](RING_node_s* n) {
        const SPLIT_CHAIN_s* s = split_end_record(n);
        RING_header_s* source = split_end_chain(s);
        if (!inAir || !source || level_of(source)) return;
        const POINT_ON_CHAIN_s* at = s->reversed == 0 ? s->piece->start : s->piece->end;
        if (!at) return;
        const int type = MCHN_ask_segment_geom_type(source, at->node);
        if (type != 2 && !(allowType3 && type == 3)) inAir = false;
    });
    return inAir;
}

// The parent's piece is drawn only when parentColour is given.
void BoolTrimLoc::Display(int colour, const int* parentColour) const {
    if (m_secondary) CHAIN_display_splitchain(m_secondary, 0, colour, 0, 0);
    if (parentColour && m_parent && m_parent->m_secondary)
        CHAIN_display_splitchain(m_parent->m_secondary, 0, *parentColour, 0, 0);
}

// ---------------------------------------------------------------------------
// Query stack
// ---------------------------------------------------------------------------

BoolTrim::BoolTrimQuery::QueryStackItem::~QueryStackItem() {
    // Each item owns its locations; popping an item deletes them.
    for (BoolTrimLoc* loc : m_locs) delete loc;
}
void* BoolTrim::BoolTrimQuery::QueryStackItem::operator new(std::size_t size) {
    return merrow1::engine_allocate(size);
}
void BoolTrim::BoolTrimQuery::QueryStackItem::operator delete(void* p) { Korvo::Memory::CppMemory::free(p); }

BoolTrim::BoolTrimQuery::~BoolTrimQuery() { Empty(); }
void* BoolTrim::BoolTrimQuery::operator new(std::size_t size) { return merrow1::engine_allocate(size); }
void BoolTrim::BoolTrimQuery::operator delete(void* p) { Korvo::Memory::CppMemory::free(p); }

// Popping an empty stack does nothing.
void BoolTrim::BoolTrimQuery::Pop() {
    if (m_stack.empty()) return;
    delete m_stack.back();
    m_stack.pop_back();
}

void BoolTrim::BoolTrimQuery::Empty() {
    while (!m_stack.empty()) Pop();
}

// A null split, or a split without a piece, never passes. Filter 0 passes every end, filter 1
// passes only piece starts, and any other value passes only piece ends.
bool BoolTrim::BoolTrimQuery::Passes(const SPLIT_CHAIN_s* split) const {
    if (!split || !split->piece) return false;
    if (m_filter == 0) return true;
    return m_filter == 1 ? split->reversed == 0 : split->reversed == 1;
}

// The item is owned by the query from here on. An empty item is deleted and the call returns
// false, so callers must not Pop after a failed push. If push_back throws, the item is deleted
// before the exception goes on.
bool BoolTrim::BoolTrimQuery::PushItem(QueryStackItem* item) {
    if (item->m_locs.empty()) {
        delete item;
        return false;
    }
    try {
        m_stack.push_back(item);
    } catch (...) {
        delete item;
        throw;
    }
    return true;
}

namespace {

// A new location, or null when memory runs out.
BoolTrimLoc* new_location(const RING_node_s* primary, RING_node_s* secondary) {
    // Callers store a null result too, so every loop over m_locs skips null entries.
    try {
        return new BoolTrimLoc(primary, secondary);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// Collects, in network order, every end that passes the filter and whose split comes from chain. A
// null network gives an empty item, and so false.
bool BoolTrim::BoolTrimQuery::PushByChain(const RING_header_s* chain) {
    QueryStackItem* item = new QueryStackItem;
    for_each_node(m_network, [&](RING_node_s* junction) {
        for_each_node(RING_ask_node_subring(junction), [&](RING_node_s* end) {
            const SPLIT_CHAIN_s* s = split_end_record(end);
            if (Passes(s) && split_end_chain(s) == chain) item->m_locs.push_back(new_location(junction, end));
        });
    });
    return PushItem(item);
}

// Collects only the ends at this one junction.
bool BoolTrim::BoolTrimQuery::PushByJunction(const RING_node_s* junction) {
    QueryStackItem* item = new QueryStackItem;
    for_each_node(RING_ask_node_subring(junction), [&](RING_node_s* end) {
        if (Passes(split_end_record(end))) item->m_locs.push_back(new_location(junction, end));
    });
    return PushItem(item);
}

// Both ends of the piece are candidates, and the filter decides which of them stay. A null split
// pushes nothing and returns false.
bool BoolTrim::BoolTrimQuery::PushByPiece(const SPLIT_CHAIN_s* split) {
    QueryStackItem* item = new QueryStackItem;
    if (split) {
        for_each_node(m_network, [&](RING_node_s* junction) {
            for_each_node(RING_ask_node_subring(junction), [&](RING_node_s* end) {
                const SPLIT_CHAIN_s* s = split_end_record(end);
                if (Passes(s) && s->piece == split->piece) item->m_locs.push_back(new_location(junction, end));
            });
        });
    }
    return PushItem(item);
}

// ---------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------

BoolTrim::BoolTrimResults::~BoolTrimResults() { Clear(); }
void* BoolTrim::BoolTrimResults::operator new(std::size_t size) { return merrow1::engine_allocate(size); }
void BoolTrim::BoolTrimResults::operator delete(void* p) { Korvo::Memory::CppMemory::free(p); }

void BoolTrim::BoolTrimResults::Clear() {
    RING_delete(m_ring);
    m_ring = nullptr;
}

// Locations are grouped by parent. Two parents match when they are the same pointer, which
// includes both being null, or when they are equal locations. A new group goes at the end, so
// groups keep the order in which their first location arrived.
void BoolTrim::BoolTrimResults::Add(BoolTrimLoc* loc) {
    if (!loc) return;
    if (!m_ring) m_ring = RING_create_in_pool_private(nullptr, RING_TYPE_LIST, m_pool, "Cam_BoolTrim", __LINE__);
    const BoolTrimLoc* parent = loc->GetParentLoc();
    RING_header_s* group = nullptr;
    for_each_node(m_ring, [&](RING_node_s* n) {
        RING_header_s* g = RING_ask_node_subring(n);
        const BoolTrimLoc* p = static_cast<const BoolTrimLoc*>(g->main_data);
        if (!group && (p == parent || (p && parent && p->IsEqual(*parent)))) group = g;
    });
    if (!group) {
        group = RING_create_in_pool_private(const_cast<BoolTrimLoc*>(parent), RING_TYPE_CHAIN, m_pool,
                                            "Cam_BoolTrim", __LINE__);
        RING_insert_after(m_ring, m_ring->last, group);
    }
    RING_insert_after(group, group->last, loc);
}

// Groups are numbered from 1. Any index outside 1..count gives null.
RING_header_s* BoolTrim::BoolTrimResults::Group(int i) const {
    if (!m_ring || i < 1 || i > m_ring->count) return nullptr;
    RING_node_s* n = m_ring->first;
    for (int k = 1; k < i; ++k) n = n->next;
    return RING_ask_node_subring(n);
}

// ---------------------------------------------------------------------------
// The engine
// ---------------------------------------------------------------------------

IBoolTrim::~IBoolTrim() = default;
void* IBoolTrim::operator new(std::size_t size) { return merrow1::engine_allocate(size); }
void IBoolTrim::operator delete(void* p) { Korvo::Memory::CppMemory::free(p); }

// Only an allocation failure becomes a null result; any other exception from the constructor
// propagates.
IBoolTrim* IBoolTrim::BoolTrimFactory(const CMEM_pool_s* pool) {
    try {
        return new BoolTrim(pool);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The constructor frees the query itself if allocating the results throws, because the destructor
// does not run for a partly built object.
BoolTrim::BoolTrim(const CMEM_pool_s* pool)
    : m_pool(const_cast<CMEM_pool_s*>(pool)), m_query(new BoolTrimQuery), m_results(nullptr) {
    try {
        m_results = new BoolTrimResults(m_pool);
    } catch (...) {
        delete m_query;
        throw;
    }
}

BoolTrim::~BoolTrim() {
    delete m_results;
    delete m_query;
    RING_delete(m_booleanSet);
}

// Everything is cleared first, so old results and the old network are dropped even when the call
// then fails on a null set. Raw chains are added with flag 0 and trim chains with 1. Only the
// second append's result is returned.
bool BoolTrim::SetChainSets(RING_header_s* rawSet, RING_header_s* trimSet) {
    Clear();
    if (!rawSet || !trimSet) return false;
    m_rawSet = rawSet;
    m_trimSet = trimSet;
    m_booleanSet = CHAIN_create_boolean_set(m_pool, nullptr);
    CHAIN_append_region_set(m_booleanSet, rawSet, 0, 0, 0.0, false, false);
    return CHAIN_append_region_set(m_booleanSet, trimSet, 1, 0, 0.0, false, false);
}

bool BoolTrim::HasRegions() const { return m_booleanSet && m_booleanSet->first && m_booleanSet->last; }

// The network pointer is nulled in both the engine and the query. Later pushes then scan nothing
// and fail until BuildNetwork runs again.
void BoolTrim::Clear() {
    m_results->Clear();
    m_query->Empty();
    m_query->m_network = nullptr;
    RING_delete(m_booleanSet);
    m_booleanSet = nullptr;
    m_rawSet = nullptr;
    m_trimSet = nullptr;
    m_network = nullptr;
}

// Needs SetChainSets first; without a boolean set it returns false.
bool BoolTrim::BuildNetwork() {
    if (!m_booleanSet) return false;
    // Raw chains are ethereal while the network is built; they come back on
    // every path, an error of the builder included.
    CHAIN_set_ethereal(m_rawSet);
    RING_header_s* network = nullptr;
    try {
        // order_chains decides which coinciding segment comes first.
        network = CHAIN_build_split_chain_network(m_booleanSet, m_pool, nullptr, order_chains, nullptr);
    } catch (...) {
        CHAIN_unset_ethereal(m_rawSet);
        throw;
    }
    CHAIN_unset_ethereal(m_rawSet);
    // The engine and its query share this network.
    m_network = network;
    m_query->m_network = network;
    return network && network->first && network->last;
}

// Filter 1 keeps only the starts of rawChain's pieces. Each start that does not cover a whole
// closed chain is searched with itself as both current and stop, using a fresh visited list. Every
// start, with or without a parent found, is then added to the results.
void BoolTrim::FindParents(RING_header_s* rawChain) {
    m_results->Clear();
    m_query->Empty();
    m_query->m_filter = 1;
    if (!m_query->PushByChain(rawChain)) return;
    // This item stays on top while the searches run: each search pops exactly what it pushed.
    BoolTrimQuery::QueryStackItem* item = m_query->Top();
    std::vector<const RING_node_s*> visited;
    for (BoolTrimLoc* a : item->m_locs) {
        if (!a || a->IsClosed()) continue;
        visited.clear();
        ParentSearch(a, a, a, visited);
    }
    for (BoolTrimLoc* a : item->m_locs) m_results->Add(a);
}

// Each successful push is matched by one Pop before return, so the stack is left as it was found.
// A failed push is skipped without a Pop. The filter is set again before each push because
// recursion changes it.
bool BoolTrim::ParentSearch(BoolTrimLoc* query, const BoolTrimLoc* current, const BoolTrimLoc* stop,
                            std::vector<const RING_node_s*>& visited) {
    bool abort = false;
    auto done = [&]() { return abort || query->HasParentLoc(); };
    m_query->m_filter = 1;
    if (!m_query->PushByJunction(current->GetPrimaryNode())) return false;
    // Items are read by copy of their pointer: deeper pushes may grow the
    // stack vector.
    BoolTrimQuery::QueryStackItem* xs = m_query->Top();
    for (BoolTrimLoc* x : xs->m_locs) {
        // Only trim pieces leaving the junction are followed; the current location's own end is
        // skipped.
        if (!x || x->GetSecondaryNode() == current->GetSecondaryNode() || x->HasRawSource()) continue;
        m_query->m_filter = 2;
        // Filter 2 keeps the far end of trim piece x, reached as y.
        if (!m_query->PushByPiece(x->GetSplitChain())) continue;
        BoolTrimQuery::QueryStackItem* ys = m_query->Top();
        for (BoolTrimLoc* y : ys->m_locs) {
            if (!y || y->GetSecondaryNode() == x->GetSecondaryNode() || !y->HasTrimSource()) continue;
            m_query->m_filter = 0;
            if (!m_query->PushByJunction(y->GetPrimaryNode())) continue;
            BoolTrimQuery::QueryStackItem* zs = m_query->Top();
            for (BoolTrimLoc* z : zs->m_locs) {
                if (!z) continue;
                // Reaching the stop location means the walk has come back to where the query
                // began.
                if (z->IsEqual(*stop)) {
                    abort = true;
                    break;
                }
                if (!z->HasRawSource()) continue;
                // A fresh copy of z, without a parent, becomes the query's parent. The query owns
                // it, and done() then ends every loop.
                if (z->IsStartLoc() && z->IsParentLoc(*query)) {
                    query->SetParentLoc(new BoolTrimLoc(z->GetPrimaryNode(), z->GetSecondaryNode()));
                    break;
                }
                // Filter 1 keeps the starts of the sibling piece; each unvisited start is marked
                // visited and searched from.
                if (z->IsEndLoc() && z->IsSiblingLoc(*query)) {
                    m_query->m_filter = 1;
                    if (m_query->PushByPiece(z->GetSplitChain())) {
                        BoolTrimQuery::QueryStackItem* ws = m_query->Top();
                        for (BoolTrimLoc* w : ws->m_locs) {
                            if (!w) continue;
                            if (w->IsEqual(*stop)) {
                                abort = true;
                                break;
                            }
                            if (std::find(visited.begin(), visited.end(), w->GetSecondaryNode()) != visited.end())
                                continue;
                            visited.push_back(w->GetSecondaryNode());
                            // The child's result replaces abort, so a child that ends without
                            // meeting the stop clears it.
                            abort = ParentSearch(query, w, stop, visited);
                            if (done()) break;
                        }
                        m_query->Pop();
                    }
                    if (done()) break;
                }
            }
            m_query->Pop();
            if (done()) break;
        }
        m_query->Pop();
        if (done()) break;
    }
    m_query->Pop();
    return abort;
}

namespace {

// The first end record of a raw piece in a junction's sub-ring.
RING_node_s* first_raw(const RING_node_s* junction) {
    RING_node_s* found = nullptr;
    for_each_node(RING_ask_node_subring(junction), [&](RING_node_s* n) {
        if (!found && level_of(split_end_chain(split_end_record(n)))) found = n;
    });
    return found;
}

}  // namespace

// Locations for rawChain's piece starts are collected, reversed when the material is not on the
// left, and turned into chains. Locations are then rebuilt from each pattern contour builder's
// tagged chain. Runs of consecutive starts become cells that name the first and last matching
// built locations.
void BoolTrim::FindCells(std::vector<ITPBuilder*>& builders, RING_header_s* rawChain, std::vector<CellRecord>& cells,
                         std::vector<RING_header_s*>& chains) {
    m_results->Clear();
    m_query->Empty();
    m_query->m_filter = 1;
    if (!m_query->PushByChain(rawChain)) return;
    // The pointers are copied; the item stays on the stack and keeps owning the locations.
    std::vector<BoolTrimLoc*> locs = m_query->Top()->m_locs;
    const int n = static_cast<int>(locs.size());
    // Pieces run the other way round when the material is not on the left.
    const bool d = merrow1::main_of(rawChain)->material_side != LEFT;
    if (d && n >= 2) std::reverse(locs.begin(), locs.end());
    chains.resize(locs.size());
    for (int i = 0; i < n; ++i)
        chains[i] = locs[i] ? locs[i]->CreateChain(m_pool, MCHN_merge_segment_app_data_and_split_vertex_data) : nullptr;

    std::vector<BoolTrimLoc*> built;
    // Owner deletes every rebuilt location on each way out, including the early return and any
    // exception.
    struct Owner {
        std::vector<BoolTrimLoc*>& v;
        ~Owner() {
            for (BoolTrimLoc* l : v) delete l;
        }
    } owner{built};
    for (ITPBuilder* b : builders) {
        TPPatternContourBuilder* pc = b ? dynamic_cast<TPPatternContourBuilder*>(b->GetContourBuilder()) : nullptr;
        if (!pc || !pc->m_chain) continue;
        // CreateChain tagged the chain with its split end. Together with the builder's junction,
        // that end rebuilds the location.
        RING_node_s* end =
            static_cast<RING_node_s*>(APP_DATA__ask_app_data(pc->m_chain->app_data, CHAIN_APP_DATA_SPLIT_JUNCTION));
        built.push_back(new BoolTrimLoc(pc->m_junction, end));
    }
    if (built.empty()) return;

    // When d is set, forward and backward swap, so the walk follows the reversed order.
    auto forward = [d](const RING_header_s* ring, const RING_node_s* node) {
        return d ? previous_of(ring, node) : next_of(ring, node);
    };
    auto backward = [d](const RING_header_s* ring, const RING_node_s* node) {
        return d ? next_of(ring, node) : previous_of(ring, node);
    };
    auto far_of = [](const RING_node_s* end) -> const RING_node_s* {
        const SPLIT_CHAIN_s* s = split_end_record(end);
        return s ? s->far_junction : nullptr;
    };
    // From a junction, takes the end after the first raw end, in the walk's direction, and gives
    // that end's far junction; null when the junction has no raw end.
    auto forward_far = [&](const RING_node_s* junction) -> const RING_node_s* {
        RING_node_s* raw = first_raw(junction);
        return raw ? far_of(forward(RING_ask_node_subring(junction), raw)) : nullptr;
    };
    const int m = static_cast<int>(built.size());
    // Each pass emits one cell covering locs[start..i] and then moves past it.
    for (int i = 0; i < n;) {
        const int start = i;
        const RING_node_s* s = nullptr;
        const RING_node_s* e = nullptr;
        if (locs[i]) {
            const RING_node_s* junction = locs[i]->GetPrimaryNode();
            const RING_node_s* next = forward(m_network, junction);
            RING_node_s* raw = first_raw(junction);
            // s is the far junction of the end before the first raw end. When s is simply the next
            // junction in the network, no cell starts here and the cell gets -1, -1.
            s = raw ? far_of(backward(RING_ask_node_subring(junction), raw)) : nullptr;
            if (s == next) {
                s = nullptr;
            } else if (s) {
                // The run grows while the next junction's forward far end is just its network
                // successor; e is where the run leaves.
                while (i < n - 1 && locs[i + 1]) {
                    if (forward_far(next) != forward(m_network, next)) break;
                    ++i;
                    next = forward(m_network, locs[i]->GetPrimaryNode());
                }
                e = forward_far(next);
            }
        }
        int j1 = -1, j2 = -1;
        // j1 is the first built location at junction s. j2 is the first location at or after j1
        // whose piece ends at e. Either stays -1 when nothing matches.
        if (s && e) {
            for (int k = 0; k < m && j1 < 0; ++k)
                if (built[k] && built[k]->GetPrimaryNode() == s) j1 = k;
            for (int k = std::max(j1, 0); k < m && j2 < 0; ++k)
                if (built[k] && built[k]->GetNextPrimaryNode() == e) j2 = k;
        }
        // One cell is pushed per run, even when no built location matched.
        cells.push_back({j1, j2, start, i});
        i = i + 1;
    }
}

// The count of parent groups, or 0 before any results.
int BoolTrim::GetNumResults() const { return m_results->m_ring ? m_results->m_ring->count : 0; }

// Groups are numbered from 1. The group of parentless locations, or an index out of range, gives
// null.
RING_node_s* BoolTrim::GetResultParentNode(int i) const {
    const RING_header_s* group = m_results->Group(i);
    const BoolTrimLoc* parent = group ? static_cast<const BoolTrimLoc*>(group->main_data) : nullptr;
    return parent ? parent->GetSecondaryNode() : nullptr;
}

// Gives a new boolean set holding one chain per location of the group. Locations whose chain
// cannot be made are left out. A missing or empty group gives null.
RING_header_s* BoolTrim::CreateResultChains(int i) {
    const RING_header_s* group = m_results->Group(i);
    if (!group || !group->first) return nullptr;
    RING_header_s* set = CHAIN_create_boolean_set(m_pool, nullptr);
    for_each_node(group, [&](RING_node_s* n) {
        const BoolTrimLoc* loc = static_cast<const BoolTrimLoc*>(n->main_data);
        RING_header_s* chain = loc->CreateChain(m_pool, MCHN_merge_segment_app_data_and_split_vertex_data);
        if (chain) RING_insert_after(set, set->last, chain);
    });
    return set;
}

}  // namespace Cam
}  // namespace Korvo
