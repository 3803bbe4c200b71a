#include "state/ExoAudioProcessor.h"
#include "state/HostileMarkup.h"
#include "support/HostedPlugin.h"
#include "support/StateBlob.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
using tarvo::test::HostedPlugin;
using tarvo::test::PluginFormatKind;

void processOneBlock (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    instance.releaseResources();
}

juce::String componentText (const juce::XmlElement& hostXml)
{
    auto* child = hostXml.getChildByName ("IComponent");
    return child != nullptr ? child->getAllSubText() : juce::String();
}

using tarvo::test::bigEndianAt;
// The host's state is JUCE's "VST3PluginState" document holding each part's state in base 64.
constexpr auto vstwHeaderSize = tarvo::test::vst3WrapperHeaderSize;
constexpr auto bankHeaderSize = tarvo::test::vst2BankHeaderSize;

/** What a host saves of an instance: JUCE's document, and the component state decoded from it. */
struct HostSave
{
    explicit HostSave (juce::AudioPluginInstance& instance) : state (tarvo::test::stateOf (instance))
    {
        xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        componentDecoded = xml != nullptr && component.fromBase64Encoding (componentText (*xml));
    }

    juce::MemoryBlock state;
    std::unique_ptr<juce::XmlElement> xml;
    juce::MemoryBlock component;
    bool componentDecoded = false;
};

/** The component state with the bank's chunk replaced by blob. */
juce::MemoryBlock componentWithChunk (const juce::MemoryBlock& component, const juce::MemoryBlock& blob)
{
    juce::MemoryBlock chunk (component.getData(), vstwHeaderSize + bankHeaderSize);
    chunk.append (blob.getData(), blob.getSize());
    const auto chunkSize = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) blob.getSize());
    chunk.copyFrom (&chunkSize, vstwHeaderSize + 156, 4);
    return chunk;
}

/** The host's state document with the component's state replaced. */
juce::MemoryBlock hostStateWith (juce::XmlElement& hostXml, const juce::MemoryBlock& component)
{
    auto* child = hostXml.getChildByName ("IComponent");
    child->deleteAllChildElements();
    child->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (hostXml, state);
    return state;
}
} // namespace

TEST (StateVst3Host, SavedChunkCarriesTheBankHeaderAndRestoresIntoAFreshInstance)
{
    HostedPlugin source (PluginFormatKind::vst3);
    ASSERT_TRUE (source.isLoaded()) << source.getError();

    auto params = source->getParameters();
    ASSERT_GE (params.size(), 3);
    params[0]->setValueNotifyingHost (0.625f);
    params[1]->setValueNotifyingHost (1.0f);
    params[2]->setValueNotifyingHost (5.0f / 24.0f);
    processOneBlock (source.get());

    const HostSave saved (source.get());
    ASSERT_NE (saved.xml, nullptr);
    ASSERT_TRUE (saved.componentDecoded);
    const auto& component = saved.component;
    ASSERT_GT (component.getSize(), vstwHeaderSize + bankHeaderSize + 9);

    const auto bank = vstwHeaderSize;
    EXPECT_EQ (bigEndianAt (component, 0), juce::ByteOrder::bigEndianInt ("VstW"));
    EXPECT_EQ (bigEndianAt (component, bank + 0), juce::ByteOrder::bigEndianInt ("CcnK"));
    EXPECT_EQ (bigEndianAt (component, bank + 8), juce::ByteOrder::bigEndianInt ("FBCh"));
    EXPECT_EQ (bigEndianAt (component, bank + 16), juce::ByteOrder::bigEndianInt ("TarX"));
    EXPECT_EQ (bigEndianAt (component, bank + 20), 0x00010300u);

    // The bank's chunk is the wrapper's state: our blob, then JUCE's private data.
    const auto chunkSize = (size_t) bigEndianAt (component, bank + 156);
    ASSERT_EQ (bank + bankHeaderSize + chunkSize, component.getSize());
    EXPECT_EQ (bigEndianAt (component, bank + 4), bankHeaderSize - 8 + chunkSize);
    const std::string privateMagic ("JUCEPrivateData");
    EXPECT_EQ (std::string (static_cast<const char*> (component.getData()) + component.getSize() - privateMagic.size(),
                            privateMagic.size()),
               privateMagic);

    const auto* blob = static_cast<const char*> (component.getData()) + bank + bankHeaderSize;
    EXPECT_EQ (std::string (blob, 4), "VC2!");
    const auto blobSize = (size_t) juce::ByteOrder::littleEndianInt (blob + 4) + 9;
    ASSERT_LT (blobSize, chunkSize);
    EXPECT_EQ (blob[blobSize - 1], 0);

    auto document = morvish::ExoAudioProcessor::parseStateBlob (blob, (int) blobSize);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasTagName ("PluginState"));
    EXPECT_EQ (document->getStringAttribute ("drive"), "0.625");
    EXPECT_EQ (document->getStringAttribute ("bypass"), "1.0");
    EXPECT_NE (document->getChildByName ("SeqPreset"), nullptr);

    HostedPlugin target (PluginFormatKind::vst3);
    ASSERT_TRUE (target.isLoaded()) << target.getError();
    target->setStateInformation (saved.state.getData(), (int) saved.state.getSize());
    auto restored = target->getParameters();
    EXPECT_FLOAT_EQ (restored[0]->getValue(), 0.625f);
    EXPECT_FLOAT_EQ (restored[1]->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (restored[2]->getValue(), 5.0f / 24.0f);

    juce::MemoryBlock again;
    target->getStateInformation (again);
    auto againXml = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
    ASSERT_NE (againXml, nullptr);
    EXPECT_EQ (componentText (*againXml), componentText (*saved.xml));
}

