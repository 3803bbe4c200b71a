// Every reader of outside XML (the host's state blob, "Settings.txt", "GUISize.txt") with each construct of
// the hostile-markup table in each position, every load under a watchdog.

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "state/HostileMarkup.h"
#include "state/StateTestSupport.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

namespace hostile = tarvo::test::hostile;
using tarvo::test::ScopedMakerFolder;
using tarvo::test::TempFolder;
using tarvo::test::Watchdog;

namespace
{
// One test instance stands for one construct of the table. The positions are walked inside it, so
// a mismatch at one of them is recorded and the rest still run.
class HostileMarkup : public testing::TestWithParam<hostile::Construct>
{
protected:
    /** Runs load for the construct at each position under a watchdog; load says whether the reader got
        the document's values. */
    template <typename Load>
    void expectEachPosition (const juce::String& rootTag, const juce::String& attributes, Load&& load)
    {
        const auto& construct = GetParam();
        for (int position = 0; position < hostile::numPositions; ++position)
        {
            const auto text = hostile::document (rootTag, attributes, construct, position);
            const auto where = rootTag.toStdString() + ", " + construct.name + " " + hostile::positionName (position);
            SCOPED_TRACE (where);

            bool loaded = false;
            {
                // The inner block ends the watchdog before the comparison, so it spans this one
                // load, and its name tells which construct and position were loading.
                Watchdog watchdog ("loading " + where);
                loaded = load (text);
            }
            // The flags follow the order of the Position enum: onlyAfterTheRoot expects false for
            // 0 to 3 and true for 4, where the root element is already closed.
            EXPECT_EQ (loaded, construct.loads[(size_t) position]);
        }
    }
};

TEST_P (HostileMarkup, StateBlobThroughTheProcessor)
{
    expectEachPosition ("PluginState", "drive=\"0.5\"",
                        [] (const juce::String& text)
                        {
                            // A new processor for each position, so that a value left by an
                            // accepted load cannot pass for the next one.
                            DistortionAudioProcessor processor;
                            const auto blob = tarvo::test::blobOf (text);
                            processor.setStateInformation (blob.getData(), (int) blob.getSize());
                            // 0.5 is exact in binary, hence the plain comparison. A new processor
                            // must start with another drive value, or a refused blob would count
                            // as loaded.
                            return processor.state.getParameter ("drive")->getValue() == 0.5f;
                        });
}

TEST_P (HostileMarkup, SettingsFileAtConstruction)
{
    TempFolder maker;
    ScopedMakerFolder scope (maker.get());
    const auto file = maker.get().getChildFile ("TarvoX/Settings.txt");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    expectEachPosition ("Settings", "SkinName=\"Mine\"",
                        [&file] (const juce::String& text)
                        {
                            EXPECT_TRUE (file.replaceWithText (text));
                            // The settings are read during construction, so the file must be
                            // written first.
                            DistortionAudioProcessor processor;
                            return processor.state.skinName == "Mine";
                        });
}

TEST_P (HostileMarkup, SizeFileWhenTheEditorOpens)
{
    TempFolder folder;
    DistortionAudioProcessor processor;
    // Set before an editor opens, since the editor looks for its size file here. One processor is
    // enough: each new editor reads the file again.
    processor.state.productFolder = folder.get();
    const auto file = folder.get().getChildFile ("GUISize.txt");

    expectEachPosition ("GUISize", "width=\"591\" height=\"436\"",
                        [&] (const juce::String& text)
                        {
                            EXPECT_TRUE (file.replaceWithText (text));
                            DistortionAudioProcessorEditor editor (processor);
                            // Width and height must be taken together: 591 goes with 436, and any
                            // other width with 291. A half-applied file fails here.
                            EXPECT_EQ (editor.getHeight(), editor.getWidth() == 591 ? 436 : 291);
                            return editor.getWidth() == 591;
                        });
}

INSTANTIATE_TEST_SUITE_P (Constructs, HostileMarkup, testing::ValuesIn (hostile::constructs()),
                          [] (const auto& testInfo)
                          {
                              // GoogleTest allows no spaces in these names and needs them unique.
                              // Digits are dropped too, so two constructs must differ in their
                              // letters.
                              return juce::String (testInfo.param.name)
                                  .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")
                                  .toStdString();
                          });
}   // namespace
