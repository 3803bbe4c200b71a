/*
 * Joins a running JACK server with one output and one input, then plays a sine and measures the
 * input in the process callback. The constructor either completes the whole setup or leaves client
 * null, which isOpen reports. The callback and the test's thread share only atomics for the
 * results.
 */
#include "host/JackToneClient.h"

#include <cmath>

namespace tarvo::test
{
JackToneClient::JackToneClient (const std::string& server)
{
    jack_status_t status{};
    // JackServerName makes the call read the extra server argument.
    client = jack_client_open ("tarvo-tone", static_cast<jack_options_t> (JackServerName | JackNoStartServer), &status,
                               server.c_str());
    if (client == nullptr)
        return;

    // At 48000 Hz the step is about 0.131 radians, so a cycle takes 48 samples.
    phaseStep = 2.0 * M_PI * 1000.0 / jack_get_sample_rate (client);
    tone = jack_port_register (client, "tone", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    listen = jack_port_register (client, "listen", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_on_shutdown (client, shutdown, this);
    // Activation comes last, since the callback may run from then on and uses both ports.
    if (tone == nullptr || listen == nullptr || jack_set_process_callback (client, process, this) != 0 ||
        jack_activate (client) != 0)
    {
        jack_client_close (client);
        client = nullptr;
    }
}

JackToneClient::~JackToneClient()
{
    if (client != nullptr)
        jack_client_close (client);
}

bool JackToneClient::hasPort (const std::string& name) const
{
    return isOpen() && jack_port_by_name (client, name.c_str()) != nullptr;
}

bool JackToneClient::connect (const std::string& source, const std::string& destination) const
{
    return isOpen() && jack_connect (client, source.c_str(), destination.c_str()) == 0;
}

bool JackToneClient::isConnected (const std::string& port, const std::string& other) const
{
    // A closed client counts as not connected.
    const auto* found = isOpen() ? jack_port_by_name (client, port.c_str()) : nullptr;
    return found != nullptr && jack_port_connected_to (found, other.c_str()) != 0;
}

// Needs a client that opened successfully, as tone is null otherwise.
std::string JackToneClient::toneName() const { return jack_port_name (tone); }

std::string JackToneClient::listenName() const { return jack_port_name (listen); }

int JackToneClient::process (jack_nframes_t frames, void* self)
{
    auto& me = *static_cast<JackToneClient*> (self);
    auto* out = static_cast<float*> (jack_port_get_buffer (me.tone, frames));
    const auto* in = static_cast<const float*> (jack_port_get_buffer (me.listen, frames));

    double sum = 0.0;
    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        out[i] = amplitude * static_cast<float> (std::sin (me.phase));
        // Wrapping keeps the phase small, so precision does not fade over a long run.
        me.phase = std::fmod (me.phase + me.phaseStep, 2.0 * M_PI);
        sum += static_cast<double> (in[i]) * in[i];
    }
    const auto rms = frames > 0 ? static_cast<float> (std::sqrt (sum / frames)) : 0.0f;
    // The process thread is the only writer.
    if (rms > me.loudestRms.load (std::memory_order_relaxed))
        me.loudestRms.store (rms);
    return 0;
}

// Only sets the flag; closing the client is left to the destructor.
void JackToneClient::shutdown (void* self) { static_cast<JackToneClient*> (self)->serverGone.store (true); }
}   // namespace tarvo::test
