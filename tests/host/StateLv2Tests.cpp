#include "PluginProcessor.h"
#include "support/HostedPlugin.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
using tarvo::test::HostedPlugin;
using tarvo::test::PluginFormatKind;

// The LV2 wrapper stores the plug-in's blob as one string property of the saved state, in JUCE's base-64
// text form ("<byte count>.<characters>").
const std::regex blobProperty ("\"([0-9]+\\.[A-Za-z0-9.+]*)\"");

juce::String stateText (juce::AudioPluginInstance& instance) { return tarvo::test::stateOf (instance).toString(); }

std::unique_ptr<juce::XmlElement> documentIn (const juce::String& turtle)
{
    std::smatch match;
    const auto text = turtle.toStdString();
    if (! std::regex_search (text, match, blobProperty))
        return {};

    juce::MemoryBlock blob;
    if (! blob.fromBase64Encoding (juce::String (match[1].str())))
        return {};

    if (! tarvo::test::isFramedBlob (blob.getData(), blob.getSize()))
        return {};

    return morvish::ExoAudioProcessor::parseStateBlob (blob.getData(), (int) blob.getSize());
}
} // namespace

TEST (StateLv2Host, SavedStateRestoresIntoAFreshInstance)
{
    HostedPlugin source (PluginFormatKind::lv2);
    ASSERT_TRUE (source.isLoaded()) << source.getError();
    ASSERT_EQ (source.getNumTypesFound(), 1);

    const auto saved = stateText (source.get());
    auto fresh = documentIn (saved);
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getStringAttribute ("drive"), "0.0");
    EXPECT_EQ (fresh->getStringAttribute ("type"), "0.0416666679084301");

    // A project saved with other values: the same state with the blob of a changed processor.
    DistortionAudioProcessor edited;
    edited.state.getParameter ("drive")->setValue (0.375f);
    edited.state.getParameter ("bypass")->setValue (1.0f);
    edited.state.getParameter ("type")->setValue (7.0f / 24.0f);
    edited.state.presetName = "Project";
    juce::MemoryBlock blob;
    edited.getStateInformation (blob);
    const auto project = std::regex_replace (saved.toStdString(), blobProperty,
                                             "\"" + blob.toBase64Encoding().toStdString() + "\"");

    HostedPlugin target (PluginFormatKind::lv2);
    ASSERT_TRUE (target.isLoaded()) << target.getError();
    target->setStateInformation (project.data(), (int) project.size());

    auto restored = documentIn (stateText (target.get()));
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getStringAttribute ("preset"), "Project");
    EXPECT_EQ (restored->getStringAttribute ("drive"), "0.375");
    EXPECT_EQ (restored->getStringAttribute ("bypass"), "1.0");
    EXPECT_EQ (restored->getStringAttribute ("type").getFloatValue(), 7.0f / 24.0f);
}
