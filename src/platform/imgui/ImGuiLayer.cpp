/*
 * Runs an immediate-mode GUI on ImGui's background draw list. ProcessEvent queues input;
 * BeginFrame turns the queue into passes, Layout first and Repaint last; the caller runs its GUI
 * code once per pass after BeginEvent. Controls react to the pass's event and draw during Repaint.
 * EndFrame keeps the control outlines, field names and triangles: the outlines and names decide
 * who gets later input, and Render replays the triangles when no new frame was begun since the
 * last Render.
 */
#include "platform/imgui/ImGuiLayer.h"

#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "platform/gui/TextFieldInput.h"
#include "platform/gui/Utf8Text.h"
#include "platform/imgui/GlTextureCache.h"
#include "platform/imgui/ImGuiFontCache.h"
#include "platform/render/Texture.h"

namespace velmora {

namespace {

// A missing font here is not fatal, as ImGuiFontCache falls back to another face or ImGui's
// built-in font.
constexpr const char* FontFolder = "/usr/share/fonts/truetype/dejavu/";
// GUI coordinates may lie far off the screen (the full-screen rectangle starts at minus the matrix centre):
// ImGui must not cull anything before the matrix has moved it.
constexpr float Unbounded = 1.0e5f;

ImU32 ToImGui(const Color& color) { return ImGui::ColorConvertFloat4ToU32(ImVec4(color.r, color.g, color.b, color.a)); }

KeyCode KeyOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_RETURN:
            return KeyCode::Return;
        case SDLK_KP_ENTER:
            return KeyCode::KeypadEnter;
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_ESCAPE:
            return KeyCode::Escape;
        case SDLK_TAB:
            return KeyCode::Tab;
        // Keys mapped to None are not queued as key events. Printable ones arrive separately as
        // SDL_TEXTINPUT and carry a character instead.
        default:
            return KeyCode::None;
    }
}

/// The look of a text field drawn without a style.
GuiStyle DefaultTextFieldStyle() {
    GuiStyle style;
    style.name = "textfield";
    style.textColor = {0.9f, 0.9f, 0.9f, 1.0f};
    style.backgroundColor = {0.15f, 0.15f, 0.15f, 1.0f};
    style.alignment = TextAnchor::MiddleLeft;
    style.padding = {3, 3, 3, 3};
    return style;
}

// The sign tells on which side of the line from a to b the point p lies. With a (0, 0), b (10, 0)
// and p (5, 2) the result is 10 * 2 - 0 * 5 = 20, so positive.
float Cross(Vector2 a, Vector2 b, Vector2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// The quad is the image of a rectangle under an affine map: convex, corners in order.
bool QuadContains(const std::array<Vector2, 4>& quad, Vector2 point) {
    bool anyNegative = false;
    bool anyPositive = false;
    for (std::size_t i = 0; i < quad.size(); ++i) {
        float side = Cross(quad[i], quad[(i + 1) % quad.size()], point);
        anyNegative = anyNegative || side < 0.0f;
        anyPositive = anyPositive || side > 0.0f;
    }
    // A point outside sees edges on both sides. Accepting either sign alone matters because a
    // mirroring matrix reverses the corner order; a point on an edge counts as inside.
    return !(anyNegative && anyPositive);
}

// Steps from a lead byte over its continuation bytes, stopping at `end`. The result is at least 1,
// so a caller moving by it makes progress even on malformed text.
std::size_t Utf8SequenceLength(const char* at, const char* end) {
    std::size_t length = 1;
    while (at + length < end && (static_cast<unsigned char>(at[length]) & 0xC0) == 0x80) ++length;
    return length;
}

}  // namespace

/// The components' drawing of the last GUI frame, as unindexed triangles per draw command.
struct ImGuiLayer::KeptDrawing {
    // `first` and `count` select a run in `vertices`. Positions and clip are already in ImGui's
    // window points, and the texture is an identifier that is not owned here.
    struct Command {
        ImTextureID texture;
        ImVec4 clip;
        std::size_t first;
        std::size_t count;
    };
    std::vector<ImDrawVert> vertices;
    std::vector<Command> commands;
};

