#include "RepaintFallback58.h"

#include <utility>

namespace kv {

RepaintFallback58::RepaintFallback58 (juce::Component& watched)
    : component (watched)
{
    startTimer (watchMilliseconds);
}

RepaintFallback58::~RepaintFallback58()
{
    stopTimer();
    follow (nullptr);
}

void RepaintFallback58::follow (juce::ComponentPeer* now)
{
    // a window closed since the last tick took its listeners with it
    if (peer != now && peer != nullptr && juce::ComponentPeer::isValidPeer (peer))
        peer->removeVBlankListener (this);
    peer = now;
    // again on every tick (a listener is added once): a new window may have the old one's address
    if (peer != nullptr)
        peer->addVBlankListener (this);
}

void RepaintFallback58::timerCallback()
{
    follow (component.getPeer());
    if (peer == nullptr)
        return;

    if (std::exchange (vblanks, 0) > 0)
    {
        if (std::exchange (painting, false))
            startTimer (watchMilliseconds);
        return;
    }
    if (! std::exchange (painting, true))
        startTimer (paintMilliseconds);

    // Each window's pending areas go to it and it paints them now, as a blank would have made it.
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* window = juce::ComponentPeer::getPeer (i))
            window->performAnyPendingRepaintsNow();
}

} // namespace kv
