#pragma once
// Configuration export and import: the settings as an "ini" text file, to
// carry them to another computer. Runs on the command thread inside a
// command, after the context has been built.
#include <string>

class CAppContext;
class CSettingsData;

// Asks "\nSelect config mode [IMport/EXport] <IMport>: " (message 12200)
// with the keywords of message 12120, any input allowed. Enter or the import
// keyword (message 12100 or "IMport", without regard to case) imports; the
// export keyword (message 12110 or "EXport") exports; anything else,
// Esc included, does nothing.
void runConfigMode(CAppContext& context);

// Asks for the path (message 13000, blanks allowed) and imports it as typed.
void promptImportConfig(CAppContext& context);

// Asks for a file in the save dialog (title message 12000, filters of the
// run's language, default extension "ini", options 6) and writes the text of
// the global record there. A cancelled dialog or a file that cannot be
// written writes nothing and reports nothing.
void exportConfig(CAppContext& context);

// The exported text: five sections in CRLF lines, no line break after the
// last line; a mode's keys are left out when the mode holds a value the
// file does not name.
std::wstring buildConfigText(const CAppContext& context, const CSettingsData& record);

// Reads an ini file (UTF-8, a leading signature skipped, names without
// regard to case, the last of duplicate keys) and takes the values it finds
// into the global record. A missing file, a directory, a file that cannot be
// read or parsed changes nothing; a path that is not a regular file (a FIFO,
// a device) also writes "\nConfiguration not read: <path>: <why>" to the
// debugger output. A value that does not convert, a number that is not
// finite, or a layer name longer than CSettingsData::MaxLayerNameLength,
// keeps the working value and writes "\nValue<number> = <text>" to the
// debugger output, the text escaped and cut after 200 characters; a number
// too small for a double ("1e-400") reads as zero. Numbers are read with a
// point whatever the locale.
void importConfig(CAppContext& context, const std::wstring& path);

// The value with ten decimals, the tenth dropped, then trailing zeros and a
// trailing point removed: 0.001 -> "0.001", 0.00012345678912 -> "0.000123456".
// Independent of the locale. A value that is not finite gives "nan", "inf" or "-inf".
std::wstring formatDouble(double value);
