#include "PluginProcessor.h"
#include "state/HostileMarkup.h"
#include "support/HostedPlugin.h"
#include "support/StateBlob.h"
#include "support/Watchdog.h"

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

/** A saved state with the plug-in's blob replaced, as a project saved with other values holds it. */
std::string withBlob (const std::string& saved, const juce::MemoryBlock& blob)
{
    return std::regex_replace (saved, blobProperty, "\"" + blob.toBase64Encoding().toStdString() + "\"");
}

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
    const auto project = withBlob (saved.toStdString(), blob);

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

TEST (StateLv2Host, HostileMarkupInTheBlobLoadsOrIsRefusedWithoutHanging)
{
    namespace hostile = tarvo::test::hostile;
    HostedPlugin instance (PluginFormatKind::lv2);
    ASSERT_TRUE (instance.isLoaded()) << instance.getError();
    ASSERT_EQ (instance.getNumTypesFound(), 1);
    const auto saved = stateText (instance.get()).toStdString();

    auto projectWith = [&saved] (const juce::String& document) { return withBlob (saved, tarvo::test::blobOf (document)); };
    const auto before = projectWith ("<PluginState drive=\"0.25\"/>");

    for (const auto& construct : hostile::constructs())
    {
        for (int position = 0; position < hostile::numPositions; ++position)
        {
            const auto where = std::string (construct.name) + " " + hostile::positionName (position);
            SCOPED_TRACE (where);
            instance->setStateInformation (before.data(), (int) before.size());

            const auto project = projectWith (hostile::document ("PluginState", "drive=\"0.5\"", construct, position));
            {
                tarvo::test::Watchdog watchdog ("LV2 setStateInformation, " + where);
                instance->setStateInformation (project.data(), (int) project.size());
            }

            auto restored = documentIn (stateText (instance.get()));
            ASSERT_NE (restored, nullptr);
            EXPECT_EQ (restored->getStringAttribute ("drive"), construct.loads[(size_t) position] ? "0.5" : "0.25");
        }
    }
}
