// Ring lists and keyed application data.
#include <velte/ring.h>

#include <cstdio>

namespace {

// A ring counts as closed when its last node links back to its first; an empty header has no last
// and counts as open, as does a single node whose next is null.
bool is_closed(const RING_header_s* h) { return h->last && h->last->next == h->first; }

// Links node after `after` (null: first), keeping the ring open or closed.
void link_after(RING_header_s* h, RING_node_s* after, RING_node_s* node) {
    // Closedness is read before any link changes, because the links rewritten below are the ones
    // is_closed inspects. Inserting into an empty header always starts an open list.
    bool closed = h->first ? is_closed(h) : false;
    if (!h->first) {
        node->next = node->previous = nullptr;
        h->first = h->last = node;
    } else if (!after) {
        // With no anchor the node becomes the new first; in a closed ring the old last is rewired
        // to it so the wrap stays intact.
        node->next = h->first;
        h->first->previous = node;
        node->previous = closed ? h->last : nullptr;
        h->first = node;
        if (closed) h->last->next = node;
    } else {
        node->previous = after;
        node->next = after->next;
        // Adding after the last node moves the end, so the new node takes over the wrap link to
        // first when the ring is closed, or a null next when it is open.
        if (after == h->last) {
            h->last = node;
            node->next = closed ? h->first : nullptr;
            if (closed) h->first->previous = node;
        } else {
            after->next->previous = node;
        }
        after->next = node;
    }
    ++h->count;
}

void unlink(RING_header_s* h, RING_node_s* node) {
    // A sole node empties the header. Otherwise the neighbours are bridged and first and last move
    // on; removing A from a closed ring of A and B leaves B linked to itself as both first and
    // last.
    if (h->first == node && h->last == node) {
        h->first = h->last = nullptr;
    } else {
        bool closed = is_closed(h);
        if (node->previous) node->previous->next = node->next;
        if (node->next) node->next->previous = node->previous;
        if (h->first == node) h->first = node->next;
        if (h->last == node) h->last = node->previous;
        // An open list keeps null outer links on whatever nodes are now its ends.
        if (!closed) {
            if (h->first) h->first->previous = nullptr;
            if (h->last) h->last->next = nullptr;
        }
    }
    // The detached node keeps no links, so it can be linked into any ring again.
    node->next = node->previous = nullptr;
    --h->count;
}

// Only the entries are freed; the data they point to is left untouched.
void free_app_entries(APP_DATA_s** list) {
    APP_DATA_s* e = *list;
    while (e) {
        APP_DATA_s* next = e->next;
        CMEM_private_delete_object(e);
        e = next;
    }
    *list = nullptr;
}

// This is the default sub-ring handler of list rings. RING_delete only drops one reference, so a
// sub ring still referenced elsewhere survives.
int delete_sub_ring(RING_header_s* sub) {
    RING_delete(sub);
    return 1;
}

// Registering a key again keeps one entry with the newer function. New entries are pushed at the
// head and are allocated from the header's pool.
void add_registry(RING_header_s* h, APP_DATA_key_t key, RING_app_data_delfunc_t fn) {
    for (RING_key_delete_s* e = h->delete_registry; e; e = e->next)
        if (e->key == key) {
            e->delete_fn = fn;
            return;
        }
    RING_key_delete_s* e = CMEM_NEW(h->pool, RING_key_delete_s);
    e->key = key;
    e->delete_fn = fn;
    e->next = h->delete_registry;
    h->delete_registry = e;
}

// An existing key has its data replaced and the call answers 1, where APP_DATA__add_data would
// refuse the duplicate.
int put_app(APP_DATA_s** list, APP_DATA_key_t key, void* data, CMEM_pool_s* pool) {
    for (APP_DATA_s* e = *list; e; e = e->next)
        if (e->key == key) {
            e->data = data;
            return 1;
        }
    return APP_DATA__add_data(list, data, key, pool);
}

}  // namespace

RING_header_s* RING_create_in_pool_private(void* main_data, RING_type_t type, CMEM_pool_s* pool, const char*, int) {
    RING_header_s* h = CMEM_NEW(pool, RING_header_s);
    if (!h) return nullptr;
    h->main_data = main_data;
    h->pool = pool;
    h->type = type;
    // The creator holds the first reference; RING_dup_reference adds more, and each RING_delete
    // drops one.
    h->references = 1;
    // Only list rings get a default handler, which deletes each node's main data as a sub ring.
    if (type == RING_TYPE_LIST) h->sub_ring_delfunc = delete_sub_ring;
    return h;
}

