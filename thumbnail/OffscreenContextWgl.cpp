// The offscreen context on Windows: WGL needs a window's device context to make
// a context current, so each renderer makes a small window that is never shown
// and draws only into framebuffer objects.
#include "thumbnail/OffscreenContext.h"

#include "viewer/GlCalls.h"

namespace thumbnail {
namespace {

const wchar_t* const kWindowClass = L"DravenmossOffscreenGL";

// One window class for the process, registered on first use; a second
// registration from another worker reports that it exists, which is as good.
bool registerWindowClass() {
    WNDCLASSW windowClass = {};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

class WglContext : public OffscreenContext {
public:
    ~WglContext() override {
        if (context != nullptr) wglDeleteContext(context);
        if (deviceContext != nullptr) ReleaseDC(window, deviceContext);
        if (window != nullptr) DestroyWindow(window);
    }

    bool makeCurrent() override { return wglMakeCurrent(deviceContext, context) != FALSE; }

    void release() override { wglMakeCurrent(nullptr, nullptr); }

    bool start(std::string& error) {
        if (!registerWindowClass()) {
            error = "no window class for offscreen rendering";
            return false;
        }
        window = CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        deviceContext = window != nullptr ? GetDC(window) : nullptr;
        if (deviceContext == nullptr) {
            error = "no hidden window for offscreen rendering";
            return false;
        }
        PIXELFORMATDESCRIPTOR wanted = {};
        wanted.nSize = sizeof wanted;
        wanted.nVersion = 1;
        wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        wanted.iPixelType = PFD_TYPE_RGBA;
        wanted.cColorBits = 32;
        wanted.cDepthBits = 24;
        wanted.iLayerType = PFD_MAIN_PLANE;
        const int format = ChoosePixelFormat(deviceContext, &wanted);
        if (format == 0 || !SetPixelFormat(deviceContext, format, &wanted)) {
            error = "no OpenGL pixel format for offscreen rendering";
            return false;
        }
        // A context of the driver's highest compatibility version: it runs the
        // pane's "#version 330" shaders wherever that version is 3.3 or later.
        context = wglCreateContext(deviceContext);
        if (context == nullptr) {
            error = "no OpenGL context from WGL";
            return false;
        }
        if (!makeCurrent()) {
            error = "the offscreen OpenGL context cannot be made current";
            return false;
        }
        return true;
    }

private:
    HWND window = nullptr;
    HDC deviceContext = nullptr;
    HGLRC context = nullptr;
};

}  // namespace

std::unique_ptr<OffscreenContext> OffscreenContext::create(std::string& error) {
    auto context = std::make_unique<WglContext>();
    if (!context->start(error)) return nullptr;
    return context;
}

}  // namespace thumbnail
