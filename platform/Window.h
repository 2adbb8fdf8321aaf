#pragma once
// The window layer: top-level windows with a window procedure, timers by id, posted messages,
// invalidated rectangles and a message loop, in the message model of platform/WindowMessages.h.
// The application code sees only the two abstract classes below, so that its tests can stand
// in for the screen; Platform_GetSdlWindowSystem() is the real one (SDL2, and X11 for screen
// rotation). Only the window layer's sources include SDL.
//
// Threads: a window system and its windows belong to the thread that runs the message loop
// (the "loop thread"). The exceptions are PostMessage of a window and PostQuitMessage of the
// system, which any thread may call. The window procedure, timers, paints and the served
// descriptor's handler all run on the loop thread, inside RunMessageLoop (and inside
// CreateWindow for WM_CREATE, Destroy for WM_DESTROY, Update for WM_PAINT).
//
// Ownership: CreateWindow hands the window to the caller, who deletes it after the loop has
// ended or the window was destroyed. Destroying a window (Destroy, or the default handling of
// WM_CLOSE) removes it from the screen but keeps the object alive, so a procedure that closes
// its own window never runs on freed memory.
//
// Pixels: Present copies from a caller-owned buffer of 32-bit pixels in the layout of cairo's
// RGB24 and ARGB32 formats (native-endian 0xAARRGGBB; alpha ignored) with a stride in bytes.

#include "platform/WindowMessages.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A rectangle in client coordinates; right and bottom are exclusive.
struct Platform_Rect
{
    int32_t nLeft = 0;
    int32_t nTop = 0;
    int32_t nRight = 0;
    int32_t nBottom = 0;

    int32_t Width() const { return nRight - nLeft; }
    int32_t Height() const { return nBottom - nTop; }
    bool IsEmpty() const { return nRight <= nLeft || nBottom <= nTop; }
    bool operator==(const Platform_Rect&) const = default;
};

// A position or size left to the window system, as the message model's CW_USEDEFAULT.
inline constexpr int32_t PLATFORM_CW_USEDEFAULT = INT32_MIN;

// How a window is made. The size is always the client area, border or not.
struct Platform_WindowOptions
{
    std::u16string sTitle;
    int32_t nX = PLATFORM_CW_USEDEFAULT;
    int32_t nY = PLATFORM_CW_USEDEFAULT;
    int32_t nWidth = 640;
    int32_t nHeight = 480;
    bool bFullscreen = false;  // covers the primary screen; position and size are ignored
    bool bBorder = false;      // caption and frame; never together with bFullscreen
    bool bAlwaysOnTop = false; // in the topmost band
};

// Show commands of Platform_CWindow::Show (the message model's SW_* numbers).
enum : int32_t
{
    PLATFORM_SW_HIDE = 0,
    PLATFORM_SW_SHOWNORMAL = 1,
    PLATFORM_SW_SHOWMINIMIZED = 2,
    PLATFORM_SW_SHOWMAXIMIZED = 3,
    PLATFORM_SW_SHOW = 5,
    PLATFORM_SW_SHOWDEFAULT = 10,
};

// Message box icons (the message model's MB_ICON* numbers).
enum : uint32_t
{
    PLATFORM_MB_ICONERROR = 0x10,
    PLATFORM_MB_ICONWARNING = 0x30,
    PLATFORM_MB_ICONINFORMATION = 0x40,
};

// Answers of Platform_CWindowSystem::RotateScreen.
enum PLATFORM_ROTATE_RESULT : int32_t
{
    PLATFORM_ROTATE_OK = 0,
    PLATFORM_ROTATE_INVALID_ANGLE = 1,  // not 0, 90, 180 or 270; nothing was read or changed
    PLATFORM_ROTATE_NO_SETTINGS = 2,    // the current display mode could not be read
    PLATFORM_ROTATE_NOT_SUPPORTED = 3,  // no display-rotation interface, or the mode was refused
    PLATFORM_ROTATE_FAILED = 4,         // the change failed; the error number says how
};

