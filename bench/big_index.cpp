/*
 * Builds large made-up folder indexes in memory and turns an index into JSON text. Both builders
 * number the nodes in sequence, draw file details from a generator with a fixed seed, and shuffle
 * the list at the end, so repeated runs of one build work on the same data. The same generator
 * feeds names, ids, sizes and the shuffle, so one extra draw changes everything after it.
 */
#include "big_index.h"

#include <algorithm>
#include <array>
#include <random>

namespace bvd::bench {
namespace {

constexpr std::array<const char*, 8> STEMS = {"foto", "Informe", "factura", "reunión", "Índice", "copia", "notas",
                                              "Presupuesto"};
constexpr std::array<const char*, 6> EXTENSIONS = {".jpg", ".pdf", ".txt", ".png", ".docx", ".xlsx"};

// Uses one draw per digit and keeps its low four bits.
std::string hex(std::mt19937_64& rng, std::size_t digits) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < digits; ++i) s += HEX[rng() & 15];
    return s;
}

Node file_node(std::mt19937_64& rng, std::uint64_t ino, std::uint64_t parent, std::size_t number) {
    Node n;
    n.ino = ino;
    n.parent = parent;
    // Stems and extensions repeat, so the number is what keeps names apart within a folder, as in
    // "foto-17.jpg".
    n.name = std::string(STEMS[rng() % STEMS.size()]) + "-" + std::to_string(number) + EXTENSIONS[rng() % EXTENSIONS.size()];
    n.blob_id = hex(rng, 32);
    n.prefix_b64 = "pQKlpaWlpaU=";
    n.size = rng() % 50'000'000;
    n.mtime = 1600000000 + rng() % 100'000'000;
    return n;
}

}  // namespace

IndexFile big_nested_index(std::size_t folders, std::size_t per_folder) {
    std::mt19937_64 rng(20260102);
    IndexFile index;
    // One past the last number given out: 3 folders of 4 files are 15 nodes numbered 2 to 16, so
    // the next is 17.
    index.next_ino = 2 + folders * (per_folder + 1);
    index.nodes.reserve(folders * (per_folder + 1));
    std::uint64_t ino = 2;
    for (std::size_t f = 0; f < folders; ++f) {
        Node folder;
        folder.ino = ino++;
        folder.parent = ROOT_INO;
        folder.name = "carpeta-" + std::to_string(f);
        folder.is_dir = true;
        folder.mtime = 1700000000;
        const std::uint64_t parent = folder.ino;
        index.nodes.push_back(std::move(folder));
        for (std::size_t i = 0; i < per_folder; ++i) index.nodes.push_back(file_node(rng, ino++, parent, i));
    }
    // After this a file may come before the folder that holds it, so a reader can't count on
    // parents being listed first.
    std::shuffle(index.nodes.begin(), index.nodes.end(), rng);
    return index;
}

IndexFile big_index(std::size_t files) {
    std::mt19937_64 rng(20260101);
    IndexFile index;
    // Files take 3 to files + 2, after the root (1) and the folder (2); 100 files end at 102 and
    // the next is 103.
    index.next_ino = files + 3;
    Node folder;
    folder.ino = 2;
    folder.parent = ROOT_INO;
    folder.name = "datos";
    folder.is_dir = true;
    folder.mtime = 1700000000;
    index.nodes.push_back(folder);
    index.nodes.reserve(files + 1);
    for (std::size_t i = 0; i < files; ++i) index.nodes.push_back(file_node(rng, 3 + i, 2, i));
    std::shuffle(index.nodes.begin(), index.nodes.end(), rng);
    return index;
}

std::string index_text(const IndexFile& index) {
    // The names above need no escaping; every field is written, in declaration order.
    std::string out;
    // An estimate per node that saves repeated regrowth; longer text still fits, as the string
    // grows.
    out.reserve(index.nodes.size() * 160 + 64);
    out += "{\"next_ino\":" + std::to_string(index.next_ino) + ",\"nodes\":[";
    bool first = true;
    for (const Node& n : index.nodes) {
        // The comma goes before each node but the first, so an empty index gives a valid
        // "nodes":[].
        if (!first) out += ',';
        first = false;
        out += "{\"ino\":" + std::to_string(n.ino) + ",\"parent\":" + std::to_string(n.parent) + ",\"name\":\"" +
               n.name + "\",\"is_dir\":" + (n.is_dir ? "true" : "false") + ",\"blob_id\":\"" + n.blob_id +
               "\",\"prefix_b64\":\"" + n.prefix_b64 + "\",\"size\":" + std::to_string(n.size) +
               ",\"mtime\":" + std::to_string(n.mtime) + "}";
    }
    out += "]}";
    return out;
}

}  // namespace bvd::bench
