/*
 * Emulates a SAT unit in memory: it is activated, takes sale and cancellation XML, checks it,
 * numbers and signs the resulting document and answers in '|'-separated fields. Each public method
 * takes the unit's lock and works on one State; the helpers take that State by reference and rely
 * on the lock being held. Most commands pass through run(), which consumes a configured fault,
 * runs the command's body and hands the answer to finish(), where it is kept under its session
 * number before any loss or garbling. A caller whose answer was lost can therefore ask for it
 * again with consultSession(). Sales need an activated unit and a configured software house, and a
 * cancellation needs the last sale still in the State.
 */
#include "platform/devices/sat/emulator/SatEmulatorUnit.h"

#include "platform/base/Money.h"
#include "platform/fiscal/AccessKey.h"
#include "platform/fiscal/CertificateStore.h"
#include "platform/fiscal/SigningCertificate.h"
#include "platform/fiscal/XmlSigner.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <openssl/evp.h>

#include <functional>
#include <mutex>
#include <optional>

// Setup lines, one `key=value` each:
//   reset                      back to a new unit (not activated, no CF-e, no faults)
//   serial=900004019  uf=35  emitterName=...  softwareHouseCnpj=...  signature=...
//   certificate=<pfx path>  certificatePassword=...   signs every CF-e
//   activationCode=...  cnpj=...                      an already activated unit
//   block=06006 .. 06009                              the unit blocked (sales refused)
//   clockOffsetSeconds=N                              the unit's clock moved
//   fault.<Command>=<code>[,count]   the next call(s) answer that return code
//   delayMs.<Command>=N[,count]      the next call(s) answer after N ms
//   lose.<Command>=1[,count]         the next call(s) do the work and answer nothing
//   garble.<Command>=1[,count]       the next call(s) answer unreadable text
// <Command> is AtivarSAT, EnviarDadosVenda, CancelarUltimaVenda, ConsultarSAT,
// ConsultarStatusOperacional or ConsultarNumeroSessao.

namespace {

// Counts answers, not distinct session numbers: the 101st answer pushes out the oldest, even if
// some share a number.
constexpr int kKeptSessions = 100;
// 1800 seconds, measured on the unit's own clock, so a clock offset set after a sale counts
// towards it.
constexpr qint64 kCancelWindowSeconds = 30 * 60;

// The element tree of a request, read by the unit itself.
struct Element {
    QString name;
    QMap<QString, QString> attributes;
    QString text;
    QList<Element> children;

    // The pointers lead into this element's own children, so they hold only while the tree lives
    // and is not changed. Matches come in document order, which the item numbering and the item
    // values rely on.
    QList<const Element*> all(const QString& child) const
    {
        QList<const Element*> out;
        for (const Element& e : children)
            if (e.name == child)
                out << &e;
        return out;
    }
    // Returns null when no child has the name. Callers that dereference the result at once do so
    // after checkLayout() has required the tag.
    const Element* first(const QString& child) const
    {
        for (const Element& e : children)
            if (e.name == child)
                return &e;
        return nullptr;
    }
    // A missing tag and an empty one both give empty text, so a caller that must tell them apart
    // needs first().
    QString value(const QString& child) const
    {
        const Element* e = first(child);
        return e ? e->text : QString();
    }
};

// Builds the tree with a stack: a start tag pushes an element, an end tag pops it and adds it to
// its parent, and the element popped last becomes the root. Children are attached only when
// complete, since they are stored by value. Returns nothing and fills *error, which must not be
// null, when the text is not well formed.
std::optional<Element> parseTree(const QByteArray& xml, QString* error)
{
    QXmlStreamReader r(xml);
    QList<Element> stack;
    std::optional<Element> root;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            Element e;
            // The local name only: a namespace prefix is dropped, so the layout tables and the
            // rebuilt document work with bare tag names.
            e.name = r.name().toString();
            for (const QXmlStreamAttribute& a : r.attributes())
                e.attributes.insert(a.name().toString(), a.value().toString());
            stack << e;
            break;
        }
        case QXmlStreamReader::Characters:
            // Indentation between tags is skipped, so a group does not pick up text of its own.
            // Text may arrive in several pieces, hence the appending.
            if (!stack.isEmpty() && !r.isWhitespace())
                stack.last().text += r.text().toString();
            break;
        case QXmlStreamReader::EndElement: {
            Element e = stack.takeLast();
            if (stack.isEmpty())
                root = e;
            else
                stack.last().children << e;
            break;
        }
        default:
            break;
        }
    }
    // Checked before the root, because an error after the closing root tag leaves a complete tree
    // that must still be refused.
    if (r.hasError()) {
        *error = QStringLiteral("XML mal formado: %1").arg(r.errorString());
        return std::nullopt;
    }
    if (!root)
        *error = QStringLiteral("XML vazio");
    return root;
}

// The layout tables: each group's tags with how often they may appear and in which
// layouts. A group of choices takes exactly one of them (dest: at most one).
struct TagRule {
    const char* tag;
    int min;
    int max;
    // Set for CEST and cAdmC in the sale table: a request that declares 0.08 may carry them, while
    // in one that declares 0.07 they count as unknown tags.
    bool only08 = false;
};
struct GroupRule {
    const char* group;
    QList<TagRule> tags;
    QList<const char*> choice; // exactly one of these (empty: no choice)
    // Also allows none of the options, as for a dest that names no buyer.
    bool choiceOptional = false;
};