ImGuiLayer::ImGuiLayer(SDL_Window* window, void* glContext) : window_(window), kept_(std::make_unique<KeptDrawing>()) {
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Nothing of the GUI's state is kept between runs.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();

    platformStarted_ = ImGui_ImplSDL2_InitForOpenGL(window, glContext);
    rendererStarted_ = platformStarted_ && ImGui_ImplOpenGL3_Init("#version 130");
    // A destructor does not run when its constructor throws, so whatever was started has to be
    // undone here, the platform part before the context.
    if (!rendererStarted_) {
        if (platformStarted_) ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext(context_);
        throw std::runtime_error(platformStarted_ ? "cannot start ImGui's OpenGL 3 renderer"
                                                  : "cannot start ImGui on the SDL window");
    }
    const std::filesystem::path folder = FontFolder;
    // The font cache adds its default font to this context's atlas, so it has to exist before the
    // device objects below are created, which upload that atlas as a texture.
    fonts_ = std::make_unique<ImGuiFontCache>(
        FontFiles{folder / "DejaVuSans.ttf", folder / "DejaVuSans-Bold.ttf", folder / "DejaVuSans-Oblique.ttf",
                  folder / "DejaVuSans-BoldOblique.ttf"},
        DefaultFontSize);
    textures_ = std::make_unique<GlTextureCache>();
    // Made here rather than in the first frame, so that a font texture remade for new sizes is the only one.
    ImGui_ImplOpenGL3_CreateDeviceObjects();
}

ImGuiLayer::~ImGuiLayer() {
    MakeCurrent();
    // The order matters: an open frame is ended first, the textures and backends are released
    // next, and the ImGui context that the backends work with goes last.
    CloseDrawing();
    if (imguiFrameOpen_) ImGui::EndFrame();
    textures_.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    fonts_.reset();
    ImGui::DestroyContext(context_);
}

void ImGuiLayer::MakeCurrent() const { ImGui::SetCurrentContext(context_); }

// SDL reports the mouse in window points while GUI coordinates are drawable pixels. With a window
// 800 wide and a drawable of 1600, x = 100 becomes 200. A window size of 0 gives a scale of 1
// instead of a division by zero.
Vector2 ImGuiLayer::WindowToPixels(float x, float y) const {
    int windowWidth = 0, windowHeight = 0, pixelWidth = 0, pixelHeight = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    SDL_GL_GetDrawableSize(window_, &pixelWidth, &pixelHeight);
    float scaleX = windowWidth > 0 ? static_cast<float>(pixelWidth) / static_cast<float>(windowWidth) : 1.0f;
    float scaleY = windowHeight > 0 ? static_cast<float>(pixelHeight) / static_cast<float>(windowHeight) : 1.0f;
    return {x * scaleX, y * scaleY};
}

bool ImGuiLayer::ProcessEvent(const SDL_Event& event) {
    MakeCurrent();
    // An open on-screen keyboard comes before everything else, so ImGui does not see the keys
    // typed into it.
    if (keyboard_.ProcessEvent(event)) return true;
    ImGui_ImplSDL2_ProcessEvent(&event);
    const ImGuiIO& io = ImGui::GetIO();
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            Vector2 pixel = WindowToPixels(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            // A click on an overlay window (the quit dialog) must not reach the controls under it.
            if (io.WantCaptureMouse) return true;
            // Other buttons are not queued, yet the result below still reports them as taken when
            // they are over a control.
            if (event.button.button == SDL_BUTTON_LEFT)
                Queue({event.type == SDL_MOUSEBUTTONDOWN ? GuiEventType::MouseDown : GuiEventType::MouseUp,
                       KeyCode::None, 0, pixel});
            // The queued event has not been run through the GUI yet, so the answer comes from the
            // control outlines of the last finished frame.
            return OverControl(pixel);
        }
        case SDL_MOUSEMOTION:
            return io.WantCaptureMouse ||
                   OverControl(WindowToPixels(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)));
        case SDL_MOUSEWHEEL:
            return io.WantCaptureMouse;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (io.WantCaptureKeyboard) return true;
            KeyCode key = KeyOf(event.key.keysym.sym);
            if (key != KeyCode::None)
                Queue({event.type == SDL_KEYDOWN ? GuiEventType::KeyDown : GuiEventType::KeyUp, key, 0, {}});
            return FieldFocused();
        }
        case SDL_TEXTINPUT:
            if (io.WantTextInput) return true;
            // One SDL text event can hold several characters. Each becomes its own KeyDown,
            // because a text field appends one character per event.
            for (char32_t point : DecodeUtf8(event.text.text)) Queue({GuiEventType::KeyDown, KeyCode::None, point, {}});
            return FieldFocused();
        default:
            return false;
    }
}

