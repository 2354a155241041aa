#pragma once
// The one error of the services layer: a services-manager call that failed (no
// manager, refused log-in, an action the server ended with an error) or an action
// that did not run to its end. Carries the server's formatted message and its gds
// codes; never a password. Value type.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <vector>

class FbServiceError final : public std::exception
{
public:
    explicit FbServiceError(QString message, std::vector<std::int64_t> codes = {});

    const char* what() const noexcept override { return m_what.constData(); }
    const QString& message() const { return m_message; }
    const std::vector<std::int64_t>& codes() const { return m_codes; }
    bool hasCode(std::int64_t gdsCode) const;

private:
    QString m_message;
    std::vector<std::int64_t> m_codes;
    QByteArray m_what;
};