// The rules are found by group name alone, wherever the group stands, so one name cannot have two
// meanings within a table. A new group needs a tag entry in its parent's row and a row of its own;
// a tag without a row, such as xProd, may not have children. The order of tags within a row is not
// checked against the request.
const QList<GroupRule>& saleLayout()
{
    static const QList<GroupRule> rules{
        {"CFe", {{"infCFe", 1, 1}}, {}},
        {"infCFe", {{"ide", 1, 1}, {"emit", 1, 1}, {"dest", 1, 1}, {"entrega", 0, 1}, {"det", 1, 500}, {"total", 1, 1},
                    {"pgto", 1, 1}, {"infAdic", 0, 1}}, {}},
        {"ide", {{"CNPJ", 1, 1}, {"signAC", 1, 1}, {"numeroCaixa", 1, 1}}, {}},
        {"emit", {{"CNPJ", 1, 1}, {"IE", 1, 1}, {"IM", 0, 1}, {"cRegTribISSQN", 0, 1}, {"indRatISSQN", 1, 1}}, {}},
        {"dest", {{"CNPJ", 0, 1}, {"CPF", 0, 1}, {"xNome", 0, 1}}, {"CNPJ", "CPF"}, true},
        {"entrega", {{"xLgr", 1, 1}, {"nro", 1, 1}, {"xCpl", 0, 1}, {"xBairro", 1, 1}, {"xMun", 1, 1}, {"UF", 1, 1}}, {}},
        {"det", {{"prod", 1, 1}, {"imposto", 1, 1}, {"infAdProd", 0, 1}}, {}},
        {"prod", {{"cProd", 1, 1}, {"cEAN", 0, 1}, {"xProd", 1, 1}, {"NCM", 0, 1}, {"CEST", 0, 1, true}, {"CFOP", 1, 1},
                  {"uCom", 1, 1}, {"qCom", 1, 1}, {"vUnCom", 1, 1}, {"indRegra", 1, 1}, {"vDesc", 0, 1},
                  {"vOutro", 0, 1}}, {}},
        {"imposto", {{"vItem12741", 0, 1}, {"ICMS", 0, 1}, {"PIS", 1, 1}, {"PISST", 0, 1}, {"COFINS", 1, 1},
                     {"COFINSST", 0, 1}, {"ISSQN", 0, 1}}, {}},
        {"ICMS", {{"ICMS00", 0, 1}, {"ICMS40", 0, 1}, {"ICMSSN102", 0, 1}, {"ICMSSN900", 0, 1}},
         {"ICMS00", "ICMS40", "ICMSSN102", "ICMSSN900"}},
        {"ICMS00", {{"Orig", 1, 1}, {"CST", 1, 1}, {"pICMS", 1, 1}}, {}},
        {"ICMS40", {{"Orig", 1, 1}, {"CST", 1, 1}}, {}},
        {"ICMSSN102", {{"Orig", 1, 1}, {"CSOSN", 1, 1}}, {}},
        {"ICMSSN900", {{"Orig", 1, 1}, {"CSOSN", 1, 1}, {"pICMS", 1, 1}}, {}},
        {"PIS", {{"PISAliq", 0, 1}, {"PISQtde", 0, 1}, {"PISNT", 0, 1}, {"PISSN", 0, 1}, {"PISOutr", 0, 1}},
         {"PISAliq", "PISQtde", "PISNT", "PISSN", "PISOutr"}},
        {"COFINS", {{"COFINSAliq", 0, 1}, {"COFINSQtde", 0, 1}, {"COFINSNT", 0, 1}, {"COFINSSN", 0, 1},
                    {"COFINSOutr", 0, 1}},
         {"COFINSAliq", "COFINSQtde", "COFINSNT", "COFINSSN", "COFINSOutr"}},
        {"PISAliq", {{"CST", 1, 1}, {"vBC", 1, 1}, {"pPIS", 1, 1}}, {}},
        {"PISOutr", {{"CST", 1, 1}, {"vBC", 1, 1}, {"pPIS", 1, 1}}, {}},
        {"PISQtde", {{"CST", 1, 1}, {"qBCProd", 1, 1}, {"vAliqProd", 1, 1}}, {}},
        {"PISNT", {{"CST", 1, 1}}, {}},
        {"PISSN", {{"CST", 1, 1}}, {}},
        {"COFINSAliq", {{"CST", 1, 1}, {"vBC", 1, 1}, {"pCOFINS", 1, 1}}, {}},
        {"COFINSOutr", {{"CST", 1, 1}, {"vBC", 1, 1}, {"pCOFINS", 1, 1}}, {}},
        {"COFINSQtde", {{"CST", 1, 1}, {"qBCProd", 1, 1}, {"vAliqProd", 1, 1}}, {}},
        {"COFINSNT", {{"CST", 1, 1}}, {}},
        {"COFINSSN", {{"CST", 1, 1}}, {}},
        {"total", {{"DescAcrEntr", 0, 1}, {"vCFeLei12741", 0, 1}}, {}},
        {"DescAcrEntr", {{"vDescSubtot", 0, 1}, {"vAcresSubtot", 0, 1}}, {"vDescSubtot", "vAcresSubtot"}},
        {"pgto", {{"MP", 1, 10}}, {}},
        {"MP", {{"cMP", 1, 1}, {"vMP", 1, 1}, {"cAdmC", 0, 1, true}}, {}},
        {"infAdic", {{"infCpl", 0, 1}}, {}},
    };
    return rules;
}

// A cancellation carries little: emit and total must be present but empty, since the unit fills
// them from its own state and from the sale. This table has no 0.08-only tags.
const QList<GroupRule>& cancellationLayout()
{
    static const QList<GroupRule> rules{
        {"CFeCanc", {{"infCFe", 1, 1}}, {}},
        {"infCFe", {{"ide", 1, 1}, {"emit", 1, 1}, {"dest", 1, 1}, {"total", 1, 1}, {"infAdic", 0, 1}}, {}},
        {"ide", {{"CNPJ", 1, 1}, {"signAC", 1, 1}, {"numeroCaixa", 1, 1}}, {}},
        {"emit", {}, {}},
        {"dest", {{"CNPJ", 0, 1}, {"CPF", 0, 1}}, {"CNPJ", "CPF"}, true},
        {"total", {}, {}},
        {"infAdic", {{"infCpl", 0, 1}}, {}},
    };
    return rules;
}

const GroupRule* ruleFor(const QList<GroupRule>& layout, const QString& group)
{
    for (const GroupRule& g : layout)
        if (group == QLatin1String(g.group))
            return &g;
    return nullptr;
}

// Walks the tree against the layout; the first breach in words, empty when it fits.
QString checkLayout(const Element& e, const QList<GroupRule>& layout, bool layout08, const QString& path)
{
    // Without a row the element is a leaf, and only children make it a breach.
    const GroupRule* rule = ruleFor(layout, e.name);
    if (!rule)
        return e.children.isEmpty() ? QString() : QStringLiteral("grupo %1 não previsto").arg(path);
    // Unknown tags come first, then counts, then the choice, and only then the children's own
    // contents, so a breach in a group is reported ahead of those inside it. A CEST in an 0.07
    // request, for example, gives "tag CFe/infCFe/det/prod/CEST não permitida no leiaute".
    for (const Element& child : e.children) {
        bool known = false;
        for (const TagRule& t : rule->tags)
            if (child.name == QLatin1String(t.tag) && (!t.only08 || layout08))
                known = true;
        if (!known)
            return QStringLiteral("tag %1/%2 não permitida no leiaute").arg(path, child.name);
    }
    for (const TagRule& t : rule->tags) {
        // A tag of the newer layout cannot be demanded of an older request.
        if (t.only08 && !layout08)
            continue;
        const qsizetype n = e.all(QLatin1String(t.tag)).size();
        if (n < t.min)
            return QStringLiteral("tag %1/%2 obrigatória não informada").arg(path, QLatin1String(t.tag));
        if (n > t.max)
            return QStringLiteral("tag %1/%2 informada mais de %3 vez(es)").arg(path, QLatin1String(t.tag)).arg(t.max);
    }
    if (!rule->choice.isEmpty()) {
        int chosen = 0;
        // Counts occurrences over all the options: a dest with both CNPJ and CPF gives 2 and is
        // refused, while one with neither gives 0 and passes because its choice is optional.
        for (const char* c : rule->choice)
            chosen += int(e.all(QLatin1String(c)).size());
        if (chosen > 1 || (chosen == 0 && !rule->choiceOptional))
            return QStringLiteral("grupo %1 deve ter exatamente uma das opções").arg(path);
    }
    for (const Element& child : e.children) {
        // The path grows by one name per level, so the message shows where the breach lies. The
        // recursion stops at the first one found.
        const QString inner = checkLayout(child, layout, layout08, path + QLatin1Char('/') + child.name);
        if (!inner.isEmpty())
            return inner;
    }
    return QString();
}

