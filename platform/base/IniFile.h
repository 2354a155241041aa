#pragma once
// Windows-style ini file: sections and keys compared without case, values taken raw
// (everything after the first "=", ";" included). Writing one key keeps every other
// line of the file as it was. A file that is not valid UTF-8 is read as Windows-1252.
// Not thread-safe; never throws (I/O failures come back as false).

#include <QString>
#include <QStringList>

class IniFile final
{
public:
    explicit IniFile(QString path);

    const QString& path() const { return m_path; }
    bool exists() const;

    // Reloads the file from disk; false when it cannot be read.
    bool load();

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // Changes the value in memory (adding section or key when missing) and writes the
    // whole file back; false when the file cannot be written.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool eraseKey(const QString& section, const QString& key);

private:
    int findSection(const QString& section) const;
    int findKey(int sectionLine, const QString& key) const;
    bool save() const;

    QString m_path;
    QStringList m_lines;
};
