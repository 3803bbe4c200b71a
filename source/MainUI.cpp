#include "MainUI.h"

#include "BinaryData.h"

namespace
{
juce::Image loadImage (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }
} // namespace

MainUI::MainUI()
{
    amountKnob = std::make_unique<morvish::Knob>();
    amountKnob->setFilmstrip (loadImage (BinaryData::temp_binary_data_3, BinaryData::temp_binary_data_3Size), 128,
                              true);
    amountKnob->setBounds (219, 74, 349, 349);
    addAndMakeVisible (amountKnob.get());

    bypassButton = std::make_unique<morvish::ImageToggleButton>();
    bypassButton->setButtonText ("Off");
    bypassButton->setImages (loadImage (BinaryData::temp_binary_data_2, BinaryData::temp_binary_data_2Size),
                             loadImage (BinaryData::temp_binary_data_1, BinaryData::temp_binary_data_1Size),
                             loadImage (BinaryData::temp_binary_data_0, BinaryData::temp_binary_data_0Size));
    bypassButton->setBounds (432, 508, 136, 60);
    addAndMakeVisible (bypassButton.get());

    typeBox = std::make_unique<morvish::ExoComboBox> (false);
    typeBox->setBounds (168, 514, 216, 50);
    // The colour change rebuilds the box's text label; the font must be set on the new one.
    typeBox->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    typeBox->drawOutline = false;
    if (auto* label = typeBox->getTextLabel())
        label->setFont (juce::Font (60.0f, juce::Font::plain));
    addAndMakeVisible (typeBox.get());

    background = loadImage (BinaryData::resource_MainUI_background_png, BinaryData::resource_MainUI_background_pngSize);
    setSize (panelWidth, panelHeight);
}

MainUI::~MainUI()
{
    if (registry != nullptr)
    {
        for (auto* parameter : registry->getParameters())
            parameter->unBind();

        // An identifier that no parameter has binds the registry's fallback: it must let go as well.
        registry->getParameter ("dummy")->unBind();
    }

    amountKnob.reset();
    bypassButton.reset();
    typeBox.reset();
    background = {};
}

void MainUI::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff323e44));
    g.setColour (juce::Colours::black);
    g.drawImageWithin (background, 0, 0, panelWidth, panelHeight, juce::RectanglePlacement::centred);
}

void MainUI::resized() {}

void MainUI::comboBoxChanged (juce::ComboBox*) {}

void MainUI::buttonClicked (juce::Button*) {}