// Returns the number of passes to run. Two queued events give four: Layout, the two events in
// order, Repaint, with indices 0 to 3 for BeginEvent.
int ImGuiLayer::BeginFrame() {
    MakeCurrent();
    // A frame whose GUI was never rendered is dropped.
    if (imguiFrameOpen_) {
        CloseDrawing();
        ImGui::EndFrame();
        imguiFrameOpen_ = false;
    }
    events_.clear();
    events_.push_back({GuiEventType::Layout, KeyCode::None, 0, {}});
    events_.insert(events_.end(), queued_.begin(), queued_.end());
    queued_.clear();
    events_.push_back({GuiEventType::Repaint, KeyCode::None, 0, {}});
    controls_.clear();
    fields_.clear();
    // Tells Render that this frame's GUI replaces the kept drawing, even if it turns out to draw
    // nothing.
    passesSinceRender_ = true;
    return static_cast<int>(events_.size());
}

void ImGuiLayer::BeginEvent(int index) {
    MakeCurrent();
    eventIndex_ = index;
    // This is a copy, so a control that marks it Used affects the rest of this pass and leaves
    // `events_` alone. An index outside the list throws std::out_of_range.
    event_ = events_.at(static_cast<std::size_t>(index));
    repaintPass_ = event_.type == GuiEventType::Repaint;
    // Every pass starts from the plain transform, as each GUI handler installs its own.
    matrix_ = Matrix4x4::Identity();
    nextControlName_.clear();
    // The ImGui frame is opened as late as this so that fonts requested in the earlier passes can
    // still be built; the atlas is locked once a frame is open.
    if (repaintPass_ && !imguiFrameOpen_) OpenImGuiFrame(false);
}

void ImGuiLayer::EndFrame() {
    // The lists gathered in the Repaint pass become the ones that OverControl and FieldFocused
    // consult until the next EndFrame.
    lastControls_ = std::move(controls_);
    lastFields_ = std::move(fields_);
    controls_.clear();
    fields_.clear();
    // Copied before Render runs the overlay, so the kept triangles are those of the components
    // alone.
    if (imguiFrameOpen_ && drawList_ != nullptr) KeepDrawing();
    repaintPass_ = false;
    ++frames_;
    // FieldFocused reads `lastFields_`, so this has to follow the move above.
    keyboard_.UpdateTextInput(FieldFocused());
}

void ImGuiLayer::OpenImGuiFrame(bool replayKept) {
    // Kept vertices hold texture coordinates into the present atlas. Rebuilding it before a replay
    // could move the glyphs under them, so pending fonts wait for a frame that draws anew.
    if (!replayKept && fonts_->BuildPending()) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    // Both backends go before ImGui::NewFrame, which relies on the display size and input they
    // set.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    imguiFrameOpen_ = true;
    const ImGuiIO& io = ImGui::GetIO();
    // TransformVertices divides by this scale, so a value of zero is replaced by 1.
    framebufferScale_ = {io.DisplayFramebufferScale.x > 0.0f ? io.DisplayFramebufferScale.x : 1.0f,
                         io.DisplayFramebufferScale.y > 0.0f ? io.DisplayFramebufferScale.y : 1.0f};
    drawList_ = ImGui::GetBackgroundDrawList();
    drawList_->PushClipRect(ImVec2(-Unbounded, -Unbounded), ImVec2(Unbounded, Unbounded), false);
    clipPushed_ = true;
    if (replayKept) ReplayKeptDrawing();
}

void ImGuiLayer::KeepDrawing() {
    kept_->vertices.clear();
    kept_->commands.clear();
    for (const ImDrawCmd& command : drawList_->CmdBuffer) {
        // Commands without elements or with a callback have no triangles to keep.
        if (command.ElemCount == 0 || command.UserCallback != nullptr) continue;
        kept_->commands.push_back({command.TextureId, command.ClipRect, kept_->vertices.size(), command.ElemCount});
        // Each index is resolved to a full vertex, so the copy no longer needs ImGui's buffers. A
        // rectangle of 4 vertices and 6 indices is stored as 6 vertices.
        for (unsigned int i = 0; i < command.ElemCount; ++i)
            kept_->vertices.push_back(
                drawList_
                    ->VtxBuffer[static_cast<int>(command.VtxOffset + drawList_->IdxBuffer[command.IdxOffset + i])]);
    }
}

