/*
 * Binds the schema library at run time and forwards calls to its C functions. load() must succeed
 * first: it maps the file and resolves the five exports, and only a complete set is stored. The
 * upgrade steps then share one helper that encodes the database name and passes back the library's
 * own result code.
 */
#include "core/logon/ZafirantaLibrary.h"

#include "platform/base/ProgramDir.h"

#include <QFile>
#include <QLibrary>

ZafirantaLibrary::ZafirantaLibrary(QString path)
    : m_path(path.isEmpty() ? ProgramFile(QStringLiteral("libZafirantaDll.so")) : std::move(path))
{
}

ZafirantaLibrary::~ZafirantaLibrary()
{
    // QLibrary's destructor leaves the library mapped; that is the point.
    delete m_library;
}

bool ZafirantaLibrary::exists() const
{
    return QFile::exists(m_path);
}

bool ZafirantaLibrary::load(QString* error, QString* missingExport)
{
    if (loaded())
        return true;
    // The QLibrary object is kept after a failed load, so a later call tries again with it. The
    // hint must be set before load() to have any effect.
    if (!m_library) {
        m_library = new QLibrary(m_path);
        // A library that cannot resolve everything fails here, not half-way through an upgrade.
        m_library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    }
    if (!m_library->load()) {
        if (error)
            *error = m_library->errorString();
        return false;
    }
    auto resolve = [this, missingExport](const char* name) -> QFunctionPointer {
        QFunctionPointer f = m_library->resolve(name);
        // Keeps the first missing name only, provided the caller passes an empty string: with
        // DropProcedure and UpdateVersion both absent it reports "DropProcedure".
        if (!f && missingExport && missingExport->isEmpty())
            *missingExport = QString::fromLatin1(name);
        return f;
    };
    auto version = reinterpret_cast<VersionFn>(resolve("VersionDll"));
    auto drop = reinterpret_cast<ActionFn>(resolve("DropProcedure"));
    auto update = reinterpret_cast<ActionFn>(resolve("UpdateDataBaseZafiranta"));
    auto create = reinterpret_cast<ActionFn>(resolve("CreatedProcedure"));
    auto record = reinterpret_cast<ActionFn>(resolve("UpdateVersion"));
    // The pointers stay local until all five are known, so a failure here leaves the members
    // untouched.
    if (!version || !drop || !update || !create || !record) {
        if (error)
            *error = QStringLiteral("exportação ausente em ") + m_path;
        return false;
    }
    m_version = version;
    m_drop = drop;
    m_update = update;
    m_create = create;
    m_record = record;
    return true;
}

QString ZafirantaLibrary::VersionDll() const
{
    const char* v = m_version ? m_version() : nullptr;
    return v ? QString::fromLatin1(v) : QString();
}

int ZafirantaLibrary::call(ActionFn fn, const QString& database)
{
    // Before a successful load the pointer is null, and -1 is returned without calling anything.
    if (!fn)
        return -1;
    // The encoded bytes live in this local, so the pointer handed over is valid only until the
    // call returns.
    const QByteArray text = QFile::encodeName(database);
    return fn(text.constData());
}

int ZafirantaLibrary::DropProcedure(const QString& database) const
{
    return call(m_drop, database);
}

int ZafirantaLibrary::UpdateDataBaseZafiranta(const QString& database) const
{
    return call(m_update, database);
}

int ZafirantaLibrary::CreatedProcedure(const QString& database) const
{
    return call(m_create, database);
}

int ZafirantaLibrary::UpdateVersion(const QString& database) const
{
    return call(m_record, database);
}
