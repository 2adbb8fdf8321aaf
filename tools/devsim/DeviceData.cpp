/*
 * Constant example data the simulated flow computer answers from: languages, user-interface texts,
 * units, tags, alarms, users, archive columns and layouts, and event texts, each table followed by
 * its element count. Each two-element text holds English first and German second, which is the row
 * order of the language table. Tables tie together only by value: a tag names its unit by id, an
 * enumeration value names its enumeration as parent, and event texts repeat the name of an alarm
 * and of a tag. All of it is const; what moves (values, events, records) lives in the device's own
 * state.
 */
#include "tools/devsim/DeviceData.h"

// Element count of an array whose size is known at this point: its total bytes divided by the
// bytes of one element, cast to int for loop bounds. Given a pointer instead, it would divide the
// pointer's size and still compile, so it suits only the arrays defined in this file.
#define DEVSIM_COUNT(a) static_cast<int>(sizeof(a) / sizeof((a)[0]))

// Languages: id, display name, flag image name and the date-time mask for that language. The row
// order fixes each language's slot in every text pair below, so a third language would need a
// third entry in each pair.
const DevSim_SLanguageDef g_DevSim_Languages[] = {
    {1, "English", "flag_en", "dd/mm/yyyy hh:mm:ss"},
    {2, "Deutsch", "flag_de", "dd.mm.yyyy hh:mm:ss"},
};
// 2 here, equal to the width of every text pair in this file.
const int g_DevSim_LanguageCount = DEVSIM_COUNT(g_DevSim_Languages);

// Interface texts by key, English then German. The German wording is often much longer
// ("reconnecting": 12 characters against 33) and holds ß and umlauts, which take two bytes each in
// UTF-8.
const DevSim_SUiTextDef g_DevSim_UiTexts[] = {
    {"loading", {"Loading...", "Wird geladen..."}},
    {"login", {"Login", "Anmelden"}},
    {"logout", {"Logout", "Abmelden"}},
    {"password", {"Password", "Passwort"}},
    {"user", {"User", "Benutzer"}},
    {"current", {"Current", "Aktuell"}},
    {"new", {"New", "Neu"}},
    {"accept", {"Accept", "Übernehmen"}},
    {"yes", {"Yes", "Ja"}},
    {"no", {"No", "Nein"}},
    {"ok", {"Ok", "Ok"}},
    {"cancel", {"Cancel", "Abbrechen"}},
    {"close", {"Close", "Schließen"}},
    {"print", {"Print", "Drucken"}},
    {"fullscreen", {"Full Screen", "Vollbild"}},
    {"acknowledge", {"Acknowledge", "Quittieren"}},
    {"ackall", {"Ack All", "Alle quittieren"}},
    {"edit", {"Edit", "Bearbeiten"}},
    {"browse", {"Browse", "Durchsuchen"}},
    {"add", {"Add", "Hinzufügen"}},
    {"addall", {"Add All", "Alle hinzufügen"}},
    {"specify", {"Specify IP", "IP angeben"}},
    {"reconnecting", {"Reconnecting", "Verbindung wird wiederhergestellt"}},
    {"noreports", {"No reports", "Keine Berichte"}},
    {"ordernoanswer",
     {"The device did not answer; the order may have been carried out.",
      "Das Gerät hat nicht geantwortet; der Auftrag wurde möglicherweise ausgeführt."}},
};
// 25 rows, counted by the compiler, so a new row needs no other change here.
const int g_DevSim_UiTextCount = DEVSIM_COUNT(g_DevSim_UiTexts);

