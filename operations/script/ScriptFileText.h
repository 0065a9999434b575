#pragma once
// A script file's bytes as the editor's text and back in the same form: its encoding (UTF-8 when
// the bytes are valid UTF-8, else Latin-1), its line ends and its byte-order mark are kept with it.
// A file whose lines end in more than one way comes back with all of them ending the way most do;
// the editor saves an unedited script as the bytes it read.

#include <QString>

#include <string>
#include <string_view>

struct ScriptFileForm {
    enum class Encoding { Utf8, Latin1 };
    Encoding encoding = Encoding::Utf8;
    std::string lineEnd = "\n"; // "\n", "\r\n" or "\r": the line end most of the file's lines have
    bool byteOrderMark = false; // a UTF-8 file that starts with EF BB BF
    bool operator==(const ScriptFileForm&) const = default;
};

// The text of a script file, every line end (CR LF, CR, LF) a LF, without the byte-order mark;
// `form` gets the form the bytes are in. A new script's form is the default: UTF-8, LF, no mark.
QString ScriptTextFromFile(std::string_view bytes, ScriptFileForm& form);

// The bytes of `text` (LF line ends) in `form`. A Latin-1 form whose text now holds a character
// Latin-1 has not is switched to UTF-8, which the reader tells apart, rather than lose it.
std::string ScriptFileBytes(const QString& text, ScriptFileForm& form);
