#pragma once
// Report variables: texts of a report hold references $(name) and $(name:mask) that a data
// provider replaces by the variable's text form or its formatted value. Names are
// case-insensitive; a provider passes names it does not hold to its parent (not owned).
//
// Expansion is bounded: it resumes after each inserted text (a value that holds a reference is
// not expanded again, so a variable referring to itself cannot loop), nested references are
// followed at most REPORT_MAX_EXPAND_DEPTH deep, at most REPORT_MAX_LOOKUPS references are looked
// up for one text (found or not, nested ones included), at most REPORT_MAX_EXPAND_WORK
// characters are scanned, copied or moved for one text (a lookup can cost a scan of the whole
// text: counting lookups alone does not bound the work), and a result never grows past
// REPORT_MAX_EXPANDED_LENGTH characters (a replacement that would pass it is not made). Where a
// budget runs out, the rest of the text stays as it stands.
//
// Threads: providers are used on the user-interface thread only.

#include <cstdint>

#include "core/Map.h"
#include "core/TString.h"
#include "core/VarValue.h"

inline constexpr int REPORT_MAX_EXPAND_DEPTH = 8;
inline constexpr int REPORT_MAX_LOOKUPS = 1000;
inline constexpr size_t REPORT_MAX_EXPANDED_LENGTH = 32766;
inline constexpr int64_t REPORT_MAX_EXPAND_WORK = 1 << 20;

// The variables the engine sets.
inline constexpr const char16_t* REPORT_VAR_NUMPAGES = u"NumPages";
inline constexpr const char16_t* REPORT_VAR_PRINTTIME = u"PrintTime";
inline constexpr const char16_t* REPORT_VAR_PAGENUM = u"PageNum";
inline constexpr const char16_t* REPORT_VAR_RECORDCOUNT = u"RecordCount";
inline constexpr const char16_t* REPORT_VAR_FILTER = u"Filter";

// A source of records for template sections. Implementations live with the template engine.
class Report_CRecordSet
{
public:
    virtual ~Report_CRecordSet() = default;
    virtual uint32_t GetRecordCount() = 0;
    virtual void MoveFirst() = 0;
    virtual void MoveNext() = 0;
    virtual bool IsEOF() = 0;
    // The current record's field; false when there is no such field or no current record.
    virtual bool GetField(const tstring& name, Core_CVarValue& value) = 0;
};

class Report_CDataProvider
{
public:
    explicit Report_CDataProvider(Report_CDataProvider* pParent = nullptr);
    virtual ~Report_CDataProvider() = default;
    Report_CDataProvider(const Report_CDataProvider& other);
    Report_CDataProvider& operator=(const Report_CDataProvider& other);

    // Own variables first, then the parent's; false when nobody knows the name.
    virtual bool GetVariable(const tstring& name, Core_CVarValue& value);
    // Null in the base: no record sets.
    virtual Report_CRecordSet* OpenRecordSet(const tstring& name, const tstring& filter);
    // "name" gives the value's text form, "name:mask" the value formatted with the mask (the
    // first colon splits). False, with text unchanged, when the name is unknown.
    virtual bool Evaluate(const tstring& expression, tstring& text);

    // Stores an owned copy of the value (a borrowed text is copied).
    void SetVariable(const tstring& name, const Core_CVarValue& value);
    void RemoveVariable(const tstring& name);
    // Replaces the references in text, bounded as the header says.
    void ExpandVariables(tstring& text);

    Report_CDataProvider* GetParent() const { return m_pParent; }
    void SetParent(Report_CDataProvider* pParent) { m_pParent = pParent; }

    // One reference: the position of "$(" and of its closing ")" at or after nStart. False
    // when there is none or the text ends before the reference closes.
    static bool FindReference(const tstring& text, size_t nStart, size_t& nOpen, size_t& nClose);

private:
    // What one expansion may still spend: lookups and characters.
    struct SBudget
    {
        int m_nLookups = REPORT_MAX_LOOKUPS;
        int64_t m_nWork = REPORT_MAX_EXPAND_WORK;
        bool IsSpent() const { return m_nLookups <= 0 || m_nWork <= 0; }
    };
    // Expands text in place; nDepth counts the nesting.
    void Expand(tstring& text, int nDepth, SBudget& budget);

    Report_CDataProvider* m_pParent;
    Core_CCIStringMap<Core_CVarValue> m_variables;
};

// The provider of one run of a template section: "RecordCount" and the fields of the record
// set's current record, which come before any variable of the same name.
class Report_CSectionDataProvider : public Report_CDataProvider
{
public:
    // pRecordSet is not owned and must not be null.
    Report_CSectionDataProvider(Report_CDataProvider* pParent, Report_CRecordSet* pRecordSet);

    bool GetVariable(const tstring& name, Core_CVarValue& value) override;
    Report_CRecordSet* GetRecordSet() const { return m_pRecordSet; }

private:
    Report_CRecordSet* m_pRecordSet;
};
