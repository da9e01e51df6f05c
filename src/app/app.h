// The whole state of the window, driven once per frame.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "browse/explore_screen.h"
#include "folder/folder_screen.h"
#include "platform/platform.h"
#include "shell/halo.h"
#include "browse/single_file_screen.h"
#include "shell/theme.h"

namespace bvd {

enum class AppMode { Explore = 0, Drop = 1 };
enum class DropMode { SingleFile = 0, ProtectedFolder = 1 };

// What the window system reported for one frame.
struct FrameInput {
    std::vector<std::filesystem::path> dropped;  // in the order they arrived
    bool dragging = false;                       // files are being dragged over the window
    double time = 0.0;                           // the input clock, seconds
};

class DecryptorApp {
public:
    // Registers the fonts and the style into the current ImGui context, then builds the state.
    DecryptorApp(Platform& platform, float pixel_density);
    void update(const FrameInput& input);
    // Step one of a frame: the first dropped path goes to the drop screen chosen by drop_mode.
    void route_drop(const FrameInput& input);
    static ImVec4 clear_colour();
    // Closing: every passphrase typed into a field is wiped, whatever else is still running.
    void wipe_secrets();
    // What changes on screen by itself at that input-clock time (see ui::animated_look).
    ui::AnimatedLook animated_look(double time) const;
    // Something will change without input (a dialog's answer): the loop draws now and then to take it.
    bool waiting() const { return platform.dialog_open(); }

    Platform& platform;
    // The hidden temporary files of every save the screens make, removed when the window closes.
    std::shared_ptr<TemporaryNames> temporaries = std::make_shared<TemporaryNames>();
    AppMode mode = AppMode::Explore;
    DropMode drop_mode = DropMode::SingleFile;
    SingleFileScreen single;
    FolderScreen folder;
    ExploreScreen explore;  // with the drives tree it shows beside its pane
    ui::BackgroundHalos halos{platform};  // made once, released with the window's state
};

}  // namespace bvd