void ImGuiLayer::ReplayKeptDrawing() {
    // Whole triangles, few enough at a time for 16-bit indices.
    constexpr std::size_t Chunk = 3 * 10000;
    for (const KeptDrawing::Command& command : kept_->commands) {
        drawList_->PushTextureID(command.texture);
        // The rectangle was final when it was kept, so it is set as it is and not intersected with
        // the current one.
        drawList_->PushClipRect(ImVec2(command.clip.x, command.clip.y), ImVec2(command.clip.z, command.clip.w), false);
        // A command of 75000 vertices goes out as 30000, 30000 and 15000. The chunk has to stay a
        // multiple of 3, or a triangle would be split.
        for (std::size_t done = 0; done < command.count; done += Chunk) {
            const std::size_t count = std::min(Chunk, command.count - done);
            drawList_->PrimReserve(static_cast<int>(count), static_cast<int>(count));
            for (std::size_t i = 0; i < count; ++i) {
                const ImDrawVert& vertex = kept_->vertices[command.first + done + i];
                // The index is written first because PrimWriteVtx advances `_VtxCurrentIdx`.
                drawList_->PrimWriteIdx(static_cast<ImDrawIdx>(drawList_->_VtxCurrentIdx));
                drawList_->PrimWriteVtx(vertex.pos, vertex.uv, vertex.col);
            }
        }
        drawList_->PopClipRect();
        drawList_->PopTextureID();
    }
}

void ImGuiLayer::CloseDrawing() {
    // Balances the push in OpenImGuiFrame. The flag makes a second call harmless and also turns
    // Drawing() false, so controls called later no longer draw.
    if (clipPushed_ && drawList_ != nullptr) drawList_->PopClipRect();
    clipPushed_ = false;
}

bool ImGuiLayer::Drawing() const { return repaintPass_ && imguiFrameOpen_ && clipPushed_ && drawList_ != nullptr; }

void ImGuiLayer::Render(const std::function<void()>& overlay) {
    MakeCurrent();
    // Without a begun GUI frame since the last Render the kept drawing is replayed. If one was
    // begun but its Repaint pass never ran, the frame opens empty.
    if (!imguiFrameOpen_) OpenImGuiFrame(!passesSinceRender_);
    CloseDrawing();
    if (overlay) overlay();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    imguiFrameOpen_ = false;
    passesSinceRender_ = false;
    // The list belongs to ImGui and is fetched again when the next frame opens.
    drawList_ = nullptr;
}

// Maps the vertices added since `firstVertex` through the matrix. The caller notes the buffer size
// before drawing and calls this once afterwards; a second call would apply the matrix twice.
void ImGuiLayer::TransformVertices(int firstVertex) {
    for (int i = firstVertex; i < drawList_->VtxBuffer.Size; ++i) {
        ImDrawVert& vertex = drawList_->VtxBuffer[i];
        Vector3 pixel = matrix_.MultiplyPoint3x4({vertex.pos.x, vertex.pos.y, 0.0f});
        // ImGui draws in window points; GUI coordinates are drawable pixels.
        vertex.pos = ImVec2(pixel.x / framebufferScale_.x, pixel.y / framebufferScale_.y);
    }
}

ImGuiLayer::Quad ImGuiLayer::ScreenQuad(const Rect& rect) const {
    // The corners run around the rectangle, as QuadContains needs neighbours to share an edge.
    const std::array<Vector3, 4> corners{Vector3{rect.x, rect.y, 0.0f}, Vector3{rect.xMax(), rect.y, 0.0f},
                                         Vector3{rect.xMax(), rect.yMax(), 0.0f}, Vector3{rect.x, rect.yMax(), 0.0f}};
    Quad quad;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        Vector3 pixel = matrix_.MultiplyPoint3x4(corners[i]);
        quad[i] = {pixel.x, pixel.y};
    }
    return quad;
}

bool ImGuiLayer::PointerInside(const Rect& rect) const {
    // Taking the pointer back through the inverse matrix keeps the test a plain rectangle check
    // even when the control is rotated or scaled.
    Vector3 local = matrix_.Inverse().MultiplyPoint3x4({event_.mousePosition.x, event_.mousePosition.y, 0.0f});
    return rect.Contains({local.x, local.y});
}

