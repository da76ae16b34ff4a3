#pragma once

#include "foundation/error.h"
#include "foundation/ports.h"

namespace mondrivak::test {

// The portal token kept in memory, with a credential store that can refuse to store or remove.
class MemoryKeychain final : public KeychainPort {
public:
    // A copy: returning the member itself would move it out.
    QCoro::Task<std::optional<QString>> get() override {
        std::optional<QString> stored = token;
        co_return stored;
    }
    QCoro::Task<> set(QString value) override {
        if (failSet)
            throw Error(QStringLiteral("Portachiavi pieno"));
        token = value;
        co_return;
    }
    QCoro::Task<> remove() override {
        if (failRemove)
            throw Error(QStringLiteral("Portachiavi bloccato"));
        token.reset();
        co_return;
    }

    std::optional<QString> token;
    bool failSet = false;
    bool failRemove = false;
};

} // namespace mondrivak::test
