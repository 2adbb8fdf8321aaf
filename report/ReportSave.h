#pragma once
// Saving a report instance as the XML document that Report_ParseInstance reads
// (Report_CInstance::Save). The element tree is made so that parsing it gives the same item
// tree again: an attribute is left out only where the parser would derive the same value
// without it (a cell's alignment from its rows, a piece's font from the default font, a cell
// text shortcut's font from the report's font, a column's width from the report's colwidth),
// and a line or cell is written in its text-shortcut form only when the parser would make the
// same line and piece from it. Items that a report instance cannot hold (template sections)
// are left out.
//
// Texts: tab, CR and LF are written as character references, so they read back unchanged;
// a text holding a character that no XML document can carry (other C0 controls, U+FFFE,
// U+FFFF, a lone surrogate) makes the save fail before any byte is written.

#include "core/StreamWriter.h"
#include "report/Instance.h"
#include "xml/Element.h"

// The 41 bytes of the declaration that starts a saved report.
inline constexpr const char* REPORT_XML_DECLARATION = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n";
// The version a saved report names in its root element.
inline constexpr const char16_t* REPORT_SAVE_VERSION = u"DA.Vuvera:1.0";

CORE_RESULT Report_WriteXmlDeclaration(Core_CStreamWriter& writer);
// The element tree of the instance (root "report"); the caller deletes it.
XML_CElement* Report_CreateInstanceElement(const Report_CInstance& instance);