bool ImGuiLayer::OverControl(Vector2 pixel) const {
    return std::any_of(lastControls_.begin(), lastControls_.end(),
                       [&](const Quad& quad) { return QuadContains(quad, pixel); });
}

bool ImGuiLayer::FieldFocused() const {
    // The focused name counts just while a field of that name was in the last finished frame. A
    // field that is no longer shown thus stops claiming keys, although `focused_` keeps its name.
    return !focused_.empty() && std::find(lastFields_.begin(), lastFields_.end(), focused_) != lastFields_.end();
}

// Fills the background, breaks the text into lines, places them by the anchor and adds the caret.
// It works in untransformed GUI coordinates, so callers follow it with TransformVertices.
void ImGuiLayer::DrawText(const Rect& rect, std::string_view text, const GuiStyle& style, bool wrap, bool caret,
                          bool keepEndVisible) {
    const float size = static_cast<float>(fonts_->PixelSize(style.fontSize));
    ImFont* font = fonts_->Find(fonts_->PixelSize(style.fontSize), style.fontStyle);
    if (style.backgroundColor.a > 0.0f)
        drawList_->AddRectFilled(ImVec2(rect.x, rect.y), ImVec2(rect.xMax(), rect.yMax()),
                                 ToImGui(style.backgroundColor));

    const float left = rect.x + static_cast<float>(style.padding.left);
    const float top = rect.y + static_cast<float>(style.padding.top);
    const float width = rect.width - static_cast<float>(style.padding.left + style.padding.right);
    const float height = rect.height - static_cast<float>(style.padding.top + style.padding.bottom);

    // Lines: the paragraphs, each broken at word boundaries to the content width when wrapping.
    std::vector<std::pair<const char*, const char*>> lines;
    const char* cursor = text.data();
    const char* end = text.data() + text.size();
    // Find may return a font built at another size while the wanted one is pending. A size of 20
    // with a font built at 16 gives 1.25, so wrapping is measured at the size drawn.
    const float scale = size / font->FontSize;
    // An empty text still yields one empty line, which gives the caret a place, and "a\n" yields
    // two lines.
    while (true) {
        const char* paragraphEnd = std::find(cursor, end, '\n');
        if (!wrap || width <= 0.0f || cursor == paragraphEnd) {
            lines.emplace_back(cursor, paragraphEnd);
        } else {
            const char* start = cursor;
            while (start < paragraphEnd) {
                const char* lineEnd = font->CalcWordWrapPositionA(scale, start, paragraphEnd, width);
                // When not even one character fits the width, one is taken anyway; otherwise the
                // loop would not advance.
                if (lineEnd <= start) lineEnd = start + Utf8SequenceLength(start, paragraphEnd);
                lines.emplace_back(start, lineEnd);
                // Blanks after a break are skipped, so a wrapped line does not start with them.
                start = lineEnd;
                while (start < paragraphEnd && (*start == ' ' || *start == '\t')) ++start;
            }
        }
        if (paragraphEnd == end) break;
        cursor = paragraphEnd + 1;
    }

    // Relies on TextAnchor listing three columns per row from the top: MiddleRight is 5, so row 1
    // and column 2. Reordering the enum would misplace text.
    const int anchor = static_cast<int>(style.alignment);
    const int row = anchor / 3;
    const int column = anchor % 3;
    const float total = size * static_cast<float>(lines.size());
    // Two lines of size 16 in a height of 40 take 32, so centred text starts 4 below the top. Text
    // taller than the content overflows at both ends when centred.
    float y = row == 0 ? top : row == 1 ? top + (height - total) * 0.5f : top + height - total;
    // ImGui trims the glyphs against this rectangle while they are still in GUI coordinates, so
    // the cut follows the control through the matrix.
    const ImVec4 clip(rect.x, rect.y, rect.xMax(), rect.yMax());
    const ImU32 color = ToImGui(style.textColor);
    const float caretWidth = std::max(1.0f, std::round(size / 16.0f));
    float caretX = left;
    float caretY = y;
    for (const auto& [lineBegin, lineEnd] : lines) {
        float lineWidth = font->CalcTextSizeA(size, FLT_MAX, 0.0f, lineBegin, lineEnd).x;
        float x = column == 0 ? left : column == 1 ? left + (width - lineWidth) * 0.5f : left + width - lineWidth;
        // A field whose text is wider than it shows the end, where the caret is.
        if (keepEndVisible && lineWidth + caretWidth + 1.0f > width) x = left + width - lineWidth - caretWidth - 1.0f;
        // Whole positions keep glyphs sharp when the matrix does not move them off the pixel grid.
        x = std::floor(x + 0.5f);
        float lineY = std::floor(y + 0.5f);
        drawList_->AddText(font, size, ImVec2(x, lineY), color, lineBegin, lineEnd, 0.0f, &clip);
        // After the loop these hold the end of the last line, where the caret goes.
        caretX = x + lineWidth;
        caretY = lineY;
        y += size;
    }
    if (caret) {
        // The text's clip does not apply to a filled rectangle, so the caret is limited to the
        // control by hand and left out when no height remains.
        float x = std::min(caretX + 1.0f, rect.xMax() - caretWidth);
        float y0 = std::max(caretY, rect.y);
        float y1 = std::min(caretY + size, rect.yMax());
        if (y1 > y0) drawList_->AddRectFilled(ImVec2(x, y0), ImVec2(x + caretWidth, y1), color);
    }
}

