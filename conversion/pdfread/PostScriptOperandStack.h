// The operand stack of the PDF calculator: integers, reals and booleans, with the typed pops and the
// tests its operators make.
#pragma once

#include <cstdint>
#include <vector>

// The most entries the stack holds; a push beyond it ends the run with kPostScriptStackOverflow.
inline constexpr int64_t kPostScriptStackLimit = 1000;

struct OperandEntry {
    double realValue = 0;
    // 0 boolean, 1 integer, 2 real.
    int32_t kind = 0;
    int64_t integerValue = 0;
    uint8_t booleanValue = 0;
};

class OperandStack {
public:
    static constexpr int32_t kBoolean = 0;
    static constexpr int32_t kInteger = 1;
    static constexpr int32_t kReal = 2;

    OperandStack() { m_Entries.reserve(100); }

    void PushReal(double value);
    void PushInteger(int64_t value);
    void PushBoolean(bool value);
    void PushEntry(const OperandEntry &entry);
    // The top as a number (an integer as its value); false, with the stack unchanged, for a boolean or an
    // empty stack.
    bool PopNumber(double &value);
    // False, with the stack unchanged, unless the top is an integer.
    bool PopInteger(int64_t &value);
    bool PopBoolean(bool &value);
    void DropTop();
    void Reverse();
    void Clear() { m_Entries.clear(); }

    bool TopIsInteger() const;
    bool TopIsReal() const;
    bool TopIsBoolean() const;
    bool TopTwoAreIntegers() const;
    bool TopTwoAreNumbers() const;
    bool TopTwoAreBooleans() const;
    bool IsEmpty() const { return m_Entries.empty(); }
    bool HasFewerThan(int64_t count) const { return Size() < count; }
    int64_t Size() const { return static_cast<int64_t>(m_Entries.size()); }
    // The index of the top entry, -1 when empty.
    int64_t Top() const { return Size() - 1; }
    // Entry `depth` below the top (0 is the top); the caller checks the depth.
    const OperandEntry &Peek(int64_t depth) const { return m_Entries[m_Entries.size() - 1 - depth]; }
    // The top `count` entries, lowest first; the caller checks the count.
    OperandEntry *TopEntries(int64_t count) { return m_Entries.data() + (m_Entries.size() - count); }

private:
    bool IsNumber(const OperandEntry &entry) const { return entry.kind == kInteger || entry.kind == kReal; }

    std::vector<OperandEntry> m_Entries;
};
