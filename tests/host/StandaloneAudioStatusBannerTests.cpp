// The strip at the top of the Standalone's window, on a device manager of the test's own: what it says
// with no device, a fallback note and a muted input, and the one click that lets the input through.
#include <gtest/gtest.h>

#include "AudioStatusBanner.h"
#include "host/SilentAudioDeviceType.h"
#include "support/WaitUntil.h"

namespace
{
using tarvo::test::waitUntil;

// Looks through the banner's direct children for a button with exactly this text; nullptr when
// there is none.
juce::TextButton* findButton (juce::Component& banner, const juce::String& text)
{
    for (auto* child : banner.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

bool shows (juce::Component& banner, const juce::String& button)
{
    const auto* found = findButton (banner, button);
    // isVisible is the button's own flag and ignores its parents, so this works although the
    // banner is never put on the desktop.
    return found != nullptr && found->isVisible();
}

struct BannerCase
{
    const char* name;
    bool deviceOpen, inputMuted, feedbackLoop;
    const char* note;
    const char* text;   // empty: the strip is hidden
    bool offersUnmute;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name instead
// of its raw bytes.
void PrintTo (const BannerCase& c, std::ostream* out) { *out << c.name; }

// A muted input is mentioned only where a feedback loop is possible, so the third case hides the
// strip although the input is muted. With a note, the mute text is shorter and follows the note.
const BannerCase bannerCases[] = {
    { "NoDevice", false, false, true, "",
      "No audio device is open. Start a JACK server or connect a sound card, then choose it under Settings.", false },
    { "MutedAgainstFeedback", true, true, true, "",
      "Input muted, so that speakers and a microphone cannot feed back. With headphones or JACK:", true },
    { "MutedWithoutFeedbackLoop", true, true, false, "", "", false },
    { "Playing", true, false, true, "", "", false },
    { "FallbackMuted", true, true, true, "Playing through B instead.",
      "Playing through B instead. Input muted against feedback.", true },
    { "FallbackPlaying", true, false, true, "Playing through B instead.", "Playing through B instead.", false },
};

// The TEST_F tests below share this fixture with the parameterised one; they have no parameter and
// must not call GetParam.
class StandaloneAudioStatusBanner : public ::testing::TestWithParam<BannerCase>
{
protected:
    StandaloneAudioStatusBanner()
    {
        // Added before initialise is called, so that the manager can find "Silent A" by name.
        devices.addAudioDeviceType (std::make_unique<tarvo::test::SilentAudioDeviceType>());
    }

    void open()
    {
        // initialise returns an error text, and an empty one means that the device opened.
        ASSERT_EQ (devices.initialise (2, 2, nullptr, false, "Silent A"), juce::String());
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    }

    // Both belong to the fixture and so outlive the banner, which is a local of each test.
    juce::AudioDeviceManager devices;
    juce::Value muted;
};

TEST_P (StandaloneAudioStatusBanner, SaysWhyNothingMayBeHeard)
{
    const auto& c = GetParam();
    // Otherwise the manager is never initialised and has no current device, which is the state the
    // first case needs.
    if (c.deviceOpen)
        open();
    muted = c.inputMuted;
    AudioStatusBanner banner (devices, muted, c.feedbackLoop, [] {});
    banner.setDeviceNote (c.note);

    EXPECT_EQ (banner.isVisible(), juce::String (c.text).isNotEmpty());
    if (banner.isVisible())
    {
        EXPECT_EQ (banner.getText(), c.text);
    }
    // Checked for a hidden strip too: the button's own flag must be off, not merely its parent's.
    EXPECT_EQ (shows (banner, "Unmute input"), c.offersUnmute);
    EXPECT_EQ (shows (banner, "OK"), juce::String (c.note).isNotEmpty());
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (Cases, StandaloneAudioStatusBanner, ::testing::ValuesIn (bannerCases),
                          [] (const auto& tested) { return std::string (tested.param.name); });

TEST_F (StandaloneAudioStatusBanner, UnmuteLetsTheInputThroughInOneClick)
{
    open();
    muted = true;
    AudioStatusBanner banner (devices, muted, true, [] {});
    banner.setDeviceNote ("Playing through B instead.");
    auto* unmute = findButton (banner, "Unmute input");
    ASSERT_NE (unmute, nullptr);
    ASSERT_TRUE (unmute->isVisible());

    // triggerClick only posts a message, so the effects appear once the message loop has run;
    // hence the waits.
    unmute->triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return ! (bool) muted.getValue(); }));
    // The note stays until dismissed, now without the muted input.
    EXPECT_TRUE (waitUntil ([&] { return ! unmute->isVisible(); }));
    EXPECT_EQ (banner.getText(), "Playing through B instead.");

    // With the input already let through, the note is all that keeps the strip up, so dismissing
    // it hides the strip.
    findButton (banner, "OK")->triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return ! banner.isVisible(); }));
}

TEST_F (StandaloneAudioStatusBanner, AFallbackNoteEndsWhenTheDeviceChanges)
{
    open();
    AudioStatusBanner banner (devices, muted, true, [] {});
    banner.setDeviceNote ("Playing through Silent A instead.");
    ASSERT_TRUE (banner.isVisible());

    // Another device chosen in the settings: the note about the first no longer holds.
    auto setup = devices.getAudioDeviceSetup();
    // Both names change together, because the type has no separate inputs and outputs and one
    // device serves both.
    setup.outputDeviceName = setup.inputDeviceName = "Silent B";
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());
    ASSERT_EQ (devices.getCurrentAudioDevice()->getName(), "Silent B");
    // The manager announces a change asynchronously, so the banner learns of the new device only
    // while messages are being handled.
    EXPECT_TRUE (waitUntil ([&] { return ! banner.isVisible(); })) << banner.getText();
}
}   // namespace
