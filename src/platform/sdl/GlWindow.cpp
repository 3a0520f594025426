#include "platform/sdl/GlWindow.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <osg/Image>
#include <osg/Notify>
#include <osgDB/WriteFile>
#include <stdexcept>
#include <thread>

#include "platform/faces/Faces.h"

namespace velmora {

namespace {

// Mesa unloads its driver when the last context goes and loads it again for the next window. Keeping it loaded
// for the life of the process saves that, and keeps the driver's name on what a leak checker reports of its
// memory at exit (an unloaded library's allocations cannot be told from ours). Another driver loses nothing.
void KeepGlDriverLoaded() {
    static const bool kept = [] {
        for (const char* library : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                                    "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
            dlopen(library, RTLD_NOW | RTLD_NODELETE);
        return true;
    }();
    (void)kept;
}

// OpenSceneGraph writes its notices to standard output by default, which is the program's JSON channel. Its
// warnings go to standard error; its notices (chatter, and its own X error reports, should its handler be put
// back as SDL lets go of the display) are dropped.
class StderrNotifyHandler : public osg::NotifyHandler {
public:
    void notify(osg::NotifySeverity severity, const char* message) override {
        if (severity <= osg::WARN) std::cerr << "osg: " << message;
    }
};

// X errors: OpenSceneGraph's handler (installed as the library loads) prints every error on standard output
// and carries on, which floods the output when a window is gone. This one remembers the windows that errors
// name, writes the first error to standard error and counts the rest.
struct XErrors {
    std::mutex mutex;
    std::vector<unsigned long> lostWindows;
    unsigned long reported = 0;
};

XErrors& TheXErrors() {
    static XErrors errors;
    return errors;
}

int OnXError(Display* display, XErrorEvent* event) {
    XErrors& errors = TheXErrors();
    std::lock_guard lock(errors.mutex);
    // The resource an error names is the drawable or window of the failed request; for our windows that is
    // the X window itself (GLX swaps and SDL's own requests alike).
    errors.lostWindows.push_back(event->resourceid);
    if (errors.reported++ == 0) {
        char text[256] = {};
        XGetErrorText(display, event->error_code, text, sizeof text);
        std::cerr << "velmora: window system error: " << text << " (request " << static_cast<int>(event->request_code)
                  << "." << static_cast<int>(event->minor_code) << ", resource 0x" << std::hex << event->resourceid
                  << std::dec << "); further ones are not shown\n";
    }
    return 0;
}

void TakeOverDiagnostics(SDL_Window* window, unsigned long& xWindow) {
    static const bool notify = [] {
        osg::setNotifyHandler(new StderrNotifyHandler);
        return true;
    }();
    (void)notify;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    xWindow = info.info.x11.window;
    XSetErrorHandler(OnXError);
    // The X events SDL does not turn into its own, among them the window's destruction.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

// SDL's video subsystem is counted: every window takes one reference and gives it back.
void InitVideo() {
    // Without a reachable display SDL falls back to drawing off screen, where nobody would see the window.
    // That is only right when asked for (SDL_VIDEODRIVER).
    auto onScreen = [] {
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        return (asked != nullptr && *asked != '\0') ||
               (driver != nullptr && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0));
    };
    // A busy X server refuses a new connection now and then (its queue of clients waiting to be accepted is
    // full: EAGAIN), so a display that is there gets a few more tries, a little later each.
    for (int tries = 1;; ++tries) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
            if (tries < 5) {
                std::this_thread::sleep_for(std::chrono::milliseconds(40 * tries));
                continue;
            }
            throw std::runtime_error(std::string("cannot open the display: ") + SDL_GetError());
        }
        if (onScreen()) break;
        const char* driver = SDL_GetCurrentVideoDriver();
        const std::string name = driver ? driver : "none";
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
        if (tries < 5) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40 * tries));
            continue;
        }
        throw std::runtime_error("cannot open the display (only the \"" + name + "\" video driver started)");
    }
    // Only now: without a display there is no driver to load.
    KeepGlDriverLoaded();
}

}  // namespace

bool GlWindow::DisplayAvailable() { return velmora::DisplayAvailable(); }

GlWindow::GlWindow(const GlWindowOptions& options) {
    InitVideo();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // OpenSceneGraph draws with the compatibility profile.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                               options.height, flags);
    if (window_ == nullptr) {
        std::string reason = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
        throw std::runtime_error("cannot open a window: " + reason);
    }
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) {
        std::string reason = SDL_GetError();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
        throw std::runtime_error("cannot make an OpenGL context: " + reason);
    }
    SDL_GL_MakeCurrent(window_, context_);
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    TakeOverDiagnostics(window_, xWindow_);
}

void GlWindow::NoteSystemEvent(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || xWindow_ == 0) return;
    const SDL_SysWMmsg& message = *event.syswm.msg;
    if (message.subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = message.msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == xWindow_) destroyed_ = true;
}

void GlWindow::ReleaseContext() { SDL_GL_MakeCurrent(window_, nullptr); }

bool GlWindow::lost() const {
    if (destroyed_) return true;
    if (xWindow_ == 0) return false;
    XErrors& errors = TheXErrors();
    std::lock_guard lock(errors.mutex);
    return std::find(errors.lostWindows.begin(), errors.lostWindows.end(), xWindow_) != errors.lostWindows.end();
}

GlWindow::~GlWindow() {
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
}

void GlWindow::MakeCurrent() { SDL_GL_MakeCurrent(window_, context_); }

int GlWindow::width() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return w;
}

int GlWindow::height() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return h;
}

void GlWindow::Swap() { SDL_GL_SwapWindow(window_); }

WindowPixels GlWindow::ReadPixels() const {
    WindowPixels pixels;
    pixels.width = width();
    pixels.height = height();
    std::vector<std::uint8_t> bottomUp(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, pixels.width, pixels.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    // GL counts rows from the bottom; pictures count them from the top.
    pixels.rgba.resize(bottomUp.size());
    const std::size_t row = static_cast<std::size_t>(pixels.width) * 4;
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(pixels.rgba.data() + static_cast<std::size_t>(y) * row,
                    bottomUp.data() + static_cast<std::size_t>(pixels.height - 1 - y) * row, row);
    return pixels;
}

bool GlWindow::SavePng(const WindowPixels& pixels, const std::filesystem::path& file, std::string* error) {
    if (pixels.width <= 0 || pixels.height <= 0) {
        if (error) *error = "empty picture";
        return false;
    }
    auto image = osg::ref_ptr<osg::Image>(new osg::Image);
    image->allocateImage(pixels.width, pixels.height, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    const std::size_t row = static_cast<std::size_t>(pixels.width) * 4;
    // osg::Image keeps rows from the bottom, as GL does.
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(image->data(0, pixels.height - 1 - y), pixels.rgba.data() + static_cast<std::size_t>(y) * row, row);
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (!osgDB::writeImageFile(*image, file.string())) {
        if (error) *error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace velmora
