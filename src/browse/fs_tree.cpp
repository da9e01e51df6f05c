// Placeholder until the drives-and-folders tree lands.
#include "browse/fs_tree.h"

namespace bvd {

FsTree seeded_fs_tree() { return {}; }

}  // namespace bvd
