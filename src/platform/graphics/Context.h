#pragma once
// A drawing context over a Cairo context: save and restore, transforms, clipping, fills, strokes
// and images, and the font-smoothing switches of the platform's graphics context.
//
// The context knows whether its current user space is flipped (y grows downward, as in Cairo's
// device space) or not (y grows upward, the platform default). Images and text are always drawn
// upright, whichever way the current user space runs.

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <optional>
#include <vector>

typedef struct _cairo cairo_t;

namespace graphics {

class Image;
class Path;

enum class CompositeOperation {
    SourceOver, // paint over what is there
    Copy,       // replace what is there, transparency included
    Clear,      // make transparent
};

class Context {
public:
    enum class Origin { TopLeft, BottomLeft };

    // Draws into `cr` (not owned). With `BottomLeft`, the user space is turned so that y grows
    // upward from the bottom edge of a surface `height` points tall.
    Context(cairo_t* cr, Origin origin, double height);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The context views draw into while a window draws; none outside drawing.
    static Context* current();
    class CurrentScope {
    public:
        explicit CurrentScope(Context& context);
        ~CurrentScope();
    private:
        Context* m_previous;
    };

    cairo_t* cairo() const { return m_cr; }

    void saveGState();
    void restoreGState();

    bool isFlipped() const { return m_state.flipped; }
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    // Turns the user space upside down within a band `height` tall starting at y = 0.
    void flipVertically(double height);
    // Marks the user space as flipped or not without changing it (for callers that set the
    // transform through `cairo()` directly).
    void setFlipped(bool flipped) { m_state.flipped = flipped; }

    void clipToRect(const Rect& rect);
    void clipToPath(const Path& path);

    void fillRect(const Rect& rect, const Color& color, CompositeOperation operation = CompositeOperation::SourceOver);
    void fillPath(const Path& path, const Color& color);
    void strokePath(const Path& path, const Color& color, double lineWidth);

    // Device pixels per user-space point here: the surface's scale factor (2 on a doubled screen)
    // times any scaling of the current transform.
    double deviceScale() const;

    // Draws the part `source` of `image` (in the image's own points, origin at its bottom-left
    // corner, y upward; the whole image when absent) stretched into `destination`, upright. Images
    // that are drawings (SVG) are drawn from pixels made for this context's device scale.
    void drawImage(const Image& image, const Rect& destination, std::optional<Rect> source = std::nullopt,
                   CompositeOperation operation = CompositeOperation::SourceOver, double opacity = 1.0);

    // Multiplies every later drawing's opacity (layer opacity), until the state is restored.
    double alpha() const { return m_state.alpha; }
    void setAlpha(double alpha) { m_state.alpha = alpha; }

    bool shouldSmoothFonts() const { return m_state.smoothFonts; }
    bool shouldSubpixelPositionFonts() const { return m_state.subpixelPositionFonts; }
    bool shouldSubpixelQuantizeFonts() const { return m_state.subpixelQuantizeFonts; }
    void setShouldSmoothFonts(bool on) { m_state.smoothFonts = on; }
    void setShouldSubpixelPositionFonts(bool on) { m_state.subpixelPositionFonts = on; }
    void setShouldSubpixelQuantizeFonts(bool on) { m_state.subpixelQuantizeFonts = on; }

    // Sets up a local user space whose origin is the top-left corner of `rect` and whose y grows
    // downward (for drawing text and images upright). Undo with restoreGState().
    void beginUprightBox(const Rect& rect);

private:
    struct State {
        bool flipped = true;
        double alpha = 1.0;
        bool smoothFonts = false;
        bool subpixelPositionFonts = false;
        bool subpixelQuantizeFonts = false;
    };

    void setSource(const Color& color);

    cairo_t* m_cr;
    State m_state;
    std::vector<State> m_saved;
};

} // namespace graphics