void ImGuiLayer::Label(const Rect& rect, std::string_view text, const GuiStyle* style) {
    const GuiStyle& used = style ? *style : DefaultLabelStyle();
    // A name given for the next control is used up by whatever control comes next.
    nextControlName_.clear();
    if (!Drawing()) {
        // The Layout pass tells which fonts the Repaint pass will need.
        fonts_->Request(fonts_->PixelSize(used.fontSize), used.fontStyle);
        return;
    }
    int first = drawList_->VtxBuffer.Size;
    DrawText(rect, text, used, used.wordWrap, false, false);
    TransformVertices(first);
}

void ImGuiLayer::DrawTexture(const Rect& rect, const Texture& texture) {
    nextControlName_.clear();
    if (!Drawing()) return;
    unsigned int name = textures_->Get(texture.file);
    // An image that could not be read draws nothing.
    if (name == 0) return;
    int first = drawList_->VtxBuffer.Size;
    // The OpenGL backend takes the texture name itself as ImGui's texture identifier.
    drawList_->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(name)), ImVec2(rect.x, rect.y),
                        ImVec2(rect.xMax(), rect.yMax()));
    TransformVertices(first);
}

bool ImGuiLayer::Button(const Rect& rect) {
    // Outlines are recorded in the Repaint pass alone, so each button call adds one per frame.
    // They serve OverControl after EndFrame.
    if (repaintPass_) controls_.push_back(ScreenQuad(rect));
    nextControlName_.clear();
    // A press counts when it goes down inside the button.
    if (event_.type == GuiEventType::MouseDown && PointerInside(rect)) {
        // Where controls overlap, the first one called takes the press, as later ones in this pass
        // see Used.
        event_.type = GuiEventType::Used;
        return true;
    }
    return false;
}

std::string ImGuiLayer::TextField(const Rect& rect, std::string text, int maxLength, const GuiStyle* style) {
    // Takes the name and clears it in one step, so the following control does not inherit it.
    std::string name = std::exchange(nextControlName_, {});
    // The edit is made on the local copy, so the caller has to store the returned text and pass it
    // in on the next pass, or typed characters are lost.
    ApplyTextFieldInput(event_, PointerInside(rect), name, focused_, text, maxLength);
    const GuiStyle& used = style ? *style : DefaultFieldStyle();
    if (repaintPass_) {
        controls_.push_back(ScreenQuad(rect));
        fields_.push_back(name);
    }
    if (Drawing()) {
        int first = drawList_->VtxBuffer.Size;
        bool focused = !name.empty() && focused_ == name;
        // With focus the field shows the caret and the end of a long text; without it the text
        // follows the style's alignment.
        DrawText(rect, text, used, false, focused, focused);
        TransformVertices(first);
    } else {
        fonts_->Request(fonts_->PixelSize(used.fontSize), used.fontStyle);
    }
    return text;
}

const GuiStyle& ImGuiLayer::DefaultLabelStyle() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const GuiStyle style = GuiStyle::DefaultLabel();
    return style;
}

const GuiStyle& ImGuiLayer::DefaultFieldStyle() {
    static const GuiStyle style = DefaultTextFieldStyle();
    return style;
}

}  // namespace velmora