// The length must match exactly: "001" passes for size 3, "1" and "0001" do not.
bool digits(const QString& s, int size)
{
    if (s.size() != size)
        return false;
    for (QChar c : s)
        if (!c.isDigit())
            return false;
    return true;
}

// Gives no value for empty text or text with a comma, so "1,50" is refused here whatever
// Money::parse would make of it. Callers decide whether no value means a refusal or zero.
std::optional<Money> amount(const QString& text)
{
    // The layout's decimals use a point and no thousands separator.
    if (text.isEmpty() || text.contains(QLatin1Char(',')))
        return std::nullopt;
    return Money::parse(text);
}

// What is configured for one command. The kinds combine in one entry and share a single count, so
// a call can be both delayed and lost.
struct Fault {
    QString code;
    int delayMs = 0;
    bool lose = false;
    bool garble = false;
    // Calls still to be affected. Each setup line for the command overwrites it: "fault.X=06099,3"
    // followed by "delayMs.X=500" leaves both in force for one call.
    int count = 0;
};

// One accepted sale. Cancellations are not added as entries of their own; they only set the flag
// on the sale.
struct Emitted {
    // The prefix is part of the stored key, so a cancellation must give it too, and status() cuts
    // it off.
    QString key; // "CFe" + digits
    QDateTime at;
    Money total;
    QString buyer;
    bool cancelled = false;
};

} // namespace

// All that the unit remembers between calls, in memory only. Its default values are those of a new
// unit, which is why a reset can simply assign a fresh State.
struct SatEmulatorUnit::State {
    QString serial = QStringLiteral("900004019");
    int stateCode = 35;
    QString emitterName = QStringLiteral("EMPRESA EMULADA");
    QString softwareHouseCnpj;
    QString signature;
    std::optional<SigningCertificate> certificate;
    bool activated = false;
    QString activationCode;
    QString cnpj;
    // The return code a blocked unit gives to sales; empty means not blocked.
    QString block;
    qint64 clockOffset = 0;
    // Shared by sales and cancellations, and moved on only after a document has been signed: a
    // sale numbered 1 and its cancellation numbered 2 leave 3 for the next sale.
    int nextNumber = 1;
    QList<Emitted> emitted;
    // Oldest first; a session number may occur more than once.
    QList<QPair<int, QByteArray>> sessions;
    QHash<QString, Fault> faults;

    // Local time plus the configured offset. Methods that issue a document read it once and reuse
    // the value, so key, date, time and timestamp agree.
    QDateTime now() const { return QDateTime::currentDateTime().addSecs(clockOffset); }

    // Appends without looking for the same session number; the lookup runs from the end, so the
    // newest answer wins.
    void keep(int session, const QByteArray& answer)
    {
        sessions.append({session, answer});
        while (sessions.size() > kKeptSessions)
            sessions.removeFirst();
    }
};

namespace {

// The layout for commands that carry no fiscal document: session, code, message and two SEFAZ
// fields, then the command's own. The SEFAZ fields stay in place when empty, so a consultation in
// session 123456 gives "123456|08000|SAT em operação||".
QByteArray answer(int session, const QString& code, const QString& message, const QString& sefazCode = {},
                  const QString& sefazMessage = {}, const QStringList& rest = {})
{
    QStringList f{QString::number(session), code, message, sefazCode, sefazMessage};
    f += rest;
    return f.join(QLatin1Char('|')).toUtf8();
}

// The layout for sales and cancellations, with one more field, "0000", after the return code. That
// moves the message to the fourth field and the command's own fields to the seventh onwards, so
// the two helpers are not interchangeable.
QByteArray documentAnswer(int session, const QString& code, const QString& message, const QString& sefazCode = {},
                          const QString& sefazMessage = {}, const QStringList& rest = {})
{
    QStringList f{QString::number(session), code, QStringLiteral("0000"), message, sefazCode, sefazMessage};
    f += rest;
    return f.join(QLatin1Char('|')).toUtf8();
}

// Leading zeros are kept because the digits are joined as text; the key depends on the fixed
// length.
QString randomDigits(int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'0' + int(QRandomGenerator::global()->bounded(10)));
    return s;
}

} // namespace

SatEmulatorUnit::SatEmulatorUnit() : d(std::make_unique<State>()) {}

SatEmulatorUnit::~SatEmulatorUnit() = default;

// Built on the first call and shared by every caller after it, so setup and the commands act on
// the same unit.
SatEmulatorUnit& TheSatEmulatorUnit()
{
    static SatEmulatorUnit unit;
    return unit;
}

// Applies the lines in order, directly to the State. A line that cannot be taken stops the work
// and returns false, but the lines before it stay in force. *error is filled only when the caller
// passed one.
bool SatEmulatorUnit::setup(const QString& lines, QString* error)
{
    std::lock_guard lock(m_mutex);
    QString certificatePath, certificatePassword;
    for (const QString& raw : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        // Only the first '=' separates, so a base64 value keeps its padding. A line without one is
        // a key with an empty value, which is how "reset" is written.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? line : line.left(eq).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
        const auto fail = [&] {
            if (error)
                *error = QStringLiteral("linha de configuração inválida: %1").arg(line);
            return false;
        };
        // Replaces the whole State: kept answers, issued sales, numbering, certificate and pending
        // faults go with it. In a batch of lines it therefore belongs before the settings that
        // should last.
        if (key == QLatin1String("reset")) {
            *d = State();
        } else if (key == QLatin1String("serial")) {
            d->serial = value;
        } else if (key == QLatin1String("uf")) {
            d->stateCode = value.toInt();
        } else if (key == QLatin1String("emitterName")) {
            d->emitterName = value;
        } else if (key == QLatin1String("softwareHouseCnpj")) {
            d->softwareHouseCnpj = value;
        } else if (key == QLatin1String("signature")) {
            d->signature = value;
        } else if (key == QLatin1String("certificate")) {
            certificatePath = value;
        } else if (key == QLatin1String("certificatePassword")) {
            certificatePassword = value;
        } else if (key == QLatin1String("activationCode")) {
            d->activationCode = value;
            // An empty code turns the unit back into one that is not activated.
            d->activated = !value.isEmpty();
        } else if (key == QLatin1String("cnpj")) {
            d->cnpj = value;
        } else if (key == QLatin1String("block")) {
            d->block = value;
        } else if (key == QLatin1String("clockOffsetSeconds")) {
            d->clockOffset = value.toLongLong();
        } else if (key.contains(QLatin1Char('.'))) {
            // The part before the first point is the kind, the rest the command. In
            // "fault.EnviarDadosVenda=06099,2" the kind is "fault", the value "06099" and the
            // count 2; without a comma the count is 1.
            const QString kind = key.section(QLatin1Char('.'), 0, 0);
            const QString command = key.section(QLatin1Char('.'), 1);
            const QString what = value.section(QLatin1Char(','), 0, 0);
            const int count = value.contains(QLatin1Char(',')) ? value.section(QLatin1Char(','), 1).toInt() : 1;
            Fault& f = d->faults[command];
            f.count = count;
            if (kind == QLatin1String("fault"))
                f.code = what;
            else if (kind == QLatin1String("delayMs"))
                f.delayMs = what.toInt();
            else if (kind == QLatin1String("lose"))
                f.lose = what == QLatin1String("1");
            else if (kind == QLatin1String("garble"))
                f.garble = what == QLatin1String("1");
            else
                return fail();
        } else {
            return fail();
        }
    }
    // Opened only after all lines are read, so path and password may come in either order. They
    // must come in the same call, though, because neither is stored in the State.
    if (!certificatePath.isEmpty()) {
        try {
            d->certificate = CertificateStore::openPkcs12(certificatePath, certificatePassword);
        } catch (const std::exception& e) {
            // A certificate that cannot be opened leaves the previous one in place, along with the
            // other settings just applied.
            if (error)
                *error = QString::fromUtf8(e.what());
            return false;
        }
    }
    return true;
}

