/*
 * Issues and redeems one-time operator tokens through small files in the handover folder. Issuing
 * clears out stale proofs, stores the user and expiry under the token's SHA-256 digest as file
 * name, and returns the token itself, which is not stored. Redeeming computes the same digest to
 * find the file, so nothing but the files links the two sides, and both must use the same program
 * folder.
 */
#include "core/system/OperatorProof.h"

#include "core/base/DayLog.h"
#include "platform/base/ProgramDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace {

QString proofFolder()
{
    return ProgramDir() + QStringLiteral("/handover");
}

QString digestOf(const QString& token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A token is 32 random bytes written as lower-case hex, hence 64 characters. Anything else is
// refused before a file is looked for.
bool validToken(const QString& token)
{
    if (token.size() != 64)
        return false;
    for (const QChar c : token)
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return false;
    return true;
}

// "user expiry-in-ms-since-epoch"
bool readProof(const QString& path, int& userId, qint64& expiresMs)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // "7 1700000000000" splits into user 7 and an expiry in milliseconds; a file without exactly
    // two numbers is no proof.
    const QList<QByteArray> parts = f.readAll().trimmed().split(' ');
    if (parts.size() != 2)
        return false;
    bool ok1 = false, ok2 = false;
    userId = parts[0].toInt(&ok1);
    expiresMs = parts[1].toLongLong(&ok2);
    return ok1 && ok2;
}

void removeExpired(const QDir& dir, qint64 nowMs)
{
    for (const QString& name : dir.entryList(QDir::Files)) {
        int user = 0;
        qint64 expires = 0;
        const QString path = dir.filePath(name);
        // Files that cannot be read as a proof are removed as well, so half-written ones do not
        // pile up. A proof expiring at this very millisecond stays, in line with the check in
        // ConsumeOperatorProof.
        if (!readProof(path, user, expires) || expires < nowMs)
            QFile::remove(path);
    }
}

} // namespace

QString IssueOperatorProof(int userId, const QDateTime& now)
{
    QDir dir(proofFolder());
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        WriteLog(QStringLiteral("Erro ao criar a pasta de passagem do operador ") + dir.path());
        return QString();
    }
    // Set on each call, so a folder that already existed is narrowed too. The owner needs the
    // execute permission to reach files inside it.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    removeExpired(dir, now.toMSecsSinceEpoch());

    quint32 words[8];
    // Eight 32-bit words from the operating system's generator give the 32 bytes of the token.
    QRandomGenerator::system()->fillRange(words);
    const QString token = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
    QFile f(dir.filePath(digestOf(token)));
    // NewOnly makes opening fail if the file already exists, so an issued proof is never
    // overwritten.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        WriteLog(QStringLiteral("Erro ao gravar a passagem do operador: ") + f.errorString());
        return QString();
    }
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray body = QByteArray::number(userId) + ' ' +
                            QByteArray::number(now.addSecs(kOperatorProofSeconds).toMSecsSinceEpoch());
    // A short write removes the file and returns no token, so the caller never hands over a token
    // whose proof is incomplete.
    if (f.write(body) != body.size()) {
        f.close();
        f.remove();
        WriteLog(QStringLiteral("Erro ao gravar a passagem do operador: ") + f.errorString());
        return QString();
    }
    return token;
}

OperatorProofCheck ConsumeOperatorProof(const QString& token, int userId, const QDateTime& now)
{
    if (!validToken(token))
        return OperatorProofCheck::Missing;
    const QString path = QDir(proofFolder()).filePath(digestOf(token));
    int user = 0;
    qint64 expires = 0;
    if (!readProof(path, user, expires))
        return OperatorProofCheck::Missing;
    // Whoever removes the file holds the proof; a second reader finds nothing.
    if (!QFile::remove(path))
        return OperatorProofCheck::Missing;
    // Checked after the removal, so an expired proof or one for another user is used up by the
    // attempt as well.
    if (now.toMSecsSinceEpoch() > expires)
        return OperatorProofCheck::Expired;
    if (user != userId)
        return OperatorProofCheck::OtherUser;
    return OperatorProofCheck::Accepted;
}

QString TakeOperatorProofFromEnvironment()
{
    const QString token = qEnvironmentVariable(kOperatorProofVariable);
    qunsetenv(kOperatorProofVariable);
    return token;
}
