/*
 * Checks the binary state that a host stores and hands back: a four-byte mark, a four-byte length,
 * the XML text and a closing zero. Tests of the real processor cover its parameters and editor
 * size. Those that feed in damaged or unusual blobs use StateTestProcessor, whose alpha starts at
 * 0.25, so a value of 1.0 afterwards proves that the document was applied.
 */
#include "PluginProcessor.h"
#include "state/StateTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using tarvo::test::blobOf;
using tarvo::test::documentText;
using tarvo::test::lengthField;
using tarvo::test::stateOf;
using tarvo::test::StateTestProcessor;

TEST (StateBlob, FreshProductBlobHasTheCopyXmlToBinaryLayout)
{
    DistortionAudioProcessor processor;
    const auto blob = stateOf (processor);
    const auto* bytes = static_cast<const char*> (blob.getData());

    // The frame takes 9 bytes, 4 for the mark, 4 for the length and 1 for the closing zero, so a
    // larger blob holds some text and the indexing below stays in range.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    EXPECT_EQ (lengthField (blob), blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = documentText (blob);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PluginState preset=\"Init\""));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.contains ("UIWidth"));
    EXPECT_EQ ((size_t) text.getNumBytesAsUTF8(), blob.getSize() - 9);

    // The same layout as JUCE's own framing.
    juce::MemoryBlock juceBlob;
    // The caller owns the element that convertStateToXml returns, hence the unique_ptr.
    std::unique_ptr<juce::XmlElement> xml (processor.state.convertStateToXml());
    juce::AudioProcessor::copyXmlToBinary (*xml, juceBlob);
    EXPECT_EQ (juceBlob, blob);
}

TEST (StateBlob, RoundTripThroughTheProductRestoresEveryParameter)
{
    DistortionAudioProcessor source;
    source.state.getParameter ("drive")->setValue (0.625f);
    source.state.getParameter ("bypass")->setValue (1.0f);
    // 5/24 has no exact binary form, so asking for equality after loading also checks that nothing
    // is lost on the way through the text.
    source.state.getParameter ("type")->setValue (5.0f / 24.0f);
    const auto blob = stateOf (source);

    DistortionAudioProcessor target;
    target.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (target.state.getParameter ("drive")->getValue(), 0.625f);
    EXPECT_EQ (target.state.getParameter ("bypass")->getValue(), 1.0f);
    EXPECT_EQ (target.state.getParameter ("type")->getValue(), 5.0f / 24.0f);
    EXPECT_TRUE (target.isBypassed());
    EXPECT_EQ (stateOf (target), blob);
}

TEST (StateBlob, EditorSizeRidesAlongOneSaveLate)
{
    DistortionAudioProcessor processor;
    EXPECT_EQ (processor.state.findStringParameter ("UIWidth"), nullptr);

    processor.uiWidth = 600;
    processor.uiHeight = 443;
    // A save writes the size items it already has and records the current size for the next one.
    // The first blob therefore has none, the second has 600 by 443, and after the change to 700
    // one more save still says 600.
    const auto first = stateOf (processor);
    EXPECT_FALSE (documentText (first).contains ("UIWidth"));

    const auto second = stateOf (processor);
    EXPECT_TRUE (documentText (second).contains ("UIWidth=\"600\" UIHeight=\"443\""));

    processor.uiWidth = 700;
    processor.uiHeight = 517;
    EXPECT_TRUE (documentText (stateOf (processor)).contains ("UIWidth=\"600\""));
    EXPECT_TRUE (documentText (stateOf (processor)).contains ("UIWidth=\"700\" UIHeight=\"517\""));
    EXPECT_EQ (processor.state.getStringParameters().size(), 2);   // replaced, never added twice

    // A fresh processor has no such items, so the sizes in the blob are not taken over...
    DistortionAudioProcessor fresh;
    fresh.setStateInformation (second.getData(), (int) second.getSize());
    EXPECT_EQ (fresh.uiWidth.load(), 0);
    EXPECT_EQ (fresh.uiHeight.load(), 0);

    // ...but one that recorded a size before takes the loaded one.
    processor.setStateInformation (second.getData(), (int) second.getSize());
    EXPECT_EQ (processor.uiWidth.load(), 600);
    EXPECT_EQ (processor.uiHeight.load(), 443);
}

