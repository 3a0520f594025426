#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/EngineService.h"
#include "platform/gui/Gui.h"
#include "platform/imgui/DesktopKeyboard.h"
#include "platform/math/Vector2.h"

struct SDL_Window;
struct ImGuiContext;
struct ImDrawList;
typedef union SDL_Event SDL_Event;

namespace velmora {

class GlTextureCache;
class ImGuiFontCache;
class OnScreenKeyboardService;

/// The components' immediate-mode GUI drawn with Dear ImGui on a desktop window. Give it to the engine as its
/// GUI driver; components reach it as `Gui`. Each frame: feed every SDL event to `ProcessEvent`, run the
/// engine's frame (its GUI passes go through this layer), then call `Render` to draw into the current
/// framebuffer. GUI coordinates are the window's drawable pixels, origin top-left, y down, mapped by the GUI
/// matrix. Needs the window's OpenGL context current on the calling thread for its whole life.
class ImGuiLayer : public GuiDriver, public Gui {
public:
    /// Makes an ImGui context with the SDL2 and OpenGL 3 ("#version 130") backends for `window` and its
    /// OpenGL context (an SDL_GLContext). Neither is owned; both must outlive the layer. Throws
    /// std::runtime_error when a backend cannot start.
    ImGuiLayer(SDL_Window* window, void* glContext);
    ~ImGuiLayer() override;
    ImGuiLayer(const ImGuiLayer&) = delete;
    ImGuiLayer& operator=(const ImGuiLayer&) = delete;

    /// Lets the user type into on-screen keyboards that components open through `service` (null: none). Not
    /// owned.
    void SetKeyboardService(OnScreenKeyboardService* service) { keyboard_.SetService(service); }
    /// The desktop stand-in for the on-screen keyboard.
    DesktopKeyboard& keyboard() { return keyboard_; }

    /// Feeds one SDL event (call for every event of the frame before the engine's frame). Mouse buttons (left),
    /// Return, keypad Enter, Backspace, Escape, Tab and text input become GUI events of the next frame. True
    /// when the GUI wants the event: the pointer is over a control of the last frame or over an overlay window,
    /// a text field has focus, or an open on-screen keyboard took it.
    bool ProcessEvent(const SDL_Event& event);

    /// Draws anything the platform adds on top (`overlay` runs inside the ImGui frame and may use ImGui windows,
    /// e.g. a quit dialog), then renders ImGui's draw data into the current framebuffer. After a frame that ran
    /// no GUI passes (the engine paused, no scene) it shows the components' GUI of the last frame that did.
    void Render(const std::function<void()>& overlay = {});

    /// The control with keyboard focus, "" when none.
    const std::string& focusedControl() const { return focused_; }
    /// GUI frames driven so far.
    std::uint64_t frameCount() const { return frames_; }
    /// Pixels for a style's font size of 0.
    static constexpr int DefaultFontSize = 14;

    // GuiDriver. BeginFrame starts the GUI frame and returns the passes: Layout, one per queued input event,
    // Repaint. The ImGui frame itself opens when the Repaint pass begins, so that fonts first asked for in the
    // Layout pass are built in time.
    int BeginFrame() override;
    void BeginEvent(int index) override;
    void EndFrame() override;

    // Gui. Label, DrawTexture and TextField draw only in the Repaint pass, behind any ImGui window.
    const Matrix4x4& matrix() const override { return matrix_; }
    void SetMatrix(const Matrix4x4& matrix) override { matrix_ = matrix; }
    const GuiEvent& currentEvent() const override { return event_; }
    void Label(const Rect& rect, std::string_view text, const GuiStyle* style = nullptr) override;
    void DrawTexture(const Rect& rect, const Texture& texture) override;
    bool Button(const Rect& rect) override;
    void SetNextControlName(std::string name) override { nextControlName_ = std::move(name); }
    std::string TextField(const Rect& rect, std::string text, int maxLength = -1,
                          const GuiStyle* style = nullptr) override;
    void FocusControl(std::string name) override { focused_ = std::move(name); }

private:
    using Quad = std::array<Vector2, 4>;

    void MakeCurrent() const;
    /// Opens the ImGui frame; `replayKept` draws the last GUI frame's drawing again (and leaves the fonts as they
    /// are, since that drawing refers to the current font texture).
    void OpenImGuiFrame(bool replayKept);
    void KeepDrawing();
    void ReplayKeptDrawing();
    void CloseDrawing();
    bool Drawing() const;
    /// Draws `text` in `rect` with `style` in GUI coordinates (before the matrix), with a caret after its end when
    /// `caret`; `keepEndVisible` shifts a line wider than the content so that its end shows.
    void DrawText(const Rect& rect, std::string_view text, const GuiStyle& style, bool wrap, bool caret,
                  bool keepEndVisible);
    static const GuiStyle& DefaultLabelStyle();
    static const GuiStyle& DefaultFieldStyle();
    /// Maps the vertices added since `firstVertex` by the GUI matrix into window points.
    void TransformVertices(int firstVertex);
    Quad ScreenQuad(const Rect& rect) const;
    bool PointerInside(const Rect& rect) const;
    bool OverControl(Vector2 pixel) const;
    bool FieldFocused() const;
    Vector2 WindowToPixels(float x, float y) const;
    void Queue(GuiEvent event) { queued_.push_back(event); }

    SDL_Window* window_;
    ImGuiContext* context_ = nullptr;
    bool platformStarted_ = false;
    bool rendererStarted_ = false;
    std::unique_ptr<ImGuiFontCache> fonts_;
    std::unique_ptr<GlTextureCache> textures_;
    DesktopKeyboard keyboard_;

    std::vector<GuiEvent> queued_;
    std::vector<GuiEvent> events_;
    GuiEvent event_;
    int eventIndex_ = 0;
    bool repaintPass_ = false;
    Matrix4x4 matrix_ = Matrix4x4::Identity();
    std::string nextControlName_;
    std::string focused_;

    bool imguiFrameOpen_ = false;
    bool passesSinceRender_ = false;
    struct KeptDrawing;
    std::unique_ptr<KeptDrawing> kept_;
    bool clipPushed_ = false;
    ImDrawList* drawList_ = nullptr;
    Vector2 framebufferScale_{1.0f, 1.0f};

    // Controls drawn in this frame's and the last frame's Repaint pass, in pixels, to tell whether the pointer
    // is over one; and the names of the text fields drawn.
    std::vector<Quad> controls_;
    std::vector<Quad> lastControls_;
    std::vector<std::string> fields_;
    std::vector<std::string> lastFields_;
    std::uint64_t frames_ = 0;
};

}  // namespace velmora
