#include "report/DataProvider.h"

#include <algorithm>

Report_CDataProvider::Report_CDataProvider(Report_CDataProvider* pParent) : m_pParent(pParent), m_variables(4)
{
}

Report_CDataProvider::Report_CDataProvider(const Report_CDataProvider& other)
    : m_pParent(other.m_pParent), m_variables(other.m_variables)
{
}

Report_CDataProvider& Report_CDataProvider::operator=(const Report_CDataProvider& other)
{
    if (this != &other)
    {
        m_pParent = other.m_pParent;
        m_variables = other.m_variables;
    }
    return *this;
}

bool Report_CDataProvider::GetVariable(const tstring& name, Core_CVarValue& value)
{
    Core_CVarValue* pValue = nullptr;
    if (m_variables.FindValue(name.c_str(), pValue))
    {
        value = *pValue;
        return true;
    }
    return m_pParent != nullptr && m_pParent->GetVariable(name, value);
}

Report_CRecordSet* Report_CDataProvider::OpenRecordSet(const tstring& /*name*/, const tstring& /*filter*/)
{
    return nullptr;
}

bool Report_CDataProvider::Evaluate(const tstring& expression, tstring& text)
{
    const size_t nColon = expression.find(u':');
    Core_CVarValue value;
    if (nColon == tstring::npos)
    {
        if (!GetVariable(expression, value))
            return false;
        text = value.ToString();
        return true;
    }
    const tstring name(expression.c_str(), nColon);
    if (!GetVariable(name, value))
        return false;
    const tstring mask(expression.c_str() + nColon + 1, expression.size() - nColon - 1);
    value.Format(mask.c_str(), text);
    return true;
}

void Report_CDataProvider::SetVariable(const tstring& name, const Core_CVarValue& value)
{
    // The copy owns its text even when the source borrows one.
    m_variables.Set(name, Core_CVarValue(value, true));
}

void Report_CDataProvider::RemoveVariable(const tstring& name)
{
    m_variables.Remove(name.c_str());
}

bool Report_CDataProvider::FindReference(const tstring& text, size_t nStart, size_t& nOpen, size_t& nClose)
{
    const size_t nDollar = text.find(u"$(", nStart);
    if (nDollar == tstring::npos)
        return false;
    int nDepth = 0;
    for (size_t i = nDollar + 2; i < text.size(); ++i)
    {
        if (text[i] == u'(')
        {
            ++nDepth;
        }
        else if (text[i] == u')')
        {
            if (nDepth == 0)
            {
                nOpen = nDollar;
                nClose = i;
                return true;
            }
            --nDepth;
        }
    }
    return false;
}

void Report_CDataProvider::ExpandVariables(tstring& text)
{
    SBudget budget;
    Expand(text, 0, budget);
}

void Report_CDataProvider::Expand(tstring& text, int nDepth, SBudget& budget)
{
    // The result is built beside the text: each part is copied once, so replacing many
    // references costs no more than the text and the values.
    tstring out;
    size_t nCopied = 0; // text before this is in out
    size_t nStart = 0;
    size_t nOpen = 0;
    size_t nClose = 0;
    while (!budget.IsSpent())
    {
        const bool bFound = FindReference(text, nStart, nOpen, nClose);
        // The scan reads up to the closing parenthesis, or to the end when there is none.
        budget.m_nWork -= int64_t((bFound ? nClose + 1 : text.size()) - std::min(nStart, text.size()));
        if (!bFound || budget.IsSpent())
            break;
        --budget.m_nLookups;
        tstring inner(text.c_str() + nOpen + 2, nClose - nOpen - 2);
        budget.m_nWork -= int64_t(inner.size());
        // Nested references first ($(a$(b)) asks for b, then for a<b's value>), to a bounded
        // depth: deeper ones are looked up as they stand.
        if (nDepth + 1 < REPORT_MAX_EXPAND_DEPTH && inner.find(u"$(") != tstring::npos)
            Expand(inner, nDepth + 1, budget);
        tstring value;
        const size_t nReferenceLength = nClose - nOpen + 1;
        const size_t nResultLength = out.size() + (text.size() - nCopied) - nReferenceLength;
        if (Evaluate(inner, value) && nResultLength + value.size() <= REPORT_MAX_EXPANDED_LENGTH)
        {
            budget.m_nWork -= int64_t(nOpen - nCopied + value.size());
            out.append(text, nCopied, nOpen - nCopied);
            out += value;
            // Resume after the inserted text: a value is never expanded again, so a variable
            // that names itself cannot loop.
            nCopied = nClose + 1;
            nStart = nClose + 1;
        }
        else
        {
            nStart = nOpen + 2;
        }
    }
    if (nCopied == 0)
        return;
    out.append(text, nCopied, tstring::npos);
    text = std::move(out);
}

// ---- Report_CSectionDataProvider -------------------------------------------------------------------

Report_CSectionDataProvider::Report_CSectionDataProvider(Report_CDataProvider* pParent, Report_CRecordSet* pRecordSet)
    : Report_CDataProvider(pParent), m_pRecordSet(pRecordSet)
{
    if (m_pRecordSet != nullptr)
        SetVariable(REPORT_VAR_RECORDCOUNT, Core_CVarValue(m_pRecordSet->GetRecordCount()));
}

bool Report_CSectionDataProvider::GetVariable(const tstring& name, Core_CVarValue& value)
{
    if (m_pRecordSet != nullptr && m_pRecordSet->GetField(name, value))
        return true;
    return Report_CDataProvider::GetVariable(name, value);
}
