// The system's own open and save panels, modal in the frame that shows them.
#include "platform/dialogs.h"

#import <AppKit/AppKit.h>

namespace bvd::platform {
namespace {

std::optional<std::filesystem::path> chosen_path(NSURL* url) {
    if (url == nil || !url.isFileURL) return std::nullopt;
    const char* raw = url.fileSystemRepresentation;
    if (raw == nullptr || raw[0] == '\0') return std::nullopt;
    return std::filesystem::path(raw);
}

// Gives the keyboard back to the program's window once a panel has closed.
void restore_key_window(NSWindow* previous) {
    if (previous != nil) [previous makeKeyAndOrderFront:nil];
}

}  // namespace

std::optional<std::filesystem::path> open_file_dialog(const std::string& filter_name, const std::string& extension) {
    (void)filter_name;  // NSOpenPanel shows no filter names, only which files can be picked
    @autoreleasepool {
        NSWindow* previous = NSApp.keyWindow;
        NSOpenPanel* panel = [NSOpenPanel openPanel];
        panel.canChooseFiles = YES;
        panel.canChooseDirectories = NO;
        panel.allowsMultipleSelection = NO;
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
        panel.allowedFileTypes = @[ [NSString stringWithUTF8String:extension.c_str()] ];
#pragma clang diagnostic pop
        std::optional<std::filesystem::path> result;
        if ([panel runModal] == NSModalResponseOK) result = chosen_path(panel.URLs.firstObject);
        restore_key_window(previous);
        return result;
    }
}

std::optional<std::filesystem::path> choose_folder_dialog() {
    @autoreleasepool {
        NSWindow* previous = NSApp.keyWindow;
        NSOpenPanel* panel = [NSOpenPanel openPanel];
        panel.canChooseFiles = NO;
        panel.canChooseDirectories = YES;
        panel.allowsMultipleSelection = NO;
        std::optional<std::filesystem::path> result;
        if ([panel runModal] == NSModalResponseOK) result = chosen_path(panel.URLs.firstObject);
        restore_key_window(previous);
        return result;
    }
}

std::optional<std::filesystem::path> save_file_dialog(const std::string& proposed_name) {
    @autoreleasepool {
        NSWindow* previous = NSApp.keyWindow;
        NSSavePanel* panel = [NSSavePanel savePanel];
        NSString* name = [NSString stringWithUTF8String:proposed_name.c_str()];
        panel.nameFieldStringValue = name != nil ? name : @"";
        std::optional<std::filesystem::path> result;
        if ([panel runModal] == NSModalResponseOK) result = chosen_path(panel.URL);
        restore_key_window(previous);
        return result;
    }
}

}  // namespace bvd::platform
