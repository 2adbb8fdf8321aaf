/*
 * Keeps named counters in a tree whose children are singly linked under their parent, finds a node
 * by a backslash-separated path and writes a tree as compact XML. A group becomes an element: its
 * value children are its attributes and its group children nest inside it. With changedOnly, only
 * values that report a change appear. Core_CDebugValueSafeLong holds an atomic count that it
 * compares with its default.
 */
#include "core/DebugValues.h"

#include <cstring>
#include <string>

#include "core/Format.h"
#include "core/StrFunc.h"
#include "core/StreamWriter.h"

namespace
{

bool EqualNoCase(const char* a, size_t aLength, const char* b)
{
    // The segment must match the whole of b, so "Rx" does not find "Rxq". A child without a name
    // never matches.
    return b != nullptr && Core_StrEqualN(a, aLength, b, std::strlen(b), false) == CORE_RESULT_OK;
}

CORE_RESULT WriteValueText(Core_CStreamWriter& writer, const Core_CDebugValueBase& node)
{
    char16_t buffer[64];
    // A null text from an override is written as an empty value.
    const char16_t* text = node.GetValueText(buffer, 64);
    if (text == nullptr)
        text = u"";
    return writer.WriteEscaped(text, std::char_traits<char16_t>::length(text), true);
}

CORE_RESULT WriteNameA(Core_CStreamWriter& writer, const char* name)
{
    return writer.WriteTextA(name != nullptr ? name : "");
}

} // namespace

Core_CDebugValueBase::Core_CDebugValueBase(Core_CDebugValueBase* parent, const char* name, bool keepOnReset,
                                           bool isValue)
    : m_parent(parent), m_name(name), m_keepOnReset(keepOnReset), m_isValue(isValue)
{
    // The node is pushed at the head of the list, so children are found and written newest first.
    if (m_parent != nullptr)
    {
        m_next = m_parent->m_firstChild;
        m_parent->m_firstChild = this;
    }
}

bool Core_CDebugValueBase::IsChanged() const
{
    return false;
}

const char16_t* Core_CDebugValueBase::GetValueText(char16_t* buffer, size_t size) const
{
    if (buffer == nullptr || size == 0)
        return u"";
    buffer[0] = 0;
    return buffer;
}

void Core_CDebugValueBase::Reset(bool recursive)
{
    if (!recursive)
        return;
    for (Core_CDebugValueBase* child = m_firstChild; child != nullptr; child = child->m_next)
        child->Reset(true);
}

Core_CDebugValueBase* Core_CDebugValueBase::Find(const char* path) const
{
    if (path == nullptr)
        return nullptr;
    // The path splits at its first backslash: "Net\Rx" looks for the child "Net" and asks it for
    // "Rx". Only the first child with a matching name is searched further; a later child with the
    // same name is never tried.
    const char* slash = std::strchr(path, '\\');
    size_t length = slash != nullptr ? static_cast<size_t>(slash - path) : std::strlen(path);
    for (Core_CDebugValueBase* child = m_firstChild; child != nullptr; child = child->m_next)
    {
        if (!EqualNoCase(path, length, child->m_name))
            continue;
        return slash != nullptr ? child->Find(slash + 1) : child;
    }
    return nullptr;
}

CORE_RESULT Core_CDebugValueBase::WriteXml(Core_CStreamWriter& writer, bool changedOnly) const
{
    // A value node asked directly writes itself as one element with a value attribute, whether or
    // not it has changed.
    if (m_isValue)
    {
        writer.WriteChar('<');
        WriteNameA(writer, m_name);
        writer.WriteTextA(" value=\"");
        WriteValueText(writer, *this);
        writer.WriteTextA("\" />");
        return CORE_RESULT_OK;
    }
    // A group without children is an empty element, and is left out entirely when only changes are
    // asked for.
    if (m_firstChild == nullptr)
    {
        if (!changedOnly)
        {
            writer.WriteChar('<');
            WriteNameA(writer, m_name);
            writer.WriteTextA(" />");
        }
        return CORE_RESULT_OK;
    }
    auto wanted = [changedOnly](const Core_CDebugValueBase* child) {
        return child->m_isValue && (!changedOnly || child->IsChanged());
    };
    bool anyWanted = false;
    bool anyGroup = false;
    for (const Core_CDebugValueBase* child = m_firstChild; child != nullptr; child = child->m_next)
    {
        anyWanted = anyWanted || wanted(child);
        anyGroup = anyGroup || !child->m_isValue;
    }
    // With changedOnly, a group is dropped only if it has neither a changed value nor any child
    // group. A child group keeps it even when that child writes nothing, which leaves an empty
    // pair of tags.
    if (!anyWanted && changedOnly && !anyGroup)
        return CORE_RESULT_OK;

    writer.WriteChar('<');
    WriteNameA(writer, m_name);
    if (anyWanted)
    {
        writer.WriteChar(' ');
        for (const Core_CDebugValueBase* child = m_firstChild; child != nullptr; child = child->m_next)
        {
            if (!wanted(child))
                continue;
            WriteNameA(writer, child->m_name);
            writer.WriteTextA("=\"");
            WriteValueText(writer, *child);
            // Each attribute is followed by a space, giving for example <Net rx="3" >.
            writer.WriteTextA("\" ");
        }
    }
    writer.WriteChar('>');
    for (const Core_CDebugValueBase* child = m_firstChild; child != nullptr; child = child->m_next)
        if (!child->m_isValue)
            child->WriteXml(writer, changedOnly);
    writer.WriteTextA("</");
    WriteNameA(writer, m_name);
    writer.WriteChar('>');
    // The writer's results are not checked, so this reports CORE_RESULT_OK even when writing
    // failed.
    return CORE_RESULT_OK;
}

Core_CDebugValueSafeLong::Core_CDebugValueSafeLong(Core_CDebugValueBase* parent, const char* name,
                                                   int32_t defaultValue, bool keepOnReset)
    : Core_CDebugValueBase(parent, name, keepOnReset, true), m_default(defaultValue), m_value(defaultValue)
{
}

bool Core_CDebugValueSafeLong::IsChanged() const
{
    return m_value.load() != m_default;
}

const char16_t* Core_CDebugValueSafeLong::GetValueText(char16_t* buffer, size_t size) const
{
    if (buffer == nullptr || size == 0)
        return u"ERROR";
    if (Core_SPrintfW(buffer, size, u"%ld", m_value.load()) < 0)
        return u"ERROR";
    return buffer;
}

void Core_CDebugValueSafeLong::Reset(bool recursive)
{
    // A value kept on reset stays as it is, but its children are still reset when recursive is
    // set.
    if (!KeepsOnReset())
        m_value.store(m_default);
    Core_CDebugValueBase::Reset(recursive);
}