// Kind by id: below 0x01000000 value types, top byte 1 engineering units, 2 enumeration values,
// 3 quantities, 4 enumerations, above 0x04FFFFFF vendor units. Enumeration values come in
// descending value order, so a two-state enumeration lists "1" before "0".
const DevSim_SUnitDef g_DevSim_Units[] = {
    {DEVSIM_UNIT_TEXT, 0, "text", {"Text", "Text"}, "", 0, 1, 0},
    {DEVSIM_UNIT_FLOAT, 0, "float", {"Floating point", "Gleitkommazahl"}, "", 0, 1, 0},
    {3, 0, "bool", {"Boolean", "Wahrheitswert"}, "", 0, 1, 0},
    {DEVSIM_UNIT_INTEGER, 0, "integer", {"Integer", "Ganzzahl"}, "", 0, 1, 0},
    {DEVSIM_UNIT_DOUBLE, 0, "double", {"Double", "Doppelt genau"}, "", 0, 1, 0},
    {8, 0, "date", {"Date & time", "Datum & Uhrzeit"}, "", 0, 1, 0},
    {0x03000100, 0, "q_flow", {"Volume flow", "Volumenstrom"}, "", 0, 1, 0},
    {0x03000200, 0, "q_volume", {"Volume", "Volumen"}, "", 0, 1, 0},
    {0x03000300, 0, "q_pressure", {"Pressure", "Druck"}, "", 0, 1, 0},
    {0x03000400, 0, "q_temperature", {"Temperature", "Temperatur"}, "", 0, 1, 0},
    {DEVSIM_UNIT_M3H, 0x03000100, "m3/h", {"m³/h", "m³/h"}, "", 1, 1, 0},
    {DEVSIM_UNIT_M3D, 0x03000100, "m3/d", {"m³/d", "m³/d"}, "", 1, 1.0 / 24.0, 0},
    {DEVSIM_UNIT_M3, 0x03000200, "m3", {"m³", "m³"}, "", 2, 1, 0},
    {DEVSIM_UNIT_BAR, 0x03000300, "bar", {"bar", "bar"}, "", 3, 1, 0},
    {DEVSIM_UNIT_KPA, 0x03000300, "kPa", {"kPa", "kPa"}, "", 3, 0.01, 0},
    {DEVSIM_UNIT_PSI, 0x03000300, "psi", {"psi", "psi"}, "", 3, 0.0689475729, 0},
    {DEVSIM_UNIT_DEGC, 0x03000400, "degC", {"°C", "°C"}, "", 4, 1, 0},
    {DEVSIM_UNIT_KELVIN, 0x03000400, "K", {"K", "K"}, "", 4, 1, -273.15},
    {DEVSIM_UNIT_DEGF, 0x03000400, "degF", {"°F", "°F"}, "", 4, 5.0 / 9.0, -160.0 / 9.0},
    {DEVSIM_UNIT_KGM3, 0, "kg/m3", {"kg/m³", "kg/m³"}, "", 5, 1, 0},
    {DEVSIM_UNIT_MJM3, 0, "MJ/m3", {"MJ/m³", "MJ/m³"}, "", 6, 1, 0},
    {DEVSIM_UNIT_KWHM3, 0, "kWh/m3", {"kWh/m³", "kWh/m³"}, "", 6, 3.6, 0},
    {DEVSIM_UNIT_MOLPCT, 0, "mol%", {"mol-%", "mol-%"}, "", 7, 1, 0},
    {DEVSIM_UNIT_VALVE, 0, "valve", {"Valve position", "Ventilstellung"}, "", 0, 1, 0},
    {0x02001201, DEVSIM_UNIT_VALVE, "open", {"Open", "Offen"}, "1", 0, 1, 0},
    {0x02001200, DEVSIM_UNIT_VALVE, "closed", {"Closed", "Geschlossen"}, "0", 0, 1, 0},
    {DEVSIM_UNIT_MODE, 0, "streammode", {"Stream mode", "Strangbetrieb"}, "", 0, 1, 0},
    {0x02001302, DEVSIM_UNIT_MODE, "manual", {"Manual", "Hand"}, "2", 0, 1, 0},
    {0x02001301, DEVSIM_UNIT_MODE, "auto", {"Automatic", "Automatik"}, "1", 0, 1, 0},
    {0x02001300, DEVSIM_UNIT_MODE, "off", {"Off", "Aus"}, "0", 0, 1, 0},
    {DEVSIM_UNIT_ONOFF, 0, "onoff", {"Switch", "Schalter"}, "", 0, 1, 0},
    {0x02001401, DEVSIM_UNIT_ONOFF, "on", {"On", "Ein"}, "1", 0, 1, 0},
    {0x02001400, DEVSIM_UNIT_ONOFF, "off", {"Off", "Aus"}, "0", 0, 1, 0},
    {DEVSIM_UNIT_MONTH, 0, "month", {"Month", "Monat"}, "", 0, 1, 0},
    {0x0200150C, DEVSIM_UNIT_MONTH, "december", {"December", "Dezember"}, "12", 0, 1, 0},
    {0x0200150B, DEVSIM_UNIT_MONTH, "november", {"November", "November"}, "11", 0, 1, 0},
    {0x0200150A, DEVSIM_UNIT_MONTH, "october", {"October", "Oktober"}, "10", 0, 1, 0},
    {0x02001509, DEVSIM_UNIT_MONTH, "september", {"September", "September"}, "9", 0, 1, 0},
    {0x02001508, DEVSIM_UNIT_MONTH, "august", {"August", "August"}, "8", 0, 1, 0},
    {0x02001507, DEVSIM_UNIT_MONTH, "july", {"July", "Juli"}, "7", 0, 1, 0},
    {0x02001506, DEVSIM_UNIT_MONTH, "june", {"June", "Juni"}, "6", 0, 1, 0},
    {0x02001505, DEVSIM_UNIT_MONTH, "may", {"May", "Mai"}, "5", 0, 1, 0},
    {0x02001504, DEVSIM_UNIT_MONTH, "april", {"April", "April"}, "4", 0, 1, 0},
    {0x02001503, DEVSIM_UNIT_MONTH, "march", {"March", "März"}, "3", 0, 1, 0},
    {0x02001502, DEVSIM_UNIT_MONTH, "february", {"February", "Februar"}, "2", 0, 1, 0},
    {0x02001501, DEVSIM_UNIT_MONTH, "january", {"January", "Januar"}, "1", 0, 1, 0},
    {DEVSIM_UNIT_TIMEZONE, 0, "timezone", {"Time zone", "Zeitzone"}, "", 0, 1, 0},
    {0x0200161A, DEVSIM_UNIT_TIMEZONE, "utc+14", {"UTC+14:00", "UTC+14:00"}, "14", 0, 1, 0},
    {0x02001619, DEVSIM_UNIT_TIMEZONE, "utc+13", {"UTC+13:00", "UTC+13:00"}, "13", 0, 1, 0},
    {0x02001618, DEVSIM_UNIT_TIMEZONE, "utc+12", {"UTC+12:00", "UTC+12:00"}, "12", 0, 1, 0},
    {0x02001617, DEVSIM_UNIT_TIMEZONE, "utc+11", {"UTC+11:00", "UTC+11:00"}, "11", 0, 1, 0},
    {0x02001616, DEVSIM_UNIT_TIMEZONE, "utc+10", {"UTC+10:00", "UTC+10:00"}, "10", 0, 1, 0},
    {0x02001615, DEVSIM_UNIT_TIMEZONE, "utc+9", {"UTC+09:00", "UTC+09:00"}, "9", 0, 1, 0},
    {0x02001614, DEVSIM_UNIT_TIMEZONE, "utc+8", {"UTC+08:00", "UTC+08:00"}, "8", 0, 1, 0},
    {0x02001613, DEVSIM_UNIT_TIMEZONE, "utc+7", {"UTC+07:00", "UTC+07:00"}, "7", 0, 1, 0},
    {0x02001612, DEVSIM_UNIT_TIMEZONE, "utc+6", {"UTC+06:00", "UTC+06:00"}, "6", 0, 1, 0},
    {0x02001611, DEVSIM_UNIT_TIMEZONE, "utc+5", {"UTC+05:00", "UTC+05:00"}, "5", 0, 1, 0},
    {0x02001610, DEVSIM_UNIT_TIMEZONE, "utc+4", {"UTC+04:00", "UTC+04:00"}, "4", 0, 1, 0},
    {0x0200160F, DEVSIM_UNIT_TIMEZONE, "utc+3", {"UTC+03:00", "UTC+03:00"}, "3", 0, 1, 0},
    {0x0200160E, DEVSIM_UNIT_TIMEZONE, "utc+2", {"UTC+02:00", "UTC+02:00"}, "2", 0, 1, 0},
    {0x0200160D, DEVSIM_UNIT_TIMEZONE, "utc+1", {"UTC+01:00", "UTC+01:00"}, "1", 0, 1, 0},
    {0x0200160C, DEVSIM_UNIT_TIMEZONE, "utc+0", {"UTC", "UTC"}, "0", 0, 1, 0},
    {0x0200160B, DEVSIM_UNIT_TIMEZONE, "utc-1", {"UTC-01:00", "UTC-01:00"}, "-1", 0, 1, 0},
    {0x0200160A, DEVSIM_UNIT_TIMEZONE, "utc-2", {"UTC-02:00", "UTC-02:00"}, "-2", 0, 1, 0},
    {0x02001609, DEVSIM_UNIT_TIMEZONE, "utc-3", {"UTC-03:00", "UTC-03:00"}, "-3", 0, 1, 0},
    {0x02001608, DEVSIM_UNIT_TIMEZONE, "utc-4", {"UTC-04:00", "UTC-04:00"}, "-4", 0, 1, 0},
    {0x02001607, DEVSIM_UNIT_TIMEZONE, "utc-5", {"UTC-05:00", "UTC-05:00"}, "-5", 0, 1, 0},
    {0x02001606, DEVSIM_UNIT_TIMEZONE, "utc-6", {"UTC-06:00", "UTC-06:00"}, "-6", 0, 1, 0},
    {0x02001605, DEVSIM_UNIT_TIMEZONE, "utc-7", {"UTC-07:00", "UTC-07:00"}, "-7", 0, 1, 0},
    {0x02001604, DEVSIM_UNIT_TIMEZONE, "utc-8", {"UTC-08:00", "UTC-08:00"}, "-8", 0, 1, 0},
    {0x02001603, DEVSIM_UNIT_TIMEZONE, "utc-9", {"UTC-09:00", "UTC-09:00"}, "-9", 0, 1, 0},
    {0x02001602, DEVSIM_UNIT_TIMEZONE, "utc-10", {"UTC-10:00", "UTC-10:00"}, "-10", 0, 1, 0},
    {0x02001601, DEVSIM_UNIT_TIMEZONE, "utc-11", {"UTC-11:00", "UTC-11:00"}, "-11", 0, 1, 0},
    {0x02001600, DEVSIM_UNIT_TIMEZONE, "utc-12", {"UTC-12:00", "UTC-12:00"}, "-12", 0, 1, 0},
    {0x05000001, 0, "service", {"Service data", "Servicedaten"}, "", 0, 1, 0},
};
// Value ids of one enumeration share their third byte (0x12 valve, 0x15 months, 0x16 time zones)
// and put the value in the low byte. Months use the month itself (0x0200150C is December, 12).
// Time zones use the offset plus 12 (0x0200161A is 26, UTC+14; 0x02001600 is UTC−12), which keeps
// the low byte from going below 0. Keys repeat across enumerations ("off" appears in stream mode
// and in switch), so a key alone does not pick out one unit.
const int g_DevSim_UnitCount = DEVSIM_COUNT(g_DevSim_Units);

