#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Turns SIGTERM and SIGINT into a call on the message thread. The handler only writes a byte into a
    pipe (async-signal-safe); the message loop watches the pipe's other end. Each signal's handler is
    installed with SA_RESETHAND, so a second signal while the first is being handled ends the process
    as it would without this class. */
class QuitSignal
{
public:
    explicit QuitSignal (std::function<void()> onSignal);
    ~QuitSignal();

    QuitSignal (const QuitSignal&) = delete;
    QuitSignal& operator= (const QuitSignal&) = delete;

private:
    void drain (int fd);

    std::function<void()> callback;
    int pipeFds[2] = { -1, -1 };
};
