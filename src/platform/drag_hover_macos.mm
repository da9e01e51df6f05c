// Drag hovering on macOS. SDL's window class handles the drop itself but tells nobody when a drag
// enters or leaves, so its dragging-destination methods are wrapped: each wrapper updates the
// flag of the DragHover attached to that window, then runs what SDL (or NSWindow) would have run.
#include "platform/drag_hover.h"

#import <Cocoa/Cocoa.h>
#include <SDL_syswm.h>
#include <objc/runtime.h>

namespace bvd::platform {
namespace {

// Keys for associated objects: only their (distinct) addresses matter.
char FLAG_KEY;
char WRAPPED_KEY;

void set_flag(id window, bool value) {
    NSValue* slot = objc_getAssociatedObject(window, &FLAG_KEY);
    if (slot != nil) *static_cast<bool*>(slot.pointerValue) = value;
}

// Puts `imp` in place of `selector` on `cls` itself (never on a superclass such as NSWindow).
void replace(Class cls, SEL selector, IMP imp, const char* types) {
    Method inherited = class_getInstanceMethod(cls, selector);
    const char* encoding = inherited ? method_getTypeEncoding(inherited) : types;
    if (!class_addMethod(cls, selector, imp, encoding)) {
        method_setImplementation(class_getInstanceMethod(cls, selector), imp);
    }
}

void wrap_operation_method(Class cls, SEL selector, bool flag_value) {
    using Original = NSDragOperation (*)(id, SEL, id);
    Method m = class_getInstanceMethod(cls, selector);
    Original original = m ? reinterpret_cast<Original>(method_getImplementation(m)) : nullptr;
    IMP imp = imp_implementationWithBlock(^NSDragOperation(id self, id<NSDraggingInfo> info) {
        set_flag(self, flag_value);
        return original ? original(self, selector, info) : NSDragOperationNone;
    });
    replace(cls, selector, imp, "Q@:@");
}

void wrap_void_method(Class cls, SEL selector, bool flag_value) {
    using Original = void (*)(id, SEL, id);
    Method m = class_getInstanceMethod(cls, selector);
    Original original = m ? reinterpret_cast<Original>(method_getImplementation(m)) : nullptr;
    IMP imp = imp_implementationWithBlock(^void(id self, id<NSDraggingInfo> info) {
        set_flag(self, flag_value);
        if (original) original(self, selector, info);
    });
    replace(cls, selector, imp, "v@:@");
}

void wrap_bool_method(Class cls, SEL selector, bool flag_value) {
    using Original = BOOL (*)(id, SEL, id);
    Method m = class_getInstanceMethod(cls, selector);
    Original original = m ? reinterpret_cast<Original>(method_getImplementation(m)) : nullptr;
    IMP imp = imp_implementationWithBlock(^BOOL(id self, id<NSDraggingInfo> info) {
        set_flag(self, flag_value);
        return original ? original(self, selector, info) : NO;
    });
    replace(cls, selector, imp, "c@:@");
}

void wrap_once(Class cls) {
    if (objc_getAssociatedObject(cls, &WRAPPED_KEY) != nil) return;
    objc_setAssociatedObject(cls, &WRAPPED_KEY, @YES, OBJC_ASSOCIATION_RETAIN);
    wrap_operation_method(cls, @selector(draggingEntered:), true);
    wrap_void_method(cls, @selector(draggingExited:), false);
    wrap_void_method(cls, @selector(draggingEnded:), false);
    wrap_bool_method(cls, @selector(performDragOperation:), false);
}

NSWindow* cocoa_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_COCOA) return nil;
    return info.info.cocoa.window;
}

// The window holds a pointer to a DragHover's flag: taken back before that object goes away, or
// before it watches another window, so no drag message reaches a flag that no longer exists.
void forget_flag(SDL_Window* window) {
    if (NSWindow* ns_window = cocoa_window(window)) {
        objc_setAssociatedObject(ns_window, &FLAG_KEY, nil, OBJC_ASSOCIATION_RETAIN);
    }
}

}  // namespace

DragHover::~DragHover() { forget_flag(window_); }

void DragHover::attach(SDL_Window* window) {
    forget_flag(window_);
    window_ = window;
    dragging_ = false;
    NSWindow* ns_window = cocoa_window(window);
    if (ns_window == nil) return;
    objc_setAssociatedObject(ns_window, &FLAG_KEY, [NSValue valueWithPointer:&dragging_],
                             OBJC_ASSOCIATION_RETAIN);
    wrap_once(object_getClass(ns_window));
}

void DragHover::handle_event(const SDL_Event& event) {
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT || event.type == SDL_DROPCOMPLETE) {
        dragging_ = false;
    }
}

}  // namespace bvd::platform