// The screen's own pixel buffer of a window (see Platform_CWindow::GetFrameBuffer): pixels in the
// Present layout (native-endian 0x00RRGGBB), nStride bytes a row. nGeneration changes whenever
// the buffer was made anew; what it then holds is undefined until drawn.
struct Platform_FrameBuffer
{
    void* pPixels = nullptr;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nStride = 0;
    uint64_t nGeneration = 0;
};

// What a paint hands over: the bounding rectangle of the update region and the region itself
// as disjoint rectangles (each inside the bounding one). Empty when nothing was invalid.
struct Platform_PaintInfo
{
    Platform_Rect rcPaint;
    std::vector<Platform_Rect> region;
};

class Platform_CWindow;

// The window procedure: message, wParam, lParam -> result (0 unless a message says otherwise).
// Messages it does not handle go to pWindow->DefWindowProc.
typedef intptr_t (*Platform_WindowProc)(Platform_CWindow* pWindow, uint32_t nMsg, uintptr_t wParam,
                                         intptr_t lParam);

// One top-level window. PostMessage (inherited) is the only call allowed from other threads;
// after Destroy it refuses.
class Platform_CWindow : public Platform_CMessageTarget
{
public:
    ~Platform_CWindow() override = default;

    // The default handling: WM_CLOSE destroys the window, every other message answers 0.
    virtual intptr_t DefWindowProc(uint32_t nMsg, uintptr_t wParam, intptr_t lParam) = 0;
    // Sends WM_DESTROY to the procedure, then removes the window from the screen, stops its
    // timers and drops its queued messages. A second call does nothing.
    virtual void Destroy() = 0;
    virtual bool IsDestroyed() const = 0;

    // PLATFORM_SW_HIDE hides, every other command shows (the window is created hidden).
    virtual void Show(int32_t nShowCommand) = 0;
    // Sends WM_PAINT at once when any part of the window is invalid.
    virtual void Update() = 0;

    // Starts or restarts (same id) a timer that sends WM_TIMER with wParam = id every nMs
    // (at least 1) on the loop thread. At most one WM_TIMER per id waits at any time. false
    // for id 0 or a destroyed window.
    virtual bool SetTimer(uintptr_t nId, uint32_t nMs) = 0;
    // false when no such timer runs.
    virtual bool KillTimer(uintptr_t nId) = 0;

    // Adds the rectangle (clipped to the client area; null: the whole client area) to the
    // update region; a WM_PAINT follows when the loop has nothing else to do.
    virtual void Invalidate(const Platform_Rect* pRect) = 0;
    // Inside WM_PAINT: hands over the update region and validates it (an empty info when
    // nothing was invalid). Each BeginPaint is matched by an EndPaint.
    virtual void BeginPaint(Platform_PaintInfo& paint) = 0;
    virtual void EndPaint(const Platform_PaintInfo& paint) = 0;
    // Copies the given rectangles (clipped to the buffer and to the client area) of a
    // caller-owned buffer of nWidth by nHeight pixels to the screen; the buffer's top-left
    // pixel is the client area's. false when a buffer argument is invalid or the screen
    // refused; nothing is kept of the buffer after the call.
    virtual bool Present(const void* pPixels, int32_t nWidth, int32_t nHeight, int32_t nStride,
                         const Platform_Rect* pRects, size_t nCount) = 0;
    // The screen's own buffer of the client area, so that a paint draws there instead of into a
    // buffer of its own and a copy (saves a full-screen buffer and a converting copy per
    // paint). Valid on the loop thread until the window is resized or destroyed; ask again at
    // each paint. false when the screen has no buffer in the Present layout: the caller then
    // presents from its own buffer. The default has none.
    virtual bool GetFrameBuffer(Platform_FrameBuffer& /*buffer*/) { return false; }
    // Shows the given rectangles (clipped to the client area) of the frame buffer, drawn since;
    // one round trip to the screen for all of them. false without a frame buffer or when the
    // screen refused.
    virtual bool PresentFrameBuffer(const Platform_Rect* /*pRects*/, size_t /*nCount*/) { return false; }
    // Fills a rectangle of the screen with one colour (0xRRGGBB) at once; for paints that have
    // no buffer of their own.
    virtual void FillRect(const Platform_Rect& rect, uint32_t nRGB) = 0;