namespace {

// The fault set for a command, consumed by one call.
std::optional<Fault> takeFault(QHash<QString, Fault>& faults, const char* command)
{
    // With a count of 2, the first call lowers it to 1 and the second removes the entry, so the
    // third call runs normally.
    auto it = faults.find(QLatin1String(command));
    if (it == faults.end() || it->count <= 0)
        return std::nullopt;
    // Copied first, because erasing the entry invalidates the iterator.
    Fault f = *it;
    if (--it->count <= 0)
        faults.erase(it);
    return f;
}

// Builds the reply that leaves the unit. The delay is only passed on in it, not waited for here,
// as the lock is still held.
SatEmulatorUnit::Reply finish(SatEmulatorUnit::State& s, const char* command, int session, QByteArray text,
                              const std::optional<Fault>& fault)
{
    // The intact answer is kept before the fault alters the reply. This is what lets a caller
    // recover a sale that was issued but whose answer never arrived.
    s.keep(session, text);
    SatEmulatorUnit::Reply r;
    r.text = text;
    if (fault) {
        r.delayMs = fault->delayMs;
        if (fault->lose)
            r.text.clear();
        // Comes after the loss, so a call with both set answers the garbled text.
        if (fault->garble)
            r.text = QByteArray("\x01\x7f#?") + QByteArray::number(session) + QByteArray("|xx");
    }
    (void)command;
    return r;
}

// A fault's return code answers before the command does anything.
std::optional<QByteArray> faultAnswer(const std::optional<Fault>& fault, int session, bool document)
{
    // A fault without a return code only delays, loses or garbles; the command itself must still
    // run.
    if (!fault || fault->code.isEmpty())
        return std::nullopt;
    const QString message = QStringLiteral("Resposta configurada no emulador");
    // The layout must suit the command, or the caller would read the message from the wrong field.
    return document ? documentAnswer(session, fault->code, message) : answer(session, fault->code, message);
}

// One command: a fault's return code answers before it runs; the answer is kept
// under its session and the fault's delay, loss or garbling applied.
SatEmulatorUnit::Reply run(SatEmulatorUnit::State& s, const char* command, int session, bool document,
                           const std::function<QByteArray()>& body)
{
    const std::optional<Fault> fault = takeFault(s.faults, command);
    // The body is skipped altogether here, so a configured code issues no document, uses no number
    // and activates nothing.
    if (auto f = faultAnswer(fault, session, document))
        return finish(s, command, session, *f, fault);
    return finish(s, command, session, body(), fault);
}

// The refusals of a unit that is not activated or got another activation code.
std::optional<QByteArray> refuseCode(const SatEmulatorUnit::State& s, int session, const QString& code,
                                     const char* notActivated, const char* wrongCode)
{
    if (!s.activated)
        return answer(session, QLatin1String(notActivated), QStringLiteral("SAT ainda não ativado"));
    if (code != s.activationCode)
        return answer(session, QLatin1String(wrongCode), QStringLiteral("Código de ativação inválido"));
    return std::nullopt;
}

} // namespace

// The checks run from the request's form to the unit's state, and the first that fails decides the
// answer. The three subcommands are treated alike. On a unit already active, the same code gives
// 04003 and another gives 04099; neither changes the stored code or CNPJ.
SatEmulatorUnit::Reply SatEmulatorUnit::activate(int session, int subCommand, const QString& code, const QString& cnpj,
                                                 int stateCode)
{
    std::lock_guard lock(m_mutex);
    return run(*d, "AtivarSAT", session, false, [&] {
        QByteArray text;
        if (subCommand != 1 && subCommand != 2 && subCommand != 3)
            text = answer(session, QStringLiteral("04099"), QStringLiteral("Erro desconhecido: subcomando %1").arg(subCommand));
        else if (code.size() < 8 || code.size() > 32)
            text = answer(session, QStringLiteral("04099"), QStringLiteral("Erro desconhecido: código de ativação fora do tamanho"));
        else if (!digits(cnpj, 14))
            text = answer(session, QStringLiteral("04002"), QStringLiteral("SEFAZ não reconhece este SAT (CNPJ inválido)"));
        else if (stateCode != d->stateCode)
            text = answer(session, QStringLiteral("04002"), QStringLiteral("SEFAZ não reconhece este SAT (UF %1)").arg(stateCode));
        else if (d->activated && code != d->activationCode)
            text = answer(session, QStringLiteral("04099"), QStringLiteral("Erro desconhecido: código de ativação não confere"));
        else if (d->activated)
            text = answer(session, QStringLiteral("04003"), QStringLiteral("SAT já ativado"));
        else {
            // From here on commands are checked against this code, and sales must carry this CNPJ
            // as the emitter's.
            d->activated = true;
            d->activationCode = code;
            d->cnpj = cnpj;
            // The extra empty string adds a sixth, empty field after the SEFAZ pair.
            text = answer(session, QStringLiteral("04000"), QStringLiteral("Ativado corretamente"), QString(), QString(),
                          {QStringLiteral("")});
        }
        return text;
    });
}

// Needs neither an activation code nor an activated unit, and also answers 08000 while the unit is
// blocked.
SatEmulatorUnit::Reply SatEmulatorUnit::consult(int session)
{
    std::lock_guard lock(m_mutex);
    return run(*d, "ConsultarSAT", session, false,
               [&] { return answer(session, QStringLiteral("08000"), QStringLiteral("SAT em operação")); });
}

