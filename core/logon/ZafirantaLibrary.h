#pragma once
// The schema library as the back office loads it: by file name from the program
// folder at run time, its version export looked up by name and its four action
// exports bound. Once loaded it stays loaded until the program ends (the library
// keeps nothing between calls, and unloading code that may still be referenced by
// a static destructor buys nothing). UI thread only: the calls must not overlap.
// Never throws.

#include <QString>

class QLibrary;

class ZafirantaLibrary final
{
public:
    // The library file (by default ProgramFile("libZafirantaDll.so")).
    explicit ZafirantaLibrary(QString path = QString());
    ~ZafirantaLibrary();
    ZafirantaLibrary(const ZafirantaLibrary&) = delete;
    ZafirantaLibrary& operator=(const ZafirantaLibrary&) = delete;

    const QString& path() const { return m_path; }
    bool exists() const;
    // Loads the file and binds the exports. False when the file does not load;
    // `missingExport` names an export the loaded file lacks (then also false).
    bool load(QString* error = nullptr, QString* missingExport = nullptr);
    bool loaded() const { return m_version != nullptr; }

    // Valid only after a successful load().
    QString VersionDll() const;
    // Each answers 0 (done) or -1.
    int DropProcedure(const QString& database) const;
    int UpdateDataBaseZafiranta(const QString& database) const;
    int CreatedProcedure(const QString& database) const;
    int UpdateVersion(const QString& database) const;

private:
    using VersionFn = const char* (*)();
    using ActionFn = int (*)(const char*);
    static int call(ActionFn fn, const QString& database);

    QString m_path;
    QLibrary* m_library = nullptr;
    VersionFn m_version = nullptr;
    ActionFn m_drop = nullptr;
    ActionFn m_update = nullptr;
    ActionFn m_create = nullptr;
    ActionFn m_record = nullptr;
};