    // The client area's size in pixels.
    virtual void GetClientSize(int32_t& nWidth, int32_t& nHeight) const = 0;
    // Resizes so that the client area measures nWidth by nHeight (both at least 1).
    virtual bool SetClientSize(int32_t nWidth, int32_t nHeight) = 0;
    virtual void GetPosition(int32_t& nX, int32_t& nY) const = 0;
    virtual void SetAlwaysOnTop(bool bOnTop) = 0;

    // While the procedure handles an input message (pointer, key or character): how many
    // milliseconds ago the input happened, by its event's own time stamp; it is more than 0
    // when the input waited while the loop was busy. On X11 the stamp is the server's, made
    // when the input happened, so input that waited for a busy loop to read the display counts
    // that wait too; elsewhere (and for input the program queued itself) it is the queue's. 0
    // for every other message, and where the screen gives no time stamps (the default).
    virtual uint32_t GetMessageAge() const { return 0; }
};

// The screen, the message loop and what belongs to neither window nor application.
class Platform_CWindowSystem
{
public:
    virtual ~Platform_CWindowSystem() = default;

    // Makes a window (hidden until Show) and sends it WM_CREATE before returning. Null when the
    // screen cannot be opened or the window not made; pError (may be null) then gets why.
    virtual std::unique_ptr<Platform_CWindow> CreateWindow(const Platform_WindowOptions& options,
                                                           Platform_WindowProc pfnProc,
                                                           std::u16string* pError = nullptr) = 0;

    // Runs the loop on the calling thread until PostQuitMessage: posted messages, input,
    // timers and paints, and the served descriptor. Sleeps in the wait call while nothing is
    // due. Answers the quit's exit code.
    virtual int32_t RunMessageLoop() = 0;
    // Ends the loop with the exit code once the messages already posted are handled. Any
    // thread; a quit posted before the loop runs ends it as soon as it starts.
    virtual void PostQuitMessage(int32_t nExitCode) = 0;
    // While the loop runs, calls onReadable on the loop thread whenever fd is readable (the
    // running-application channel). A negative fd or an empty handler stops serving. The
    // handler must consume what made fd readable, or it is called again.
    virtual void ServeDescriptor(int fd, std::function<void()> onReadable) = 0;

    // Size of the primary screen in pixels; false when there is no screen.
    virtual bool GetPrimaryScreenSize(int32_t& nWidth, int32_t& nHeight) = 0;
    // Shows the text with a caption and one of PLATFORM_MB_ICON* and waits for the operator;
    // the same text goes to standard error. Without a display only standard error gets it. The
    // box fits the screen (platform/MessageBoxLayout.h): long lines wrap, a text too tall is
    // cut, and its OK button is always on the screen.
    // pOwner may be null.
    virtual void MessageBox(Platform_CWindow* pOwner, const char16_t* pszText, const char16_t* pszCaption,
                            uint32_t nIcon) = 0;
    // Hides or shows the mouse pointer over the program's windows.
    virtual void ShowPointer(bool bShow) = 0;
    // Rotates the primary display to 0, 90, 180 or 270 degrees; it stays so after the program
    // ends. pnError (may be null) gets the system's error number with PLATFORM_ROTATE_FAILED.
    // Call it before anything opens the display (windows, pointer, screen size): an open
    // display keeps the size it had.
    virtual PLATFORM_ROTATE_RESULT RotateScreen(int32_t nDegrees, int32_t* pnError) = 0;
    // There is no task bar to hide on this platform; full screen and the topmost band cover
    // whatever panel the desktop has. Answers the line the caller logs about it.
    virtual std::u16string ShowTaskbar(bool bShow) = 0;
    // Whether a key (VK_CONTROL, VK_SHIFT, VK_MENU, or a letter or digit) is held down now, as
    // the last input event handled on the loop thread left it. Without a keyboard: false.
    virtual bool IsKeyDown(uint32_t /*nVirtualKey*/) { return false; }
};

// The real window system (SDL2; the video driver comes from SDL_VIDEODRIVER). One per process,
// created at the first call; the screen is opened at the first call that needs it.
Platform_CWindowSystem& Platform_GetSdlWindowSystem();
