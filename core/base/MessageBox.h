#pragma once
// The four message-box kinds every module talks to the user through. The boxes are
// drawn by whatever MessageBoxHandler is installed: the programs install the Qt one
// (platform/ui), tests install a recorder that scripts the answers. Without a
// handler (the schema library, command-line tools) nothing is shown: questions are
// answered No and the text goes to standard error. UI thread only; never throws.

#include <QString>

#include <functional>

// Dialog results, numbered as the standard modal results so stored values and
// callers comparing numbers keep their meaning.
enum MsgResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrYes = 6,
    mrNo = 7,
};

enum MsgKind : int {
    mkQuestion = 1,
    mkWarning = 2,
    mkError = 3,
    mkInformation = 4,
};

// Draws one box of a valid kind (1 to 4) and returns the button pressed.
using MessageBoxHandler = std::function<int(const QString& message, const QString& caption, int kind)>;

// Installs a handler; returns the previous one (so a test can restore it).
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Kind 1: Yes/No question; 2 warning, 3 error, 4 information (OK). Any other kind
// shows nothing and returns 0.
int ShowMessageBox(const QString& message, const QString& caption, int kind);

bool MsgConfirm(const QString& message);     // "CONFIRMA"; true only for Yes
void MsgWarning(const QString& message);     // "AVISO"
void MsgError(const QString& message);       // "ERRO"
void MsgInformation(const QString& message); // "INFORMAÇÃO"
