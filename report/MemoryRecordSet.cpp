/*
 * Keeps record sets as vectors of name–value field lists and serves them through a cursor
 * (MoveFirst, MoveNext, IsEOF, GetField on the current record). A record is filled by AddRecord
 * and then SetField, which writes the last record. The provider keeps its named sets in the order
 * they were first added. OpenRecordSet parses the filter into name–value terms and copies the
 * passing records into a new set whose cursor starts at the first record. LoadRecordFile walks a
 * parsed XML document into sets and variables before adding any of them.
 */
#include "report/MemoryRecordSet.h"

#include <memory>

#include "xml/Element.h"

namespace
{

// Strips only spaces and tabs at both ends: "  a b\t" gives "a b", and an all-blank text gives an
// empty one.
tstring Trimmed(const tstring& text)
{
    size_t nBegin = 0;
    size_t nEnd = text.size();
    while (nBegin < nEnd && (text[nBegin] == u' ' || text[nBegin] == u'\t'))
        ++nBegin;
    while (nEnd > nBegin && (text[nEnd - 1] == u' ' || text[nEnd - 1] == u'\t'))
        --nEnd;
    return tstring(text.data() + nBegin, nEnd - nBegin);
}

// A linear scan that takes the first name equal without regard to case; SetField keeps names
// unique within a record, so there is at most one match.
const Core_CVarValue* FindField(const Report_CMemoryRecordSet::Record& record, const tstring& name)
{
    for (const auto& field : record)
        if (field.first.CompareNoCase(name) == 0)
            return &field.second;
    return nullptr;
}

// Terms of a filter; false for a term without "=".
bool SplitFilter(const tstring& filter, std::vector<std::pair<tstring, tstring>>& terms)
{
    size_t nStart = 0;
    // The "<=" also visits the piece after the last ';'. "A=1;" yields "A=1" and then an empty
    // piece, which is skipped. An empty filter yields one empty piece, so it returns true with no
    // terms. The loop ends once nStart reaches size + 1.
    while (nStart <= filter.size())
    {
        size_t nEnd = filter.find(u';', nStart);
        if (nEnd == tstring::npos)
            nEnd = filter.size();
        const tstring term = Trimmed(tstring(filter.data() + nStart, nEnd - nStart));
        if (!term.empty())
        {
            // The split is at the first '=', so "A = b=c" gives the name "A" and the value "b=c".
            const size_t nEqual = term.find(u'=');
            if (nEqual == tstring::npos)
                return false;
            terms.emplace_back(Trimmed(tstring(term.data(), nEqual)),
                               Trimmed(tstring(term.data() + nEqual + 1, term.size() - nEqual - 1)));
        }
        nStart = nEnd + 1;
    }
    return true;
}

} // namespace

void Report_CMemoryRecordSet::SetField(const tstring& name, const Core_CVarValue& value)
{
    if (m_records.empty())
        return;
    Record& record = m_records.back();
    for (auto& field : record)
    {
        if (field.first.CompareNoCase(name) == 0)
        {
            field.second = value;
            return;
        }
    }
    // A new name is appended, so fields keep the order in which they were first set.
    record.emplace_back(name, value);
}

Report_CMemoryRecordSet* Report_CMemoryRecordSet::CreateFiltered(const tstring& filter) const
{
    auto pResult = std::make_unique<Report_CMemoryRecordSet>();
    std::vector<std::pair<tstring, tstring>> terms;
    // A malformed filter gives an empty set rather than null, so the section simply sees no
    // records.
    if (!SplitFilter(filter, terms))
        return pResult.release();
    for (const Record& record : m_records)
    {
        // With no terms every record passes, so an empty filter copies the whole set.
        bool bPass = true;
        for (const auto& term : terms)
        {
            const Core_CVarValue* pValue = FindField(record, term.first);
            // Compares the field's text form exactly, with case. Only names are matched without
            // regard to case.
            if (pValue == nullptr || pValue->ToString() != term.second)
            {
                bPass = false;
                break;
            }
        }
        if (bPass)
            pResult->m_records.push_back(record);
    }
    return pResult.release();
}

bool Report_CMemoryRecordSet::GetField(const tstring& name, Core_CVarValue& value)
{
    // Past the last record, false is returned and value is left untouched.
    if (m_nCurrent >= m_records.size())
        return false;
    const Core_CVarValue* pValue = FindField(m_records[m_nCurrent], name);
    if (pValue == nullptr)
        return false;
    value = *pValue;
    return true;
}

void Report_CMemoryDataProvider::AddRecordSet(const tstring& name, const Report_CMemoryRecordSet& recordSet)
{
    for (auto& entry : m_recordSets)
    {
        if (entry.first.CompareNoCase(name) == 0)
        {
            // A replaced set keeps its place in the list; only its records are copied over.
            entry.second = recordSet;
            return;
        }
    }
    m_recordSets.emplace_back(name, recordSet);
}

bool Report_CMemoryDataProvider::LoadRecordFile(const tstring& path)
{
    XML_CDocument document;
    if (!document.ParseFile(path.c_str()))
        return false;
    const XML_CElement& root = document.GetRoot();
    if (root.GetName() != u"records")
        return false;
    // Sets and variables are gathered first and added after the walk. A later recordset with the
    // same name replaces an earlier one through AddRecordSet.
    std::vector<std::pair<tstring, Report_CMemoryRecordSet>> loaded;
    std::vector<std::pair<tstring, tstring>> variables;
    for (const XML_CElement* pSet : root.GetChildren())
    {
        if (pSet->GetName() == u"variable")
        {
            tstring sName;
            tstring sValue;
            // A variable without a name is ignored, and one without a value gets an empty text.
            if (pSet->GetAttributes().Lookup(u"name", sName))
            {
                pSet->GetAttributes().Lookup(u"value", sValue);
                variables.emplace_back(sName, sValue);
            }
            continue;
        }
        if (pSet->GetName() != u"recordset")
            continue;
        tstring sName;
        // A recordset without a name is stored under an empty name.
        pSet->GetAttributes().Lookup(u"name", sName);
        Report_CMemoryRecordSet recordSet;
        for (const XML_CElement* pRecord : pSet->GetChildren())
        {
            if (pRecord->GetName() != u"record")
                continue;
            // The record must exist before SetField, which writes only the last record. An
            // attribute-less record still counts as an empty record.
            recordSet.AddRecord();
            const XML_CAttributeMap::Map& fields = pRecord->GetAttributes().GetMap();
            for (Core_POSITION pos = fields.GetStartPosition(); pos != nullptr;)
            {
                const char16_t* pszName = nullptr;
                tstring sValue;
                fields.GetNextAssoc(pos, pszName, sValue);
                recordSet.SetField(tstring(pszName), Core_CVarValue(sValue));
            }
        }
        loaded.emplace_back(sName, std::move(recordSet));
    }
    for (const auto& entry : loaded)
        AddRecordSet(entry.first, entry.second);
    for (const auto& variable : variables)
        SetVariable(variable.first, Core_CVarValue(variable.second));
    return true;
}

Report_CRecordSet* Report_CMemoryDataProvider::OpenRecordSet(const tstring& name, const tstring& filter)
{
    // The first name matched without regard to case wins. Each call makes a fresh filtered copy,
    // so repeated opens do not share a cursor.
    for (const auto& entry : m_recordSets)
        if (entry.first.CompareNoCase(name) == 0)
            return entry.second.CreateFiltered(filter);
    return nullptr;
}