// Answers with the unit's data after the five common fields. The position is the only thing that
// identifies a field, so one added or removed shifts all that follow.
SatEmulatorUnit::Reply SatEmulatorUnit::status(int session, const QString& code)
{
    std::lock_guard lock(m_mutex);
    return run(*d, "ConsultarStatusOperacional", session, false, [&] {
        if (auto refused = refuseCode(*d, session, code, "10099", "10001"))
            return *refused;
        const QDateTime now = d->now();
        // Bare digits without "CFe"; empty while nothing has been sold. A cancelled sale still
        // counts as the last one.
        const QString last = d->emitted.isEmpty() ? QString() : d->emitted.last().key.mid(3);
        const QString lastAt = d->emitted.isEmpty() ? QString() : d->emitted.last().at.toString(QStringLiteral("yyyyMMddHHmmss"));
        return answer(session, QStringLiteral("10000"), QStringLiteral("Resposta com Sucesso"), QString(), QString(),
                      {d->serial, QStringLiteral("DHCP"), QStringLiteral("127.0.0.1"), QStringLiteral("00:00:00:00:00:00"),
                       QStringLiteral("255.0.0.0"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"),
                       QStringLiteral("127.0.0.1"), QStringLiteral("CONECTADO"), QStringLiteral("ALTO"),
                       QStringLiteral("4 GB"), QStringLiteral("%1 KB").arg(d->emitted.size()),
                       now.toString(QStringLiteral("yyyyMMddHHmmss")), QStringLiteral("01.00.00"),
                       QStringLiteral("00.08"), last, last, last, lastAt, lastAt,
                       now.date().toString(QStringLiteral("yyyyMMdd")),
                       now.date().addYears(5).toString(QStringLiteral("yyyyMMdd")),
                       d->block.isEmpty() ? QStringLiteral("0") : QStringLiteral("1")});
    });
}

// Finds the answer kept for an earlier session, given in `asked`, and returns it unchanged, so it
// still carries the earlier session number and that command's layout. It does not go through
// run(), which would keep the result under the new session as well.
SatEmulatorUnit::Reply SatEmulatorUnit::consultSession(int session, const QString& code, int asked)
{
    std::lock_guard lock(m_mutex);
    const std::optional<Fault> fault = takeFault(d->faults, "ConsultarNumeroSessao");
    if (auto f = faultAnswer(fault, session, false))
        return finish(*d, "ConsultarNumeroSessao", session, *f, fault);
    QByteArray text;
    if (auto refused = refuseCode(*d, session, code, "11002", "11001"))
        text = *refused;
    else {
        // Searched from the newest, so when a session number was used twice the later answer is
        // returned.
        for (auto it = d->sessions.crbegin(); it != d->sessions.crend(); ++it) {
            if (it->first == asked) {
                text = it->second;
                break;
            }
        }
        // Covers both a number never used and one already pushed out of the kept answers.
        if (text.isEmpty())
            text = answer(session, QStringLiteral("11003"), QStringLiteral("Sessão não existe"));
    }
    // The consultation itself is not kept: asking again finds the first answer again.
    SatEmulatorUnit::Reply r;
    r.text = text;
    if (fault) {
        r.delayMs = fault->delayMs;
        if (fault->lose)
            r.text.clear();
    }
    return r;
}

namespace {

// Refusals common to sales and cancellations: activation code, link to the
// software house, blocks. `prefix` is "06" or "07".
std::optional<QByteArray> refuseUnit(const SatEmulatorUnit::State& s, int session, const QString& prefix,
                                     const QString& code, const Element& ide)
{
    // The two commands number the same refusals differently. Where a cancellation has no code of
    // its own for a case, it answers 07099.
    const bool sale = prefix == QLatin1String("06");
    if (!s.activated)
        return documentAnswer(session, sale ? QStringLiteral("06002") : QStringLiteral("07099"),
                              QStringLiteral("SAT ainda não ativado"));
    // The prefix completes the code: "06" gives 06001 and "07" gives 07001.
    if (code != s.activationCode)
        return documentAnswer(session, prefix + QStringLiteral("001"), QStringLiteral("Código de ativação inválido"));
    // A sale answers the configured code as it stands, a cancellation its counterpart: a unit
    // blocked with 06006 refuses sales with 06006 and cancellations with 07003. A code outside
    // this table gives 07099 for cancellations.
    if (!s.block.isEmpty()) {
        static const QHash<QString, QString> cancelBlocks{{QStringLiteral("06006"), QStringLiteral("07003")},
                                                          {QStringLiteral("06007"), QStringLiteral("07004")},
                                                          {QStringLiteral("06008"), QStringLiteral("07005")},
                                                          {QStringLiteral("06009"), QStringLiteral("07006")}};
        return documentAnswer(session, sale ? s.block : cancelBlocks.value(s.block, QStringLiteral("07099")),
                              QStringLiteral("SAT bloqueado"));
    }
    // Both values must have been set up. As they are not empty past this point, a request without
    // an ide group, passed in as an empty Element, fails the comparison below. Callers rely on
    // this when they later use ide without a null check.
    if (s.softwareHouseCnpj.isEmpty() || s.signature.isEmpty())
        return documentAnswer(session, sale ? QStringLiteral("06003") : QStringLiteral("07099"),
                              QStringLiteral("SAT não vinculado ao AC"));
    if (ide.value(QStringLiteral("CNPJ")) != s.softwareHouseCnpj || ide.value(QStringLiteral("signAC")) != s.signature)
        return documentAnswer(session, sale ? QStringLiteral("06004") : QStringLiteral("07099"),
                              QStringLiteral("Vinculação do AC não confere"));
    return std::nullopt;
}

// Takes two codes: the unit's return code and the SEFAZ code that says why. The reason ends up in
// the SEFAZ message field, after the fixed word.
QByteArray rejection(int session, const QString& code, const QString& sefazCode, const QString& why)
{
    return documentAnswer(session, code, QStringLiteral("Rejeição"), sefazCode, QStringLiteral("Rejeição: ") + why);
}

// The unit's own CF-e writer: the request's tags with what the unit fills around
// them, then signed.
class CfeBuilder
{
public:
    // Writes straight into *out, which must outlive the builder.
    explicit CfeBuilder(QByteArray* out) : w(out) {}
    QXmlStreamWriter w;

    // Repeats a part of the request with all its descendants. Attributes come out in name order
    // and text before children, since the tree does not record how text and child tags were
    // interleaved.
    void copy(const Element& e)
    {
        w.writeStartElement(e.name);
        for (auto it = e.attributes.cbegin(); it != e.attributes.cend(); ++it)
            w.writeAttribute(it.key(), it.value());
        if (!e.text.isEmpty())
            w.writeCharacters(e.text);
        for (const Element& c : e.children)
            copy(c);
        w.writeEndElement();
    }
    void text(const char* name, const QString& value) { w.writeTextElement(QLatin1String(name), value); }
};

// Without a certificate the document goes out unsigned, so sales work before one is configured.
// Errors from the signer pass through to signedDocumentAnswer().
QByteArray sign(const SatEmulatorUnit::State& s, const QByteArray& xml)
{
    if (!s.certificate)
        return xml;
    return XmlSigner(*s.certificate).sign(xml, QStringLiteral("infCFe"));
}

// Signs the QR code text with SHA-256 and the certificate's key, and returns base64. Without a
// certificate it is only the base64 of the text itself. A failed signature gives an empty string,
// not an error.
QString qrSignature(const SatEmulatorUnit::State& s, const QString& data)
{
    if (!s.certificate)
        return QString::fromLatin1(QByteArray(data.toUtf8()).toBase64());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    QByteArray sig;
    size_t len = 0;
    const QByteArray bytes = data.toUtf8();
    // The first EVP_DigestSign, with no buffer, asks for the largest possible length. The second
    // signs and sets the true length, to which the buffer is then cut.
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, s.certificate->privateKey()) == 1 &&
        EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size())) == 1) {
        sig.resize(qsizetype(len));
        if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                           reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size())) != 1)
            sig.clear();
        else
            sig.resize(qsizetype(len));
    }
    EVP_MD_CTX_free(ctx);
    return QString::fromLatin1(sig.toBase64());
}

