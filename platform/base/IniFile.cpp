/*
 * Holds an ini file as a list of text lines and answers each query by scanning them, with no
 * parsed table beside it. Lookups go through findSection() and then findKey(), whose -1 for "not
 * found" passes from one to the other. Edits change single lines of the list and then save()
 * writes all of it, which is how comments, blank lines and order survive. After a failed save the
 * change stays in memory.
 */
#include "platform/base/IniFile.h"

#include "platform/base/TextDecoding.h"

#include <QFile>
#include <QSaveFile>

namespace {

// Text after the bracket is ignored and the name is trimmed: "[ Main ] x" gives "Main".
bool isSectionLine(const QString& line, QString* name = nullptr)
{
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')))
        return false;
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    if (name)
        *name = t.mid(1, close - 1).trimmed();
    return true;
}

// Comment marks count only at the start of a line. " Name = x=y " gives the key "Name" and the
// value "x=y"; a line with nothing before the "=" is no key line.
bool splitKeyLine(const QString& line, QString* key, QString* value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return false;
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = line.left(eq).trimmed();
    if (value)
        *value = line.mid(eq + 1).trimmed();
    return !key->isEmpty();
}

} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
    load();
}

bool IniFile::exists() const
{
    return QFile::exists(m_path);
}

bool IniFile::load()
{
    // Cleared before opening, so a file that cannot be read behaves as an empty one.
    m_lines.clear();
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QString text = DecodeText(f.readAll());
    // Pairs go first; replacing lone "\r" first would turn each "\r\n" into two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_lines = text.split(QLatin1Char('\n'));
    // A final line break leaves one empty piece. save() ends every line itself, so keeping that
    // piece would add a blank line on each load and save.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
    return true;
}

// The first match wins: when a section appears twice, keys in the second are not found, though
// sections() lists both.
int IniFile::findSection(const QString& section) const
{
    const QString wanted = section.trimmed();
    QString name;
    for (int i = 0; i < m_lines.size(); ++i)
        if (isSectionLine(m_lines[i], &name) && name.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int IniFile::findKey(int sectionLine, const QString& key) const
{
    if (sectionLine < 0)
        return -1;
    const QString wanted = key.trimmed();
    QString k;
    for (int i = sectionLine + 1; i < m_lines.size(); ++i) {
        if (isSectionLine(m_lines[i]))
            break;
        if (splitKeyLine(m_lines[i], &k, nullptr) && k.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool IniFile::sectionExists(const QString& section) const
{
    return findSection(section) >= 0;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return findKey(findSection(section), key) >= 0;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const int line = findKey(findSection(section), key);
    if (line < 0)
        return defaultValue;
    QString k, v;
    splitKeyLine(m_lines[line], &k, &v);
    return v;
}

// A missing key, an empty value and text that is no decimal integer all give the default.
int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    bool ok = false;
    const int v = readString(section, key).toInt(&ok);
    return ok ? v : defaultValue;
}

// The default serves only a missing key. A value that is there but is no integer, such as "true",
// reads as false; "2" reads as true.
bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    if (!valueExists(section, key))
        return defaultValue;
    return readInteger(section, key, 0) != 0;
}

QStringList IniFile::sections() const
{
    QStringList out;
    QString name;
    for (const QString& l : m_lines)
        if (isSectionLine(l, &name))
            out << name;
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    const int s = findSection(section);
    if (s < 0)
        return out;
    QString k;
    for (int i = s + 1; i < m_lines.size(); ++i) {
        if (isSectionLine(m_lines[i]))
            break;
        if (splitKeyLine(m_lines[i], &k, nullptr))
            out << k;
    }
    return out;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    // The whole line is rebuilt, so the key takes the caller's spelling and spacing around the old
    // "=" is lost.
    const QString entry = key.trimmed() + QLatin1Char('=') + value;
    int s = findSection(section);
    if (s < 0) {
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines << QString();
        m_lines << QLatin1Char('[') + section.trimmed() + QLatin1Char(']') << entry;
        return save();
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        m_lines[k] = entry;
        return save();
    }
    // Append after the section's last non-blank line.
    int insertAt = s + 1;
    // With the header at index 3, keys at 4 and 5 and a blank at 6, the entry goes in at 6, ahead
    // of the blank that separates the next section. A section without entries gets it right below
    // its header.
    for (int i = s + 1; i < m_lines.size() && !isSectionLine(m_lines[i]); ++i)
        if (!m_lines[i].trimmed().isEmpty())
            insertAt = i + 1;
    m_lines.insert(insertAt, entry);
    return save();
}

bool IniFile::eraseKey(const QString& section, const QString& key)
{
    const int k = findKey(findSection(section), key);
    // An absent key is already the wanted result, so the file is not rewritten.
    if (k < 0)
        return true;
    m_lines.removeAt(k);
    return save();
}

// Output is UTF-8 with "\r\n" whatever the file had when read. QSaveFile replaces the file only on
// commit, so a failed write leaves the old one whole.
bool IniFile::save() const
{
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray out;
    for (const QString& l : m_lines) {
        out += l.toUtf8();
        out += "\r\n";
    }
    f.write(out);
    return f.commit();
}