RING_header_s* RING_create_private(void* main_data, RING_type_t type, const char* file, int line) {
    // The ring lives in a pool of its own, which its owner deletes with it.
    CMEM_pool_s* pool = CMEM_private_create_pool(0, "RING private", line, file);
    RING_header_s* h = RING_create_in_pool_private(main_data, type, pool, file, line);
    // owns_pool makes RING_delete release this pool after the header.
    if (h) h->owns_pool = 1;
    return h;
}

RING_node_s* RING_insert_after(RING_header_s* h, RING_node_s* node, void* main_data) {
    if (!h) return nullptr;
    // A null node inserts the new node at the front.
    RING_node_s* n = CMEM_NEW(h->pool, RING_node_s);
    if (!n) return nullptr;
    n->main_data = main_data;
    link_after(h, node, n);
    return n;
}

void RING_delete_node(RING_header_s* h, RING_node_s* node) {
    if (!h || !node) return;
    // The node is unlinked before the callbacks run, so they see the ring without it. Its main
    // data is cleared before the sub-ring handler is called, so the node no longer refers to the
    // ring being deleted.
    unlink(h, node);
    if (h->node_main_data_delfunc) h->node_main_data_delfunc(h, node);
    if (h->type == RING_TYPE_LIST && h->sub_ring_delfunc && node->main_data) {
        RING_header_s* sub = static_cast<RING_header_s*>(node->main_data);
        node->main_data = nullptr;
        h->sub_ring_delfunc(sub);
    }
    free_app_entries(&node->app_data);
    CMEM_private_delete_object(node);
}

void RING_recycle_node(RING_header_s* h, RING_node_s* node) { RING_delete_node(h, node); }

// The node is detached without being freed: it keeps its main data and app data and can be linked
// again with RING_connect_node.
void RING_disconnect_node(RING_header_s* h, RING_node_s* node) {
    if (h && node) unlink(h, node);
}

void RING_connect_node(RING_header_s* h, RING_node_s* after, RING_node_s* node) {
    if (h && node) link_after(h, after, node);
}

void RING_move_node(RING_header_s* from, RING_node_s* node, RING_header_s* to, RING_node_s* after) {
    // Moving a node after itself leaves it where it is (unlinking first would
    // leave `after` dangling).
    if (!from || !to || !node || node == after) return;
    unlink(from, node);
    link_after(to, after, node);
}

void RING_append_ring(RING_header_s* to, RING_header_s* from) {
    if (!to || !from || to == from) return;
    // Taking from the front and adding after to's last keeps from's order; from is left empty but
    // not deleted.
    while (from->first) {
        RING_node_s* n = from->first;
        unlink(from, n);
        link_after(to, to->last, n);
    }
}

void RING_delete_all_nodes(RING_header_s* h) {
    // Each RING_delete_node removes the current first node, so the loop ends once the header is
    // empty, whether the ring was open or closed.
    if (!h) return;
    while (h->first) RING_delete_node(h, h->first);
}

void RING_delete(RING_header_s* h) {
    if (!h) return;
    // Only the release of the last reference tears the ring down.
    if (--h->references > 0) return;
    RING_delete_all_nodes(h);
    if (h->main_data_delfunc) h->main_data_delfunc(h);
    free_app_entries(&h->app_data);
    for (RING_key_delete_s* e = h->delete_registry; e;) {
        RING_key_delete_s* next = e->next;
        CMEM_private_delete_object(e);
        e = next;
    }
    // The pool is read before the header that records it is freed. It is deleted last because the
    // header and its entries came from it.
    CMEM_pool_s* own = h->owns_pool ? h->pool : nullptr;
    CMEM_private_delete_object(h);
    CMEM_private_delete_pool(own);
}

void RING_recycle(RING_header_s* h) { RING_delete(h); }

// Each call needs a matching RING_delete.
RING_header_s* RING_dup_reference(RING_header_s* h) {
    if (h) ++h->references;
    return h;
}

