#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvish
{
/** A record that the framework's widgets carry as an extra base: who carries it and two flags.
    The product sets it and never reads it; it stays plain data on purpose. */
struct DragComponent
{
    juce::Component* owner = nullptr;   // the widget itself, not owned
    bool firstFlag = false;
    bool secondFlag = false;
};

}   // namespace morvish
