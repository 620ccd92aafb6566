// Module-internal: the guard of the caller fields an operation stamps on the
// caller's chains for its own use (material side, stored direction, implied
// offset and its flag word or the word's no-circle bit alone, region-set id,
// the ethereal mark, the start vertex) and puts back on every exit, errors
// included.
#pragma once

#include "chain/chain_record.h"

#include <merrow1/chain_region.h>
#include <merrow1/chain_types.h>
#include <velte/ring.h>

#include <algorithm>
#include <vector>

namespace merrow1 {

// The fields of a chain a ChainFieldsGuard saves, as a mask.
enum ChainField : unsigned {
    kChainFieldMaterialSide = 1u << 0,
    kChainFieldDirection = 1u << 1,
    kChainFieldImpliedOffset = 1u << 2,  // implied_offset with its flag word use_implied_offset
    kChainFieldRegionSetId = 1u << 3,
    kChainFieldEthereal = 1u << 4,
    // The no-circle bit of use_implied_offset alone: the word's other bits
    // and implied_offset keep what the operation leaves.
    kChainFieldNoCircle = 1u << 5,
    // The start: the header's first and last vertex.  Saved for a ring
    // without main data too.
    kChainFieldStart = 1u << 6,
};
// What the region booleans stamp: side, implied offset and word, region-set id.
constexpr unsigned kChainRegionFields = kChainFieldMaterialSide | kChainFieldImpliedOffset | kChainFieldRegionSetId;
// The region fields and the direction: what the operations that stamp whole
// sets of chains save.  The ethereal mark, the no-circle bit and the start
// are stamped by single operations, each asking for its own.
constexpr unsigned kChainAllFields = kChainRegionFields | kChainFieldDirection;

// Saves the masked fields of the chains it is given and puts them back when
// restore() runs or the guard goes, on every exit.  The first save of a chain
// wins: records are put back latest first, so a chain saved twice ends with
// the values it came with.  A chain the operation deletes is forgotten before
// it goes, so nothing is written through a freed record.
class ChainFieldsGuard {
public:
    explicit ChainFieldsGuard(unsigned fields) : m_fields(fields) {}
    ~ChainFieldsGuard() { restore(); }
    ChainFieldsGuard(const ChainFieldsGuard&) = delete;
    ChainFieldsGuard& operator=(const ChainFieldsGuard&) = delete;

    // Room for the records of `chains` more chains, so that saving them
    // allocates once.
    void reserve(size_t chains) { m_saved.reserve(m_saved.size() + chains); }
    // Saves a ring's fields, reading it as a chain whatever its type
    // (nothing for null; for a ring without main data, its start alone when
    // the mask holds it, else nothing).
    void save(RING_header_s* chain) {
        if (!chain) return;
        CHAIN_main_data_s* md = main_of(chain);
        if (md)
            m_saved.push_back({chain, md, md->material_side, md->direction, md->use_implied_offset,
                               md->implied_offset, md->region_set_id, md->ethereal, chain->first, chain->last});
        else if (m_fields & kChainFieldStart)
            m_saved.push_back({chain, nullptr, SIDE{}, DIRECTION{}, 0, 0.0, 0, 0, chain->first, chain->last});
    }
    // Saves only a ring of chain type: a list (a set within a set of sets, say)
    // keeps what its main data holds.
    void save_if_chain(RING_header_s* ring) {
        if (ring && ring->type == RING_TYPE_CHAIN) save(ring);
    }
    // Saves every chain of a list, or the chain itself.
    void save_each(RING_header_s* chain_or_list) {
        for_each_chain(chain_or_list, [&](RING_header_s* chain) { save(chain); });
    }
    void save_each(const std::vector<RING_header_s*>& chains) {
        for (RING_header_s* chain : chains) save(chain);
    }
    // Saves a chain, then gives it the region-set id or the material side
    // (nothing for a chain without main data).
    void stamp_region_set_id(RING_header_s* chain, int id) {
        save(chain);
        if (CHAIN_main_data_s* md = main_of(chain)) md->region_set_id = id;
    }
    void stamp_material_side(RING_header_s* chain, SIDE side) {
        save(chain);
        if (CHAIN_main_data_s* md = main_of(chain)) md->material_side = side;
    }
    // Drops every record of a chain the operation is about to delete.
    void forget(const RING_header_s* chain) {
        m_saved.erase(std::remove_if(m_saved.begin(), m_saved.end(), [&](const Saved& s) { return s.chain == chain; }),
                      m_saved.end());
    }
    // Puts every saved record back, latest first, and forgets them.
    void restore() {
        for (auto s = m_saved.rbegin(); s != m_saved.rend(); ++s) {
            if (m_fields & kChainFieldStart) {
                s->chain->first = s->first;
                s->chain->last = s->last;
            }
            if (!s->md) continue;
            if (m_fields & kChainFieldMaterialSide) s->md->material_side = s->side;
            if (m_fields & kChainFieldDirection) s->md->direction = s->direction;
            if (m_fields & kChainFieldImpliedOffset) {
                s->md->use_implied_offset = s->use;
                s->md->implied_offset = s->offset;
            }
            if (m_fields & kChainFieldNoCircle)
                s->md->use_implied_offset = (s->md->use_implied_offset & ~CHAIN_IMPLIED_OFFSET_NO_CIRCLE) |
                                            (s->use & CHAIN_IMPLIED_OFFSET_NO_CIRCLE);
            if (m_fields & kChainFieldRegionSetId) s->md->region_set_id = s->region;
            if (m_fields & kChainFieldEthereal) s->md->ethereal = s->ethereal;
        }
        m_saved.clear();
    }

private:
    struct Saved {
        RING_header_s* chain;
        CHAIN_main_data_s* md;  // null for a ring without main data: its start alone
        SIDE side;
        DIRECTION direction;
        int use;
        double offset;
        int region;
        unsigned char ethereal;
        RING_node_s* first;
        RING_node_s* last;
    };
    unsigned m_fields;
    std::vector<Saved> m_saved;
};

}  // namespace merrow1
