#pragma once
// One update of an installation: ask the update service which version the customer
// must run (CheckUpdate), download its package and check the package's signature
// (DownloadUpdate), unpack it into the work folder (UnpackUpdate), put it over the
// program folder (ExeUpdate), and start the program again. Each step logs under its
// own title and reports to the UpdateView; a failed step, an exception inside one,
// or a stop request ends the run, and the outcome flags say which.
//
// DoUpdate runs on one (worker) thread; requestStop() may be called from any other.
// The accessors are read once DoUpdate has returned. Never throws out of DoUpdate.

#include "updater/UpdaterConfig.h"
#include "updater/UpdaterSwitches.h"

#include <QString>

#include <atomic>
#include <functional>

class UpdaterLog;
class UpdateView;

class UpdateRun final
{
public:
    static constexpr const char* kNewVersionFolder = "newVer";

    UpdateRun(const UpdaterSwitches& switches, const UpdaterConfig& config, const QString& tempFolder,
              UpdaterLog& log, UpdateView& view);

    // Asks the run to stop between steps or while downloading or unpacking. Once the
    // copy over the program folder has begun it goes to its end (or puts everything
    // back): the request is refused and false returned.
    bool requestStop();
    bool stopRequested() const { return m_phase.load() == kStopRequested; }

    void DoUpdate();
    bool CheckUpdate();
    bool DownloadUpdate(const QString& url, const QString& fileName);
    bool UnpackUpdate(const QString& folder, const QString& fileName);
    bool ExeUpdate(const QString& newVersionFolder, const QString& programFolder);

    // "version_" + the version with "_" for "." + ".zip".
    static QString PackageName(const QString& requiredVersion);

    QString requiredVersion() const { return m_requiredVersion; }
    QString urlToDownload() const { return m_urlToDownload; }
    QString urlRedirDest() const { return m_urlRedirDest; }
    int step() const { return m_step; }
    bool errorUpdate() const { return m_errorUpdate.load(); }
    bool cancelUpdate() const { return m_cancelUpdate.load(); }
    // The first failure's text, for the window's closing words.
    QString failure() const { return m_failure; }

    // How the program is started again (tests record it); true when it started.
    void setStartProgram(std::function<bool(const QString& program, const QString& folder)> start);
    // How long the copy waits by itself for the main program to end before it asks.
    void setProgramWaitMs(int ms) { m_programWaitMs = ms; }

private:
    // Logs the step's opening line, shows it and marks its step line as running.
    void startStep(const QString& title, const QString& text, int step);
    void fail(const QString& title, const QString& text);
    bool waitWhileRunning(const QString& program, const QString& question);
    void restartProgram();

    UpdaterSwitches m_switches;
    UpdaterConfig m_config;
    QString m_tempFolder;
    UpdaterLog& m_log;
    UpdateView& m_view;

    QString m_requiredVersion;
    QString m_urlToDownload;
    QString m_urlRedirDest;
    QString m_failure;
    int m_step = 0;
    int m_programWaitMs = 10000;
    // Running, stop requested, or copying (when a stop is no longer taken).
    enum Phase : int { kRunning, kStopRequested, kCopying };
    std::atomic<int> m_phase{kRunning};
    std::atomic<bool> m_errorUpdate{false};
    std::atomic<bool> m_cancelUpdate{false};
    std::function<bool(const QString&, const QString&)> m_startProgram;
};
