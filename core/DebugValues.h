// Named counters kept in a tree for inspection, written out as compact XML.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/Result.h"

class Core_CStreamWriter;

class Core_CDebugValueBase
{
public:
    // Links the node in as parent's first child, so children list newest first. name is
    // not copied and must outlive the node. A node never leaves its parent's list: a tree
    // is destroyed as a whole.
    Core_CDebugValueBase(Core_CDebugValueBase* parent, const char* name, bool keepOnReset = false,
                         bool isValue = false);
    Core_CDebugValueBase(const Core_CDebugValueBase&) = delete;
    Core_CDebugValueBase& operator=(const Core_CDebugValueBase&) = delete;

    virtual bool IsChanged() const;
    // The text to show in buffer (size in characters); returns buffer.
    virtual const char16_t* GetValueText(char16_t* buffer, size_t size) const;
    virtual void Reset(bool recursive);

    Core_CDebugValueBase* GetParent() const { return m_parent; }
    Core_CDebugValueBase* GetNext() const { return m_next; }
    Core_CDebugValueBase* GetFirstChild() const { return m_firstChild; }
    const char* GetName() const { return m_name; }
    bool IsValue() const { return m_isValue; }
    bool KeepsOnReset() const { return m_keepOnReset; }

    // Descendant by a path of names separated by '\' below this node, ignoring case.
    Core_CDebugValueBase* Find(const char* path) const;
    CORE_RESULT WriteXml(Core_CStreamWriter& writer, bool changedOnly) const;

    // Not virtual: a tree is destroyed as a whole, each node by its own type.
    ~Core_CDebugValueBase() = default;

private:
    Core_CDebugValueBase* m_parent;
    Core_CDebugValueBase* m_next = nullptr;
    Core_CDebugValueBase* m_firstChild = nullptr;
    const char* m_name;
    bool m_keepOnReset;
    bool m_isValue;
};

class Core_CDebugValueSafeLong : public Core_CDebugValueBase
{
public:
    Core_CDebugValueSafeLong(Core_CDebugValueBase* parent, const char* name, int32_t defaultValue = 0,
                             bool keepOnReset = false);
    ~Core_CDebugValueSafeLong() = default;

    int32_t Increment() { return m_value.fetch_add(1) + 1; }
    int32_t Decrement() { return m_value.fetch_sub(1) - 1; }
    int32_t GetValue() const { return m_value.load(); }
    int32_t GetDefault() const { return m_default; }

    bool IsChanged() const override;
    const char16_t* GetValueText(char16_t* buffer, size_t size) const override;
    void Reset(bool recursive) override;

private:
    int32_t m_default;
    std::atomic<int32_t> m_value;
};

// A plain group node.
class Core_CDebugValueGroup : public Core_CDebugValueBase
{
public:
    Core_CDebugValueGroup(Core_CDebugValueBase* parent, const char* name, bool keepOnReset = false)
        : Core_CDebugValueBase(parent, name, keepOnReset, false)
    {
    }
    ~Core_CDebugValueGroup() = default;
};
