#pragma once
// What the update run shows while it works: the progress line, the four step lines,
// the progress bar, and the copy step's questions. The run calls it on its own
// (worker) thread; an implementation hands the calls to the window (UpdateWorker
// does, through signals) or records them (tests). Implementations must not throw.

#include <QString>

enum class UpdateStepState { Waiting, Running, Done };

class UpdateView
{
public:
    virtual ~UpdateView() = default;

    virtual void progressText(const QString& text) = 0;
    // Steps 0..3: looking for the version, downloading, unpacking, updating.
    virtual void stepState(int step, UpdateStepState state) = 0;
    virtual void stepCaption(int step, const QString& caption) = 0;
    virtual void showProgressBar() = 0;
    virtual void progressBar(qint64 maximum, qint64 position) = 0;
    // A Yes/No question; true for Yes.
    virtual bool askRetry(const QString& question) = 0;
    // The error box of a file that could not be copied (its only button: Abort).
    virtual void showCopyError(const QString& text) = 0;
};
