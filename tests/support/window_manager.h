// A test's stand-in for the window manager on the display server it runs under (Xvfb has
// none): it sees what a program asks of the window manager and does to windows what one does.
// Include it last: Xlib's macros (None, Bool, Status, ...) would clash with other headers.
#pragma once
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace nivalo {

namespace testing_support {

class WindowManagerStandIn {
 public:
  WindowManagerStandIn() : x_(Open()) {
    if (!x_) return;
    // A window that is not on the screen has no picture to read: that is no failure here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
    XSync(x_, False);
  }
  ~WindowManagerStandIn() {
    if (x_) XCloseDisplay(x_);
  }
  WindowManagerStandIn(const WindowManagerStandIn&) = delete;
  WindowManagerStandIn& operator=(const WindowManagerStandIn&) = delete;
  bool connected() const { return x_ != nullptr; }

  // The window of process `pid` that asked to be iconified (client message WM_CHANGE_STATE
  // with IconicState, 3, sent to the root window) within `seconds`; 0 when none did. Other
  // programs on the same display server are told apart by their windows' _NET_WM_PID.
  Window IconifyRequest(long pid, int seconds) {
    const Atom changeState = XInternAtom(x_, "WM_CHANGE_STATE", False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      while (XPending(x_)) {
        XEvent event;
        XNextEvent(x_, &event);
        if (event.type == ClientMessage && event.xclient.message_type == changeState &&
            event.xclient.data.l[0] == 3 && ProcessOf(event.xclient.window) == pid)
          return event.xclient.window;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  // The top-level window of process `pid`, waiting up to `seconds` for it; 0 when none came.
  Window WindowOf(long pid, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      Window found = 0;
      if (XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i)
          if (ProcessOf(children[i]) == pid) found = children[i];
        if (children) XFree(children);
      }
      if (found) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  }
  // A click of the first mouse button at (x, y) of the window: the pointer goes there, then
  // the button is pressed and released.
  void Click(Window w, int x, int y) {
    XWarpPointer(x_, 0, w, 0, 0, 0, 0, x, y);
    // The window hears of the move also when another one lies over it there.
    SendPointerEvent(w, MotionNotify, x, y, PointerMotionMask);
    for (int type : {ButtonPress, ButtonRelease})
      SendPointerEvent(w, type, x, y, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
  }
  // The window over every other (tests running side by side share the display server).
  void Raise(Window w) {
    XRaiseWindow(x_, w);
    XSync(x_, False);
  }
  void Unmap(Window w) {
    XUnmapWindow(x_, w);
    XSync(x_, False);
  }
  void Map(Window w) {
    XMapRaised(x_, w);
    XSync(x_, False);
  }
  // Pixels of the window that are not black; 0 also when it cannot be read.
  size_t LitPixels(Window w) {
    return CountPixels(w, [](long, long, long) { return true; }, true);
  }
  // Pixels of the window in the skin's panel colour (R 38, G 52, B 74).
  size_t PanelPixels(Window w) {
    return CountPixels(
        w,
        [](long r, long g, long b) {
          return std::labs(r - 38) < 10 && std::labs(g - 52) < 8 && std::labs(b - 74) < 10;
        },
        false);
  }

 private:
  // The display server may turn a connection away while many tests of a parallel run connect
  // at once: it is asked again for a while.
  static Display* Open() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Display* x = XOpenDisplay(nullptr);
    while (!x && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      x = XOpenDisplay(nullptr);
    }
    return x;
  }
  // A pointer event of `type` at (x, y) of the window; a button event is of the first button.
  void SendPointerEvent(Window w, int type, int x, int y, long mask) {
    XEvent e{};
    auto place = [&](auto& record) {
      record.type = type;
      record.display = x_;
      record.window = w;
      record.root = DefaultRootWindow(x_);
      record.x = x;
      record.y = y;
      record.same_screen = True;
    };
    if (type == MotionNotify) {
      place(e.xmotion);
    } else {
      place(e.xbutton);
      e.xbutton.button = Button1;
      e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
    }
    XSendEvent(x_, w, True, mask, &e);
    XSync(x_, False);
  }
  // Pixels of the window whose colour (8 bits a channel) `match` accepts, black ones left out
  // when `skipBlack`.
  template <typename Match>
  size_t CountPixels(Window w, Match match, bool skipBlack) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(x_, w, &a) || a.map_state != IsViewable) return 0;
    XImage* image = XGetImage(x_, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes,
                              ZPixmap);
    if (!image) return 0;
    auto channel = [](unsigned long pixel, unsigned long mask) {
      if (mask == 0) return 0L;
      int shift = 0;
      while (!((mask >> shift) & 1)) ++shift;
      const unsigned long top = mask >> shift;
      return long(((pixel & mask) >> shift) * 255 / top);
    };
    size_t n = 0;
    for (int y = 0; y < image->height; ++y)
      for (int x = 0; x < image->width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        if (skipBlack && p == 0) continue;
        if (match(channel(p, image->red_mask), channel(p, image->green_mask),
                  channel(p, image->blue_mask)))
          ++n;
      }
    XDestroyImage(image);
    return n;
  }

  // The process that owns a window, from its _NET_WM_PID property; 0 when it has none.
  long ProcessOf(Window w) {
    const Atom pidAtom = XInternAtom(x_, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(x_, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32 && count == 1)
      pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
  }

  Display* x_;
};

}  // namespace testing_support

}  // namespace nivalo
