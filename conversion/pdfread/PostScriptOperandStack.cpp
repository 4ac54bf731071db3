/*
 * Implements the calculator's operand stack over a vector of tagged entries. Every push, typed or
 * copied, goes through PushEntry, which enforces kPostScriptStackLimit. Each typed pop checks the
 * kind of the top entry first and leaves the stack untouched on a mismatch, so the interpreter can
 * test operands without having to undo anything.
 */
#include "pdfread/PostScriptOperandStack.h"

#include "XException.h"
#include "pdfread/PostScriptProgram.h"

#include <algorithm>

void OperandStack::PushEntry(const OperandEntry &entry) {
    // Checked before the push, so the stack never holds more than kPostScriptStackLimit entries
    // and the throw leaves it as it was.
    if (Size() >= kPostScriptStackLimit)
        XThrow(kPostScriptStackOverflow);
    m_Entries.push_back(entry);
}

void OperandStack::PushReal(double value) {
    OperandEntry entry;
    entry.kind = kReal;
    entry.realValue = value;
    PushEntry(entry);
}

void OperandStack::PushInteger(int64_t value) {
    OperandEntry entry;
    entry.kind = kInteger;
    entry.integerValue = value;
    PushEntry(entry);
}

void OperandStack::PushBoolean(bool value) {
    OperandEntry entry;
    entry.kind = kBoolean;
    // Stored as 0 or 1 in a byte; PopBoolean reads any nonzero value as true.
    entry.booleanValue = value ? 1 : 0;
    PushEntry(entry);
}

bool OperandStack::PopNumber(double &value) {
    if (m_Entries.empty() || !IsNumber(m_Entries.back()))
        return false;
    const OperandEntry &top = m_Entries.back();
    // An integer becomes a double, so values above 2^53 in magnitude may round.
    value = top.kind == kInteger ? static_cast<double>(top.integerValue) : top.realValue;
    m_Entries.pop_back();
    return true;
}

bool OperandStack::PopInteger(int64_t &value) {
    if (!TopIsInteger())
        return false;
    value = m_Entries.back().integerValue;
    m_Entries.pop_back();
    return true;
}

bool OperandStack::PopBoolean(bool &value) {
    if (!TopIsBoolean())
        return false;
    value = m_Entries.back().booleanValue != 0;
    m_Entries.pop_back();
    return true;
}

void OperandStack::DropTop() {
    if (!m_Entries.empty())
        m_Entries.pop_back();
}

void OperandStack::Reverse() {
    std::reverse(m_Entries.begin(), m_Entries.end());
}

bool OperandStack::TopIsInteger() const {
    return !m_Entries.empty() && m_Entries.back().kind == kInteger;
}

bool OperandStack::TopIsReal() const {
    return !m_Entries.empty() && m_Entries.back().kind == kReal;
}

bool OperandStack::TopIsBoolean() const {
    return !m_Entries.empty() && m_Entries.back().kind == kBoolean;
}

bool OperandStack::TopTwoAreIntegers() const {
    return Size() >= 2 && Peek(0).kind == kInteger && Peek(1).kind == kInteger;
}

bool OperandStack::TopTwoAreNumbers() const {
    return Size() >= 2 && IsNumber(Peek(0)) && IsNumber(Peek(1));
}

bool OperandStack::TopTwoAreBooleans() const {
    return Size() >= 2 && Peek(0).kind == kBoolean && Peek(1).kind == kBoolean;
}
