#include "state/ExoAudioProcessor.h"
#include "state/HostileMarkup.h"
#include "state/StateTestSupport.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, TARVO_VST3_BUNDLE);
    if (types.isEmpty())
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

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

juce::uint32 bigEndianAt (const juce::MemoryBlock& block, size_t offset)
{
    return juce::ByteOrder::bigEndianInt (static_cast<const char*> (block.getData()) + offset);
}

// The host's state is JUCE's "VST3PluginState" document holding each part's state in base 64; the VST3
// wrapper's component state is a "VstW" header (16 bytes), then a VST2 "CcnK"/"FBCh" bank of 160
// header bytes whose chunk is the plug-in's own state blob, then JUCE's private data.
constexpr size_t vstwHeaderSize = 16;
constexpr size_t bankHeaderSize = 160;
} // namespace

TEST (StateVst3Host, SavedChunkCarriesTheBankHeaderAndRestoresIntoAFreshInstance)
{
    auto source = loadVst3();
    ASSERT_NE (source, nullptr);

    auto params = source->getParameters();
    ASSERT_GE (params.size(), 3);
    params[0]->setValueNotifyingHost (0.625f);
    params[1]->setValueNotifyingHost (1.0f);
    params[2]->setValueNotifyingHost (5.0f / 24.0f);
    processOneBlock (*source);

    juce::MemoryBlock hostState;
    source->getStateInformation (hostState);

    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (hostXml, nullptr);
    juce::MemoryBlock component;
    ASSERT_TRUE (component.fromBase64Encoding (componentText (*hostXml)));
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

    auto target = loadVst3();
    ASSERT_NE (target, nullptr);
    target->setStateInformation (hostState.getData(), (int) hostState.getSize());
    auto restored = target->getParameters();
    EXPECT_FLOAT_EQ (restored[0]->getValue(), 0.625f);
    EXPECT_FLOAT_EQ (restored[1]->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (restored[2]->getValue(), 5.0f / 24.0f);

    juce::MemoryBlock again;
    target->getStateInformation (again);
    auto againXml = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
    ASSERT_NE (againXml, nullptr);
    EXPECT_EQ (componentText (*againXml), componentText (*hostXml));
}

TEST (StateVst3Host, DamagedChunksLeaveTheInstanceWorking)
{
    auto instance = loadVst3();
    ASSERT_NE (instance, nullptr);
    auto params = instance->getParameters();
    params[0]->setValueNotifyingHost (0.5f);
    processOneBlock (*instance);

    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (hostXml, nullptr);
    juce::MemoryBlock component;
    ASSERT_TRUE (component.fromBase64Encoding (componentText (*hostXml)));

    // The plug-in's own blob replaced by XML nested deep enough to exhaust the stack of JUCE's recursive
    // parser, then the whole chunk cut in half.
    const auto deep = juce::String::repeatedString ("<a>", 200000);
    juce::MemoryBlock hostile (component.getData(), vstwHeaderSize + bankHeaderSize);
    {
        juce::MemoryOutputStream out (hostile, true);
        out.writeInt ((int) morvish::ExoAudioProcessor::blobMagic);
        out.writeInt ((int) deep.getNumBytesAsUTF8());
        out << deep;
        out.writeByte (0);
    }
    const auto chunkSize = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) (hostile.getSize() - vstwHeaderSize
                                                                                - bankHeaderSize));
    hostile.copyFrom (&chunkSize, vstwHeaderSize + 156, 4);

    for (const auto& chunk : { hostile, juce::MemoryBlock (component.getData(), component.getSize() / 2) })
    {
        auto* child = hostXml->getChildByName ("IComponent");
        child->deleteAllChildElements();
        child->addTextElement (chunk.toBase64Encoding());
        juce::MemoryBlock damaged;
        juce::AudioProcessor::copyXmlToBinary (*hostXml, damaged);
        instance->setStateInformation (damaged.getData(), (int) damaged.getSize());
        processOneBlock (*instance);
        EXPECT_FLOAT_EQ (instance->getParameters()[0]->getValue(), 0.5f);
    }
}

TEST (StateVst3Host, HostileMarkupInTheBlobLoadsOrIsRefusedWithoutHanging)
{
    namespace hostile = tarvo::test::hostile;
    auto instance = loadVst3();
    ASSERT_NE (instance, nullptr);
    auto* drive = instance->getParameters()[0];

    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (hostXml, nullptr);
    juce::MemoryBlock component;
    ASSERT_TRUE (component.fromBase64Encoding (componentText (*hostXml)));
    ASSERT_GT (component.getSize(), vstwHeaderSize + bankHeaderSize);

    for (const auto& construct : hostile::constructs())
    {
        for (int position = 0; position < hostile::numPositions; ++position)
        {
            const auto where = std::string (construct.name) + " " + hostile::positionName (position);
            SCOPED_TRACE (where);
            drive->setValueNotifyingHost (0.25f);
            processOneBlock (*instance);

            // The bank's chunk replaced by the blob of the document.
            const auto blob = tarvo::test::StateTestProcessor::blobOf (
                hostile::document ("PluginState", "drive=\"0.5\"", construct, position));
            juce::MemoryBlock chunk (component.getData(), vstwHeaderSize + bankHeaderSize);
            chunk.append (blob.getData(), blob.getSize());
            const auto chunkSize = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) blob.getSize());
            chunk.copyFrom (&chunkSize, vstwHeaderSize + 156, 4);

            auto* child = hostXml->getChildByName ("IComponent");
            child->deleteAllChildElements();
            child->addTextElement (chunk.toBase64Encoding());
            juce::MemoryBlock state;
            juce::AudioProcessor::copyXmlToBinary (*hostXml, state);
            {
                tarvo::test::Watchdog watchdog ("VST3 setStateInformation, " + where);
                instance->setStateInformation (state.getData(), (int) state.getSize());
                processOneBlock (*instance);
            }
            EXPECT_FLOAT_EQ (drive->getValue(), construct.loads[(size_t) position] ? 0.5f : 0.25f);
        }
    }
}
