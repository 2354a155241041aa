#pragma once
// File and program helpers of the shared routines: opening a document or address,
// emptying a work folder, copying files, writing a key of the point of sale's ini
// file. UI thread; never throw (failures come back as the results below).

#include <QString>

// Opens a file or address with the desktop's default program. "X.exe" is the
// program X of the program folder, started without arguments; another executable
// file is started as it is. True when the program, or the desktop's opener, could be
// started (what the opener then does is not known here); false for an empty text
// too. Callers that only hand a file over may ignore it.
bool ExecuteFile(const QString& fileOrAddress);

// Deletes the "*.xml", "*.pdf", "*.TXT", "*.zip" and "*.fbk" files (any letter case)
// directly in the folder, not in its subfolders; a file that cannot be deleted stays
// without notice. False only when the folder exists but cannot be read as one.
bool ClearFolderFiles(const QString& folder);

// Copies files: the source may hold wildcards in its file name ("Backup/*.zip"); the
// destination is a folder (created when it ends with "/" or several files go there)
// or, for one file, the new file name (its folder created when missing). Existing
// files are replaced; folders are not copied. True when at least one file matched and
// every copy succeeded; otherwise `error` says what went wrong first.
bool CopyFilesShell(const QString& source, const QString& destination, QString* error = nullptr);

// Pelvan.ini in the program folder: only when the file exists and has the section,
// writes key = value there and returns the value read back from the file; otherwise
// returns an empty text and creates nothing.
QString WritePosIniValue(const QString& section, const QString& value, const QString& key);
