// Placeholder until the shell lands.
#include "shell/app.h"

namespace bvd {

DecryptorApp::DecryptorApp(Platform& p, float) : platform(p), single(p), folder(p), explore(p) {}
void DecryptorApp::update(const FrameInput&) {}
ImVec4 DecryptorApp::clear_colour() { return {8 / 255.f, 9 / 255.f, 13 / 255.f, 1.f}; }

}  // namespace bvd
