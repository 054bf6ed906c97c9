#pragma once
// A layer: the properties a layer-backed view draws with (background colour, corner radius,
// masking, border, opacity, contents image), sublayers, and the animations running on it.
//
// A view's own layer paints its background below the view's drawing, and its sublayers and border
// above it; a sublayer paints itself in the same order within its frame, which is given in the
// coordinates of the layer it is added to.

#include "platform/appkit/Animation.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace graphics { class Context; }

namespace appkit {

class Layer : public std::enable_shared_from_this<Layer> {
public:
    static std::shared_ptr<Layer> make() { return std::shared_ptr<Layer>(new Layer()); }
    ~Layer();

    graphics::Rect frame;
    std::optional<graphics::Color> backgroundColor;
    double cornerRadius = 0;
    bool masksToBounds = false;
    double borderWidth = 0;
    graphics::Color borderColor = graphics::Color::black();
    double opacity = 1;
    bool hidden = false;
    std::optional<graphics::Image> contents;
    // Rotation about the layer's centre, radians, counter-clockwise (the model value of
    // "transform.rotation").
    double rotation = 0;

    void addSublayer(std::shared_ptr<Layer> layer);
    void removeFromSuperlayer();
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    Layer* superlayer() const { return m_superlayer; }

    // Adds `animation` under `key`, replacing (and ending, unfinished) any animation there.
    void addAnimation(std::shared_ptr<Animation> animation, const std::string& key);
    std::shared_ptr<Animation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();

    // The value of a numeric key path as shown now: an animation's value while one runs on it,
    // the model value otherwise. Known key paths: "transform.rotation", "transform.rotation.z",
    // "opacity".
    double presentationValue(const std::string& keyPath) const;

    // Ends finished animations (calling their completions). Answers whether any animation is left.
    bool tick();

    // Told whenever the layer's look may have changed through an animation.
    std::function<void()> onNeedsDisplay;
    void setNeedsDisplay();

    // Paints this layer and its sublayers (for a sublayer: at its frame).
    void render(graphics::Context& context) const;

private:
    Layer() = default;
    struct Running {
        std::shared_ptr<Animation> animation;
        double beginTime = 0;
    };
    double modelValue(const std::string& keyPath) const;

    std::vector<std::shared_ptr<Layer>> m_sublayers;
    Layer* m_superlayer = nullptr;
    std::map<std::string, Running> m_animations;
    std::vector<std::string> m_animationOrder;
};

// Ticks every layer that has animations, on the main loop at display rate, while any has one.
class AnimationDriver {
public:
    static AnimationDriver& shared();
    void track(const std::shared_ptr<Layer>& layer);
    // One tick of every tracked layer: ends finished animations and asks for redisplay.
    void tickAll();
    size_t trackedLayerCount() const { return m_layers.size(); }
    // Off in tests that drive time themselves with `tickAll`.
    void setAutomatic(bool automatic) { m_automatic = automatic; }

private:
    void ensureTimer();
    std::vector<std::weak_ptr<Layer>> m_layers;
    std::shared_ptr<void> m_timer;
    bool m_automatic = true;
};

} // namespace appkit
