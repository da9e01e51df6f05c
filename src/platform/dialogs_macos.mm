// The system's own open and save panels, shown with a completion handler instead of runModal: the
// panel runs beside the window, whose frame loop keeps drawing and polling for the answer.
#include "platform/dialogs.h"

#import <AppKit/AppKit.h>
#import <UniformTypeIdentifiers/UniformTypeIdentifiers.h>

#include <memory>

namespace bvd::platform {
namespace {

std::optional<std::filesystem::path> chosen_path(NSURL* url) {
    if (url == nil || !url.isFileURL) return std::nullopt;
    const char* raw = url.fileSystemRepresentation;
    if (raw == nullptr || raw[0] == '\0') return std::nullopt;
    return std::filesystem::path(raw);
}

// Only files with `extension` can be picked: content types from macOS 11 on, the older file-type
// list (deprecated since) before it.
void allow_only(NSOpenPanel* panel, const std::string& extension) {
    NSString* name = [NSString stringWithUTF8String:extension.c_str()];
    if (name == nil) return;
    if (@available(macOS 11.0, *)) {
        UTType* type = [UTType typeWithFilenameExtension:name];
        if (type != nil) {
            panel.allowedContentTypes = @[ type ];
            return;
        }
    }
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
    panel.allowedFileTypes = @[ name ];
#pragma clang diagnostic pop
}

// Gives the keyboard back to the program's window once a panel has closed.
void restore_key_window(NSWindow* previous) {
    if (previous != nil) [previous makeKeyAndOrderFront:nil];
}

// Written by the completion handler (on the main thread, from the event pump) and read by poll():
// shared, so a handler that runs after the dialog object is gone writes into live memory.
struct PanelOutcome {
    bool closed = false;
    std::optional<std::filesystem::path> path;
};

class PanelDialog final : public OpenDialog {
public:
    // Takes a panel already configured; begins it at once.
    explicit PanelDialog(NSSavePanel* panel) : panel_(panel), outcome_(std::make_shared<PanelOutcome>()) {
#if !__has_feature(objc_arc)
        [panel_ retain];
#endif
        NSWindow* previous = NSApp.keyWindow;
        std::shared_ptr<PanelOutcome> outcome = outcome_;  // the block keeps its own copy
        NSSavePanel* shown = panel_;
        const bool open_panel = [panel_ isKindOfClass:[NSOpenPanel class]];
        [panel_ beginWithCompletionHandler:^(NSModalResponse response) {
            if (response == NSModalResponseOK) {
                outcome->path = open_panel ? chosen_path(((NSOpenPanel*)shown).URLs.firstObject)
                                           : chosen_path(shown.URL);
            }
            outcome->closed = true;
            restore_key_window(previous);
        }];
    }

    ~PanelDialog() override {
        // Dropped while open (the window is closing): close it as a cancel. The handler may run
        // inside cancel:, and writes only into the shared outcome.
        if (!outcome_->closed) [panel_ cancel:nil];
#if !__has_feature(objc_arc)
        [panel_ release];
#endif
    }

    std::optional<DialogAnswer> poll() override {
        if (!outcome_->closed || taken_) return std::nullopt;
        taken_ = true;
        return DialogAnswer{outcome_->path};
    }

private:
    NSSavePanel* panel_;
    std::shared_ptr<PanelOutcome> outcome_;
    bool taken_ = false;
};

}  // namespace

std::unique_ptr<OpenDialog> show_dialog(const DialogRequest& request) {
    @autoreleasepool {
        switch (request.kind) {
            case DialogRequest::Kind::OpenFile: {
                // NSOpenPanel shows no filter names, only which files can be picked.
                NSOpenPanel* panel = [NSOpenPanel openPanel];
                panel.canChooseFiles = YES;
                panel.canChooseDirectories = NO;
                panel.allowsMultipleSelection = NO;
                allow_only(panel, request.extension);
                return std::make_unique<PanelDialog>(panel);
            }
            case DialogRequest::Kind::ChooseFolder: {
                NSOpenPanel* panel = [NSOpenPanel openPanel];
                panel.canChooseFiles = NO;
                panel.canChooseDirectories = YES;
                panel.allowsMultipleSelection = NO;
                return std::make_unique<PanelDialog>(panel);
            }
            case DialogRequest::Kind::SaveFile: {
                NSSavePanel* panel = [NSSavePanel savePanel];
                NSString* name = [NSString stringWithUTF8String:request.proposed_name.c_str()];
                panel.nameFieldStringValue = name != nil ? name : @"";
                return std::make_unique<PanelDialog>(panel);
            }
        }
    }
    return nullptr;  // not reached; Platform::start_dialog reads a missing dialog as a cancel
}

}  // namespace bvd::platform
