/*
 * Keeps a turning image on a sublayer, with setup() as the single place that builds it. The
 * constructor and each change of visibility run setup(), which adds only what is missing, so
 * repeated calls never stack layers or animations.
 */
#include "app/CSSpinningProgressIndicator.h"

namespace app {

CSSpinningProgressIndicator::CSSpinningProgressIndicator(graphics::Rect frame)
    : appkit::View(frame)
{
    setup();
}

void CSSpinningProgressIndicator::setup()
{
    if (!m_imageLayer) {
        setWantsLayer(true);
        m_imageLayer = appkit::Layer::make();
        m_imageLayer->contents = graphics::Image::named("spinner");
        m_imageLayer->frame = bounds();
        layer()->addSublayer(m_imageLayer);
    }
    // Checked apart from the layer, because the animation can be gone while the layer is still
    // there.
    if (m_imageLayer->animationKeys().empty()) {
        auto turn = std::make_shared<appkit::BasicAnimation>("transform.rotation");
        turn->fromValue = 0;
        turn->toValue = -6.2831855f; // one full turn clockwise, as a single-precision value
        turn->duration = 1.2;
        turn->timingFunction = appkit::TimingFunction::named(appkit::TimingFunction::Name::EaseInEaseOut);
        auto group = std::make_shared<appkit::AnimationGroup>();
        group->duration = 1.2;
        // The group repeats the 1.2 s turn without end.
        group->repeatCount = appkit::Animation::kRepeatForever;
        group->animations.push_back(turn);
        m_imageLayer->addAnimation(group, kRotationKey);
    }
}

void CSSpinningProgressIndicator::setHidden(bool hidden)
{
    setup();
    appkit::View::setHidden(hidden);
}

} // namespace app
