#pragma once
// Sets a provider's before-commit hook for one apply and clears it however the
// apply ends, so a hook never outlives the save it was made for. Not copyable.

#include "platform/dataset/SqlProvider.h"

class CommitHook final
{
public:
    CommitHook(SqlProvider* provider, SqlProvider::BeforeCommit hook) : m_provider(provider)
    {
        m_provider->SetBeforeCommit(std::move(hook));
    }
    ~CommitHook() { m_provider->SetBeforeCommit({}); }
    CommitHook(const CommitHook&) = delete;
    CommitHook& operator=(const CommitHook&) = delete;

private:
    SqlProvider* m_provider;
};