// Tag rows: id, short name, names, labels and descriptions in both languages, kind, unit id, two
// small numbers, a display format, lower and upper bound, three numbers, and a start text. The
// analyser note, called read-only in its comment, has −1 and 0 as its two small numbers, like the
// measured values. The other rows start with 1 to 3, the same range as the users' levels. Ids go
// by hundreds with the section comments: 1xx run 1, 2xx run 2, 3xx gas quality, 4xx settings.
// Bounds follow the quantity: 1 to 247 for the Modbus address, 0 to 23 for the contract hour.
const DevSim_STagDef g_DevSim_Tags[] = {
    // Meter run 1
    {101, "FR1", {"Flow rate run 1", "Durchfluss Strang 1"}, {"Flow", "Q"}, {"Volume flow at base conditions", "Normvolumenstrom"},
     DEVSIM_TAG_NUMBER, DEVSIM_UNIT_M3H, -1, 0, "0.00", 0, 2000, 850, 40, 300, nullptr},
    {102, "VT1", {"Volume total run 1", "Volumenzähler Strang 1"}, {"Vol", "V"}, {"", ""},
     DEVSIM_TAG_COUNTER, DEVSIM_UNIT_M3, -1, 0, "0", 0, 0, 1254873, 850, 0, nullptr},
    {103, "P1", {"Pressure run 1", "Druck Strang 1"}, {"p", "p"}, {"Line pressure, absolute", "Leitungsdruck, absolut"},
     DEVSIM_TAG_NUMBER, DEVSIM_UNIT_BAR, -1, 0, "0.000", 0, 100, 42.5, 0.8, 120, nullptr},
    {104, "T1", {"Temperature run 1", "Temperatur Strang 1"}, {"T", "T"}, {"", ""},
     DEVSIM_TAG_NUMBER, DEVSIM_UNIT_DEGC, -1, 0, "0.0", -40, 80, 11.8, 0.6, 600, nullptr},
    {105, "D1", {"Density run 1", "Dichte Strang 1"}, {"ρ", "ρ"}, {"", ""},
     DEVSIM_TAG_NUMBER, DEVSIM_UNIT_KGM3, -1, 0, "0.0000", 0, 200, 34.2, 0.3, 240, nullptr},
    {106, "VLV1", {"Inlet valve run 1", "Eingangsventil Strang 1"}, {"Valve", "Ventil"},
     {"Opens or closes the inlet valve of run 1", "Öffnet oder schließt das Eingangsventil von Strang 1"},
     DEVSIM_TAG_ENUM, DEVSIM_UNIT_VALVE, 2, 1, "", 0, 0, 0, 0, 0, "1"},
    {107, "MODE1", {"Stream mode run 1", "Betriebsart Strang 1"}, {"Mode", "Modus"}, {"", ""},
     DEVSIM_TAG_ENUM, DEVSIM_UNIT_MODE, 2, 1, "", 0, 0, 0, 0, 0, "1"},
    {108, "LFC1", {"Low flow cut-off run 1", "Schleichmengenunterdrückung Strang 1"}, {"Cut-off", "Schleichm."},
     {"Flow below this value counts as zero", "Durchfluss darunter zählt als null"},
     DEVSIM_TAG_NUMBER, DEVSIM_UNIT_M3H, 1, 1, "0.0", 0, 100, 5, 0, 0, nullptr},
    {109, "MTAG1", {"Meter tag run 1", "Messstellenname Strang 1"}, {"Tag", "Name"}, {"", ""},
     DEVSIM_TAG_TEXT, DEVSIM_UNIT_TEXT, 2, 1, "", 0, 0, 0, 0, 0, "FT-101 <A> & B"},
    {110, "RST1", {"Reset totals run 1", "Zähler Strang 1 zurücksetzen"}, {"Reset", "Reset"},
     {"Reset the volume totals of run 1?", "Volumenzähler von Strang 1 zurücksetzen?"},
     DEVSIM_TAG_COMMAND, DEVSIM_UNIT_INTEGER, 3, 1, "", 0, 1, 0, 0, 0, "0"},
    {111, "PRV1", {"Start prover run", "Prüfstreckenlauf starten"}, {"Prove", "Prüfen"}, {"", ""},
     DEVSIM_TAG_COMMAND, DEVSIM_UNIT_INTEGER, 2, 1, "", 0, 1, 0, 0, 0, "0"},
    // Meter run 2
    {201, "FR2", {"Flow rate run 2", "Durchfluss Strang 2"}, {"Flow", "Q"}, {"", ""},
     DEVSIM_TAG_NUMBER, DEVSIM_UNIT_M3H, -1, 0, "0.00", 0, 2000, 620, 55, 420, nullptr},
    {202, "VT2", {"Volume total run 2", "Volumenzähler Strang 2"}, {"Vol", "V"}, {"", ""},
     DEVSIM_TAG_COUNTER, DEVSIM_UNIT_M3, -1, 0, "0", 0, 0, 987012, 620, 0, nullptr},
    {203, "P2", {"Pressure run 2", "Druck Strang 2"}, {"p", "p"}, {"", ""},
     DEVSIM_TAG_NUMBER, DEVSIM_UNIT_BAR, -1, 0, "0.000", 0, 100, 41.9, 0.7, 150, nullptr},
    {204, "T2", {"Temperature run 2", "Temperatur Strang 2"}, {"T", "T"}, {"", ""},
     DEVSIM_TAG_NUMBER, DEVSIM_UNIT_DEGC, -1, 0, "0.0", -40, 80, 12.1, 0.5, 540, nullptr},
    {205, "VLV2", {"Inlet valve run 2", "Eingangsventil Strang 2"}, {"Valve", "Ventil"}, {"", ""},
     DEVSIM_TAG_ENUM, DEVSIM_UNIT_VALVE, 2, 1, "", 0, 0, 0, 0, 0, "0"},
    {206, "HEAT2", {"Line heater run 2", "Leitungsheizung Strang 2"}, {"Heater", "Heizung"}, {"", ""},
     DEVSIM_TAG_ENUM, DEVSIM_UNIT_ONOFF, 1, 1, "", 0, 0, 0, 0, 0, "1"},
    // Gas quality
    {301, "HS", {"Calorific value", "Brennwert"}, {"Hs", "Hs"}, {"Superior calorific value", "Oberer Heizwert"},
     DEVSIM_TAG_NUMBER, DEVSIM_UNIT_MJM3, -1, 0, "0.000", 0, 60, 38.2, 0.15, 900, nullptr},
    {302, "CO2", {"Carbon dioxide", "Kohlendioxid"}, {"CO2", "CO2"}, {"", ""},
     DEVSIM_TAG_NUMBER, DEVSIM_UNIT_MOLPCT, -1, 0, "0.00E+00", 0, 100, 1.85, 0.05, 700, nullptr},
    {303, "N2", {"Nitrogen", "Stickstoff"}, {"N2", "N2"}, {"", ""},
     DEVSIM_TAG_NUMBER, DEVSIM_UNIT_MOLPCT, -1, 0, "#0.00", 0, 100, 0.92, 0.02, 800, nullptr},
    {304, "SAMPLE", {"Sample point", "Probenahmestelle"}, {"Sample", "Probe"}, {"", ""},
     DEVSIM_TAG_TEXT, DEVSIM_UNIT_TEXT, -1, 0, "", 0, 0, 0, 0, 0, "Probenahme Süd – Ø 12 mm 𝄞 <B&C>"},
    {305, "STATION", {"Station name", "Stationsname"}, {"Station", "Station"}, {"", ""},
     DEVSIM_TAG_TEXT, DEVSIM_UNIT_TEXT, 3, 1, "", 0, 0, 0, 0, 0, "Nordfeld Übergabe & Messung"},
    {306, "GCON", {"Analyser", "Analysator"}, {"GC", "GC"}, {"Switches the gas chromatograph", "Schaltet den Gaschromatographen"},
     DEVSIM_TAG_ENUM, DEVSIM_UNIT_ONOFF, 1, 1, "", 0, 0, 0, 0, 0, "1"},
    // A read-only text of 200 characters: too long for a row.
    {307, "GCNOTE", {"Analyser note", "Analysatorhinweis"}, {"Note", "Hinweis"}, {"", ""},
     DEVSIM_TAG_TEXT, DEVSIM_UNIT_TEXT, -1, 0, "", 0, 0, 0, 0, 0,
     "Maintenance note: the analyser was recalibrated on 2026-06-01 with certified test gas, lot 47. Next calibration is due in December. Report any drift above 0.5 % of the calorific value to the engineer."},
    // Settings
    {401, "MBADDR", {"Modbus address", "Modbus-Adresse"}, {"Addr", "Adr"},
     {"The device restarts its Modbus link after a change", "Das Gerät startet die Modbus-Verbindung nach einer Änderung neu"},
     DEVSIM_TAG_NUMBER, DEVSIM_UNIT_INTEGER, 2, 2, "0", 1, 247, 17, 0, 0, nullptr},
    {402, "CHOUR", {"Contract hour", "Abrechnungsstunde"}, {"Hour", "Stunde"}, {"", ""},
     DEVSIM_TAG_NUMBER, DEVSIM_UNIT_INTEGER, 3, 1, "0", 0, 23, 6, 0, 0, nullptr},
    {403, "TREF", {"Reference temperature", "Bezugstemperatur"}, {"Tref", "Tref"}, {"", ""},
     DEVSIM_TAG_NUMBER, DEVSIM_UNIT_DEGC, 3, 1, "0.00", -20, 40, 15, 0, 0, nullptr},
    {404, "SVC", {"Service counter", "Servicezähler"}, {"Svc", "Svc"}, {"", ""},
     DEVSIM_TAG_NUMBER, 0x05000001, -1, 0, "0", 0, 0, 3, 0, 0, nullptr},
    {405, "FYSTART", {"Financial year start", "Beginn des Geschäftsjahres"}, {"FY start", "GJ-Beginn"}, {"", ""},
     DEVSIM_TAG_ENUM, DEVSIM_UNIT_MONTH, 2, 1, "", 0, 0, 0, 0, 0, "10"},
    {406, "TZONE", {"Station time zone", "Zeitzone der Station"}, {"Zone", "Zone"}, {"", ""},
     DEVSIM_TAG_ENUM, DEVSIM_UNIT_TIMEZONE, 2, 2, "", 0, 0, 0, 0, 0, "1"},
};
// Start texts: enumeration tags hold a value string of their unit ("10" is October for FYSTART,
// "1" is UTC+01:00 for TZONE), text tags their text, commands "0", and numbers and counters
// nullptr. MTAG1, SAMPLE and STATION hold '<', '>' or '&', and SAMPLE also holds characters of two
// to four UTF-8 bytes, so these values test markup escaping and the difference between counting
// bytes and counting characters. Formats include an exponent form ("0.00E+00") and a '#' digit
// ("#0.00"). The number after each volume counter's total equals the first of the three numbers of
// its run's flow rate (850, 620).
const int g_DevSim_TagCount = DEVSIM_COUNT(g_DevSim_Tags);

