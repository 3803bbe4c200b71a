#pragma once

#include "gui/PellarDefaultLookAndFeel.h"

/** The product's look: the framework's dark-and-gold one with a darker menu and bolder buttons. */
class TarvoLookAndFeel : public morvish::PellarDefaultLookAndFeel
{
public:
    TarvoLookAndFeel();
};