TEST (StateBlob, BlobsWithoutADocumentChangeNothing)
{
    const juce::String valid ("<PluginState PresetVersion=\"1\" alpha=\"1.0\"/>");
    auto good = blobOf (valid);

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
    };

    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    // Eight bytes hold a complete mark and length but no text.
    cases.push_back ({ "eight bytes", juce::MemoryBlock (good.getData(), 8) });
    {
        auto b = good;
        static_cast<char*> (b.getData())[0] = 'X';
        cases.push_back ({ "other magic", b });
    }
    {
        auto b = good;
        b.copyFrom ("\0\0\0\0", 4, 4);
        cases.push_back ({ "zero length", b });
    }
    {
        auto b = good;
        // All bits set reads as -1 when the length is taken as a signed number.
        b.copyFrom ("\xff\xff\xff\xff", 4, 4);
        cases.push_back ({ "negative length", b });
    }
    cases.push_back ({ "not XML", blobOf ("PluginState alpha=1") });
    cases.push_back ({ "truncated XML", blobOf ("<PluginState alpha=\"1.0\"") });
    cases.push_back ({ "foreign root", blobOf ("<Other alpha=\"1.0\"/>") });

    for (const auto& c : cases)
    {
        StateTestProcessor processor;
        processor.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_EQ (processor.alpha().getValue(), 0.25f) << c.what;
        // No events means that listeners are not told of a load that did not happen.
        EXPECT_TRUE (processor.events.empty()) << c.what;
    }

    // The control: the undamaged blob does load, so the cases above fail because of their damage
    // and not because of the document they share.
    StateTestProcessor processor;
    processor.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_EQ (processor.alpha().getValue(), 1.0f);
}

TEST (StateBlob, LengthFieldBeyondTheDataUsesTheBytesPresent)
{
    auto blob = blobOf ("<PluginState PresetVersion=\"1\" alpha=\"1.0\"/>");
    // Low byte first this is 2130706432, positive as a signed number but far beyond the blob, so
    // reading has to stop at the bytes present.
    blob.copyFrom ("\x00\x00\x00\x7f", 4, 4);

    StateTestProcessor processor;
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (processor.alpha().getValue(), 1.0f);
}

TEST (StateBlob, TextEndingInsideAMultiByteCharacterIsReadWithinTheBlob)
{
    // The last byte starts a two-byte sequence; JUCE's decoder would look at the byte after the blob.
    const juce::String text ("<PluginState PresetVersion=\"1\" alpha=\"1.0\"/>");
    const auto size = (size_t) text.getNumBytesAsUTF8() + 9;
    // The heap block is exactly as long as the blob, so a memory checker can notice a read of even
    // one byte past the end.
    std::unique_ptr<char[]> exact (new char[size]);
    auto blob = blobOf (text);
    std::memcpy (exact.get(), blob.getData(), size);
    // This overwrites the closing zero, so the XML itself stays whole and alpha still loads.
    exact[size - 1] = (char) 0xc3;

    StateTestProcessor processor;
    processor.setStateInformation (exact.get(), (int) size);
    EXPECT_EQ (processor.alpha().getValue(), 1.0f);
}

TEST (StateBlob, LoadHoldsTheCallbackLock)
{
    struct LockProbe : morvish::PluginState::Listener
    {
        explicit LockProbe (juce::AudioProcessor& p) : processor (p) {}
        void presetLoaded() override
        {
            // JUCE's callback lock is re-entrant, so a try on the loading thread would succeed
            // even while it is held. Another thread has to ask, and it gives the lock back itself
            // if it gets it. The join makes sure the answer is stored before the callback returns.
            std::thread other (
                [this]
                {
                    lockedElsewhere = ! processor.getCallbackLock().tryEnter();
                    if (! lockedElsewhere)
                        processor.getCallbackLock().exit();
                });
            other.join();
        }
        juce::AudioProcessor& processor;
        bool lockedElsewhere = false;
    };

    StateTestProcessor processor;
    LockProbe probe (processor);
    processor.state.addListener (&probe);
    processor.loadText ("<PluginState/>");
    // The probe is destroyed before the processor, so it must not stay registered.
    processor.state.removeListener (&probe);
    // The flag starts as false, so this also fails if presetLoaded was not called.
    EXPECT_TRUE (probe.lockedElsewhere);
}
