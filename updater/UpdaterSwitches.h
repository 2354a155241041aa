#pragma once
// The updater's command line: each switch a word after "-" or "/", in any letter
// case, its value the next argument. Reading collects every complaint in order
// (errors that fail the start, notes that are only logged), so that the window can
// show and log all of them. Pure; never throws.

#include <QList>
#include <QString>
#include <QStringList>

struct UpdaterSwitches {
    QString updateServer;     // -updserver
    QString updateServerPort; // -updport, as typed
    int port = 0;             // the port as a number, when the start succeeded
    QString exeSoftCode;      // -softcode
    QString doc;              // -sdoc
    QString exeCurrentVersion; // -curver
    QString exePath;          // -path, without a trailing separator
    QString exeName;          // -exename
    bool runExe = true;       // -runexe

    struct Message {
        bool error = false; // an error fails the start; otherwise a logged note
        QString text;
        QString word; // the switch it is about
    };
    QList<Message> messages;

    bool ok() const;
};

// `arguments` without the program's own name.
UpdaterSwitches ReadUpdaterSwitches(const QStringList& arguments);

// The command line the updater takes, as one line.
QString UpdaterUsage();

// What a start whose switches fail tells in its one box: every error with the switch
// it is about (a missing port once, without its conversion error), then the usage
// line. Empty when the switches are fine.
QString StartRefusalText(const UpdaterSwitches& switches);

// "1", "0", "true", "false" in any case; other texts leave `fallback`.
bool ReadSwitchBool(const QString& text, bool fallback);
