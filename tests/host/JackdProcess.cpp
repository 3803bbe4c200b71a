/*
 * Runs a jackd with the dummy driver under a name of its own, holding a machine-wide file lock for
 * as long as the server lives. Without the lock no server is started.
 */
#include "host/JackdProcess.h"

#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace tarvo::test
{
namespace
{
int takeClientNameLock()
{
    // O_CLOEXEC keeps the descriptor out of started programs, where it would hold the lock beyond
    // this object's life.
    const auto fd = open ("/dev/shm/tarvo-test-jack-clients.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + JackdProcess::lockLimit;
    // Polls without blocking, so that the deadline can end the wait.
    while (flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            close (fd);
            return -1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return fd;
}
}   // namespace

JackdProcess::JackdProcess (const juce::File& folder)
    : name (uniqueName()), log (folder.getChildFile ("jackd-" + juce::String (name) + ".log")),
      lock (takeClientNameLock())
{
    if (lock < 0)
        return;
    process = std::make_unique<ChildProcess> (
        std::vector<std::string>{ "jackd", "--no-realtime", "--timeout", "60000", "-n", name, "-d", "dummy", "-r",
                                  "48000", "-p", "1024" },
        std::vector<std::string>{ "HOME=" + folder.getFullPathName().toStdString() }, log);
}

JackdProcess::~JackdProcess()
{
    if (process != nullptr && ! process->hasExited())
    {
        kill (process->getPid(), SIGTERM);
        process->waitForExit (std::chrono::seconds (60));
    }
    process = nullptr;
    // Closing the descriptor frees the lock, so it comes after the server's end.
    if (lock >= 0)
        close (lock);
}

std::string JackdProcess::uniqueName()
{
    std::random_device device;
    // The process id separates concurrent test programs, the random part servers within one.
    return "tarvo" + std::to_string (getpid()) + "-" + std::to_string (device() % 100000u);
}

bool JackdProcess::isInstalled() { return ! ChildProcess::findOnPath ("jackd").empty(); }
}   // namespace tarvo::test
