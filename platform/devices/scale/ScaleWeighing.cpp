#include "platform/devices/scale/ScaleWeighing.h"

#include "platform/devices/scale/ScaleError.h"
#include "platform/devices/scale/SerialScale.h"
#include "platform/devices/serial/DeviceCancel.h"

#include <chrono>
#include <thread>

namespace {

// true when the pause was cut short by a cancel.
bool pause(int ms, const DeviceCancel* cancel)
{
    if (ms <= 0)
        return cancel && cancel->isCancelled();
    if (cancel)
        return cancel->sleep(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return false;
}

} // namespace

ScaleWeighResult WeighOnScale(SerialScale& scale, const ScaleReadPlan& plan, const DeviceCancel* cancel,
                              const ScaleReadProgress& progress)
{
    ScaleWeighResult result;
    for (int attempt = 1; attempt <= plan.attempts; ++attempt) {
        if (attempt > 1 && result.last.status != ScaleStatus::NoAnswer && pause(plan.pauseMs, cancel)) {
            result.cancelled = true;
            return result;
        }
        try {
            result.last = scale.readWeight(plan.waitMs, cancel);
        } catch (const ScaleError& e) {
            result.error = e.message();
            return result;
        }
        result.attempts = attempt;
        if (progress)
            progress(attempt, plan.attempts, result.last);
        if (result.last.status == ScaleStatus::Cancelled) {
            result.cancelled = true;
            return result;
        }
        if (result.last.hasWeight()) {
            result.weight = result.last.weight;
            return result;
        }
    }
    return result;
}
