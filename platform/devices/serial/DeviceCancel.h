#pragma once
// A cancel request that a device wait can sleep on: cancel() from any thread wakes
// every wait that watches waitHandle() at once, so a read is never polled in time
// slices to notice it. Stays cancelled until reset(). Owned by whoever starts the
// work it stops; thread-safe; nothing here throws once constructed (the
// constructor throws std::system_error when the system has no descriptor left).

#include <atomic>

class DeviceCancel final
{
public:
    DeviceCancel();
    ~DeviceCancel();
    DeviceCancel(const DeviceCancel&) = delete;
    DeviceCancel& operator=(const DeviceCancel&) = delete;

    void cancel();
    void reset();
    bool isCancelled() const { return m_cancelled.load(); }
    // Sleeps up to `ms`; true as soon as (or when already) cancelled.
    bool sleep(int ms) const;
    // Readable while cancelled (an eventfd), for poll().
    int waitHandle() const { return m_fd; }

private:
    int m_fd = -1;
    std::atomic<bool> m_cancelled{false};
};
