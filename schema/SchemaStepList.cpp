/*
 * Turns tab-separated step lines into typed steps, keeping their order. load() reads each file and
 * hands its text to parse(), which looks up the step word in kKinds, splits the fields, then
 * checks their count and the names among them. A line that fails a check adds an entry to `errors`
 * and no step, and parsing goes on, so a caller must look at `errors` to know whether the list is
 * complete. builtIn() joins the compiled-in files into one list.
 */
#include "schema/SchemaStepList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

struct KindInfo {
    const char* word;
    SchemaStepKind kind;
    int minFields;
    int maxFields;
    // Which fields are single names (bit i = field i); column lists are checked apart.
    unsigned nameFields;
    // Bit i = field i again, here for fields holding several column names. FK has names 0b0101 and
    // lists 0b1010: fields 0 and 2 are single names, fields 1 and 3 are column lists.
    unsigned listFields;
};

// Field counts exclude the step word itself.
const KindInfo kKinds[] = {
    {"TABLE", SchemaStepKind::Table, 1, 1, 0b1, 0},
    {"FIELD", SchemaStepKind::Field, 3, 3, 0b011, 0},
    {"PK", SchemaStepKind::Pk, 2, 2, 0b01, 0b10},
    {"FK", SchemaStepKind::Fk, 4, 4, 0b0101, 0b1010},
    {"RENAME", SchemaStepKind::Rename, 3, 4, 0b0111, 0},
    {"MODIFY", SchemaStepKind::Modify, 3, 3, 0b011, 0},
    {"DROPNOTNULL", SchemaStepKind::DropNotNull, 2, 2, 0b11, 0},
    {"SETNOTNULL", SchemaStepKind::SetNotNull, 2, 2, 0b11, 0},
    {"SQL", SchemaStepKind::Sql, 1, 1, 0, 0},
    {"CALL", SchemaStepKind::Call, 1, 1, 0, 0},
};

// Names are placed unquoted into the DDL text, so only upper-case letters, digits, _ and $ pass,
// with a letter first and at most 63 characters.
bool isName(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    return s.size() <= 63 && re.match(s).hasMatch();
}

} // namespace

// Commas and white space separate alike, in runs of any length: "PSP_ID, POS_ID" gives PSP_ID and
// POS_ID. Text made of separators alone gives an empty list.
QStringList SplitColumnList(const QString& columns)
{
    static const QRegularExpression sep(QStringLiteral("[,\\s]+"));
    return columns.split(sep, Qt::SkipEmptyParts);
}

SchemaStepList SchemaStepList::parse(const QString& text, const QString& fileName)
{
    SchemaStepList out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const QString origin = QStringLiteral("%1:%2").arg(fileName).arg(i + 1);
        // Only a tab ends the step word. With a space instead, as in "TABLE X", the whole line
        // becomes the word and is reported as unknown.
        const int tab = line.indexOf(QLatin1Char('\t'));
        const QString word = (tab < 0 ? line : line.left(tab)).trimmed();
        const KindInfo* info = nullptr;
        for (const KindInfo& k : kKinds)
            if (word == QLatin1String(k.word))
                info = &k;
        if (!info) {
            out.errors << QStringLiteral("%1: unknown step \"%2\"").arg(origin, word);
            continue;
        }
        QStringList args;
        if (tab >= 0) {
            const QString rest = line.mid(tab + 1);
            if (info->maxFields == 1 && (info->kind == SchemaStepKind::Sql || info->kind == SchemaStepKind::Call)) {
                // A statement may hold tabs of its own.
                args << rest.trimmed();
            } else {
                // Runs of tabs count as one: no field of any step may be empty.
                for (const QString& f : rest.split(QLatin1Char('\t'), Qt::SkipEmptyParts))
                    if (!f.trimmed().isEmpty())
                        args << f.trimmed();
            }
        }
        // A SQL or CALL line with nothing but blanks after its tab has one empty argument by now.
        // Removing it brings the count to 0, so the check below rejects the line.
        args.removeAll(QString());
        if (args.size() < info->minFields || args.size() > info->maxFields) {
            out.errors << QStringLiteral("%1: %2 takes %3 field(s), found %4")
                              .arg(origin, word)
                              .arg(info->minFields == info->maxFields ? QString::number(info->minFields)
                                                                      : QStringLiteral("%1-%2").arg(info->minFields).arg(info->maxFields))
                              .arg(args.size());
            continue;
        }
        // Fields in neither mask pass unchecked, such as the type text of FIELD and MODIFY or the
        // optional fourth field of RENAME.
        QString bad;
        for (int f = 0; f < args.size() && bad.isEmpty(); ++f) {
            if ((info->nameFields >> f) & 1u) {
                if (!isName(args[f]))
                    bad = args[f];
            } else if ((info->listFields >> f) & 1u) {
                const QStringList names = SplitColumnList(args[f]);
                if (names.isEmpty())
                    bad = args[f];
                for (const QString& n : names)
                    if (!isName(n))
                        bad = args[f];
            }
        }
        if (!bad.isEmpty()) {
            out.errors << QStringLiteral("%1: \"%2\" is not an upper-case name").arg(origin, bad);
            continue;
        }
        out.steps.append({info->kind, args, origin});
    }
    return out;
}

void SchemaStepList::append(const SchemaStepList& other)
{
    steps += other.steps;
    errors += other.errors;
}

// An unreadable file becomes an error entry and the remaining files are still loaded. Origins
// carry the bare file name, without its folder.
SchemaStepList SchemaStepList::load(const QStringList& files)
{
    SchemaStepList out;
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            out.errors << QStringLiteral("%1: cannot be read").arg(path);
            continue;
        }
        out.append(parse(QString::fromUtf8(f.readAll()), QFileInfo(path).fileName()));
    }
    return out;
}

QStringList SchemaStepList::stepFiles(const QStringList& folders)
{
    QList<QFileInfo> found;
    for (const QString& folder : folders)
        found += QDir(folder).entryInfoList({QStringLiteral("*.steps")}, QDir::Files);
    // Order follows the file name across all folders, not the folder first, so a name's prefix
    // decides when its steps run. The stable sort keeps files of equal name in the order their
    // folders were given.
    std::stable_sort(found.begin(), found.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    QStringList paths;
    for (const QFileInfo& fi : found)
        paths << fi.filePath();
    return paths;
}

// Loaded on the first call and kept for the life of the process. Read or parse failures stay in
// the returned list's `errors`.
const SchemaStepList& SchemaStepList::builtIn()
{
    // The base tables first, then the catalogue, then the base columns of tables the
    // catalogue creates.
    static const SchemaStepList list = load(QStringList{QStringLiteral(":/schema/base/00-base.steps")}
                                            + stepFiles({QStringLiteral(":/schema/catalogue")})
                                            + QStringList{QStringLiteral(":/schema/base/99-base.steps")});
    return list;
}
