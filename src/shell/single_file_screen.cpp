// Placeholder until the single-file screen lands.
#include "shell/single_file_screen.h"

namespace bvd {

void SingleFileScreen::choose_file(const std::filesystem::path& path) { chosen = path; }
void SingleFileScreen::show_single_file(bool) {}

}  // namespace bvd