// Alarms in every state, more than two pages of the alarm list; alarm 1 comes and goes with
// the flow of run 1.
const DevSim_SAlarmDef g_DevSim_Alarms[] = {
    {1, "run1", {"High flow run 1", "Durchfluss hoch Strang 1"}, {"Flow above 880 m³/h", "Durchfluss über 880 m³/h"}, 0, 3600},
    {2, "run2", {"Low pressure run 2", "Druck niedrig Strang 2"}, {"", ""}, DEVSIM_ALARM_ACTIVE | DEVSIM_ALARM_ACKED, 5400},
    {3, "gc", {"Analyser communication failure", "Analysator Kommunikationsfehler"}, {"No answer from the GC for 60 s", "Keine Antwort vom GC seit 60 s"}, DEVSIM_ALARM_ACTIVE, 1200},
    {4, "run1", {"Prover valve leakage", "Prüfventil undicht"}, {"", ""}, 0, 86400},
    {5, "run1", {"Temperature T1 out of range", "Temperatur T1 außerhalb des Bereichs"}, {"", ""}, DEVSIM_ALARM_ACKED, 172800},
    {6, "run2", {"Density check run 2", "Dichteprüfung Strang 2"}, {"", ""}, DEVSIM_ALARM_ACTIVE | DEVSIM_ALARM_SUPPRESSED, 7200},
    {7, "station", {"Cabinet door A open", "Schranktür A offen"}, {"", ""}, DEVSIM_ALARM_DISABLED, 259200},
    {8, "station", {"Power supply redundancy lost", "Netzteil-Redundanz verloren"}, {"UPS & mains <check>", "USV & Netz <prüfen>"}, DEVSIM_ALARM_ACTIVE, 600},
    // The history of a busy month: alarms that went and were acknowledged, alarms held back by
    // suppression or switched off. None of them counts on the dashboard, so its indicator keeps
    // the counts of the eight above.
    {9, "run1", {"Pressure P1 high", "Druck P1 hoch"}, {"Above 45 bar for 10 s", "Über 45 bar für 10 s"}, DEVSIM_ALARM_ACKED, 10800},
    {10, "run2", {"Flow rate run 2 low", "Durchfluss Strang 2 niedrig"}, {"", ""}, DEVSIM_ALARM_ACKED, 19800},
    {11, "gc", {"Calibration gas low", "Kalibriergas knapp"}, {"Bottle below 10 bar", "Flasche unter 10 bar"}, DEVSIM_ALARM_ACKED, 30600},
    {12, "station", {"Cabinet temperature high", "Schranktemperatur hoch"}, {"", ""}, DEVSIM_ALARM_ACKED, 45000},
    {13, "run1", {"Meter run 1 counter deviation", "Zählerabweichung Strang 1"}, {"Ultrasonic vs. turbine > 0.5 %", "Ultraschall zu Turbine > 0,5 %"}, DEVSIM_ALARM_ACKED, 97200},
    {14, "gc", {"Analysis out of tolerance", "Analyse außerhalb der Toleranz"}, {"", ""}, DEVSIM_ALARM_ACKED, 140400},
    {15, "station", {"Time synchronisation lost", "Zeitsynchronisation verloren"}, {"No NTP answer for 1 h", "Keine NTP-Antwort seit 1 h"}, DEVSIM_ALARM_ACKED, 223200},
    {16, "run2", {"Temperature T2 sensor fault", "Temperaturfühler T2 gestört"}, {"", ""}, DEVSIM_ALARM_ACKED, 345600},
    {17, "run1", {"Filter differential pressure high", "Filterdifferenzdruck hoch"}, {"", ""}, DEVSIM_ALARM_SUPPRESSED, 14400},
    {18, "gc", {"Carrier gas pressure low", "Trägergasdruck niedrig"}, {"", ""}, DEVSIM_ALARM_SUPPRESSED | DEVSIM_ALARM_ACKED, 64800},
    {19, "run2", {"Heater run 2 failure", "Heizung Strang 2 gestört"}, {"", ""}, DEVSIM_ALARM_SUPPRESSED | DEVSIM_ALARM_ACTIVE | DEVSIM_ALARM_ACKED, 172800},
    {20, "station", {"Cabinet door B open", "Schranktür B offen"}, {"", ""}, DEVSIM_ALARM_DISABLED | DEVSIM_ALARM_ACTIVE, 432000},
    {21, "run1", {"Prover sphere detector fault", "Kugeldetektor Prüfstrecke gestört"}, {"", ""}, DEVSIM_ALARM_DISABLED | DEVSIM_ALARM_ACKED, 864000},
    {22, "station", {"Gas detector hall 2", "Gaswarnanlage Halle 2"}, {"Sensor removed for service", "Sensor zur Wartung ausgebaut"}, DEVSIM_ALARM_DISABLED, 1728000},
};
// 22 alarms. Each row: id, a group key shared among alarms (run1, run2, gc, station), names and
// details in both languages, the starting DEVSIM_ALARM_* flags and a number of seconds. Alarm 1
// starts with no flag set, and with m_bAlarmFollowsFlow false it keeps that start state. Alarm 8's
// detail holds '&' and '<…>' in both languages.
const int g_DevSim_AlarmCount = DEVSIM_COUNT(g_DevSim_Alarms);