// The answer carrying the signed document; the unknown-error code when signing fails
// (*signedOk false, nothing counted).
QByteArray signedDocumentAnswer(const SatEmulatorUnit::State& s, int session, const QString& okCode, const QString& failCode,
                                const QString& message, const QByteArray& xml, const QStringList& fields, bool* signedOk)
{
    QByteArray signedXml;
    try {
        signedXml = sign(s, xml);
    } catch (const std::exception& e) {
        *signedOk = false;
        return documentAnswer(session, failCode, QStringLiteral("Erro desconhecido: %1").arg(QString::fromUtf8(e.what())));
    }
    *signedOk = true;
    return documentAnswer(session, okCode, message, QString(), QString(),
                          QStringList{QString::fromLatin1(signedXml.toBase64())} + fields);
}

// Joins the state code (2 digits), year and month (4), CNPJ (14), "59" (2), serial (9), number (6)
// and cnf (6), 43 in all, and appends the check digit for 44. The widths hold only if the CNPJ has
// 14 digits and cnf 6, as neither is padded here. The "CFe" prefix is left to the callers.
QString newKey(const SatEmulatorUnit::State& s, const QDate& day, int number, const QString& cnf)
{
    const QString first43 = QStringLiteral("%1").arg(s.stateCode, 2, 10, QLatin1Char('0')) +
                            day.toString(QStringLiteral("yyMM")) + s.cnpj + QStringLiteral("59") +
                            s.serial.rightJustified(9, QLatin1Char('0')) +
                            QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0')) + cnf;
    return first43 + QString::number(AccessKey::checkDigit(first43));
}

} // namespace

