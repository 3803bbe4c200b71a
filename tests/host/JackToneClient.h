#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>

namespace tarvo::test
{
/** A JACK client of the test's own on a named server: it plays a steady sine into its "tone" output and
    measures what reaches its "listen" input, so a test hears what another client passes on. */
class JackToneClient
{
public:
    static constexpr float amplitude = 0.5f;

    explicit JackToneClient (const std::string& server);
    ~JackToneClient();

    JackToneClient (const JackToneClient&) = delete;
    JackToneClient& operator= (const JackToneClient&) = delete;

    bool isOpen() const { return client != nullptr; }
    bool hasPort (const std::string& name) const;
    bool connect (const std::string& source, const std::string& destination) const;
    bool isConnected (const std::string& port, const std::string& other) const;

    std::string toneName() const;
    std::string listenName() const;

    /** The RMS of the last block the listen input received. */
    float getListenedRms() const { return listenedRms.load(); }

private:
    static int process (jack_nframes_t frames, void* self);

    jack_client_t* client = nullptr;
    jack_port_t* tone = nullptr;
    jack_port_t* listen = nullptr;
    double phase = 0.0, phaseStep = 0.0;
    std::atomic<float> listenedRms{ 0.0f };
};
}   // namespace tarvo::test
