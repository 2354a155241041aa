#pragma once
// Puts a new version's tree over the program folder without ever leaving it half
// updated. Every file is first staged in the folder's own swap folder (FolderSwap),
// so a full disk or an unreadable source fails before anything was replaced and no
// name of the program folder is taken; then the files are swapped in under a journal
// that the next start of any program finishes or undoes should this process be
// killed. Any failure puts the old files back and removes the new ones and the
// folders this copy created. Runs on the caller's thread; never throws.

#include <QList>
#include <QString>

#include <functional>

class StagedCopy final
{
public:
    struct Entry {
        QString source;
        QString target;
        bool folder = false;
    };
    struct Hooks {
        // Before an entry is staged (folders: only when they are missing).
        std::function<void(const Entry& entry, int index)> entryStarted;
        // Before a file is staged; the copy waits while it runs (running programs).
        std::function<void(const Entry& entry)> beforeFile;
        // After an entry is staged.
        std::function<void(int index)> entryDone;
        // While the staged files are swapped in: how many stand so far.
        std::function<void(int swapped)> swapped;
        // Lines worth logging about putting back and cleaning up.
        std::function<void(const QString& line)> note;
    };

    // Lists `sourceRoot` recursively, a folder before its contents, by name.
    StagedCopy(const QString& sourceRoot, const QString& targetRoot);

    const QList<Entry>& entries() const { return m_entries; }

    // The source tree is scratch: a file on the same file system as its target is
    // moved into its staged place rather than copied (the tree is used up).
    void setMoveSources(bool move) { m_moveSources = move; }

    // True when every file is in place. False: the program folder is as it was, and
    // *failed and *error name the entry and the reason.
    bool run(const Hooks& hooks, Entry* failed, QString* error);

private:
    void list(const QString& folder);

    bool m_moveSources = false;
    QString m_sourceRoot;
    QString m_targetRoot;
    QList<Entry> m_entries;
};