// Checks the request from the outside in: size, XML, root, the unit's own refusals, layout
// version, layout, and then the values. Nothing in the State changes until the document has been
// signed, so a refused sale uses no number.
SatEmulatorUnit::Reply SatEmulatorUnit::sendSale(int session, const QString& code, const QByteArray& data)
{
    std::lock_guard lock(m_mutex);
    return run(*d, "EnviarDadosVenda", session, true, [&]() -> QByteArray {

        // 1,536,000 bytes are still accepted. Measured before parsing, so an oversized request is
        // refused without being read.
        if (data.size() > 1500 * 1024)
            return documentAnswer(session, QStringLiteral("06005"), QStringLiteral("Tamanho do CF-e-SAT superior a 1.500KB"));
        QString parseError;
        const std::optional<Element> root = parseTree(data, &parseError);
        if (!root)
            return rejection(session, QStringLiteral("06010"), QStringLiteral("1999"), parseError);
        if (root->name != QLatin1String("CFe") || !root->first(QStringLiteral("infCFe")))
            return rejection(session, QStringLiteral("06010"), QStringLiteral("1999"), QStringLiteral("raiz não é CFe/infCFe"));
        const Element& inf = *root->first(QStringLiteral("infCFe"));
        const Element* ideIn = inf.first(QStringLiteral("ide"));
        // Comes before the layout check, so a unit that is blocked or not activated says so even
        // when the request has other errors. The ide group may still be missing here.
        if (auto refused = refuseUnit(*d, session, QStringLiteral("06"), code, ideIn ? *ideIn : Element()))
            return *refused;

        // Decides which tags checkLayout() admits, and is written back into the document as its
        // version.
        const QString version = inf.attributes.value(QStringLiteral("versaoDadosEnt"));
        if (version != QLatin1String("0.07") && version != QLatin1String("0.08"))
            return rejection(session, QStringLiteral("06010"), QStringLiteral("1202"),
                                  QStringLiteral("versão do leiaute %1 não suportada").arg(version));
        // Past this point the required groups exist, which the direct dereferences of emit, det,
        // prod, total, pgto and dest below depend on.
        const QString breach = checkLayout(*root, saleLayout(), version == QLatin1String("0.08"), root->name);
        if (!breach.isEmpty())
            return rejection(session, QStringLiteral("06010"), QStringLiteral("1999"), breach);

        const Element& emitIn = *inf.first(QStringLiteral("emit"));
        // The emitter must be the taxpayer the unit was activated for; the issued document then
        // takes the CNPJ from the State.
        if (emitIn.value(QStringLiteral("CNPJ")) != d->cnpj)
            return rejection(session, QStringLiteral("06010"), QStringLiteral("1223"),
                                  QStringLiteral("CNPJ do emitente difere do CNPJ do contribuinte ativado"));
        if (!digits(ideIn->value(QStringLiteral("numeroCaixa")), 3))
            return rejection(session, QStringLiteral("06010"), QStringLiteral("1999"), QStringLiteral("numeroCaixa inválido"));

        // Items: the unit works out each product value and item value itself.
        struct ItemValues {
            Money product, item;
        };
        // One entry per det in document order. The writer below picks them by position, so both
        // loops must visit the items alike.
        QList<ItemValues> values;
        Money subtotal;
        int expected = 0;
        for (const Element* det : inf.all(QStringLiteral("det"))) {
            ++expected;
            // Items must be numbered 1, 2, 3 without gaps. A missing nItem reads as 0 and fails as
            // well.
            if (det->attributes.value(QStringLiteral("nItem")).toInt() != expected)
                return rejection(session, QStringLiteral("06010"), QStringLiteral("1999"),
                                      QStringLiteral("itens fora de sequência no item %1").arg(expected));
            const Element& prod = *det->first(QStringLiteral("prod"));
            const std::optional<Money> q = amount(prod.value(QStringLiteral("qCom")));
            const std::optional<Money> u = amount(prod.value(QStringLiteral("vUnCom")));
            const QString rule = prod.value(QStringLiteral("indRegra"));
            // The quantity must be above zero, while a unit price of zero is allowed.
            if (!q || !u || *q <= Money() || u->isNegative())
                return rejection(session, QStringLiteral("06010"), QStringLiteral("1999"),
                                      QStringLiteral("quantidade ou valor unitário inválido no item %1").arg(expected));
            if (rule != QLatin1String("A") && rule != QLatin1String("T"))
                return rejection(session, QStringLiteral("06010"), QStringLiteral("1999"),
                                      QStringLiteral("indRegra inválido no item %1").arg(expected));
            // Rounding to cents follows the item's own rule: a product of 3.345 becomes 3.35 with
            // "A" and 3.34 with "T".
            const Money product = q->mul(*u).rounded(2, rule == QLatin1String("A") ? Rounding::HalfUp : Rounding::Truncate);
            // A tag left out counts as zero. With a product of 10.00, a discount of 1.50 and 0.50
            // of other charges, the item comes to 9.00.
            const Money discount = amount(prod.value(QStringLiteral("vDesc"))).value_or(Money());
            const Money other = amount(prod.value(QStringLiteral("vOutro"))).value_or(Money());
            if (discount > product)
                return rejection(session, QStringLiteral("06010"), QStringLiteral("1999"),
                                      QStringLiteral("desconto maior que o valor do item %1").arg(expected));
            values << ItemValues{product, product - discount + other};
            subtotal += values.last().item;
        }
        const Element& total = *inf.first(QStringLiteral("total"));
        Money vCFe = subtotal;
        if (const Element* da = total.first(QStringLiteral("DescAcrEntr"))) {
            const Money desc = amount(da->value(QStringLiteral("vDescSubtot"))).value_or(Money());
            const Money acr = amount(da->value(QStringLiteral("vAcresSubtot"))).value_or(Money());
            // A discount equal to the subtotal is refused too, as it would leave nothing to pay.
            // The layout admits only one of the two tags, so a discount and a surcharge do not
            // occur together: a subtotal of 20.00 less 2.00 gives 18.00.
            if (desc >= subtotal)
                return rejection(session, QStringLiteral("06010"), QStringLiteral("1999"),
                                      QStringLiteral("desconto sobre o subtotal maior ou igual ao subtotal"));
            vCFe = subtotal - desc + acr;
        }
        Money paid, cash;
        for (const Element* mp : inf.first(QStringLiteral("pgto"))->all(QStringLiteral("MP"))) {
            static const QStringList means{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"), QStringLiteral("04"),
                                           QStringLiteral("05"), QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"),
                                           QStringLiteral("13"), QStringLiteral("99")};
            const QString c = mp->value(QStringLiteral("cMP"));
            const std::optional<Money> v = amount(mp->value(QStringLiteral("vMP")));
            if (!means.contains(c) || !v || *v <= Money())
                return rejection(session, QStringLiteral("06010"), QStringLiteral("1999"),
                                      QStringLiteral("meio de pagamento inválido (%1)").arg(c));
            paid += *v;
            // Cash is summed separately because only cash can give change.
            if (c == QLatin1String("01"))
                cash += *v;
        }
        if (paid < vCFe)
            return rejection(session, QStringLiteral("06010"), QStringLiteral("1772"),
                                  QStringLiteral("valor dos pagamentos (%1) inferior ao total do CF-e (%2)")
                                      .arg(paid.toPlain(2), vCFe.toPlain(2)));
        const Money change = paid - vCFe;
        // For a total of 18.00, a card payment of 20.00 is refused, since its change of 2.00
        // exceeds the 0.00 in cash. With 10.00 by card and 10.00 in cash, the same change is
        // accepted.
        if (change > cash)
            return rejection(session, QStringLiteral("06010"), QStringLiteral("1773"),
                                  QStringLiteral("troco (%1) maior que o pago em dinheiro").arg(change.toPlain(2)));

        // Accepted: number, key, the document.
        const QDateTime now = d->now();
        // Only read here; the counter moves on after signing.
        const int number = d->nextNumber;
        const QString cnf = randomDigits(6);
        const QString key = newKey(*d, now.date(), number, cnf);
        const Element* dest = inf.first(QStringLiteral("dest"));
        // The CNPJ is taken if there is one, otherwise the CPF. Both are empty for a buyer who is
        // not named, and the field then stays empty in the QR text and in the answer.
        const QString buyer = dest->value(QStringLiteral("CNPJ")).isEmpty() ? dest->value(QStringLiteral("CPF"))
                                                                             : dest->value(QStringLiteral("CNPJ"));
        const QString timestamp = now.toString(QStringLiteral("yyyyMMddHHmmss"));
        // The signed text is key, timestamp, total and buyer joined by '|', with the key as bare
        // digits.
        const QString qr = qrSignature(*d, QStringList{key, timestamp, vCFe.toPlain(2), buyer}.join(QLatin1Char('|')));

        QByteArray xml;
        {
            CfeBuilder b(&xml);
            b.w.writeStartElement(QStringLiteral("CFe"));
            b.w.writeStartElement(QStringLiteral("infCFe"));
            b.w.writeAttribute(QStringLiteral("Id"), QStringLiteral("CFe") + key);
            b.w.writeAttribute(QStringLiteral("versao"), version);
            b.w.writeAttribute(QStringLiteral("versaoDadosEnt"), version);
            b.w.writeAttribute(QStringLiteral("versaoSB"), QStringLiteral("010000"));
            b.w.writeStartElement(QStringLiteral("ide"));
            b.text("cUF", QString::number(d->stateCode));
            b.text("cNF", cnf);
            b.text("mod", QStringLiteral("59"));
            b.text("nserieSAT", d->serial);
            b.text("nCFe", QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0')));
            b.text("dEmi", now.toString(QStringLiteral("yyyyMMdd")));
            b.text("hEmi", now.toString(QStringLiteral("HHmmss")));
            // The key's last digit is its check digit.
            b.text("cDV", key.right(1));
            b.text("tpAmb", QStringLiteral("2"));
            b.text("CNPJ", ideIn->value(QStringLiteral("CNPJ")));
            b.text("signAC", ideIn->value(QStringLiteral("signAC")));
            b.text("assinaturaQRCODE", qr);
            b.text("numeroCaixa", ideIn->value(QStringLiteral("numeroCaixa")));
            b.w.writeEndElement();
            b.w.writeStartElement(QStringLiteral("emit"));
            b.text("CNPJ", d->cnpj);
            b.text("xNome", d->emitterName);
            b.text("IE", emitIn.value(QStringLiteral("IE")));
            b.text("cRegTrib", QStringLiteral("1"));
            b.text("indRatISSQN", emitIn.value(QStringLiteral("indRatISSQN")));
            b.w.writeEndElement();
            b.copy(*dest);
            if (const Element* entrega = inf.first(QStringLiteral("entrega")))
                b.copy(*entrega);
            int i = 0;
            for (const Element* det : inf.all(QStringLiteral("det"))) {
                b.w.writeStartElement(QStringLiteral("det"));
                b.w.writeAttribute(QStringLiteral("nItem"), det->attributes.value(QStringLiteral("nItem")));
                const Element& prod = *det->first(QStringLiteral("prod"));
                b.w.writeStartElement(QStringLiteral("prod"));
                for (const Element& c : prod.children) {
                    b.copy(c);
                    // The product value goes right after indRegra and the item value closes the
                    // group. Both are the unit's own results; the layout does not let the request
                    // bring them.
                    if (c.name == QLatin1String("indRegra")) {
                        b.text("vProd", values.at(i).product.toPlain(2));
                    }
                }
                b.text("vItem", values.at(i).item.toPlain(2));
                b.w.writeEndElement();
                b.copy(*det->first(QStringLiteral("imposto")));
                b.w.writeEndElement();
                ++i;
            }
            b.w.writeStartElement(QStringLiteral("total"));
            // Sums the product values before discounts and charges, so it can differ from vCFe.
            Money products;
            for (const ItemValues& v : values)
                products += v.product;
            b.w.writeStartElement(QStringLiteral("ICMSTot"));
            b.text("vProd", products.toPlain(2));
            b.w.writeEndElement();
            b.text("vCFe", vCFe.toPlain(2));
            // The request's DescAcrEntr and vCFeLei12741, where present, follow the unit's own
            // totals.
            for (const Element& c : total.children)
                b.copy(c);
            b.w.writeEndElement();
            b.w.writeStartElement(QStringLiteral("pgto"));
            for (const Element* mp : inf.first(QStringLiteral("pgto"))->all(QStringLiteral("MP")))
                b.copy(*mp);
            b.text("vTroco", change.toPlain(2));
            b.w.writeEndElement();
            if (const Element* adic = inf.first(QStringLiteral("infAdic")))
                b.copy(*adic);
            b.w.writeEndElement();
            b.w.writeEndElement();
        }
        bool emitted = false;
        const QByteArray text = signedDocumentAnswer(*d, session, QStringLiteral("06000"), QStringLiteral("06099"),
                                                     QStringLiteral("Emitido com sucesso + conteúdo notas."), xml,
                                                     {timestamp, QStringLiteral("CFe") + key, vCFe.toPlain(2), buyer, qr}, &emitted);
        // A failed signature answers 06099 and leaves the number free for the next sale. Once
        // recorded, this sale is the only one that can be cancelled.
        if (emitted) {
            ++d->nextNumber;
            d->emitted.append({QStringLiteral("CFe") + key, now, vCFe, buyer, false});
        }
        return text;
    });
}

// Cancels only the most recent sale, with the key given both as an argument and as chCanc in the
// XML. The cancellation is a document of its own, with its own number and key, while total and
// buyer come from the stored sale and not from the request.
SatEmulatorUnit::Reply SatEmulatorUnit::cancelLast(int session, const QString& code, const QString& key,
                                                   const QByteArray& data)
{
    std::lock_guard lock(m_mutex);
    return run(*d, "CancelarUltimaVenda", session, true, [&]() -> QByteArray {

        QString parseError;
        const std::optional<Element> root = parseTree(data, &parseError);
        if (!root)
            return rejection(session, QStringLiteral("07007"), QStringLiteral("1999"), parseError);
        const Element* inf = root->first(QStringLiteral("infCFe"));
        const Element* ide = inf ? inf->first(QStringLiteral("ide")) : nullptr;
        // A missing infCFe or ide leads to an empty Element, which refuseUnit() turns away. Past
        // this line both pointers are set.
        if (auto refused = refuseUnit(*d, session, QStringLiteral("07"), code, ide ? *ide : Element()))
            return *refused;
        const QString breach = checkLayout(*root, cancellationLayout(), false, root->name);
        if (root->name != QLatin1String("CFeCanc") || !breach.isEmpty())
            return rejection(session, QStringLiteral("07007"), QStringLiteral("1999"),
                                  breach.isEmpty() ? QStringLiteral("raiz não é CFeCanc") : breach);
        // Keys are compared with their "CFe" prefix. An older sale cannot be cancelled once a
        // newer one exists.
        if (d->emitted.isEmpty() || d->emitted.last().key != key || inf->attributes.value(QStringLiteral("chCanc")) != key)
            return documentAnswer(session, QStringLiteral("07002"), QStringLiteral("Cupom inválido"), QStringLiteral("1412"),
                                       QStringLiteral("Rejeição: a chave não é a do último CF-e emitido"));
        // A reference into the list, so that the flag set at the end reaches the stored sale. It
        // stays valid because nothing is added to the list in between.
        Emitted& last = d->emitted.last();
        const QDateTime now = d->now();
        // The sale remains last in the list after its cancellation, so a second attempt arrives
        // here and not at the key mismatch above.
        if (last.cancelled)
            return documentAnswer(session, QStringLiteral("07002"), QStringLiteral("Cupom inválido"), QStringLiteral("1218"),
                                       QStringLiteral("Rejeição: CF-e já cancelado"));
        // Exactly 30 minutes still passes. Moving the clock forward by 1860 seconds after a sale
        // is enough to be refused.
        if (last.at.secsTo(now) > kCancelWindowSeconds)
            return rejection(session, QStringLiteral("07007"), QStringLiteral("1454"),
                                  QStringLiteral("cancelamento fora do prazo de 30 minutos"));

        // Taken from the same sequence as sales.
        const int number = d->nextNumber;
        const QString cnf = randomDigits(6);
        const QString cancelKey = newKey(*d, now.date(), number, cnf);
        const QString timestamp = now.toString(QStringLiteral("yyyyMMddHHmmss"));
        const QString qr = qrSignature(*d, QStringList{cancelKey, timestamp, last.total.toPlain(2), last.buyer}.join(QLatin1Char('|')));
        QByteArray xml;
        {
            CfeBuilder b(&xml);
            b.w.writeStartElement(QStringLiteral("CFeCanc"));
            b.w.writeStartElement(QStringLiteral("infCFe"));
            b.w.writeAttribute(QStringLiteral("Id"), QStringLiteral("CFe") + cancelKey);
            b.w.writeAttribute(QStringLiteral("chCanc"), key);
            b.w.writeAttribute(QStringLiteral("versao"), QStringLiteral("0.07"));
            // Date and time of the cancelled sale; those inside ide below are the cancellation's
            // own.
            b.text("dEmi", last.at.toString(QStringLiteral("yyyyMMdd")));
            b.text("hEmi", last.at.toString(QStringLiteral("HHmmss")));
            b.w.writeStartElement(QStringLiteral("ide"));
            b.text("cUF", QString::number(d->stateCode));
            b.text("cNF", cnf);
            b.text("mod", QStringLiteral("59"));
            b.text("nserieSAT", d->serial);
            b.text("nCFe", QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0')));
            b.text("dEmi", now.toString(QStringLiteral("yyyyMMdd")));
            b.text("hEmi", now.toString(QStringLiteral("HHmmss")));
            b.text("cDV", cancelKey.right(1));
            b.text("CNPJ", ide->value(QStringLiteral("CNPJ")));
            b.text("signAC", ide->value(QStringLiteral("signAC")));
            b.text("assinaturaQRCODE", qr);
            b.text("numeroCaixa", ide->value(QStringLiteral("numeroCaixa")));
            b.w.writeEndElement();
            b.w.writeStartElement(QStringLiteral("emit"));
            b.text("CNPJ", d->cnpj);
            b.text("xNome", d->emitterName);
            b.w.writeEndElement();
            b.copy(*inf->first(QStringLiteral("dest")));
            b.w.writeStartElement(QStringLiteral("total"));
            // The total stored when the sale was issued, as the request's total group is required
            // to be empty.
            b.text("vCFe", last.total.toPlain(2));
            b.w.writeEndElement();
            b.w.writeEndElement();
            b.w.writeEndElement();
        }
        bool cancelled = false;
        const QByteArray text = signedDocumentAnswer(
            *d, session, QStringLiteral("07000"), QStringLiteral("07099"),
            QStringLiteral("Cupom cancelado com sucesso + conteúdo CF-e-SAT cancelado."), xml,
            {timestamp, QStringLiteral("CFe") + cancelKey, last.total.toPlain(2), last.buyer, qr}, &cancelled);
        // If signing fails, the sale stays uncancelled and the number unused, so the caller can
        // try again within the time limit.
        if (cancelled) {
            ++d->nextNumber;
            last.cancelled = true;
        }
        return text;
    });
}
