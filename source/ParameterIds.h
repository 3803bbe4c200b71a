#pragma once

#include <juce_core/juce_core.h>

// The only way code names the parameters; the host identifies them by registration order.
static const juce::String DRIVE = "drive";
static const juce::String BYPASS = "bypass";
static const juce::String TYPE = "type";