RING_header_s* RING_ask_node_subring(const RING_node_s* node) {
    // main_data is taken as a sub ring, whatever it actually holds.
    return node ? static_cast<RING_header_s*>(node->main_data) : nullptr;
}

void RING_set_node_subring(RING_node_s* node, RING_header_s* sub) {
    if (node) node->main_data = sub;
}

void RING_set_main_data_delfunc(RING_header_s* h, RING_main_data_delfunc_t fn) {
    if (h) h->main_data_delfunc = fn;
}
void RING_set_node_main_data_delfunc(RING_header_s* h, RING_node_main_data_delfunc_t fn) {
    if (h) h->node_main_data_delfunc = fn;
}
void RING_set_sub_ring_delfunc(RING_header_s* h, RING_sub_ring_delfunc_t fn) {
    if (h) h->sub_ring_delfunc = fn;
}
void RING_set_app_data_key(RING_header_s* h, APP_DATA_key_t key, RING_app_data_delfunc_t fn) {
    if (h) add_registry(h, key, fn);
}
// This registers the key exactly as RING_set_app_data_key does.
void RING_set_key_having_delete_func(RING_header_s* h, APP_DATA_key_t key, RING_app_data_delfunc_t fn) {
    if (h) add_registry(h, key, fn);
}

RING_app_data_delfunc_t RING_ask_key_delete_func(const RING_header_s* h, APP_DATA_key_t key, bool* found) {
    // found tells a key registered with a null function apart from an unregistered key, since both
    // answer null.
    if (found) *found = false;
    if (!h) return nullptr;
    for (const RING_key_delete_s* e = h->delete_registry; e; e = e->next)
        if (e->key == key) {
            if (found) *found = true;
            return e->delete_fn;
        }
    return nullptr;
}

int RING_put_header_app_data(RING_header_s* h, APP_DATA_key_t key, void* data) {
    if (!h) return 0;
    return put_app(&h->app_data, key, data, h->pool);
}

int RING_put_node_app_data(RING_header_s* h, RING_node_s* node, APP_DATA_key_t key, void* data) {
    if (!h || !node) return 0;
    return put_app(&node->app_data, key, data, h->pool);
}

int RING_delete_app_data(RING_header_s* h, APP_DATA_key_t key) {
    // Only the entry is freed; the datum and any registered delete function are left alone.
    return h ? APP_DATA__remove_app_data(&h->app_data, key) : 0;
}

// The header is unused here; only the node's own list is searched.
int RING_delete_app_data_of_node(RING_header_s*, RING_node_s* node, APP_DATA_key_t key) {
    return node ? APP_DATA__remove_app_data(&node->app_data, key) : 0;
}

// A null answer means either a missing key or a key stored with null data.
void* APP_DATA__ask_app_data(const APP_DATA_s* list, APP_DATA_key_t key) {
    for (const APP_DATA_s* e = list; e; e = e->next)
        if (e->key == key) return e->data;
    return nullptr;
}

int APP_DATA__add_data(APP_DATA_s** list, void* data, APP_DATA_key_t key, CMEM_pool_s* pool) {
    // Unlike put_app, an existing key makes this answer 0 and keeps the old datum.
    if (!list || !pool) return 0;
    // One walk finds a datum of the key already there or the list's end.
    APP_DATA_s** tail = list;
    for (; *tail; tail = &(*tail)->next)
        if ((*tail)->key == key) return 0;
    APP_DATA_s* e = CMEM_NEW(pool, APP_DATA_s);
    if (!e) return 0;
    e->key = key;
    e->data = data;
    // Appended, so a list is walked in the order its data was added.
    *tail = e;
    return 1;
}

int APP_DATA__remove_app_data(APP_DATA_s** list, APP_DATA_key_t key) {
    if (!list) return 0;
    for (APP_DATA_s** p = list; *p; p = &(*p)->next)
        if ((*p)->key == key) {
            APP_DATA_s* e = *p;
            *p = e->next;
            CMEM_private_delete_object(e);
            return 1;
        }
    return 0;
}

const char* APP_DATA_convert_key_to_string(APP_DATA_key_t key) {
    // There is one static buffer, so each call overwrites the text returned by the previous call;
    // key 7 gives "APP_DATA_KEY_7".
    static char text[64];
    std::snprintf(text, sizeof text, "APP_DATA_KEY_%d", key);
    return text;
}
