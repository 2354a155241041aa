#pragma once
// The program's message boxes drawn with Qt: Portuguese buttons, the caption as
// passed, the icon of the kind, modal and centred on the owner (the main window once
// it exists, else the active window). The core's ShowMessageBox reaches this through
// its handler; this layer knows nothing of the core. UI thread only; never throws.

#include <QString>

class QWidget;

enum class BoxKind { Question, Warning, Error, Information };
enum class BoxAnswer { Yes, No, Ok };

// Question: "Sim" / "Não", Esc or the close icon answer No. The other kinds: "OK".
BoxAnswer ShowQtMessageBox(const QString& message, const QString& caption, BoxKind kind);

// The window the boxes belong to; a null owner falls back to the active window.
// Held weakly: a destroyed owner is simply forgotten.
void SetMessageBoxOwner(QWidget* owner);
QWidget* MessageBoxOwner();
