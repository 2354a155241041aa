#pragma once
// Puts new files over a folder (a program folder) so that a process killed at any
// moment leaves something that the next start finishes or undoes. The new files are
// staged inside the folder's own swap folder (kSwapFolder + "/new", mirroring the
// folder), so nothing the folder holds is touched, nor any name of it taken, before
// the swap. The swap is announced by a journal, written whole before the first file
// moves; each target is then moved aside (kSwapFolder + "/old") and its staged file
// renamed into its place, and the journal goes only once every file stands. One
// process at a time swaps a folder: an exclusive lock on the folder, which ends with
// its holder. One thread per object; never throws.

#include <QString>
#include <QStringList>

#include <functional>

class FolderSwap final
{
public:
    static constexpr const char* kSwapFolder = ".tivra-swap";

    explicit FolderSwap(const QString& folder);
    ~FolderSwap();
    FolderSwap(const FolderSwap&) = delete;
    FolderSwap& operator=(const FolderSwap&) = delete;

    // Takes the folder's lock, waiting up to `waitMs`; false while another process
    // holds it (or the folder cannot be opened).
    bool lock(int waitMs = 0);

    // Where the file `relative` (to the folder) is staged; the caller makes its folder.
    QString stagedPath(const QString& relative) const;
    // True when `path` lies in the swap folder, which no new version may bring.
    bool isReserved(const QString& path) const;
    // Removes staging that never reached its swap. Refuses (false) while a journal
    // announces a swap.
    bool discardStaging(QString* error = nullptr);

    struct Plan {
        QStringList folders; // relative, parents first: made when missing, removed on an undo
        QStringList files;   // relative, each staged at stagedPath(); swapped in this order
    };
    // Needs the lock. True when every file of the plan stands in the folder (the swap
    // folder is gone). False: everything is put back as it was (the folders it made
    // removed), and *failedFile and *error name the file and the reason.
    bool swap(const Plan& plan, QString* failedFile, QString* error,
              const std::function<void(int swapped)>& progress = {});

    enum class Recovery {
        Nothing,          // no swap folder
        Busy,             // another process holds the folder (an update at work)
        StagingDiscarded, // staged files that never reached their swap were removed
        Finished,         // an interrupted swap was brought to its end
        Undone,           // an interrupted swap could not be finished and was undone
        Failed,           // neither: `error` says why, the swap folder stays for a look
    };
    struct RecoveryReport {
        Recovery what = Recovery::Nothing;
        int files = 0; // files of the interrupted swap
        QString error;
    };
    // At a program's start, before anything else: finishes or undoes what a swap of
    // `folder` cut short by a kill left.
    static RecoveryReport FinishInterrupted(const QString& folder);

private:
    QString swapPath(const char* name) const;
    bool writeJournal(const Plan& plan, QString* error) const;
    bool readJournal(Plan* plan, QString* error) const;
    bool rollForward(const Plan& plan, QString* failedFile, QString* error,
                     const std::function<void(int)>& progress) const;
    bool rollBack(const Plan& plan, QString* error) const;
    bool finish(QString* error) const;

    QString m_folder;
    int m_lockFd = -1;
};
