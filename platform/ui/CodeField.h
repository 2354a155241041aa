#pragma once
// The code fields of the registrations and filters: they take only the digits 0-9
// (typing, pasting and dropping anything else is refused; Backspace, Delete and the
// cursor keys work) and F9 opens the field's search. Enter is left to the window's
// key preview (next control) and to the form's own look-up. And the text fields
// whose letters turn upper case as they are typed.

#include <functional>

class QLineEdit;

// Makes `edit` a code field. `onSearch` runs on F9 (may be empty). The filter is a
// child of the edit.
void InstallCodeField(QLineEdit* edit, std::function<void()> onSearch = {});

// Every letter typed into `edit` turns upper case, the cursor staying where it was.
void MakeUpperCase(QLineEdit* edit);
