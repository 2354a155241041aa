#pragma once
// Stands in for the desktop's opener (xdg-open) while the object lives: PATH is set
// to a folder of the test's own holding a script of that name that writes each file
// it is asked to open on a line of a record file, or, with `present` false, to an
// empty folder, so no opener can be started at all. PATH comes back when the object
// goes. Header only; one at a time.

#include "platform/testsupport/TestEnv.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstdlib>

class FakeDesktopOpener final
{
public:
    explicit FakeDesktopOpener(bool present = true)
        : m_dir(TestEnv::newDir(QStringLiteral("desktop-opener")))
        , m_record(m_dir + QStringLiteral("/opened.txt"))
        , m_path(qgetenv("PATH"))
    {
        if (present) {
            QFile script(m_dir + QStringLiteral("/xdg-open"));
            script.open(QIODevice::WriteOnly);
            script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(m_record) + "'\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        ::setenv("PATH", QFile::encodeName(m_dir).constData(), 1);
    }
    ~FakeDesktopOpener() { ::setenv("PATH", m_path.constData(), 1); }
    FakeDesktopOpener(const FakeDesktopOpener&) = delete;
    FakeDesktopOpener& operator=(const FakeDesktopOpener&) = delete;

    // The files handed to the opener so far, once `count` of them arrived (the opener
    // runs detached) or after five seconds.
    QStringList opened(int count = 1) const
    {
        QDeadlineTimer deadline(5000);
        QStringList lines;
        do {
            QFile f(m_record);
            if (f.open(QIODevice::ReadOnly))
                lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (lines.size() >= count)
                break;
            QThread::msleep(20);
        } while (!deadline.hasExpired());
        return lines;
    }

private:
    QString m_dir;
    QString m_record;
    QByteArray m_path;
};