TEST (StateVst3Host, DamagedChunksLeaveTheInstanceWorking)
{
    HostedPlugin instance (PluginFormatKind::vst3);
    ASSERT_TRUE (instance.isLoaded()) << instance.getError();
    auto params = instance->getParameters();
    params[0]->setValueNotifyingHost (0.5f);
    processOneBlock (instance.get());

    HostSave saved (instance.get());
    ASSERT_NE (saved.xml, nullptr);
    ASSERT_TRUE (saved.componentDecoded);
    const auto& component = saved.component;

    // The plug-in's own blob replaced by XML nested deep enough to exhaust the stack of JUCE's recursive
    // parser, then the whole chunk cut in half.
    const auto deep = juce::String::repeatedString ("<a>", 200000);
    const auto hostile = componentWithChunk (component, tarvo::test::blobOf (deep));

    for (const auto& chunk : { hostile, juce::MemoryBlock (component.getData(), component.getSize() / 2) })
    {
        const auto damaged = hostStateWith (*saved.xml, chunk);
        instance->setStateInformation (damaged.getData(), (int) damaged.getSize());
        processOneBlock (instance.get());
        EXPECT_FLOAT_EQ (instance->getParameters()[0]->getValue(), 0.5f);
    }
}

TEST (StateVst3Host, HostileMarkupInTheBlobLoadsOrIsRefusedWithoutHanging)
{
    namespace hostile = tarvo::test::hostile;
    HostedPlugin instance (PluginFormatKind::vst3);
    ASSERT_TRUE (instance.isLoaded()) << instance.getError();
    auto* drive = instance->getParameters()[0];

    HostSave saved (instance.get());
    ASSERT_NE (saved.xml, nullptr);
    ASSERT_TRUE (saved.componentDecoded);
    const auto& component = saved.component;
    ASSERT_GT (component.getSize(), vstwHeaderSize + bankHeaderSize);

    for (const auto& construct : hostile::constructs())
    {
        for (int position = 0; position < hostile::numPositions; ++position)
        {
            const auto where = std::string (construct.name) + " " + hostile::positionName (position);
            SCOPED_TRACE (where);
            drive->setValueNotifyingHost (0.25f);
            processOneBlock (instance.get());

            // The bank's chunk replaced by the blob of the document.
            const auto blob = tarvo::test::blobOf (hostile::document ("PluginState", "drive=\"0.5\"", construct, position));
            const auto state = hostStateWith (*saved.xml, componentWithChunk (component, blob));
            {
                tarvo::test::Watchdog watchdog ("VST3 setStateInformation, " + where);
                instance->setStateInformation (state.getData(), (int) state.getSize());
                processOneBlock (instance.get());
            }
            EXPECT_FLOAT_EQ (drive->getValue(), construct.loads[(size_t) position] ? 0.5f : 0.25f);
        }
    }
}
