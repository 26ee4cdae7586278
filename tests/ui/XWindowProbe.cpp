/*
 * Speaks to an X server through Xlib for the end-to-end tests: it opens one connection, finds a
 * mapped top-level window by title, copies its pixels into a QImage, sends it the close-box
 * request, focuses it and types keys through XTest. Every method after the constructor uses the
 * connection without checking it, so callers test Connected() first.
 */
#include "XWindowProbe.h"

// Xlib last: it defines macros (Bool, Status, None) that clash with Qt and GoogleTest.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace Tavric {

namespace {
Display* AsDisplay(void* connection) {
  return static_cast<Display*>(connection);
}
}  // namespace

// XOpenDisplay gives null when no server answers, which Connected() reports.
XWindowProbe::XWindowProbe(const std::string& displayName) : Connection(XOpenDisplay(displayName.c_str())) {}

XWindowProbe::~XWindowProbe() {
  if (Connection != nullptr) XCloseDisplay(AsDisplay(Connection));
}

std::optional<XWindowProbe::WindowId> XWindowProbe::FindWindow(const std::string& title) const {
  Display* display = AsDisplay(Connection);
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  // A zero status means the tree could not be read.
  if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return std::nullopt;
  std::optional<WindowId> found;
  // Only direct children of the root are searched; the first viewable one whose name matches wins.
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    char* name = nullptr;
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
        XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

QImage XWindowProbe::WindowImage(WindowId window) const {
  Display* display = AsDisplay(Connection);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return {};
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  QImage result(attributes.width, attributes.height, QImage::Format_RGB32);
  for (int y = 0; y < attributes.height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
    for (int x = 0; x < attributes.width; ++x)
      row[x] = static_cast<QRgb>(XGetPixel(image, x, y)) | 0xFF000000u;
  }
  XDestroyImage(image);
  return result;
}

void XWindowProbe::SendDeleteWindow(WindowId window) const {
  Display* display = AsDisplay(Connection);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // Sent to the window itself with no event mask, so it reaches the window's owner; the flush
  // pushes it out at once.
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

void XWindowProbe::Focus(WindowId window) const {
  Display* display = AsDisplay(Connection);
  XRaiseWindow(display, window);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  // XSync waits for the server, so keys typed next reach the focused window.
  XSync(display, False);
}

void XWindowProbe::TypeKey(const std::string& key) const {
  Display* display = AsDisplay(Connection);
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key.c_str()));
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  // Waits until both fake events have reached the server.
  XSync(display, False);
}

}  // namespace Tavric