// Passwords hold blanks and query characters on purpose: they must arrive percent-encoded.
const DevSim_SUserDef g_DevSim_Users[] = {
    {"operator", "op-1234", 1, false},
    {"engineer", "Eng 2026!", 2, false},
    {"admin", "Ädmin#&+%", 3, false},
    {"service", "service", 3, true},
    {"nightshift", "Night & day +1", 1, true},
    // Typed on the on-screen keyboard's accent and symbol pages.
    {"schichtf\xC3\xBChrer", "\xC2\xB0" "Fr\xC3\xBCh_<2>", 1, false},
};
// Six users: name, password, level 1 to 3, and a flag set for service and nightshift. The last
// name and password are written as UTF-8 byte escapes, which fixes their bytes whatever the source
// file's encoding. The password is split into two literals because in \xB0Fr the F would be read
// as one more hex digit of the escape; escapes are read before adjacent literals are joined.
const int g_DevSim_UserCount = DEVSIM_COUNT(g_DevSim_Users);

// Archive columns: names and short names in both languages, a unit text, a display format and two
// numbers. The units are plain text, not unit ids, so they do not go through the unit table (GJ is
// not in it). The first number of each volume column matches its run's flow rate (850, 620);
// Status has zeros for both numbers.
const DevSim_SArchiveItemDef g_DevSim_ArchiveItems[] = {
    {{"Volume run 1", "Volumen Strang 1"}, {"V1", "V1"}, "m³", "0", 850, 60},
    {{"Volume run 2", "Volumen Strang 2"}, {"V2", "V2"}, "m³", "0", 620, 70},
    {{"Energy", "Energie"}, {"E", "E"}, "GJ", "0.000", 56.1, 4.2},
    {{"Average pressure", "Mittlerer Druck"}, {"p avg", "p Mittel"}, "bar", "0.000", 42.3, 0.6},
    {{"Average temperature", "Mittlere Temperatur"}, {"T avg", "T Mittel"}, "°C", "0.0", 11.9, 1.5},
    {{"Status", "Status"}, {"St", "St"}, "", "0", 0, 0},
};
// 6 columns; the archive rows below list no columns of their own.
const int g_DevSim_ArchiveItemCount = DEVSIM_COUNT(g_DevSim_ArchiveItems);

