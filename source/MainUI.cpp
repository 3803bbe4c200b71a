#include "MainUI.h"

#include "AmountKnobFrames.h"
#include "BinaryData.h"
#include "PanelBackground.h"
#include "state/EffectRackOrder.h"

namespace
{
juce::Image loadImage (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }
}   // namespace

MainUI::MainUI()
{
    amountKnob = std::make_unique<morvish::Knob>();
    amountKnob->setFilmstrip (AmountKnobFrames::getShared());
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
    typeBox->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    typeBox->drawOutline = false;
    // The name, 60-point and left-aligned in the slot left of the artwork's chevron, where JUCE's own look
    // puts a box's text. JUCE rebuilds the label when the panel joins the editor (a new parent and the
    // product's look, which would centre 30-point text over the whole box): the box keeps this layout.
    typeBox->keepTextLayout ({ { 1, 1, typeBox->getWidth() - 30, typeBox->getHeight() - 2 },
                               juce::Font (60.0f, juce::Font::plain),
                               juce::Justification::centredLeft });
    addAndMakeVisible (typeBox.get());

    background = PanelBackground::get();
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

        for (auto* rack : registry->rackOrders)
        {
            rack->order.clear();
            rack->order.minimiseStorageOverheads();
        }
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
