#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>

namespace tarvo::test
{
/** A JACK client of the test's own on a named server (never starting one): it plays a steady sine into
    its "tone" output and measures what reaches its "listen" input, so a test hears what another client
    passes on. */
class JackToneClient
{
public:
    static constexpr float amplitude = 0.5f;

    explicit JackToneClient (const std::string& server);
    ~JackToneClient();

    JackToneClient (const JackToneClient&) = delete;
    JackToneClient& operator= (const JackToneClient&) = delete;

    bool isOpen() const { return client != nullptr && ! serverGone.load(); }
    bool hasPort (const std::string& name) const;
    bool connect (const std::string& source, const std::string& destination) const;
    bool isConnected (const std::string& port, const std::string& other) const;

    std::string toneName() const;
    std::string listenName() const;

    /** The loudest block RMS the listen input has received so far: a block lost to an overrun under load
        does not hide what was heard before or after it. */
    float getLoudestListenedRms() const { return loudestRms.load(); }

private:
    static int process (jack_nframes_t frames, void* self);
    static void shutdown (void* self);

    jack_client_t* client = nullptr;
    jack_port_t* tone = nullptr;
    jack_port_t* listen = nullptr;
    double phase = 0.0, phaseStep = 0.0;
    std::atomic<float> loudestRms{ 0.0f };
    std::atomic<bool> serverGone{ false };
};
}   // namespace tarvo::test
