// An open folder's index: records ordered by (parent, name bytes, array position), so that each
// folder's children are one range, and a flat table from each ino to its last record.
#include "folder_index.h"

#include "index_plain_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

namespace bvd {

namespace folder {
namespace {

using namespace index_record;

// Marks a free slot in `by_ino`. finish() refuses an index with this many records, so no record's
// position can equal it.
constexpr std::uint32_t EMPTY = UINT32_MAX;

// Spreads neighbouring inos over the table. Each step can be reversed, so two different inos never
// mix to the same 64-bit value; they can meet only when the mask cuts the result down.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

// The table's size is a power of two, so a mask wraps a probe around it.
std::size_t first_slot(const FolderIndex& index, std::uint64_t ino) {
    // Masking with size - 1 works only for a power of two: 16 slots give the mask 15. An empty
    // table fails this check too, so last_record returns before calling here.
    BVD_ASSERT(std::has_single_bit(index.by_ino.size()));
    return static_cast<std::size_t>(mix(ino ^ index.seed)) & (index.by_ino.size() - 1);
}

// Heads equal: the whole names decide. Within 16 bytes each, the shorter name is the other's
// prefix (the head pads with zeros), so their sizes alone do.
int compare_names(const FolderIndex& index, const IndexRecord& a, const IndexRecord& b) {
    constexpr std::uint64_t APART = NAME_KEPT_APART | NODE_KEPT;
    // Example: "ab" and "ab" followed by a zero byte have equal heads. Their sizes, 2 and 3, put
    // the shorter first, just as a comparison of the whole names would.
    if (!has(a, APART) && !has(b, APART) && a.name_size <= 16 && b.name_size <= 16)
        return a.name_size == b.name_size ? 0 : (a.name_size < b.name_size ? -1 : 1);
    return name_of(index, a).compare(name_of(index, b));
}

// The heads are compared first because compare_names is only right when they are equal.
bool same_name(const FolderIndex& index, const IndexRecord& a, const IndexRecord& b) {
    return a.head[0] == b.head[0] && a.head[1] == b.head[1] && compare_names(index, a, b) == 0;
}

// Ties end on the array position, so records with equal parent and name keep their original order
// although std::sort is not stable. mark_listed relies on that to find the later one.
void sort_records(FolderIndex& index) {
    std::sort(index.records.begin(), index.records.end(), [&index](const IndexRecord& a, const IndexRecord& b) {
        if (a.parent != b.parent) return a.parent < b.parent;
        if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
        const int c = compare_names(index, a, b);
        if (c != 0) return c < 0;
        return at(a) < at(b);  // the array order
    });
}

// Under each parent and name, the later node is the one listed; the root never is.
void mark_listed(FolderIndex& index) {
    // Works on runs of equal parent and name, so the records must be sorted already. In a run at
    // positions 4, 5 and 6 where 6 is the root, the walk back skips 6, marks 5 and leaves 4
    // unlisted.
    auto& records = index.records;
    std::size_t i = 0;
    while (i < records.size()) {
        std::size_t end = i + 1;
        while (end < records.size() && records[end].parent == records[i].parent &&
               same_name(index, records[i], records[end]))
            ++end;
        // The test happens before the decrement, so `k` runs from end - 1 down to `i` and the
        // unsigned index cannot wrap below zero.
        for (std::size_t k = end; k-- > i;) {
            if (records[k].ino != ROOT_INO) {
                records[k].at_and_flags |= LISTED;
                break;
            }
        }
        i = end;
    }
}

// Each ino's last record in the array order wins; a listing shows the winner's numbers and kind.
void index_inos(FolderIndex& index) {
    const std::size_t n = index.records.size();
    // At least twice as many slots as records, so half or more stay empty and a probe always
    // reaches an end. 10 records ask for 20 slots and get 32; none at all still get 16.
    index.by_ino.assign(std::bit_ceil(std::max<std::size_t>(16, 2 * n)), EMPTY);
    index.ino_count = 0;
    const std::size_t mask = index.by_ino.size() - 1;
    bool repeats = false;
    for (std::size_t i = 0; i < n; ++i) {
        IndexRecord& r = index.records[i];
        // Notes the record's own kind now, because the last loop may overwrite IS_DIR with the
        // winner's.
        if (has(r, IS_DIR)) r.at_and_flags |= EVER_DIR;
        std::size_t slot = first_slot(index, r.ino);
        while (index.by_ino[slot] != EMPTY && index.records[index.by_ino[slot]].ino != r.ino) slot = (slot + 1) & mask;
        if (index.by_ino[slot] == EMPTY) {
            index.by_ino[slot] = static_cast<std::uint32_t>(i);
            ++index.ino_count;
            continue;
        }
        repeats = true;
        IndexRecord& other = index.records[index.by_ino[slot]];
        // The winner inherits the mark from both, so after any number of repeats the record left
        // in the table knows whether one of them was a folder.
        const std::uint64_t ever = (r.at_and_flags | other.at_and_flags) & EVER_DIR;
        // Positions are compared through at(), since after sorting `i` follows parent and name,
        // not the array order.
        IndexRecord& winner = at(r) > at(other) ? r : other;
        winner.at_and_flags |= ever;
        index.by_ino[slot] = static_cast<std::uint32_t>(&winner - index.records.data());
    }
    // With every ino unique, each record is its own winner and there is nothing to copy.
    if (!repeats) return;
    for (IndexRecord& r : index.records) {
        // Not null: the loop above entered every record's ino. A losing record keeps its own
        // parent and name and takes over the winner's size, time and kind.
        const IndexRecord* w = last_record(index, r.ino);
        if (w == &r) continue;
        r.size = w->size;
        r.mtime = w->mtime;
        r.at_and_flags = (r.at_and_flags & ~IS_DIR) | (w->at_and_flags & IS_DIR);
    }
}

// The order matters. The seed must be set before the table is filled, since lookups hash with it,
// and sorting must come before index_inos, which stores positions that a sort would change. The
// vault is touched only at the end, so a refusal or a failed allocation leaves its previous index
// in place.
Result<void, FsError> finish(Vault& vault, FolderIndex index, std::uint64_t next_ino) {
    if (index.records.size() >= EMPTY) return fail(FsError::io_errno(ENOMEM));
    index.seed = mix(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     reinterpret_cast<std::uintptr_t>(&index));
    sort_records(index);
    mark_listed(index);
    index_inos(index);
    vault.index.reset(new FolderIndex(std::move(index)));
    vault.next_ino = next_ino;
    return {};
}

FolderIndex from_nodes(std::vector<Node> nodes) {
    FolderIndex index;
    index.records.resize(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = nodes[i];
        IndexRecord& r = index.records[i];
        r.ino = node.ino;
        r.parent = node.parent;
        r.size = node.size;
        r.mtime = node.mtime;
        // The low part is the position in `nodes`, which stays in array order while the records
        // get sorted, so whole_node can still find the node through it.
        r.at_and_flags = i | NODE_KEPT | (node.is_dir ? IS_DIR : 0);
        set_head(r, node.name);
    }
    // Moved only now, because the loop reads from `nodes`.
    index.nodes = std::move(nodes);
    return index;
}

FsError out_of_memory() { return FsError::io_errno(ENOMEM); }

}  // namespace

Result<void, FsError> load_index_text(Vault& vault, SecretBytes bytes, std::size_t text_at, std::size_t text_size) {
    try {
        FolderIndex index;
        index.bytes = std::move(bytes);
        index.text_at = text_at;
        index.text_size = text_size;
        // A view into `index.bytes`, so it is taken after the bytes have moved in.
        const std::string_view text = text_of(index);
        std::uint64_t next_ino = 0;
        if (read_plain_records(text, next_ino, index.records, index.names)) return finish(vault, std::move(index), next_ino);

        // Not in the plain shape: the strict reader judges and words it, and its nodes are kept.
        index.records = {};
        index.names = {};
        // `text` still points into `index`, which therefore has to live through this parse. The
        // index built from the nodes does not take the bytes along.
        auto strict = parse_index_file_strictly(text);
        if (!strict) return fail(FsError::from(std::move(strict.error())));
        FolderIndex kept = from_nodes(std::move(strict->nodes));
        return finish(vault, std::move(kept), strict->next_ino);
    } catch (const std::bad_alloc&) {
        return fail(out_of_memory());
    }
}

const IndexRecord* last_record(const FolderIndex& index, std::uint64_t ino) {
    // An index that was never built has no table, and no slot to start from.
    if (index.by_ino.empty()) return nullptr;
    const std::size_t mask = index.by_ino.size() - 1;
    // Has no bound of its own: it ends at the ino or at a free slot, and index_inos leaves at
    // least half the slots free.
    for (std::size_t slot = first_slot(index, ino);; slot = (slot + 1) & mask) {
        const std::uint32_t at = index.by_ino[slot];
        if (at == EMPTY) return nullptr;
        BVD_ASSERT(at < index.records.size());
        if (index.records[at].ino == ino) return &index.records[at];
    }
}

// Two binary searches over the sorted parents. With parents 1, 1, 2, 5, asking for 2 gives the one
// record at position 2; asking for 3 puts both ends at position 3, an empty range. The span points
// into `records` and is valid only as long as they are.
std::span<const IndexRecord> children_range(const FolderIndex& index, std::uint64_t parent) {
    const auto& records = index.records;
    const auto first = std::lower_bound(records.begin(), records.end(), parent,
                                        [](const IndexRecord& r, std::uint64_t p) { return r.parent < p; });
    const auto last = std::upper_bound(first, records.end(), parent,
                                       [](std::uint64_t p, const IndexRecord& r) { return p < r.parent; });
    // The binary searches hold only while the records stay sorted by parent.
    BVD_ASSERT(first == records.begin() || std::prev(first)->parent < parent);
    BVD_ASSERT(last == records.end() || last->parent > parent);
    return {first, last};
}

bool has_listing(const FolderIndex& index, std::uint64_t ino) {
    if (ino == ROOT_INO || !children_range(index, ino).empty()) return true;
    const IndexRecord* r = last_record(index, ino);
    // EVER_DIR, not IS_DIR: an ino given first as a folder and last as a file has lost IS_DIR but
    // can still be listed.
    return r != nullptr && has(*r, EVER_DIR);
}

// What at() means depends on the record: a position in `nodes` with NODE_KEPT, otherwise a place
// in the index text, from which the node is read afresh on each call.
std::optional<Node> whole_node(const FolderIndex& index, const IndexRecord& record) {
    if (has(record, NODE_KEPT)) {
        BVD_ASSERT(at(record) < index.nodes.size());
        return index.nodes[at(record)];
    }
    try {
        return read_plain_node(text_of(index), at(record));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace folder

Result<void, FsError> load_index(Vault& vault, const IndexFile& index) {
    try {
        // Copies the nodes, so the caller's IndexFile stays as it was.
        return folder::finish(vault, folder::from_nodes(index.nodes), index.next_ino);
    } catch (const std::bad_alloc&) {
        return fail(folder::out_of_memory());
    }
}

void FolderIndexDeleter::operator()(FolderIndex* index) const noexcept { delete index; }

// A vault without an index reads as one with no records: find_node finds nothing and node_count is
// 0, with no null check needed in either.
const FolderIndex& index_of(const Vault& vault) {
    static const FolderIndex empty;
    return vault.index ? *vault.index : empty;
}

std::optional<NodeInfo> find_node(const Vault& vault, std::uint64_t ino) {
    const FolderIndex& index = index_of(vault);
    const IndexRecord* r = folder::last_record(index, ino);
    if (r == nullptr) return std::nullopt;
    return NodeInfo{r->ino, r->parent, index_record::name_of(index, *r),
                    index_record::has(*r, index_record::IS_DIR), r->size, r->mtime};
}

// Counts distinct inos, not records: two records with the same ino count once.
std::size_t node_count(const Vault& vault) { return index_of(vault).ino_count; }

}  // namespace bvd
