#pragma once
// Record sets held in memory, and a data provider that opens them by name: the record source
// of template sections for tests and for the report tool. A provider owns its record sets;
// OpenRecordSet hands out a new record set (owned by the caller) with a copy of the records
// that pass the filter, so a section may run any number of times. Used on one thread.
//
// Record file (the report tool's test records beside a template), UTF-8 XML:
//   <records>
//     <variable name="Station" value="North"/>
//     <recordset name="Runs">
//       <record Run="1" Volume="12.5"/>
//     </recordset>
//   </records>
// Every attribute of a record is one text field; a variable is a text variable of the
// provider. Record-set, field and variable names are matched without regard to ASCII case;
// other elements are ignored.
//
// Filter: empty, or terms "field=value" separated by ";": a record passes when each named
// field's text equals the value exactly (blanks around names and values are ignored); a term
// without "=" or naming a field the record lacks lets no record pass.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/TString.h"
#include "core/VarValue.h"
#include "report/DataProvider.h"

class Report_CMemoryRecordSet : public Report_CRecordSet
{
public:
    typedef std::vector<std::pair<tstring, Core_CVarValue>> Record;

    Report_CMemoryRecordSet() = default;
    Report_CMemoryRecordSet(const Report_CMemoryRecordSet&) = default;
    Report_CMemoryRecordSet& operator=(const Report_CMemoryRecordSet&) = default;

    // Appends an empty record; fields go to the last record.
    void AddRecord() { m_records.emplace_back(); }
    // Sets a field of the last record (replacing one of the same name); nothing without a record.
    void SetField(const tstring& name, const Core_CVarValue& value);
    const std::vector<Record>& GetRecords() const { return m_records; }

    // The records that pass the filter (see the header), in order.
    Report_CMemoryRecordSet* CreateFiltered(const tstring& filter) const;

    uint32_t GetRecordCount() override { return static_cast<uint32_t>(m_records.size()); }
    void MoveFirst() override { m_nCurrent = 0; }
    void MoveNext() override
    {
        if (m_nCurrent < m_records.size())
            ++m_nCurrent;
    }
    bool IsEOF() override { return m_nCurrent >= m_records.size(); }
    bool GetField(const tstring& name, Core_CVarValue& value) override;

private:
    std::vector<Record> m_records;
    size_t m_nCurrent = 0;
};

class Report_CMemoryDataProvider : public Report_CDataProvider
{
public:
    explicit Report_CMemoryDataProvider(Report_CDataProvider* pParent = nullptr) : Report_CDataProvider(pParent) {}

    // Adds or replaces the record set of that name.
    void AddRecordSet(const tstring& name, const Report_CMemoryRecordSet& recordSet);
    // Reads a record file (see the header) and adds its record sets and variables; false,
    // adding nothing, when the file cannot be read or is not a record file.
    bool LoadRecordFile(const tstring& path);

    // A new filtered copy of the named record set (the caller deletes it); null for an
    // unknown name.
    Report_CRecordSet* OpenRecordSet(const tstring& name, const tstring& filter) override;

private:
    std::vector<std::pair<tstring, Report_CMemoryRecordSet>> m_recordSets;
};
