#pragma once
// One running copy of a program per program folder: a lock file of our own
// ("<name>.lock" in the folder) held for the life of the object. A lock left by a
// process that died is taken over. UI thread; never throws.

#include <QLockFile>
#include <QString>

#include <memory>

class SingleInstanceLock final
{
public:
    // Locks ProgramDir()/<name>.lock unless `folder` names another folder.
    explicit SingleInstanceLock(const QString& name, const QString& folder = QString());
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this object holds the lock: no other copy runs.
    bool acquired() const { return m_acquired; }
    QString path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    bool m_acquired = false;
};

// The back office's start-up rule: false, after the box "O Tivra já está em
// execução!!! " captioned "Tivra", when another copy holds the lock.
bool CheckSingleInstance(const SingleInstanceLock& lock);