// Archive layouts: name, a period in seconds matching the name (3600 an hour, 86400 a day), a
// record count, and a flag set only for the hourly one. 1440 hourly records span 60 days and 400
// daily ones span 400 days. A non-zero m_nArchiveRecords in the device options starts every
// archive with that many records instead.
const DevSim_SArchiveDef g_DevSim_Archives[] = {
    {"hourly", 3600, 1440, true},
    {"daily", 86400, 400, false},
};
// 2 archives; the device keeps one SArchive per row, by table index.
const int g_DevSim_ArchiveCount = DEVSIM_COUNT(g_DevSim_Archives);

// Event texts in both languages. Rows 5 and 6 repeat alarm 1's name and row 4 the name of tag 108,
// in both languages, and row 3 names the user operator; renaming any of those means changing the
// text here as well.
const DevSim_SText g_DevSim_EventTexts[] = {
    {"Hourly record stored", "Stundenwert gespeichert"},
    {"GC analysis received", "GC-Analyse empfangen"},
    {"User operator logged in", "Benutzer operator angemeldet"},
    {"Parameter changed: Low flow cut-off run 1", "Parameter geändert: Schleichmengenunterdrückung Strang 1"},
    {"Alarm came: High flow run 1", "Alarm gekommen: Durchfluss hoch Strang 1"},
    {"Alarm went: High flow run 1", "Alarm gegangen: Durchfluss hoch Strang 1"},
    {"Time synchronised (NTP)", "Zeit synchronisiert (NTP)"},
    {"Daily report stored", "Tagesbericht gespeichert"},
};
// 8 rows. Rows have no key, so a text can only be picked by position, and inserting a row moves
// every later one.
const int g_DevSim_EventTextCount = DEVSIM_COUNT(g_DevSim_EventTexts);
