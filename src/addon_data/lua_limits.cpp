#include "addon_data/lua_limits.h"

#include "addon_data/texts.h"
#include "foundation/error.h"

#include <QHash>
#include <cmath>

namespace mondrivak {

namespace {

namespace texts = addonDataTexts;

// Walks a value in the order in which Lua 5.1's parser meets the writer's text, and fails at the
// first place where the parser would refuse it. What the parser does, for this text only:
// - the chunk takes one syntax level, every expression one more, a unary minus one more again;
// - a table constructor takes the next free register; a list item waits in the register after
//   the items before it until fifty are pending; a record member is stored at once;
// - a string (a key, bare or bracketed, or a value) is a constant when it is read; a number is a
//   constant when it is used; true and false are constants only when used as a record value
//   while the function has at most 256 constants, and otherwise go through a register;
// - a key or value whose constant index is past 255 goes through a register too.
// Past the 256th constant, a constant matters only as one of the first 256 or not, and by how
// many distinct ones there are. Unless asked to keep them all, the walk keeps only the first
// 256 and counts every later constant met, repeats included: a count above the distinct one that
// stays far below the limit for a real feed, and saves keeping megabytes of texts. It looks a
// constant up only where being among the first 256 could change a register: for a key, and for
// a record value when the registers are nearly used up. Should that count reach the limit, it
// throws Recount, and the walk must be made again keeping them all.
class LoadCheck {
public:
    struct Recount {};

    LoadCheck(int loaderLevels, bool keepAll)
        : m_loaderLevels(loaderLevels)
        , m_keepAll(keepAll) {}

    void chunk(const QString& globalName, const Value& value) {
        // The assignment target is a constant before its value is read.
        stringConstant(globalName);
        const int level = m_loaderLevels + 1;
        enterExpression(value, level + 1);
        if (value.isList() || value.isRecord()) {
            table(value, level + 1, 0);
            return;
        }
        if (value.isText())
            stringConstant(value.toText());
        else if (value.isNumber())
            numberConstant(value.toNumber());
        useRegister(0);
    }

private:
    void enterExpression(const Value& value, int level) const {
        const bool negative = value.isNumber() && value.toNumber() < 0;
        if (level + (negative ? 1 : 0) > lua51::maxSyntaxLevels)
            throw Error(texts::feedTooDeepForGame());
    }

    static void useRegister(int reg) {
        if (reg + 1 >= lua51::maxRegisters)
            throw Error(texts::feedTooDeepForGame());
    }

    void table(const Value& value, int level, int reg) {
        useRegister(reg);
        if (value.isList()) {
            const Value::List& items = value.toList();
            for (std::size_t i = 0; i < items.size(); ++i) {
                const int pending = int(i % lua51::listItemsPerFlush);
                listItem(items[i], level + 1, reg + 1 + pending);
            }
            return;
        }
        for (const auto& [key, member] : value.toRecord()) {
            if (member.isAbsent())
                continue;
            int valueReg = reg + 1;
            if (stringConstant(key) > lua51::maxDirectConstant)
                useRegister(valueReg++);
            recordValue(member, level + 1, valueReg);
        }
    }

    void listItem(const Value& item, int level, int reg) {
        enterExpression(item, level);
        if (item.isList() || item.isRecord()) {
            table(item, level, reg);
            return;
        }
        if (item.isText()) {
            if (counting())
                addConstant();
            else
                stringConstant(item.toText());
        } else if (item.isNumber()) {
            numberConstant(item.toNumber());
        }
        useRegister(reg);
    }

    void recordValue(const Value& value, int level, int reg) {
        enterExpression(value, level);
        switch (value.kind()) {
        case Value::Kind::List:
        case Value::Kind::Record:
            table(value, level, reg);
            return;
        case Value::Kind::Text: {
            const bool registerMatters = reg + 1 >= lua51::maxRegisters;
            const int index =
                counting() && !registerMatters ? addConstant() : stringConstant(value.toText());
            if (index > lua51::maxDirectConstant)
                useRegister(reg);
            return;
        }
        case Value::Kind::Number: {
            const bool direct = m_count <= lua51::maxDirectConstant;
            numberConstant(value.toNumber());
            if (!direct)
                useRegister(reg);
            return;
        }
        case Value::Kind::Boolean:
            if (m_count <= lua51::maxDirectConstant)
                booleanConstant(value.toBool());
            else
                useRegister(reg);
            return;
        case Value::Kind::Absent:
            return;
        }
    }

    int stringConstant(const QString& text) {
        const auto found = m_strings.constFind(text);
        if (found != m_strings.constEnd())
            return *found;
        const int index = addConstant();
        if (m_keepAll || index <= lua51::maxDirectConstant)
            m_strings.insert(text, index);
        return index;
    }

    // Whether constants are being counted rather than kept.
    bool counting() const { return !m_keepAll && m_count > lua51::maxDirectConstant; }

    // No instruction names a number by its index here, so past the first 256 it is only counted.
    void numberConstant(double n) {
        if (!std::isfinite(n))
            return;
        if (counting()) {
            addConstant();
            return;
        }
        // Both zeros are written as 0.
        const double key = n == 0 ? 0.0 : n;
        if (!m_numbers.contains(key))
            m_numbers.insert(key, addConstant());
    }

    void booleanConstant(bool b) {
        bool& present = b ? m_trueConstant : m_falseConstant;
        if (!present)
            addConstant();
        present = true;
    }

    int addConstant() {
        if (m_count >= lua51::maxConstants) {
            if (!m_keepAll)
                throw Recount();
            throw Error(texts::feedTooManyValuesForGame());
        }
        return m_count++;
    }

    int m_loaderLevels;
    bool m_keepAll;
    int m_count = 0;
    QHash<QString, int> m_strings;
    QHash<double, int> m_numbers;
    bool m_trueConstant = false;
    bool m_falseConstant = false;
};

} // namespace

void checkLuaLoads(const QString& globalName, const Value& value) {
    try {
        LoadCheck(luaLoaderLevels, false).chunk(globalName, value);
    } catch (const LoadCheck::Recount&) {
        LoadCheck(luaLoaderLevels, true).chunk(globalName, value);
    }
}

} // namespace mondrivak
